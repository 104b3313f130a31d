#pragma once

#include "NoteEngine.h"
#include "MidiBytes.h"
#include "ScaleUtils.h"

#include <vector>

/** The note engine as the processor prepares it, fed and read as plain three-byte
    events: for the engine's own tests. */
namespace EngineHarness
{
    struct Sent
    {
        std::uint8_t status, note, velocity;
        int position;

        bool operator== (const Sent& o) const
        {
            return status == o.status && note == o.note && velocity == o.velocity && position == o.position;
        }
    };

    /** An engine with every catalogue scale, as the processor prepares it. */
    struct EngineWithCatalogue
    {
        EngineWithCatalogue()
        {
            ScaleUtils::loadPitchMaps (engine);
        }

        std::vector<Sent> block (const NoteEngine::Settings& settings, const std::vector<Sent>& input)
        {
            EventBuffer events;

            for (const auto& e : input)
            {
                const std::uint8_t bytes[] { e.status, e.note, e.velocity };
                events.add (bytes, 3, e.position);
            }

            engine.processBlock (settings, 512, events.data(), events.size());

            std::vector<Sent> sent;
            const auto& output = engine.getOutput();

            EventLayout::forEach (output.data(), output.size(), [&sent] (const std::uint8_t* bytes, int numBytes, int position)
            {
                if (numBytes == 3)
                    sent.push_back ({ bytes[0], bytes[1], bytes[2], position });
            });

            return sent;
        }

        NoteEngine engine;
    };

    constexpr std::uint8_t on = MidiBytes::noteOnStatus, off = MidiBytes::noteOffStatus, pressure = MidiBytes::polyPressureStatus;
}
