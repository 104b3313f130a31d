// aurelin-live's process callback without the server: a cycle's events handed to the
// live engine one by one, followed, remapped and written out one by one into a buffer
// laid out as a JACK MIDI port's, against a plain copy of the same events into the same
// buffer. The reporter in ProcessBlockBench.cpp prints their ratio.

#include "BenchEvents.h"
#include "LiveEngine.h"
#include "ScaleUtils.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
    /** A cycle's events as a MIDI port's buffer holds them: frame, size, bytes. */
    struct RawEvent
    {
        std::uint32_t frame;
        std::uint32_t size;
        std::uint8_t bytes[4];
    };

    std::vector<RawEvent> makeCycle (int n)
    {
        std::vector<RawEvent> events;

        for (const auto metadata : BenchEvents::make (n))
        {
            RawEvent e { (std::uint32_t) metadata.samplePosition, (std::uint32_t) metadata.numBytes, {} };
            std::memcpy (e.bytes, metadata.data, (size_t) metadata.numBytes);
            events.push_back (e);
        }

        return events;
    }

    /** An output port's buffer: events appended with their frame and size, refused when full. */
    struct PortBuffer
    {
        static constexpr std::size_t capacity = 32 * 1024;
        static constexpr std::size_t headerSize = 2 * sizeof (std::uint32_t);

        std::unique_ptr<std::uint8_t[]> data { new std::uint8_t[capacity] };
        std::size_t used = 0;

        bool write (const std::uint8_t* bytes, std::size_t size, std::uint32_t frame) noexcept
        {
            if (used + headerSize + size > capacity)
                return false;

            const auto size32 = (std::uint32_t) size;
            std::memcpy (data.get() + used, &frame, sizeof (frame));
            std::memcpy (data.get() + used + sizeof (frame), &size32, sizeof (size32));
            std::memcpy (data.get() + used + headerSize, bytes, size);
            used += headerSize + size;
            return true;
        }
    };

    void liveCopy (benchmark::State& state)
    {
        const auto events = makeCycle ((int) state.range (0));
        PortBuffer out;

        for (auto _ : state)
        {
            out.used = 0;

            for (const auto& e : events)
                out.write (e.bytes, e.size, e.frame);

            benchmark::DoNotOptimize (out.data.get());
        }
    }

    void liveCycle (benchmark::State& state)
    {
        const auto events = makeCycle ((int) state.range (0));
        SharedScaleData record {};     // nothing published: the check costs what it always does
        auto live = std::make_unique<LiveEngine> (NoteEngine::Settings {}, &record);
        ScaleUtils::loadPitchMaps (live->getEngine());
        PortBuffer out;

        for (auto _ : state)
        {
            out.used = 0;
            live->beginCycle();

            for (const auto& e : events)
                live->addEvent (e.bytes, e.size, e.frame);

            live->processCycle (BenchEvents::blockSize, [&out] (const std::uint8_t* bytes, std::size_t size, std::uint32_t frame)
            {
                return out.write (bytes, size, frame);
            });

            benchmark::DoNotOptimize (out.data.get());
        }
    }
}

BENCHMARK (liveCopy)->Arg (8)->Arg (64)->Arg (256);
BENCHMARK (liveCycle)->Arg (8)->Arg (64)->Arg (256);
