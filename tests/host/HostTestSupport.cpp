/*
 * Starts the built host as a child process and turns what it prints into values that tests
 * compare. Stdout comes back through a juce::ChildProcess pipe, either read to the end or read
 * line by line while the host plays; stderr goes to a file through a small shell wrapper. The
 * parsers pick MIDI events, labelled values and the factory section out of the host's reports.
 * Around these runs, RAII helpers manage a temporary folder, the machine-wide scale record in
 * POSIX shared memory, and an Xvfb server.
 */
#include "HostTestSupport.h"
#include "BundleFolder.h"

#include <csignal>
#include <cstring>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace HostTest
{
    namespace
    {
        // Two minutes is the longest wait for a child's exit before its exit code is read.
        constexpr int hostTimeoutMs = 120000;

        /** Runs the host under a shell that sends its stderr to a file and reports a
            death by signal as 128 + the signal, which ChildProcess alone reports as 0. */
        juce::StringArray shellCommand (const juce::File& errorFile, const juce::StringArray& args, const juce::StringArray& environment)
        {
            // Inside the script $0 is "sh" and $1 is the error file. After shift, "$@" runs the
            // rest of the command with stderr redirected, so only stdout reaches the pipe.
            juce::StringArray command { "/bin/sh", "-c", "err=$1; shift; \"$@\" 2>\"$err\"", "sh", errorFile.getFullPathName() };

            if (! environment.isEmpty())
            {
                // env adds the VARIABLE=VALUE entries to the host's environment only, and this
                // process's own is left as it is.
                command.add ("/usr/bin/env");
                command.addArray (environment);
            }

            command.add (getHost().getFullPathName());
            command.addArray (args);
            return command;
        }

        juce::String unquoted (const std::string& text)
        {
            const auto value = juce::String (text).trim();
            // Trims, then drops one pair of surrounding quotes: ' "Filter" ' gives Filter. Text
            // without both quotes comes back trimmed.
            return value.startsWithChar ('"') && value.endsWithChar ('"') ? value.substring (1, value.length() - 1) : value;
        }
    }

    juce::File getBundle()      { return findBundleFolder (juce::File (AURELIN_BUNDLE_PATH), ".vst3"); }
    juce::File getLv2Bundle()   { return findBundleFolder (juce::File (AURELIN_LV2_BUNDLE_PATH), ".lv2"); }
    juce::File getConductorBundle()     { return findBundleFolder (juce::File (CONDUCTOR_BUNDLE_PATH), ".vst3"); }
    juce::File getConductorLv2Bundle()  { return findBundleFolder (juce::File (CONDUCTOR_LV2_BUNDLE_PATH), ".lv2"); }

    juce::File getHost()    { return juce::File (AURELIN_HOST_PATH); }

    //==============================================================================
    juce::StringArray HostRun::errorLines() const
    {
        auto lines = juce::StringArray::fromLines (err.trimEnd());
        lines.removeEmptyStrings();

        // Walking backwards keeps the indices still to be visited valid as lines are removed.
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].startsWith ("JUCE v"))
                lines.remove (i);

        return lines;
    }

    HostRun runHost (const juce::StringArray& args, const juce::StringArray& environment)
    {
        // The error file is deleted when this returns. If the start fails, the run keeps exit code
        // -1 and empty output.
        const juce::TemporaryFile errors;
        juce::ChildProcess process;
        HostRun run;

        if (! process.start (shellCommand (errors.getFile(), args, environment), juce::ChildProcess::wantStdOut))
            return run;

        // Stdout is read to its end before waiting, so a host that writes more than a pipe holds
        // is never blocked by a reader that is waiting for it to exit.
        run.out = process.readAllProcessOutput();
        process.waitForProcessToFinish (hostTimeoutMs);
        run.exitCode = (int) process.getExitCode();
        run.err = errors.getFile().loadFileAsString();
        return run;
    }

    RunningHost::RunningHost (const juce::StringArray& args)
        : errorFile (juce::File::createTempFile ("err"))
    {
        process.start (shellCommand (errorFile, args, {}), juce::ChildProcess::wantStdOut);
    }

    juce::String RunningHost::readUntil (const juce::String& text)
    {
        // ChildProcess waits until it has as many bytes as asked for, so ask for one
        // at a time: the host prints as it plays, and the caller acts in between.
        juce::MemoryOutputStream bytes;
        char byte = 0;

        // received gains only whole lines inside the loop, so the loop stops after the newline
        // that ends the line containing text, or when no byte comes at the end of output. A call
        // made when received already holds text returns at once.
        while (! received.contains (text) && process.readProcessOutput (&byte, 1) == 1)
        {
            bytes.writeByte (byte);

            if (byte == '\n')
            {
                received += bytes.toUTF8();
                bytes.reset();
            }
        }

        // A trailing partial line joins received as well, so finish still includes it.
        return received += bytes.toUTF8();
    }

    HostRun RunningHost::finish()
    {
        HostRun run;
        // What readUntil already consumed goes first, so out holds the whole stdout.
        run.out = received + process.readAllProcessOutput();
        process.waitForProcessToFinish (hostTimeoutMs);
        run.exitCode = (int) process.getExitCode();
        run.err = errorFile.loadFileAsString();
        errorFile.deleteFile();
        return run;
    }

    //==============================================================================
    TempFolder::TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("aurelin-host-test", {}, false))
    {
        folder.createDirectory();
    }

    TempFolder::~TempFolder()
    {
        folder.deleteRecursively();
    }

    //==============================================================================
    SharedRecordGuard::SharedRecordGuard()
    {
        constexpr auto size = sizeof (SharedScaleData);
        // An existing record is opened first. Only when there is none is one created, with O_EXCL
        // so a record made elsewhere in the meantime is not claimed.
        fd = ::shm_open (SharedScaleState::objectName, O_RDWR, 0666);

        if (fd == -1)
        {
            fd = ::shm_open (SharedScaleState::objectName, O_RDWR | O_CREAT | O_EXCL, 0666);
            // createdHere decides whether the destructor unlinks the object, so it is true only
            // when creation and sizing both succeeded.
            createdHere = fd != -1 && ::ftruncate (fd, (off_t) size) == 0;
        }

        struct stat info {};

        // A record smaller than SharedScaleData is never mapped. record stays null, so publish
        // returns false and the destructor writes nothing back.
        if (fd == -1 || ::fstat (fd, &info) != 0 || info.st_size < (off_t) size)
            return;

        auto* mapping = ::mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);

        if (mapping == MAP_FAILED)
            return;

        record = static_cast<SharedScaleData*> (mapping);

        // A record made here is zeroed before it is saved, so the bytes written back at the end
        // are zeros.
        if (createdHere)
            std::memset (static_cast<void*> (record), 0, size);

        std::memcpy (saved.data(), record, size);
        makeFresh();
    }

    void SharedRecordGuard::makeFresh()
    {
        if (record == nullptr)
            return;

        SharedScaleData fresh {};
        fresh.reservedWord = SharedScaleData::reservedWordOnCreation;
        std::memcpy (static_cast<void*> (record), &fresh, sizeof (SharedScaleData));
    }

    SharedRecordGuard::~SharedRecordGuard()
    {
        if (record != nullptr)
        {
            // The saved bytes are written back before unmapping. The object is unlinked only when
            // this guard created it, so a record that existed before survives.
            std::memcpy (static_cast<void*> (record), saved.data(), saved.size());
            ::munmap (record, sizeof (SharedScaleData));
        }

        if (fd != -1)
            ::close (fd);

        if (createdHere)
            ::shm_unlink (SharedScaleState::objectName);
    }

    bool SharedRecordGuard::publish (int root, int scaleClass, std::uint16_t chordMask)
    {
        if (record == nullptr)
            return false;

        record->root = root;
        record->scaleClass = scaleClass;
        record->chordMask = chordMask;
        // The release fence orders the field stores before the sequence bump, so a reader that
        // sees the new sequence also sees the new fields.
        std::atomic_thread_fence (std::memory_order_release);
        record->sequence = record->sequence + 1;
        return true;
    }

    //==============================================================================
    bool VirtualDisplay::isAvailable()
    {
        // PATH is split at colons, defaulting to /usr/bin when unset.
        for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin"), ":", ""))
            if (juce::File (folder).getChildFile ("Xvfb").existsAsFile())
                return true;

        return false;
    }

    VirtualDisplay::VirtualDisplay()
    {
        constexpr int firstNumber = 90, lastNumber = 199;
        constexpr int startupTimeoutMs = 10000, pollMs = 50;

        if (! isAvailable())
            return;

        // Numbers 90 to 199 are tried until one yields a name. A number whose socket or lock file
        // exists is in use and is skipped.
        for (int number = firstNumber; number <= lastNumber && name.isEmpty(); ++number)
        {
            const auto socket = juce::File ("/tmp/.X11-unix/X" + juce::String (number));

            if (socket.exists() || juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
                continue;

            const auto display = ":" + juce::String (number);
            std::vector<std::string> args { "Xvfb", display.toStdString(), "-screen", "0", "1024x768x24", "-nolisten", "tcp" };
            std::vector<char*> argv;

            for (auto& arg : args)
                argv.push_back (arg.data());

            argv.push_back (nullptr);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
            const auto spawned = ::posix_spawnp (&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy (&actions);

            // If Xvfb cannot be spawned at all, the search ends with no name.
            if (spawned != 0)
            {
                pid = -1;
                return;
            }

            // Up to 10000 ms in 50 ms steps, which is 200 polls. The socket appearing means the
            // server is up; the server exiting first sends the search on to the next number.
            for (int waited = 0; waited < startupTimeoutMs; waited += pollMs)
            {
                if (socket.exists())
                {
                    name = display;
                    break;
                }

                int status = 0;

                if (::waitpid (pid, &status, WNOHANG) == pid)
                {
                    pid = -1;   // lost a race for this number: try the next
                    break;
                }

                juce::Thread::sleep (pollMs);
            }
        }
    }

    VirtualDisplay::~VirtualDisplay()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
    }

    //==============================================================================
    std::vector<std::string> midiEvents (const juce::String& report, const juce::String& direction)
    {
        // "out  block 0 pos 10 sample 10 note-on ch 1 note 60 vel 100" gives direction out, sample
        // 10 and the rest, and noteFormat reshapes that into "10 note-on 1 60 100".
        static const std::regex lineFormat (R"(^(\w+)\s+block\s+\d+\s+pos\s+\d+\s+sample\s+(\d+)\s+(.*)$)");
        static const std::regex noteFormat (R"(^(note-on|note-off)\s+ch\s+(\d+)\s+note\s+(\d+)\s+vel\s+(\d+)\s*$)");
        static const std::regex controllerFormat (R"(^cc\s+ch\s+(\d+)\s+#(\d+) = (\d+)\s*$)");
        static const std::regex pressureFormat (R"(^poly-at\s+ch\s+(\d+)\s+note\s+(\d+)\s+value\s+(\d+)\s*$)");

        std::vector<std::string> events;

        for (const auto& line : juce::StringArray::fromLines (report))
        {
            const auto text = line.toStdString();
            std::smatch parts, event;

            if (! std::regex_match (text, parts, lineFormat) || parts[1] != direction.toStdString())
                continue;

            // Lines for the other direction or in another format are skipped. Any event text not
            // recognised below is kept as it stands after the sample number.
            const auto rest = parts[3].str();

            if (std::regex_match (rest, event, noteFormat))
                events.push_back (parts[2].str() + " " + event[1].str() + " " + event[2].str() + " " + event[3].str() + " " + event[4].str());
            else if (std::regex_match (rest, event, controllerFormat))
                events.push_back (parts[2].str() + " cc " + event[1].str() + " " + event[2].str() + " " + event[3].str());
            else if (std::regex_match (rest, event, pressureFormat))
                events.push_back (parts[2].str() + " poly-at " + event[1].str() + " " + event[2].str() + " " + event[3].str());
            else
                events.push_back (parts[2].str() + " " + rest);
        }

        return events;
    }

    std::vector<std::string> keyNames()
    {
        const std::vector<std::string> pitchClasses { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        std::vector<std::string> names;

        // key / 12 - 1 gives the octave: 0 is C-1, 60 is C4, and 127, which is 7 past 120, is G9.
        for (int key = 0; key < 128; ++key)
            names.push_back (pitchClasses[(size_t) (key % 12)] + std::to_string (key / 12 - 1));

        return names;
    }

    juce::String valueAfter (const juce::String& report, const juce::String& label)
    {
        // "sounding at the end: none" gives "none". When no line matches, the result is an empty
        // string.
        for (const auto& line : juce::StringArray::fromLines (report))
            if (line.trimStart().startsWith (label + ":"))
                return line.fromFirstOccurrenceOf (label + ":", false, false).trim();

        return {};
    }

    FactoryReport parseFactory (const juce::String& report)
    {
        static const std::regex classHeader (R"(^  class (\d+)$)");
        static const std::regex classField (R"(^    ([^:]+):\s*(.*)$)");
        static const std::regex factoryField (R"(^  ([^:]+):\s*(.*)$)");

        FactoryReport result;
        auto inFactory = false;

        for (const auto& line : juce::StringArray::fromLines (report))
        {
            const auto text = line.toStdString();
            std::smatch parts;

            // Lines before the first one starting "Factory" are ignored. Nothing turns inFactory
            // off again, so every later line is considered.
            if (line.startsWith ("Factory"))
                inFactory = true;
            else if (! inFactory)
                continue;
            else if (std::regex_match (text, parts, classHeader))
                result.classes.emplace_back();
            else if (std::regex_match (text, parts, classField) && ! result.classes.empty())
                result.classes.back()[parts[1].str()] = unquoted (parts[2].str()).toStdString();
            else if (std::regex_match (text, parts, factoryField))
                result.factory[parts[1].str()] = unquoted (parts[2].str()).toStdString();
        }

        return result;
    }
}
