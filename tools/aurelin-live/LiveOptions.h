#pragma once

#include "NoteEngine.h"

#include <juce_core/juce_core.h>

/** What aurelin-live was asked to do, read from its command line.

    Threads: the main thread.
*/
struct LiveOptions
{
    enum class Action { run, list, help, version };

    Action action = Action::run;
    juce::String clientName { "aurelin" };
    juce::String serverName;                // empty: JACK_DEFAULT_SERVER, or the default server
    NoteEngine::Settings settings;          // the scale and modes before anything is published
    bool follow = true;                     // follow the machine's shared record
    bool quiet = false;
    juce::StringArray connectIn;            // extended regular expressions over "client:port"
    juce::StringArray connectOut;

    /** Reads argv; throws CommandLine::UsageError naming a bad option or value. */
    static LiveOptions parse (int argc, const char* const* argv);

    static const char* usage();
};
