// aurelin-live as a player meets it: a private JACK server, our own client feeding
// and listening on either side of it, and the scale record published by aurelin-publish.

#include "JackTestRig.h"
#include "SharedScaleState.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <csignal>
#include <map>
#include <memory>

bool liveTestsArePrivate();

namespace
{
    using namespace JackTestRig;

    constexpr int dropped = -1;
    constexpr std::int64_t keySpacing = 1000;   // frames from one key to the next
    constexpr std::int64_t keyLength = 500;

    /** Plays keys one after another, each released before the next. */
    std::vector<TimedEvent> playKeys (const std::vector<int>& keys, std::int64_t from)
    {
        std::vector<TimedEvent> events;

        for (size_t i = 0; i < keys.size(); ++i)
        {
            const auto at = from + (std::int64_t) i * keySpacing;
            events.push_back (noteOn (at, keys[i]));
            events.push_back (noteOff (at + keyLength, keys[i]));
        }

        return events;
    }

    /** What the keys that playKeys() sent, from the feeder's event `first` on, should come
        out as when key i sounds notes[i] (or is dropped): each note at the frame where its
        key went out. */
    std::vector<TimedEvent> expectedNotes (const Probe& probe, const std::vector<int>& notes, size_t first = 0)
    {
        const auto sent = probe.sent();
        std::vector<TimedEvent> events;

        for (auto i = first; i < sent.size(); ++i)
        {
            const auto key = (i - first) / 2;
            const auto note = key < notes.size() ? notes[key] : dropped;

            if (note != dropped)
                events.push_back (isNoteOn (sent[i]) ? noteOn (sent[i].frame, note, sent[i].bytes[2]) : noteOff (sent[i].frame, note));
        }

        return events;
    }

    /** What the listener heard from its event `first` on. */
    std::vector<TimedEvent> heardFrom (const Probe& probe, size_t first)
    {
        const auto heard = probe.received();
        return { heard.begin() + (std::ptrdiff_t) std::min (first, heard.size()), heard.end() };
    }

    class LiveClient : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! liveTestsArePrivate())
                GTEST_SKIP() << "skipped: needs a private /dev/shm (root, or user namespaces for unshare)";

            if (! Server::isInstalled())
                GTEST_SKIP() << "skipped: jackd is not installed (Debian's jackd2)";

            // Each test starts from a machine where nothing was published yet.
            ::shm_unlink (SharedScaleState::objectName);

            server = std::make_unique<Server>();
            ASSERT_TRUE (server->isRunning()) << "the private JACK server did not start";
        }

        /** Starts aurelin-live on the private server, by default connected from our feeder
            to our listener, and waits until it says it runs. */
        std::unique_ptr<ChildProcess> startLive (std::vector<std::string> args,
                                                 std::vector<std::string> connect = { "--connect-in", "^feeder:",
                                                                                      "--connect-out", "^listener:" })
        {
            args.insert (args.end(), { "--server", server->getName() });
            args.insert (args.end(), connect.begin(), connect.end());
            auto live = std::make_unique<ChildProcess> (AURELIN_LIVE_PATH, args);
            EXPECT_TRUE (live->waitForOutput ("aurelin-live: ")) << live->err();
            return live;
        }

        static void publish (const std::vector<std::string>& args)
        {
            const auto run = runToEnd (AURELIN_PUBLISH_PATH, args);
            ASSERT_EQ (run.exitCode, 0) << run.err;
        }

        std::unique_ptr<Server> server;
    };

    //==============================================================================
    struct ModeCase
    {
        const char* correction;
        std::vector<int> inScale;   // what each key sounds in C diatonic
        std::vector<int> inChord;   // ... and over the chord C E G
    };

    const std::vector<int> keys { 24, 28, 60, 61, 63, 64, 66, 71, 72 };

    // Worked out by hand from the modes' rules. Corrective: the nearest scale tone by the
    // scale's map (C# to C, D# to D, F# to F), or the nearest chord tone; Filter: only
    // active pitch classes pass; Stack (Chrom): the keys from middle C up play the active
    // pitch classes one by one; Stack (White): the white keys from note 0 up do, black
    // keys are silent; a note above 127 or below 0 is dropped.
    const ModeCase modeCases[] {
        { "corrective",  { 24, 28, 60, 60, 62, 64, 65, 71, 72 },
                         { 24, 28, 60, 60, 64, 64, 67, 72, 72 } },
        { "filter",      { 24, 28, 60, dropped, dropped, 64, dropped, 71, 72 },
                         { 24, 28, 60, dropped, dropped, 64, dropped, dropped, 72 } },
        { "stack-chrom", { dropped, 5, 60, 62, 65, 67, 71, 79, 81 },
                         { dropped, dropped, 60, 64, 72, 76, 84, 103, 108 } },
        { "stack-white", { 24, 28, 60, dropped, dropped, 64, dropped, 71, 72 },
                         { 55, 64, dropped, dropped, dropped, dropped, dropped, dropped, dropped } },
    };

    TEST_F (LiveClient, EveryModeOverAScaleAndAChordAtTheFramesTheKeysCameIn)
    {
        for (const auto& mode : modeCases)
        {
            SCOPED_TRACE (mode.correction);
            publish ({ "scale", "C", "diatonic" });
            publish ({ "chord", "--clear" });

            Probe probe (server->getName());
            ASSERT_TRUE (probe.isOpen());
            auto live = startLive ({ "--correction", mode.correction, "--source", "chord" });
            ASSERT_TRUE (probe.waitForConnections());

            // With no chord published, Source = Chord plays the scale.
            probe.feed (playKeys (keys, 0));
            const auto length = (std::int64_t) keys.size() * keySpacing - 1;
            probe.waitUntilFrame (length);
            EXPECT_EQ (describe (probe.received()), describe (expectedNotes (probe, mode.inScale)));

            publish ({ "chord", "C", "E", "G" });
            ASSERT_TRUE (live->waitForOutput ("chord: C E G")) << live->out();

            const auto firstSent = probe.sent().size();
            const auto firstHeard = probe.received().size();
            const auto chordStart = probe.nextFreeFrame();
            probe.feed (playKeys (keys, chordStart));
            probe.waitUntilFrame (chordStart + length);
            EXPECT_EQ (describe (heardFrom (probe, firstHeard)), describe (expectedNotes (probe, mode.inChord, firstSent)));

            live->signal (SIGTERM);
            EXPECT_EQ (live->waitForExit(), 0) << live->err();
        }
    }

    TEST_F (LiveClient, APublishedScaleReSoundsAHeldKey)
    {
        publish ({ "scale", "C", "diatonic" });
        Probe probe (server->getName());
        auto live = startLive ({});
        ASSERT_TRUE (probe.waitForConnections());

        probe.feed ({ noteOn (0, 61) });    // C# sounds C in C diatonic ...
        probe.waitUntilFrame (0);
        publish ({ "scale", "D", "diatonic" });     // ... and C# in D diatonic
        ASSERT_TRUE (live->waitForOutput ("scale: D diatonic")) << live->out();

        const auto release = probe.nextFreeFrame();
        probe.feed ({ noteOff (release, 61) });
        probe.waitUntilFrame (release);

        const auto heard = probe.received();
        ASSERT_EQ (heard.size(), 4u) << describe (heard);
        const auto sent = probe.sent();
        ASSERT_EQ (sent.size(), 2u);
        EXPECT_EQ (heard[0], noteOn (sent[0].frame, 60));
        EXPECT_EQ (heard[1].bytes, noteOff (0, 60).bytes);
        EXPECT_TRUE (isNoteOn (heard[2]) && heard[2].bytes[1] == 61) << describe (heard);
        EXPECT_EQ (heard[2].frame, heard[1].frame + 1) << "the new note follows the release by one frame";
        EXPECT_GT (heard[1].frame, 0);
        EXPECT_EQ (heard[3], noteOff (sent[1].frame, 61));

        live->signal (SIGINT);
        EXPECT_EQ (live->waitForExit(), 0);
    }

    TEST_F (LiveClient, NotFollowingKeepsTheScaleGivenOnTheCommandLine)
    {
        publish ({ "scale", "C", "diatonic" });
        Probe probe (server->getName());
        auto live = startLive ({ "--no-follow", "--scale", "Eb diatonic" });
        ASSERT_TRUE (probe.waitForConnections());

        probe.feed (playKeys ({ 64, 69 }, 0));      // E and A: E flat and A flat in E flat major
        probe.waitUntilFrame (2 * keySpacing - 1);
        EXPECT_EQ (describe (probe.received()), describe (expectedNotes (probe, { 63, 68 })));
        EXPECT_EQ (live->out().find ("scale: C"), std::string::npos) << live->out();
    }

    TEST_F (LiveClient, ConnectsMatchingPortsThatAppearLaterAndOnlyThose)
    {
        Probe bystander (server->getName());
        auto live = startLive ({}, { "--connect-in", "^late-keys:", "--connect-out", "-synth:" });

        Probe late (server->getName(), "late-keys", "late-synth");
        EXPECT_TRUE (late.waitForConnections()) << live->out();
        EXPECT_TRUE (live->waitForOutput ("connected late-keys:out -> aurelin:midi_in")) << live->out();
        EXPECT_TRUE (live->waitForOutput ("connected aurelin:midi_out -> late-synth:in")) << live->out();
        EXPECT_FALSE (bystander.hasAnyConnection()) << "a port that matches no pattern stays alone";
    }

    TEST_F (LiveClient, SigtermEndsEverySoundingNoteThenExitsZero)
    {
        publish ({ "scale", "C", "diatonic" });
        Probe probe (server->getName());
        auto live = startLive ({});
        ASSERT_TRUE (probe.waitForConnections());

        // C# joins the C already sounding; channel 2 holds a D of its own.
        probe.feed ({ noteOn (0, 60), noteOn (10, 61), noteOn (20, 64), noteOn (30, 67), noteOn (40, 62, 90, 2) });
        probe.waitUntilFrame (40);
        live->signal (SIGTERM);
        EXPECT_EQ (live->waitForExit(), 0) << live->err();

        std::map<std::pair<int, int>, int> sounding;   // (channel, note) -> note-ons minus note-offs

        for (const auto& e : probe.received())
            sounding[{ e.bytes[0] & 0x0f, e.bytes[1] }] += isNoteOn (e) ? 1 : -1;

        const std::map<std::pair<int, int>, int> allEnded { { { 0, 60 }, 0 }, { { 0, 64 }, 0 }, { { 0, 67 }, 0 }, { { 1, 62 }, 0 } };
        EXPECT_EQ (sounding, allEnded) << describe (probe.received());
    }

    TEST_F (LiveClient, LosingTheServerSaysSoAndExitsOne)
    {
        auto live = startLive ({});
        server->kill();
        EXPECT_EQ (live->waitForExit(), 1);
        EXPECT_NE (live->err().find ("JACK server went away"), std::string::npos) << live->err();
    }

    TEST_F (LiveClient, ListsMidiPortsOfTheServerThatJackDefaultServerNames)
    {
        Probe probe (server->getName());
        const auto run = runToEnd (AURELIN_LIVE_PATH, { "--list" }, { "JACK_DEFAULT_SERVER=" + server->getName() });
        EXPECT_EQ (run.exitCode, 0) << run.err;
        EXPECT_NE (run.out.find ("MIDI sources (for --connect-in):\n  feeder:out\n"), std::string::npos) << run.out;
        EXPECT_NE (run.out.find ("MIDI destinations (for --connect-out):\n  listener:in\n"), std::string::npos) << run.out;
    }

    //==============================================================================
    int countLines (const std::string& text)
    {
        return (int) std::count (text.begin(), text.end(), '\n');
    }

    TEST (LiveClientWithoutServer, SaysHowToStartOneInAtMostThreeLinesAndExitsTwo)
    {
        const auto name = "nobody-here-" + std::to_string (::getpid());
        const auto run = runToEnd (AURELIN_LIVE_PATH, { "--server", name });

        EXPECT_EQ (run.exitCode, 2);
        EXPECT_LE (countLines (run.out + run.err), 3) << run.out << run.err;
        EXPECT_NE (run.err.find ("jackd"), std::string::npos) << run.err;
        EXPECT_NE (run.err.find ("pw-jack"), std::string::npos) << run.err;

        jack_status_t status {};
        auto* client = ::jack_client_open ("check", (jack_options_t) (JackNoStartServer | JackServerName), &status, name.c_str());
        EXPECT_EQ (client, nullptr) << "no server may be started behind the player's back";

        if (client != nullptr)
            ::jack_client_close (client);
    }

    TEST (LiveClientOptions, ABadOptionOrValueIsOneLineNamingItAndExitCodeTwo)
    {
        const std::vector<std::pair<std::vector<std::string>, std::string>> cases {
            { { "--correction", "sideways" }, "sideways" },
            { { "--correction=stack" }, "stack" },
            { { "--source", "both" }, "both" },
            { { "--scale", "H diatonic" }, "H" },
            { { "--scale", "D major" }, "major" },
            { { "--scale", "D" }, "'D'" },
            { { "--connect-in", "([" }, "--connect-in" },
            { { "--frobnicate" }, "--frobnicate" },
            { { "--name" }, "--name" },
            { { "--quiet=yes" }, "--quiet" },
            { { "stray" }, "stray" },
        };

        for (const auto& [args, named] : cases)
        {
            const auto run = runToEnd (AURELIN_LIVE_PATH, args);
            EXPECT_EQ (run.exitCode, 2) << args[0];
            EXPECT_EQ (countLines (run.err), 1) << run.err;
            EXPECT_NE (run.err.find (named), std::string::npos) << run.err;
            EXPECT_TRUE (run.out.empty()) << run.out;
        }

        const auto help = runToEnd (AURELIN_LIVE_PATH, { "--help" });
        EXPECT_EQ (help.exitCode, 0);
        EXPECT_NE (help.out.find ("--connect-in REGEX"), std::string::npos);
    }
}
