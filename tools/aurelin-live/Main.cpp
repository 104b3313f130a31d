// aurelin-live: Aurelin's note engine as a JACK MIDI client, for playing without a DAW.
// Notes into midi_in come out of midi_out in key, in the same cycle at the same frame,
// following the scale and chord published for every Aurelin on the machine.

#include "CommandLine.h"
#include "JackLiveClient.h"
#include "LiveOptions.h"
#include "ScaleUtils.h"
#include "SharedScaleState.h"

#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

namespace
{
    constexpr const char* program = "aurelin-live";
    // The main loop wakes this often, so a signal, a lost server or a new port is noticed within
    // about ten milliseconds.
    constexpr auto pollInterval = std::chrono::milliseconds (10);

    // Match the exit codes the usage text names.
    constexpr int exitStopped = 0;
    constexpr int exitServerLost = 1;
    constexpr int exitCannotStart = 2;

    // The only state the signal handler touches: a nonzero value ends play's loop.
    volatile std::sig_atomic_t stopSignal = 0;

    // Does nothing but store the signal number, which is all a handler may safely do here.
    extern "C" void requestStop (int signalNumber)
    {
        stopSignal = signalNumber;
    }

    void installSignalHandlers()
    {
        // With sa_flags left zero and an empty mask, the handler runs for SIGINT and SIGTERM
        // without blocking other signals.
        struct sigaction action {};
        action.sa_handler = requestStop;
        sigemptyset (&action.sa_mask);

        for (auto signalNumber : { SIGINT, SIGTERM })
            ::sigaction (signalNumber, &action, nullptr);
    }

    // PortMatcher takes std::string patterns, so the option strings are converted one by one.
    std::vector<std::string> toStrings (const juce::StringArray& array)
    {
        std::vector<std::string> strings;

        for (const auto& s : array)
            strings.push_back (s.toStdString());

        return strings;
    }

    // Root and class are used as enum values without a range check; LiveEngine::followRecord
    // clamps published values into range before they reach the status.
    juce::String describeScale (int root, int scaleClass)
    {
        return ScaleUtils::noteToString ((ScaleUtils::NoteName) root) + " "
             + ScaleUtils::classKeyFor ((ScaleUtils::ScaleClass) scaleClass);
    }

    // Bit k of the mask is pitch class k, e.g. mask 0x91 (bits 0, 4 and 7) gives the names of
    // pitch classes 0, 4 and 7 in that order.
    juce::String describeChord (std::uint16_t mask)
    {
        if (mask == 0)
            return "none";

        juce::StringArray notes;

        for (int pitchClass = 0; pitchClass < Vocabulary::numRoots; ++pitchClass)
            if ((mask & (1u << pitchClass)) != 0)
                notes.add (ScaleUtils::noteToString ((ScaleUtils::NoteName) pitchClass));

        return notes.joinIntoString (" ");
    }

    // The server's name is added only when one was given with --server.
    int reportNoServer (const std::string& serverName)
    {
        std::cerr << program << ": no JACK server is running"
                  << (serverName.empty() ? juce::String() : " under the name '" + juce::String (serverName) + "'") << "\n"
                  << program << ": start one first (e.g. 'jackd -d alsa'), or run under PipeWire as 'pw-jack "
                  << program << "'" << std::endl;
        return exitCannotStart;
    }

    // Ports are listed from the opened client, without activating it or opening the shared record.
    int listPorts (JackLiveClient& client)
    {
        const auto ports = client.listMidiPorts();
        std::cout << "MIDI sources (for --connect-in):\n";

        for (const auto& name : ports.sources)
            std::cout << "  " << name << "\n";

        std::cout << "MIDI destinations (for --connect-out):\n";

        for (const auto& name : ports.destinations)
            std::cout << "  " << name << "\n";

        std::cout << std::flush;
        return exitStopped;
    }

    /** Runs until a signal or the loss of the server; prints what changes. */
    int play (JackLiveClient& client, const LiveEngine& engine, const LiveOptions& options)
    {
        // Takes the counts as they are now, so only later changes and drops are printed.
        const auto& status = engine.getStatus();
        auto seenChanges = status.changes.load (std::memory_order_acquire);
        auto seenDropped = status.droppedEvents.load (std::memory_order_relaxed);

        const auto say = [&options] (const juce::String& line)
        {
            if (! options.quiet)
                std::cout << line << std::endl;
        };

        say ("aurelin-live: " + juce::String (client.getClientName()) + ":midi_in -> midi_out, "
             + describeScale (engine.getStatus().root, engine.getStatus().scaleClass) + ", "
             + juce::String (options.follow ? "following published scales" : "not following published scales"));

        while (stopSignal == 0)
        {
            // The loop returns here without calling client.stop().
            if (client.hasLostServer())
            {
                const auto reason = client.whyServerWasLost();
                std::cerr << program << ": the JACK server went away" << (reason.empty() ? "" : " (" + reason + ")") << std::endl;
                return exitServerLost;
            }

            // connectMatchingPorts returns one line per connection made; blank lines are skipped.
            if (client.shouldConnectPorts())
                for (const auto& line : juce::StringArray::fromLines (client.connectMatchingPorts()))
                    if (line.isNotEmpty())
                        say ("connected " + line);

            // The acquire load pairs with followRecord's release increment, so the fields read
            // after it are at least as new as that change.
            if (const auto changes = status.changes.load (std::memory_order_acquire); changes != seenChanges)
            {
                seenChanges = changes;
                say ("scale: " + describeScale (status.root.load (std::memory_order_relaxed), status.scaleClass.load (std::memory_order_relaxed))
                     + ", chord: " + describeChord (status.chordMask.load (std::memory_order_relaxed)));
            }

            if (const auto dropped = status.droppedEvents.load (std::memory_order_relaxed); dropped != seenDropped)
            {
                seenDropped = dropped;
                // The running total is printed, not the number dropped since the last message.
                say ("dropped events so far, for want of room in a cycle: " + juce::String ((juce::int64) dropped));
            }

            std::this_thread::sleep_for (pollInterval);
        }

        // Reached only after a signal set stopSignal.
        client.stop();
        say ("stopped");
        return exitStopped;
    }

    // Opens the client, then the record, then installs the signal handlers and activates, in that
    // order; each failure returns exitCannotStart.
    int run (const LiveOptions& options)
    {
        // Declared first so that it outlives the client, whose callback reads it.
        std::unique_ptr<SharedScaleState> record;

        // Built without a record; follow() sets it later, before the client is activated, so the
        // first cycle already has it.
        auto engine = std::make_unique<LiveEngine> (options.settings, nullptr);
        ScaleUtils::loadPitchMaps (engine->getEngine());

        // The client keeps a reference to *engine, and engine is declared before it, so the engine
        // outlives the client.
        JackLiveClient client (*engine, PortMatcher (toStrings (options.connectIn)), PortMatcher (toStrings (options.connectOut)));
        const auto serverName = options.serverName.toStdString();

        switch (client.open (options.clientName.toStdString(), serverName))
        {
            case JackLiveClient::OpenResult::opened:    break;
            case JackLiveClient::OpenResult::noServer:  return reportNoServer (serverName);
            case JackLiveClient::OpenResult::failed:
                std::cerr << program << ": cannot join the JACK server: " << client.getFailureText() << std::endl;
                return exitCannotStart;
        }

        // --list returns before the record is opened and before the client is activated.
        if (options.action == LiveOptions::Action::list)
            return listPorts (client);

        // Opening the record means system calls: done here, before the first cycle, and
        // only once there is a server to play on.
        if (options.follow)
        {
            // When the record cannot be opened, data is null and follow(nullptr) makes the engine
            // keep the settings from the command line.
            record = std::make_unique<SharedScaleState>();

            if (record->data == nullptr)
                std::cerr << program << ": cannot open the shared scale record; playing from the settings given here" << std::endl;

            engine->follow (record->data);
        }

        // Installed only now, so a Ctrl-C during start-up still ends the program with the default
        // action.
        installSignalHandlers();

        // Only after activation does the process callback run the engine.
        if (! client.activate())
        {
            std::cerr << program << ": " << client.getFailureText() << std::endl;
            return exitCannotStart;
        }

        return play (client, *engine, options);
    }
}

int main (int argc, char* argv[])
{
    try
    {
        // Help and version are answered here, before any JACK server is contacted.
        const auto options = LiveOptions::parse (argc, argv);

        if (options.action == LiveOptions::Action::help)
        {
            std::cout << LiveOptions::usage();
            return 0;
        }

        if (options.action == LiveOptions::Action::version)
        {
            std::cout << program << " " << AURELIN_VERSION_STRING << std::endl;
            return 0;
        }

        return run (options);
    }
    catch (const CommandLine::UsageError& error)
    {
        // A UsageError thrown anywhere in parse or run ends up here.
        CommandLine::printUsageError (program, error);
        return CommandLine::usageExitCode;
    }
}
