/*
 * Entry point: converts the arguments to a StringArray, parses them into HostOptions, prints usage
 * or a parse error, then, with the framework initialised, runs the one command that the options
 * name and turns its result into an exit code.
 */
#include <juce_audio_processors/juce_audio_processors.h>

#include "HostCommands.h"
#include "ScreenGrab.h"

#include <iostream>

namespace
{
    // 2 for a bad command line, 1 when a command fails, 0 otherwise, --help included.
    enum ExitCode
    {
        success = 0,
        failure = 1,
        usageError = 2
    };

    void reportError (const juce::String& message)
    {
        std::cerr << "aurelin-host: " << message << std::endl;
    }
}

int main (int argc, char* argv[])
{
    // Before anything touches X, and before the framework starts threads that may.
    ScreenGrab::prepareXlib();

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    HostOptions options;
    auto wantsHelp = false;

    // Parsing happens before the framework starts, so a usage error or --help exits without
    // initialising it.
    if (const auto parsed = parseHostCommandLine (args, options, wantsHelp); parsed.failed())
    {
        reportError (parsed.getErrorMessage() + "; run \"aurelin-host --help\" for usage");
        return usageError;
    }

    if (wantsHelp)
    {
        std::cout << getHostUsage();
        return success;
    }

    const juce::ScopedJuceInitialiser_GUI juce;

    // Any command name other than info, play, values and reopen runs the window command.
    const auto result = options.command == "info" ? runInfoCommand (options)
                      : options.command == "play" ? runPlayCommand (options)
                      : options.command == "values" ? runValuesCommand (options)
                      : options.command == "reopen" ? runReopenCommand (options)
                                                  : runWindowCommand (options);

    if (result.failed())
    {
        reportError (result.getErrorMessage());
        return failure;
    }

    return success;
}
