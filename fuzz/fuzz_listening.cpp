// What the Conductor hears, with Scale Source at Follow Playing: notes and chords on
// its input at any tempo and sample rate, its Memory, Chord and scale changed between
// blocks. Nothing crashes, what it has heard stays within its range, every scale it
// publishes is a scale of the catalogue, and a scale it moves to holds every pitch
// class that it says was played.

#include "ConductorProcessor.h"
#include "FuzzSupport.h"
#include "ScaleMap.h"
#include "Vocabulary.h"

namespace
{
    constexpr int maxEventsPerBlock = 24;

    /** A host's transport at the tempo the fuzzer chose (none at all, now and then). */
    class ChosenTempo final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo position;

            if (hasTempo)
                position.setBpm (beatsPerMinute);

            return position;
        }

        bool hasTempo = false;
        double beatsPerMinute = 120.0;
    };

    void setNormalised (ConductorAudioProcessor& processor, const char* id, float value)
    {
        processor.parameters.getParameter (id)->setValueNotifyingHost (value);
    }

    struct Scale
    {
        int root = -1, scaleClass = -1;

        bool operator!= (const Scale& other) const noexcept   { return root != other.root || scaleClass != other.scaleClass; }
    };

    /** Sets something a player or a host changes between blocks; true when it set the
        scale by hand. */
    bool changeSomething (ConductorAudioProcessor& processor, ChosenTempo& tempo, FuzzedDataProvider& input)
    {
        switch (input.ConsumeIntegralInRange<int> (0, 3))
        {
            case 0:
                setNormalised (processor, Vocabulary::ID::root, input.ConsumeProbability<float>());
                setNormalised (processor, Vocabulary::ID::scaleClass, input.ConsumeProbability<float>());
                return true;

            case 1:
                setNormalised (processor, Vocabulary::ID::memory, input.ConsumeProbability<float>());
                return false;

            case 2:
                setNormalised (processor, Vocabulary::ID::chord, input.ConsumeBool() ? 1.0f : 0.0f);
                return false;

            default:
                tempo.hasTempo = input.ConsumeBool();
                tempo.beatsPerMinute = input.ConsumeFloatingPoint<double>();
                return false;
        }
    }

    Scale publishedScale (const SharedScaleData& record)
    {
        FuzzSupport::require (juce::isPositiveAndBelow (record.root, Vocabulary::numRoots)
                                  && juce::isPositiveAndBelow (record.scaleClass, Vocabulary::numScaleClasses),
                              "the Conductor published a root or scale class outside the parameters' choices");
        return { record.root, record.scaleClass };
    }

    void requireHeardInRange (const ConductorAudioProcessor::Heard& heard)
    {
        for (const auto weight : heard.weights)
            FuzzSupport::require (std::isfinite (weight) && weight >= 0.0f && weight <= 1.0f,
                                  "a pitch class's weight left 0 to 1");

        FuzzSupport::require ((heard.played & ~0xfffu) == 0, "a pitch class above 11 counts as played");
    }

    /** A scale the playing moved to: a catalogue scale that holds what was played and
        still counts (a note of home turning the music back stops the notes it replaced
        counting), all of it among what the listener heard. */
    void requireMoveHoldsPlayed (const Scale& scale, const ConductorAudioProcessor::Heard& heard)
    {
        const auto& map = ScaleMap::getInstance();
        const auto index = map.indexOf (scale.root, scale.scaleClass);
        FuzzSupport::require (index >= 0, "the playing moved the scale to one outside the catalogue");
        FuzzSupport::require ((heard.counted & ~heard.played) == 0, "the following counts a pitch class that was not played");
        FuzzSupport::require ((heard.counted & ~map.getScale (index).mask) == 0,
                              "the playing moved the scale to one that lacks a pitch class that was played and counts");
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::usePrivateRecord();
    FuzzSupport::startFramework ([] { ConductorAudioProcessor conductor; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input (data, size);
    auto* record = SharedScaleState::getInstance().data;
    FuzzSupport::require (record != nullptr, "the run's own record could not be had");
    *record = {};

    ChosenTempo tempo;
    ConductorAudioProcessor processor;
    processor.setPlayHead (&tempo);
    setNormalised (processor, Vocabulary::ID::scaleSource, 1.0f);

    static constexpr std::array<double, 4> sampleRates { 44100.0, 48000.0, 96000.0, 8000.0 };
    const auto sampleRate = sampleRates[(std::size_t) input.ConsumeIntegralInRange<int> (0, (int) sampleRates.size() - 1)];
    processor.setRateAndBufferSizeDetails (sampleRate, 512);
    processor.prepareToPlay (sampleRate, 512);

    EventBuffer events (maxEventsPerBlock * 16);
    Scale published;

    while (input.remaining_bytes() > 0)
    {
        const auto setByHand = input.ConsumeBool() && changeSomething (processor, tempo, input);

        auto numSamples = 0;
        FuzzSupport::playBlock (processor, input, maxEventsPerBlock, events, numSamples);
        processor.tellParametersOfMovedScale();

        const auto heard = processor.getHeard();
        requireHeardInRange (heard);

        if (record->sequence == 0)
            continue;

        const auto now = publishedScale (*record);

        if (! setByHand && published.root >= 0 && now != published)
            requireMoveHoldsPlayed (now, heard);

        published = now;
    }

    processor.releaseResources();
    processor.setPlayHead (nullptr);
    return 0;
}
