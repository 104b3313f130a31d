#pragma once

#include "LiveEngine.h"
#include "PortMatcher.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>

//==============================================================================
/** aurelin-live's JACK client: two MIDI ports, midi_in and midi_out, with the live
    engine between them in the process callback, and the connections the user asked
    for kept up as matching ports come and go.

    Everything the callback needs is made before activate(); the callback touches only
    the ports' buffers and the engine. The server's other callbacks only raise flags,
    which the main thread reads in poll().

    Threads: everything but the callbacks on the main thread.
*/
class JackLiveClient final
{
public:
    /** How opening the client went. */
    enum class OpenResult { opened, noServer, failed };

    JackLiveClient (LiveEngine& engine, PortMatcher connectIn, PortMatcher connectOut);
    ~JackLiveClient();

    /** serverName empty: JACK_DEFAULT_SERVER, or the default server. Never starts a server. */
    OpenResult open (const std::string& clientName, const std::string& serverName);

    /** Registers the ports and starts the process callback; false if the server refuses. */
    bool activate();

    /** Connects every matching port that appeared since the last call; answers the
        connections made, one "from -> to" per line. */
    std::string connectMatchingPorts();

    /** True when ports came or went, or when a connection the server refused (to a
        client that had not started yet) is due to be tried again. */
    bool shouldConnectPorts() noexcept;

    /** Ends every sounding note, waiting at most for a few cycles, then leaves the server. */
    void stop();

    bool hasLostServer() const noexcept     { return serverGone.load (std::memory_order_acquire); }
    std::string whyServerWasLost() const    { return shutdownReason; }

    std::string getClientName() const;
    std::string getFailureText() const      { return failureText; }

    /** The MIDI ports of every client, as "client:port", sources first. */
    struct PortList
    {
        std::vector<std::string> sources, destinations;
    };

    PortList listMidiPorts() const;

private:
    static int process (jack_nframes_t numFrames, void* self);
    static void serverShutDown (jack_status_t, const char* reason, void* self);
    static void portRegistered (jack_port_id_t, int, void* self);

    void connectMatching (const PortMatcher& matcher, unsigned long direction, std::set<std::string>& connected,
                          std::string& report);

    LiveEngine& engine;
    PortMatcher connectIn, connectOut;
    jack_client_t* client = nullptr;
    jack_port_t* input = nullptr;
    jack_port_t* output = nullptr;
    bool active = false;

    std::set<std::string> connectedSources, connectedDestinations;
    bool connectionsRefused = false;
    std::chrono::steady_clock::time_point nextAttempt;
    std::string failureText;

    std::atomic<bool> serverGone { false };
    std::atomic<bool> portsChanged { true };
    char shutdownReason[256] {};

    JackLiveClient (const JackLiveClient&) = delete;
    JackLiveClient& operator= (const JackLiveClient&) = delete;
};
