#pragma once

#include <memory>
#include <string>
#include <vector>

#include <regex.h>

/** Extended regular expressions matched anywhere in a port's full name
    ("client:port"), as players' connection tools match them.

    Threads: whichever thread owns it; matching changes nothing.
*/
class PortMatcher final
{
public:
    explicit PortMatcher (const std::vector<std::string>& patterns);

    /** Why a pattern does not compile, or empty when it does. */
    static std::string checkPattern (const std::string& pattern);

    bool isEmpty() const noexcept   { return expressions.empty(); }

    /** True when any of the patterns matches somewhere in fullName. */
    bool matches (const char* fullName) const;

private:
    struct Free
    {
        void operator() (regex_t* expression) const noexcept
        {
            ::regfree (expression);
            delete expression;
        }
    };

    std::vector<std::unique_ptr<regex_t, Free>> expressions;
};
