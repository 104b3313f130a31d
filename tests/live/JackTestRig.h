#pragma once

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

/** What the live client's tests stand on: a private JACK server, a small client of our
    own that feeds MIDI at chosen frames and listens to what comes back, and the live
    client as the child process a player would start.
*/
namespace JackTestRig
{
    using namespace std::chrono_literals;

    /** A MIDI event at a frame counted from the start of a run. */
    struct TimedEvent
    {
        std::int64_t frame = 0;
        std::array<std::uint8_t, 3> bytes {};

        bool operator== (const TimedEvent& other) const noexcept   { return frame == other.frame && bytes == other.bytes; }
    };

    TimedEvent noteOn (std::int64_t frame, int note, int velocity = 100, int channel = 1);
    TimedEvent noteOff (std::int64_t frame, int note, int channel = 1);
    bool isNoteOn (const TimedEvent&);
    bool isNoteOff (const TimedEvent&);
    std::string describe (const std::vector<TimedEvent>&);

    //==============================================================================
    /** jackd with the dummy backend under a name of its own, stopped on destruction. */
    class Server final
    {
    public:
        static bool isInstalled();

        Server();
        ~Server();

        bool isRunning() const noexcept         { return running; }
        const std::string& getName() const      { return name; }

        /** Stops it now, as a crash or a player would. */
        void kill();

    private:
        std::string name;
        pid_t pid = -1;
        bool running = false;
    };

    //==============================================================================
    /** Two clients of ours: "feeder" with the MIDI output "out", and "listener" with the
        MIDI input "in", so that a client between them runs in the same cycle. */
    class Probe final
    {
    public:
        explicit Probe (const std::string& serverName, const std::string& feederName = "feeder",
                        const std::string& listenerName = "listener");
        ~Probe();

        bool isOpen() const noexcept    { return feeder != nullptr && listener != nullptr; }

        /** Waits until the feeder's output and the listener's input both have a connection. */
        bool waitForConnections (std::chrono::milliseconds timeout = 5s) const;

        bool hasAnyConnection() const;

        /** Sends events at their frames from a starting frame a few cycles ahead; frames
            must not go back in time, and later calls continue from the same start. */
        void feed (const std::vector<TimedEvent>& events);

        /** A frame of the run (counted from its start) a few cycles from now, from which
            new events can still be sent on time. */
        std::int64_t nextFreeFrame() const;

        /** The start of the run, once feed() was called. */
        std::int64_t startFrame() const noexcept { return start.load(); }

        /** Waits until the listener has heard the cycle that holds `frame` (counted from
            the run's start), or at most ten seconds. The server's clock is no guide: on a
            loaded machine its cycles run late. */
        void waitUntilFrame (std::int64_t frame) const;

        /** What the listener heard, frames counted from the run's start. */
        std::vector<TimedEvent> received() const;

        /** What the feeder sent, at the frames where it really went out: on a loaded
            machine the server may skip cycles, and an event due in one goes out at the
            start of the next. */
        std::vector<TimedEvent> sent() const;

    private:
        static int feedCycle (jack_nframes_t, void*);
        static int listenCycle (jack_nframes_t, void*);

        static constexpr std::size_t capacity = 4096;

        jack_client_t* feeder = nullptr;
        jack_client_t* listener = nullptr;
        jack_port_t* out = nullptr;
        jack_port_t* in = nullptr;

        std::array<TimedEvent, capacity> toSend {};
        std::atomic<std::size_t> numToSend { 0 };
        std::array<TimedEvent, capacity> wentOut {};
        std::atomic<std::size_t> numSent { 0 };

        std::array<TimedEvent, capacity> heard {};
        std::atomic<std::size_t> numHeard { 0 };

        std::atomic<std::int64_t> start { -1 };
        std::atomic<std::int64_t> heardUpTo { -1 };    // the first frame after the last cycle heard
        jack_nframes_t periodFrames = 0;
        jack_nframes_t sampleRate = 0;
    };

    //==============================================================================
    /** A program run as a child process, its output collected as it comes. */
    class ChildProcess final
    {
    public:
        ChildProcess (const std::string& path, const std::vector<std::string>& args,
                      const std::vector<std::string>& environment = {});
        ~ChildProcess();

        /** Waits until stdout holds text; false on timeout or exit. */
        bool waitForOutput (const std::string& text, std::chrono::milliseconds timeout = 5s);

        void signal (int signalNumber);

        /** The exit code, or -1 if it did not exit within the timeout (it is then killed),
            or 128 + the signal that ended it. */
        int waitForExit (std::chrono::milliseconds timeout = 5s);

        std::string out() const;
        std::string err() const;

    private:
        void collect (int fd, std::string& into);

        pid_t pid = -1;
        int exitCode = -1;
        bool exited = false;
        mutable std::mutex lock;
        std::string stdoutText, stderrText;
        std::thread outReader, errReader;
    };

    /** A run of a program to its end: exit code and output. */
    struct Run
    {
        int exitCode = -1;
        std::string out, err;
    };

    Run runToEnd (const std::string& path, const std::vector<std::string>& args,
                  const std::vector<std::string>& environment = {});
}
