/*
 * Runs the live engine inside a JACK client. open() connects without starting a server, and
 * activate() registers midi_in and midi_out and installs the callbacks. process() feeds each
 * cycle's input events to the engine and lets it write into the cleared output buffer. The
 * shutdown and port callbacks only set atomics; the main thread polls shouldConnectPorts() and
 * then calls connectMatchingPorts(), which remembers the ports it has connected. stop() asks the
 * engine to end its notes and waits, bounded by a timeout and by losing the server.
 */
#include "JackLiveClient.h"

#include <jack/midiport.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
    constexpr const char* inputName = "midi_in";
    constexpr const char* outputName = "midi_out";

    /** How long stop() waits for the callback to end the sounding notes: many cycles
        of any period a player would run. */
    constexpr auto stopTimeout = std::chrono::milliseconds (500);
    // stop() checks the engine every 2 ms, so it makes about 250 checks before the timeout.
    constexpr auto stopPoll = std::chrono::milliseconds (2);

    /** How soon a refused connection is tried again: a client's ports can be seen a
        moment before the client starts, and the server refuses connections until it has. */
    constexpr auto retryInterval = std::chrono::milliseconds (200);

    // The library reports a missing server through these; we say it in our own words.
    void ignoreLibraryMessage (const char*) {}

    /** Calls visit (name) for each port that jack_get_ports() answers, then frees the list. */
    template <typename Visitor>
    void forEachPort (jack_client_t* client, unsigned long flags, Visitor&& visit)
    {
        // With no name pattern, this lists every MIDI port with the given flag, our own included;
        // a null answer means there are none.
        const char** names = ::jack_get_ports (client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);

        if (names == nullptr)
            return;

        for (auto** name = names; *name != nullptr; ++name)
            visit (std::string (*name));

        ::jack_free (names);
    }
}

//==============================================================================
JackLiveClient::JackLiveClient (LiveEngine& liveEngine, PortMatcher in, PortMatcher out)
    : engine (liveEngine), connectIn (std::move (in)), connectOut (std::move (out))
{
}

JackLiveClient::~JackLiveClient()
{
    if (client != nullptr)
    {
        // jack_deactivate is skipped after the server has shut down, but the client is still
        // closed.
        if (active && ! hasLostServer())
            ::jack_deactivate (client);

        ::jack_client_close (client);
    }
}

JackLiveClient::OpenResult JackLiveClient::open (const std::string& clientName, const std::string& serverName)
{
    ::jack_set_error_function (ignoreLibraryMessage);
    ::jack_set_info_function (ignoreLibraryMessage);

    // JackNoStartServer keeps this call from launching a server. JackServerName is added only when
    // a name is given, because that option makes jack_client_open read the extra argument.
    auto options = (int) JackNoStartServer;

    if (! serverName.empty())
        options |= JackServerName;

    jack_status_t status {};
    client = serverName.empty() ? ::jack_client_open (clientName.c_str(), (jack_options_t) options, &status)
                                : ::jack_client_open (clientName.c_str(), (jack_options_t) options, &status, serverName.c_str());

    if (client != nullptr)
        return OpenResult::opened;

    // A missing server gets its own result and no failure text, so the caller can say it in its
    // own words.
    if ((status & JackServerFailed) != 0)
        return OpenResult::noServer;

    // The first matching bit, checked in this order, picks the message; any other failure shows
    // the raw status.
    failureText = (status & JackInvalidOption) != 0 ? "the server refused the client's options"
                : (status & JackNameNotUnique) != 0 ? "the client's name is taken"
                : (status & JackVersionError) != 0  ? "the server speaks another protocol version"
                                                    : "the server refused the client (status 0x" + std::to_string ((int) status) + ")";
    return OpenResult::failed;
}

std::string JackLiveClient::getClientName() const
{
    return client != nullptr ? ::jack_get_client_name (client) : "";
}

bool JackLiveClient::activate()
{
    // Ports are registered before activation. If this fails, active stays false, so the destructor
    // skips jack_deactivate.
    input = ::jack_port_register (client, inputName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    output = ::jack_port_register (client, outputName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);

    if (input == nullptr || output == nullptr)
    {
        failureText = "cannot register the ports midi_in and midi_out";
        return false;
    }

    ::jack_set_process_callback (client, process, this);
    ::jack_on_info_shutdown (client, serverShutDown, this);
    ::jack_set_port_registration_callback (client, portRegistered, this);

    if (::jack_activate (client) != 0)
    {
        failureText = "the server would not start the client";
        return false;
    }

    active = true;
    return true;
}

//==============================================================================
int JackLiveClient::process (jack_nframes_t numFrames, void* self)
{
    // Runs on JACK's real-time thread and touches only the port buffers and the engine.
    auto& live = *static_cast<JackLiveClient*> (self);
    auto* in = ::jack_port_get_buffer (live.input, numFrames);
    // The output buffer must be cleared every cycle before any event is written to it.
    auto* out = ::jack_port_get_buffer (live.output, numFrames);
    ::jack_midi_clear_buffer (out);

    auto& engine = live.engine;
    // The engine always gets beginCycle, then each input event with its frame offset, then
    // processCycle.
    engine.beginCycle();

    const auto numEvents = ::jack_midi_get_event_count (in);

    for (std::uint32_t i = 0; i < numEvents; ++i)
    {
        jack_midi_event_t event;

        // An event that cannot be read is skipped.
        if (::jack_midi_event_get (&event, in, i) == 0)
            engine.addEvent (event.buffer, event.size, event.time);
    }

    // The writer answers false when jack_midi_event_write fails, for example when the output
    // buffer has no room left.
    engine.processCycle ((int) numFrames, [out] (const std::uint8_t* bytes, std::size_t size, std::uint32_t frame)
    {
        return ::jack_midi_event_write (out, frame, bytes, size) == 0;
    });

    return 0;
}

void JackLiveClient::serverShutDown (jack_status_t, const char* reason, void* self)
{
    auto& live = *static_cast<JackLiveClient*> (self);

    // At most 255 characters are copied into the zero-filled 256-byte array, so the last byte
    // stays 0 and the reason stays terminated.
    if (reason != nullptr)
        std::strncpy (live.shutdownReason, reason, sizeof (live.shutdownReason) - 1);

    // Release pairs with the acquire in hasLostServer(), so a thread that sees the flag also sees
    // the reason.
    live.serverGone.store (true, std::memory_order_release);
}

void JackLiveClient::portRegistered (jack_port_id_t, int, void* self)
{
    // Connecting from here would deadlock the server's notification thread: the main
    // thread does it.
    static_cast<JackLiveClient*> (self)->portsChanged.store (true, std::memory_order_release);
}

//==============================================================================
void JackLiveClient::connectMatching (const PortMatcher& matcher, unsigned long direction,
                                      std::set<std::string>& connected, std::string& report)
{
    // An empty matcher means no connections were asked for in this direction.
    if (matcher.isEmpty())
        return;

    // Other clients' outputs feed our midi_in; other clients' inputs are fed from our midi_out.
    const auto toOurInput = direction == JackPortIsOutput;
    const std::string ours = ::jack_port_name (toOurInput ? input : output);
    std::set<std::string> stillThere;

    forEachPort (client, direction, [&] (const std::string& name)
    {
        auto* port = ::jack_port_by_name (client, name.c_str());

        // Our own ports and ports that do not match are never touched.
        if (port == nullptr || ::jack_port_is_mine (client, port) || ! matcher.matches (name.c_str()))
            return;

        // A port connected once is left to the player: one they disconnect stays so.
        if (connected.count (name) != 0)
        {
            stillThere.insert (name);
            return;
        }

        const auto& from = toOurInput ? name : ours;
        const auto& to = toOurInput ? ours : name;
        const auto result = ::jack_connect (client, from.c_str(), to.c_str());

        // EEXIST means the connection already existed, which counts as made and still goes into
        // the report.
        if (result == 0 || result == EEXIST)
        {
            stillThere.insert (name);
            report += from + " -> " + to + "\n";
        }
        else
        {
            // A refused port is left out of stillThere, so it is tried again on the next pass.
            // Ports missing from this listing drop out too, and are reconnected when they return.
            connectionsRefused = true;
        }
    });

    // A port that went away is connected again when it comes back.
    connected = std::move (stillThere);
}

bool JackLiveClient::shouldConnectPorts() noexcept
{
    const auto now = std::chrono::steady_clock::now();

    // exchange clears the flag in the same step, so a port registered during connecting raises it
    // again for the next pass. portsChanged starts true, so the first call always answers true.
    if (portsChanged.exchange (false, std::memory_order_acq_rel) || (connectionsRefused && now >= nextAttempt))
    {
        connectionsRefused = false;
        // Every pass, whether or not it succeeds, pushes the next retry 200 ms out.
        nextAttempt = now + retryInterval;
        return true;
    }

    return false;
}

std::string JackLiveClient::connectMatchingPorts()
{
    std::string report;
    // Sources are matched among other clients' outputs, and destinations among their inputs.
    connectMatching (connectIn, JackPortIsOutput, connectedSources, report);
    connectMatching (connectOut, JackPortIsInput, connectedDestinations, report);
    return report;
}

JackLiveClient::PortList JackLiveClient::listMidiPorts() const
{
    PortList list;
    forEachPort (client, JackPortIsOutput, [&list] (const std::string& name) { list.sources.push_back (name); });
    forEachPort (client, JackPortIsInput, [&list] (const std::string& name) { list.destinations.push_back (name); });
    return list;
}

void JackLiveClient::stop()
{
    // There is nothing to wait for when the client never ran or the server is gone, because no
    // callback would run.
    if (active && ! hasLostServer())
    {
        engine.requestStop();
        const auto deadline = std::chrono::steady_clock::now() + stopTimeout;

        // Waits until the engine reports it has stopped, the server disappears, or 500 ms pass,
        // whichever comes first.
        while (! engine.hasStopped() && ! hasLostServer() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (stopPoll);
    }
}
