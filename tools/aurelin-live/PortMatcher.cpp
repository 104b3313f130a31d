/*
 * Holds a list of compiled POSIX extended regular expressions and answers whether any of them
 * matches a port name. The constructor compiles each pattern once; matches() tries them in turn;
 * checkPattern compiles with the same flags only to report why a pattern fails.
 */
#include "PortMatcher.h"

#include <array>

namespace
{
    // REG_NOSUB because only whether a name matches is asked, never where.
    constexpr int compileFlags = REG_EXTENDED | REG_NOSUB;
}

PortMatcher::PortMatcher (const std::vector<std::string>& patterns)
{
    for (const auto& pattern : patterns)
    {
        auto expression = std::make_unique<regex_t>();

        // Patterns are checked while the options are read; one that still fails is left out.
        if (::regcomp (expression.get(), pattern.c_str(), compileFlags) == 0)
            expressions.emplace_back (expression.release());
    }
}

std::string PortMatcher::checkPattern (const std::string& pattern)
{
    regex_t expression;
    const auto result = ::regcomp (&expression, pattern.c_str(), compileFlags);

    if (result == 0)
    {
        ::regfree (&expression);
        return {};
    }

    // regerror truncates the message to fit the buffer, and the array stays zero-terminated.
    std::array<char, 256> message {};
    ::regerror (result, &expression, message.data(), message.size());
    return message.data();
}

bool PortMatcher::matches (const char* fullName) const
{
    for (const auto& expression : expressions)
        if (::regexec (expression.get(), fullName, 0, nullptr, 0) == 0)
            return true;

    return false;
}
