/*
 * Runs the pieces the live tests need. Server starts jackd with the dummy backend under a
 * per-process name and keeps opening a throwaway client until one succeeds. Probe opens two JACK
 * clients whose process callbacks, on JACK's thread, send queued MIDI events and record what
 * arrives; they share fixed arrays with the test thread, and each array is published through an
 * atomic count. The first feed() fixes the run's start frame, and nextFreeFrame(),
 * waitUntilFrame(), received() and sent() count frames from it. ChildProcess spawns a program,
 * drains its stdout and stderr on reader threads, and polls for its exit.
 */
#include "JackTestRig.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// spawn() reads the inherited environment through this.
extern char** environ;

namespace JackTestRig
{
    namespace
    {
        constexpr int sampleRateHz = 48000;
        constexpr int periodSize = 256;
        // Eight periods: with the server's 256-frame period that is 2048 frames, about 43 ms at
        // 48000 Hz.
        constexpr int cyclesAhead = 8;          // how far ahead of the clock a run starts
        // Probes for server startup poll ten times slower, every 50 ms.
        constexpr auto pollInterval = 5ms;
        constexpr auto serverStartTimeout = 10s;
        // MIDI status kinds; the low nibble holds the channel.
        constexpr std::uint8_t noteOffKind = 0x80, noteOnKind = 0x90;

        // Swallows JACK's messages, so the repeated failed opens during server startup print
        // nothing.
        void quiet (const char*) {}

        jack_client_t* openClient (const std::string& name, const std::string& server)
        {
            ::jack_set_error_function (quiet);
            ::jack_set_info_function (quiet);
            // JackNoStartServer keeps JACK from starting a server of its own, JackServerName
            // selects the private one, and JackUseExactName makes the open fail instead of
            // renaming when the name is taken. The status is discarded; failure shows only as
            // nullptr.
            jack_status_t status {};
            return ::jack_client_open (name.c_str(), (jack_options_t) (JackNoStartServer | JackServerName | JackUseExactName),
                                       &status, server.c_str());
        }

        /** Runs path with args and the extra environment; stdout and stderr go to the fds
            given (or stay). Everything is prepared before fork(): the child of a process
            with threads may only call what is safe in a signal handler. */
        pid_t spawn (const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& environment,
                     int outFd, int errFd)
        {
            // argv[0] is the path itself.
            std::vector<std::string> argStrings { path };
            argStrings.insert (argStrings.end(), args.begin(), args.end());
            std::vector<char*> argv;

            for (auto& arg : argStrings)
                argv.push_back (arg.data());

            argv.push_back (nullptr);

            // The given settings come first, ahead of the inherited ones, so a lookup that stops
            // at the first match finds them.
            std::vector<std::string> envStrings (environment);

            for (auto** variable = environ; *variable != nullptr; ++variable)
                envStrings.emplace_back (*variable);

            std::vector<char*> envp;

            for (auto& variable : envStrings)
                envp.push_back (variable.data());

            envp.push_back (nullptr);

            // After fork the child does only dup2, execve and _exit; the parent gets the pid, or
            // -1 when fork fails.
            const auto pid = ::fork();

            if (pid != 0)
                return pid;

            // A negative fd leaves the stream as inherited. The copy that dup2 makes is not
            // close-on-exec, so it survives execve while the pipe ends themselves close.
            if (outFd >= 0)
                ::dup2 (outFd, STDOUT_FILENO);

            if (errFd >= 0)
                ::dup2 (errFd, STDERR_FILENO);

            ::execve (path.c_str(), argv.data(), envp.data());
            ::_exit (127);
        }

        int decodeStatus (int status)
        {
            // Example: a child ended by SIGKILL (9) gives 137.
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        }
    }

    //==============================================================================
    TimedEvent noteOn (std::int64_t frame, int note, int velocity, int channel)
    {
        // Channels are 1-based here: channel 2 gives status 0x91. Nothing checks the ranges before
        // the casts.
        return { frame, { (std::uint8_t) (noteOnKind | (channel - 1)), (std::uint8_t) note, (std::uint8_t) velocity } };
    }

    TimedEvent noteOff (std::int64_t frame, int note, int channel)
    {
        return { frame, { (std::uint8_t) (noteOffKind | (channel - 1)), (std::uint8_t) note, 0 } };
    }

    // A note-on with velocity 0 counts as a note-off, never as a note-on.
    bool isNoteOn (const TimedEvent& e)     { return (e.bytes[0] & 0xf0) == noteOnKind && e.bytes[2] != 0; }
    bool isNoteOff (const TimedEvent& e)    { return (e.bytes[0] & 0xf0) == noteOffKind || ((e.bytes[0] & 0xf0) == noteOnKind && e.bytes[2] == 0); }

    // One line per event with a 1-based channel, so tests can compare and print runs as text.
    std::string describe (const std::vector<TimedEvent>& events)
    {
        std::ostringstream text;

        for (const auto& e : events)
            text << "  @" << e.frame << (isNoteOn (e) ? " on " : isNoteOff (e) ? " off " : " other ") << (int) e.bytes[1]
                 << " ch " << (int) (e.bytes[0] & 0x0f) + 1 << " vel " << (int) e.bytes[2] << "\n";

        return text.str();
    }

    //==============================================================================
    bool Server::isInstalled()
    {
        // Only this fixed path is checked.
        return ::access ("/usr/bin/jackd", X_OK) == 0;
    }

    // The pid in the name keeps test processes running at the same time on separate servers.
    Server::Server()
        : name ("aurelin-test-" + std::to_string (::getpid()))
    {
        // Synchronous: each cycle waits for the whole graph, so on a loaded machine a late
        // client delays the cycle instead of leaving its output to the next one.
        const auto devNull = ::open ("/dev/null", O_WRONLY);
        // Its output goes to /dev/null. If that open fails, devNull is -1 and spawn leaves both
        // streams inherited.
        pid = spawn ("/usr/bin/jackd", { "--no-realtime", "--sync", "--timeout", "5000", "--name", name, "-d", "dummy",
                                         "-r", std::to_string (sampleRateHz), "-p", std::to_string (periodSize) },
                     {}, devNull, devNull);
        ::close (devNull);

        // On timeout, running stays false; the jackd process is still stopped by the destructor.
        const auto deadline = std::chrono::steady_clock::now() + serverStartTimeout;

        while (std::chrono::steady_clock::now() < deadline)
        {
            if (auto* client = openClient ("probe-startup", name))
            {
                ::jack_client_close (client);
                running = true;
                return;
            }

            std::this_thread::sleep_for (pollInterval * 10);
        }
    }

    Server::~Server()
    {
        kill();
    }

    void Server::kill()
    {
        // A pid of -1 means never started or already killed, so calling kill() again does nothing.
        if (pid <= 0)
            return;

        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
        running = false;
    }

    //==============================================================================
    Probe::Probe (const std::string& serverName, const std::string& feederName, const std::string& listenerName)
    {
        // Either client may fail to open; the constructor then stops without ports, and the
        // destructor closes whichever one opened.
        feeder = openClient (feederName, serverName);
        listener = openClient (listenerName, serverName);

        if (! isOpen())
            return;

        // Both process callbacks are set before activation, so each client's first cycle already
        // runs them.
        out = ::jack_port_register (feeder, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        in = ::jack_port_register (listener, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        // The period is read from the server, because cyclesAhead is counted in its periods.
        periodFrames = ::jack_get_buffer_size (feeder);
        sampleRate = ::jack_get_sample_rate (feeder);
        ::jack_set_process_callback (feeder, feedCycle, this);
        ::jack_set_process_callback (listener, listenCycle, this);
        ::jack_activate (feeder);
        ::jack_activate (listener);
    }

    Probe::~Probe()
    {
        // Deactivating first stops the callbacks before the client closes.
        for (auto* client : { feeder, listener })
            if (client != nullptr)
            {
                ::jack_deactivate (client);
                ::jack_client_close (client);
            }
    }

    bool Probe::waitForConnections (std::chrono::milliseconds timeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (std::chrono::steady_clock::now() < deadline)
        {
            // jack_port_connected returns the number of connections a port has.
            if (::jack_port_connected (out) > 0 && ::jack_port_connected (in) > 0)
                return true;

            std::this_thread::sleep_for (pollInterval);
        }

        return false;
    }

    bool Probe::hasAnyConnection() const
    {
        return ::jack_port_connected (out) > 0 || ::jack_port_connected (in) > 0;
    }

    void Probe::feed (const std::vector<TimedEvent>& events)
    {
        // Only the first call fixes start. Example: clock at 100000 with 256-frame periods gives
        // 102048, so an event at frame 0 is due at 102048.
        if (start.load() < 0)
            start = (std::int64_t) ::jack_frame_time (feeder) + cyclesAhead * (std::int64_t) periodFrames;

        // New events are appended after those already queued; beyond capacity (4096) they are
        // dropped silently. The release store publishes the entries to feedCycle's acquire load.
        auto count = numToSend.load();

        for (const auto& event : events)
            if (count < capacity)
                toSend[count++] = event;

        numToSend.store (count, std::memory_order_release);
    }

    std::int64_t Probe::nextFreeFrame() const
    {
        // After the later of the server's clock and the last cycle heard: on a loaded
        // machine either may run behind the other.
        const auto now = std::max ((std::int64_t) ::jack_frame_time (feeder), heardUpTo.load());
        // Example: now 110000 and start 102048 give 110000 + 2048 - 102048 = 10000.
        return now + cyclesAhead * (std::int64_t) periodFrames - start.load();
    }

    void Probe::waitUntilFrame (std::int64_t frame) const
    {
        const auto target = start.load() + frame;
        const auto deadline = std::chrono::steady_clock::now() + 10s;

        // Waits until the last cycle heard ended past target; after ten seconds it returns without
        // telling the caller.
        while (heardUpTo.load (std::memory_order_acquire) <= target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (pollInterval);
    }

    std::vector<TimedEvent> Probe::received() const
    {
        const auto count = numHeard.load (std::memory_order_acquire);
        // Only entries published through numHeard are copied; their frames become relative to
        // start.
        std::vector<TimedEvent> events (heard.begin(), heard.begin() + (std::ptrdiff_t) count);

        for (auto& e : events)
            e.frame -= start.load();

        return events;
    }

    std::vector<TimedEvent> Probe::sent() const
    {
        const auto count = numSent.load (std::memory_order_acquire);
        // These frames are already relative, as feedCycle stores them.
        return { wentOut.begin(), wentOut.begin() + (std::ptrdiff_t) count };
    }

    int Probe::feedCycle (jack_nframes_t numFrames, void* self)
    {
        auto& probe = *static_cast<Probe*> (self);
        auto* buffer = ::jack_port_get_buffer (probe.out, numFrames);
        ::jack_midi_clear_buffer (buffer);

        // The cycle covers the frames from begin up to, but not including, end.
        const auto begin = (std::int64_t) ::jack_last_frame_time (probe.feeder);
        const auto end = begin + numFrames;
        const auto available = probe.numToSend.load (std::memory_order_acquire);
        const auto runStart = probe.start.load();

        auto numSent = probe.numSent.load (std::memory_order_relaxed);

        while (numSent < available)
        {
            const auto& event = probe.toSend[numSent];
            // A late event goes out at offset 0. An event due at or after end waits for a later
            // cycle, and since frames never go back, the loop stops there. Example: begin 102300,
            // start 102048 and event frame 300 give offset 48.
            const auto frame = std::max (begin, runStart + event.frame);

            if (frame >= end)
                break;

            ::jack_midi_event_write (buffer, (jack_nframes_t) (frame - begin), event.bytes.data(), 3);
            // The frame actually used is recorded, so sent() shows late events where they really
            // went out.
            probe.wentOut[numSent++] = { frame - runStart, event.bytes };
        }

        probe.numSent.store (numSent, std::memory_order_release);

        return 0;
    }

    int Probe::listenCycle (jack_nframes_t numFrames, void* self)
    {
        auto& probe = *static_cast<Probe*> (self);
        auto* buffer = ::jack_port_get_buffer (probe.in, numFrames);
        const auto begin = (std::int64_t) ::jack_last_frame_time (probe.listener);
        auto count = probe.numHeard.load (std::memory_order_relaxed);

        // Events past capacity are left unread.
        for (std::uint32_t i = 0; i < ::jack_midi_get_event_count (buffer) && count < capacity; ++i)
        {
            jack_midi_event_t event;

            // Only three-byte events are kept; others are skipped without taking a slot.
            if (::jack_midi_event_get (&event, buffer, i) != 0 || event.size != 3)
                continue;

            auto& heard = probe.heard[count++];
            // The frame is absolute here; received() subtracts the start.
            heard.frame = begin + event.time;
            std::copy (event.buffer, event.buffer + 3, heard.bytes.begin());
        }

        probe.numHeard.store (count, std::memory_order_release);
        // numHeard is stored before heardUpTo, so a waiter that sees a cycle's end also sees that
        // cycle's events.
        probe.heardUpTo.store (begin + numFrames, std::memory_order_release);
        return 0;
    }

    //==============================================================================
    ChildProcess::ChildProcess (const std::string& path, const std::vector<std::string>& args,
                                const std::vector<std::string>& environment)
    {
        int outPipe[2], errPipe[2];

        // Close-on-exec keeps these pipe ends out of the child, which gets its streams only
        // through dup2. On failure pid stays -1 and no readers start.
        if (::pipe2 (outPipe, O_CLOEXEC) != 0 || ::pipe2 (errPipe, O_CLOEXEC) != 0)
            return;

        // With the parent's write ends closed, the readers see end of file once the child's ends
        // close.
        pid = spawn (path, args, environment, outPipe[1], errPipe[1]);
        ::close (outPipe[1]);
        ::close (errPipe[1]);
        // One reader per stream keeps the child from blocking on a full pipe.
        outReader = std::thread ([this, fd = outPipe[0]] { collect (fd, stdoutText); });
        errReader = std::thread ([this, fd = errPipe[0]] { collect (fd, stderrText); });
    }

    ChildProcess::~ChildProcess()
    {
        // Asked to stop first: a JACK client killed outright leaves the server waiting for it.
        if (! exited && pid > 0)
        {
            ::kill (pid, SIGTERM);
            // SIGTERM first; after two seconds waitForExit falls back to SIGKILL.
            waitForExit (2s);
        }

        for (auto* reader : { &outReader, &errReader })
            if (reader->joinable())
                reader->join();
    }

    void ChildProcess::collect (int fd, std::string& into)
    {
        char chunk[4096];

        for (;;)
        {
            // Reads until end of file or an error, retrying reads cut short by a signal.
            const auto n = ::read (fd, chunk, sizeof (chunk));

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                break;

            const std::lock_guard<std::mutex> guard (lock);
            into.append (chunk, (std::size_t) n);
        }

        ::close (fd);
    }

    bool ChildProcess::waitForOutput (const std::string& text, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (std::chrono::steady_clock::now() < deadline)
        {
            if (out().find (text) != std::string::npos)
                return true;

            int status = 0;

            // Also reaps the child, so a child that has already exited ends the wait early.
            if (! exited && ::waitpid (pid, &status, WNOHANG) == pid)
            {
                exited = true;
                exitCode = decodeStatus (status);
            }

            if (exited)
                return out().find (text) != std::string::npos;

            std::this_thread::sleep_for (pollInterval);
        }

        return false;
    }

    void ChildProcess::signal (int signalNumber)
    {
        if (! exited && pid > 0)
            ::kill (pid, signalNumber);
    }

    int ChildProcess::waitForExit (std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (! exited && std::chrono::steady_clock::now() < deadline)
        {
            int status = 0;

            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                exited = true;
                exitCode = decodeStatus (status);
            }
            else
            {
                std::this_thread::sleep_for (pollInterval);
            }
        }

        // Past the deadline the child is killed and reaped, and -1 is reported.
        if (! exited)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
            exited = true;
            exitCode = -1;
        }

        // The readers are joined, so out() and err() are complete once this returns.
        for (auto* reader : { &outReader, &errReader })
            if (reader->joinable())
                reader->join();

        return exitCode;
    }

    std::string ChildProcess::out() const
    {
        // Returns a copy taken under the lock the readers append under.
        const std::lock_guard<std::mutex> guard (lock);
        return stdoutText;
    }

    std::string ChildProcess::err() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return stderrText;
    }

    Run runToEnd (const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& environment)
    {
        ChildProcess child (path, args, environment);
        Run run;
        // Gives the program twenty seconds; after waitForExit the output is complete.
        run.exitCode = child.waitForExit (20s);
        run.out = child.out();
        run.err = child.err();
        return run;
    }
}
