// The framework's MidiBuffer as we build it: an event that belongs at the end is
// appended without a search (cmake/juce-patches/midi-buffer-appends-in-order.patch).
// Whatever the order of the calls, the buffer must hold what the framework's own
// insertion gives: every event after all those with an earlier or equal time. A
// model of that rule, a plain list, is checked against the buffer after every call.

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    struct StoredEvent
    {
        int time = 0;
        std::vector<juce::uint8> bytes;

        bool operator== (const StoredEvent& other) const { return time == other.time && bytes == other.bytes; }
    };

    using Model = std::vector<StoredEvent>;

    Model contentsOf (const juce::MidiBuffer& buffer)
    {
        Model result;

        for (const auto metadata : buffer)
            result.push_back ({ metadata.samplePosition, { metadata.data, metadata.data + metadata.numBytes } });

        return result;
    }

    void insertIntoModel (Model& model, const StoredEvent& event)
    {
        const auto after = std::upper_bound (model.begin(), model.end(), event.time,
                                             [] (int time, const StoredEvent& e) { return time < e.time; });
        model.insert (after, event);
    }

    /** A buffer and the model of what it must hold, changed together. */
    struct Checked
    {
        void add (const StoredEvent& event)
        {
            ASSERT_TRUE (buffer.addEvent (event.bytes.data(), (int) event.bytes.size(), event.time));
            insertIntoModel (model, event);
        }

        juce::MidiBuffer buffer;
        Model model;
    };

    /** Messages of every length the buffer stores: one byte (clock), two (program
        change), three (note-on), and SysEx of up to 40 bytes, so that events of
        different sizes sit side by side. */
    StoredEvent randomEvent (juce::Random& random, int time)
    {
        switch (random.nextInt (4))
        {
            case 0:  return { time, { 0xf8 } };
            case 1:  return { time, { 0xc3, (juce::uint8) random.nextInt (128) } };
            case 2:  return { time, { 0x91, (juce::uint8) random.nextInt (128), (juce::uint8) (1 + random.nextInt (127)) } };
            default: break;
        }

        std::vector<juce::uint8> sysex { 0xf0 };

        for (int i = random.nextInt (38); --i >= 0;)
            sysex.push_back ((juce::uint8) random.nextInt (128));

        sysex.push_back (0xf7);
        return { time, sysex };
    }

    int lastTime (const Model& model) { return model.empty() ? 0 : model.back().time; }
}

TEST (MidiBufferOrder, EveryOrderOfAddsGivesTheFrameworksOrder)
{
    constexpr int numEvents = 300;

    struct Case
    {
        const char* name;
        int (*time) (int index);
    };

    const Case cases[] {
        { "in time order",                 [] (int i) { return i; } },
        { "reversed",                      [] (int i) { return numEvents - i; } },
        { "all at one time",               [] (int)   { return 7; } },
        { "in order, many at each time",   [] (int i) { return i / 10; } },
        { "a saw: in order, then back",    [] (int i) { return i % 50; } },
        { "negative and positive times",   [] (int i) { return (i % 2 == 0 ? -1 : 1) * i; } },
        { "in order with one late event",  [] (int i) { return i == numEvents / 2 ? 3 : i; } },
    };

    for (const auto& c : cases)
    {
        juce::Random random (42);
        Checked checked;

        for (int i = 0; i < numEvents; ++i)
            checked.add (randomEvent (random, c.time (i)));

        EXPECT_EQ (contentsOf (checked.buffer), checked.model) << c.name;
    }
}

// Every call that changes a buffer, in random order, on two buffers that are also
// swapped, copied and merged; bytes appended through the buffer's data directly, as
// our own MIDI writer does, between the adds.
TEST (MidiBufferOrder, AnyMixOfCallsKeepsTheFrameworksOrder)
{
    constexpr int numSeeds = 20;
    constexpr int callsPerSeed = 1000;
    constexpr int maxTime = 600;

    for (int seed = 1; seed <= numSeeds; ++seed)
    {
        juce::Random random (seed);
        Checked a, b;

        for (int call = 0; call < callsPerSeed; ++call)
        {
            auto& target = random.nextBool() ? a : b;
            auto& other = &target == &a ? b : a;
            const auto choice = random.nextInt (100);
            const auto last = lastTime (target.model);

            if (choice < 45)                    // in order: the end, or tied with the last
            {
                target.add (randomEvent (random, last + random.nextInt (3)));
            }
            else if (choice < 70)               // anywhere
            {
                target.add (randomEvent (random, random.nextInt (maxTime) - 10));
            }
            else if (choice < 80)               // appended by hand, in order
            {
                const auto event = randomEvent (random, last + random.nextInt (3));
                const auto time = (juce::int32) event.time;
                const auto size = (juce::uint16) event.bytes.size();
                target.buffer.data.addArray (reinterpret_cast<const juce::uint8*> (&time), (int) sizeof (time));
                target.buffer.data.addArray (reinterpret_cast<const juce::uint8*> (&size), (int) sizeof (size));
                target.buffer.data.addArray (event.bytes.data(), (int) size);
                target.model.push_back (event);
            }
            else if (choice < 84)
            {
                target.buffer.clear();
                target.model.clear();
            }
            else if (choice < 88)
            {
                const auto start = random.nextInt (maxTime), length = random.nextInt (maxTime / 4);
                target.buffer.clear (start, length);
                target.model.erase (std::remove_if (target.model.begin(), target.model.end(),
                                                    [&] (const StoredEvent& e) { return e.time >= start && e.time < start + length; }),
                                    target.model.end());
            }
            else if (choice < 92)
            {
                target.buffer.swapWith (other.buffer);
                std::swap (target.model, other.model);
            }
            else if (choice < 95)
            {
                target.buffer = other.buffer;
                target.model = other.model;
            }
            else
            {
                const auto start = random.nextInt (maxTime / 2), delta = random.nextInt (21) - 10;
                target.buffer.addEvents (other.buffer, start, -1, delta);

                for (auto e : other.model)
                    if (e.time >= start)
                        insertIntoModel (target.model, { e.time + delta, e.bytes });
            }

            ASSERT_EQ (contentsOf (target.buffer), target.model) << "seed " << seed << ", call " << call << ", choice " << choice;
        }
    }
}
