// The note engine under any stream of MIDI, with its settings changed between blocks
// (every correction, scale or set of any kind, chord and source, Interrupt on and off)
// and bypass going on and off: every note-on that leaves is ended exactly once once
// every key is released, no pitch is struck twice without an end between, and nothing
// leaves outside its block or out of order.

#include "FuzzSupport.h"
#include "NoteEngine.h"
#include "ScaleUtils.h"

#include <memory>

namespace
{
    constexpr int maxEventsPerBlock = 24;

    /** An engine set up as the plug-in sets up its own. */
    std::unique_ptr<NoteEngine> makeEngine()
    {
        auto engine = std::make_unique<NoteEngine>();
        ScaleUtils::loadPitchMaps (*engine);
        return engine;
    }

    NoteEngine::Settings chooseSettings (FuzzedDataProvider& input)
    {
        NoteEngine::Settings settings;
        settings.source = Vocabulary::toSource (input.ConsumeIntegralInRange<int> (0, 1));
        settings.correction = Vocabulary::toCorrection (input.ConsumeIntegralInRange<int> (0, 3));
        settings.interrupt = input.ConsumeBool();
        settings.root = input.ConsumeIntegralInRange<int> (0, Vocabulary::numRoots - 1);
        settings.scaleClass = input.ConsumeIntegralInRange<int> (0, Vocabulary::numScaleClasses - 1);

        // The record carries all sixteen bits of a chord, whatever a publisher wrote.
        settings.chordMask = input.ConsumeIntegral<std::uint16_t>();

        // What the track corrects: any snap, any range (a lowest key above the highest
        // one included), any channel or all of them.
        settings.snap = Vocabulary::toSnap (input.ConsumeIntegralInRange<int> (0, 2));
        settings.scope.lowestKey = input.ConsumeIntegralInRange<int> (Vocabulary::lowestKey, Vocabulary::highestKey);
        settings.scope.highestKey = input.ConsumeIntegralInRange<int> (Vocabulary::lowestKey, Vocabulary::highestKey);
        settings.scope.channel = input.ConsumeIntegralInRange<int> (Vocabulary::omniChannel, Vocabulary::numMidiChannels);

        // A set of any kind in place of the catalogue scale, now and then: any bits,
        // of which the engine keeps the twelve pitch classes.
        if (input.ConsumeBool())
            settings.scaleSet = input.ConsumeIntegral<std::uint16_t>();

        return settings;
    }

    /** Releases every key the engine holds, as many times as it was pressed. */
    void releaseEverything (NoteEngine& engine, const NoteEngine::Settings& settings, FuzzSupport::NoteStreamCheck& check)
    {
        constexpr int numSamples = 64;
        EventBuffer releases (4 * HeldNotes::capacity * 9);

        for (int round = 0; ! engine.getHeldNotes().isEmpty(); ++round)
        {
            FuzzSupport::require (round < 100000, "the held keys never run out");
            releases.clear();

            engine.getHeldNotes().forEach ([&releases] (const NoteMapping& held)
            {
                const std::uint8_t off[] { MidiBytes::statusFor (MidiBytes::noteOffStatus, held.channel),
                                           (std::uint8_t) held.inputNote, 0 };
                releases.add (off, 3, 0);
            });

            engine.processBlock (settings, numSamples, releases.data(), releases.size());
            check.checkBlock (engine.getOutput().data(), engine.getOutput().size(), numSamples);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input (data, size);
    const auto engine = makeEngine();
    FuzzSupport::NoteStreamCheck check;
    EventBuffer block (maxEventsPerBlock * 16);
    auto settings = chooseSettings (input);

    while (input.remaining_bytes() > 0)
    {
        switch (input.ConsumeIntegralInRange<int> (0, 3))
        {
            case 0:
                settings = chooseSettings (input);
                break;

            case 1:
            {
                const auto numSamples = FuzzSupport::blockLength (input);
                FuzzSupport::makeBlock (input, numSamples, maxEventsPerBlock, block);
                engine->processBypassedBlock (block.data(), block.size());
                check.checkBlock (engine->getOutput().data(), engine->getOutput().size(), numSamples);
                break;
            }

            default:
            {
                const auto numSamples = FuzzSupport::blockLength (input);
                FuzzSupport::makeBlock (input, numSamples, maxEventsPerBlock, block);
                engine->processBlock (settings, numSamples, block.data(), block.size());
                check.checkBlock (engine->getOutput().data(), engine->getOutput().size(), numSamples);
                break;
            }
        }
    }

    releaseEverything (*engine, settings, check);
    FuzzSupport::require (check.isSilent(), "a note still sounds after every key was released");
    return 0;
}
