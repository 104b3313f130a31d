#include "ScaleHandOff.h"

#include "Parameters.h"

namespace
{
    /** How often the parameters hear of a scale the audio thread chose: soon enough
        that a host's display and the window's lists follow within a frame. */
    constexpr int tellingPeriodMs = 10;

    /** A scale the audio thread chose, and the parameters' indices when it did,
        packed into one atomic word; the top bit tells a packed word from none. */
    struct ChosenScale
    {
        int root, scaleClass, rootBefore, scaleClassBefore;

        static constexpr juce::uint32 present = 0x80000000u;
        static constexpr juce::uint32 fieldMask = 0x7fu;
        static constexpr int fieldBits = 7;

        juce::uint32 pack() const noexcept
        {
            return present | (juce::uint32) root | ((juce::uint32) scaleClass << fieldBits)
                 | ((juce::uint32) (rootBefore & (int) fieldMask) << (2 * fieldBits))
                 | ((juce::uint32) (scaleClassBefore & (int) fieldMask) << (3 * fieldBits));
        }

        static ChosenScale unpack (juce::uint32 word) noexcept
        {
            const auto field = [word] (int index) { return (int) ((word >> (index * fieldBits)) & fieldMask); };
            return { field (0), field (1), field (2), field (3) };
        }
    };
}

//==============================================================================
ScaleHandOff::ScaleHandOff (juce::AudioProcessorValueTreeState& parameters)
    : rawRoot (parameters.getRawParameterValue (Vocabulary::ID::root)),
      rawScaleClass (parameters.getRawParameterValue (Vocabulary::ID::scaleClass)),
      rootParameter (parameters.getParameter (Vocabulary::ID::root)),
      scaleClassParameter (parameters.getParameter (Vocabulary::ID::scaleClass))
{
    jassert (rawRoot != nullptr && rawScaleClass != nullptr);
    startTimer (tellingPeriodMs);
}

ScaleHandOff::~ScaleHandOff()
{
    stopTimer();
}

void ScaleHandOff::timerCallback()
{
    tellParameters();
}

bool ScaleHandOff::takeParameters() noexcept
{
    if (chosenScale.load (std::memory_order_acquire) != 0)
        return false;

    // The raw values are the parameters' plain values (a choice's index), kept
    // atomically by the parameter tree: the cheapest read there is on the audio thread.
    const auto rootIndex = juce::roundToInt (rawRoot->load (std::memory_order_relaxed));
    const auto scaleClassIndex = juce::roundToInt (rawScaleClass->load (std::memory_order_relaxed));
    const auto rootBefore = blockRoot, scaleClassBefore = blockScaleClass;

    if (rootIndex != lastRootParameter)
        blockRoot = lastRootParameter = rootIndex;

    if (scaleClassIndex != lastScaleClassParameter)
        blockScaleClass = lastScaleClassParameter = scaleClassIndex;

    return blockRoot != rootBefore || blockScaleClass != scaleClassBefore;
}

void ScaleHandOff::follow (int root, int scaleClass) noexcept
{
    blockRoot = root;
    blockScaleClass = scaleClass;
    chosenScale.store (ChosenScale { root, scaleClass, lastRootParameter, lastScaleClassParameter }.pack(),
                       std::memory_order_release);
}

void ScaleHandOff::tellParameters()
{
    const std::lock_guard<std::mutex> lock (tellingLock);
    auto word = chosenScale.load (std::memory_order_acquire);

    if (word == 0)
        return;

    const auto chosen = ChosenScale::unpack (word);

    // A parameter that the host or the window changed since the audio thread chose the
    // scale keeps its value: that change came later, and wins. Values told before
    // count as unchanged, for a scale that moved twice in quick succession.
    const auto unchanged = [] (int now, int before, int told) { return now == before || now == told; };

    if (unchanged (juce::roundToInt (rawRoot->load()), chosen.rootBefore, toldRoot))
    {
        rootParameter->setValueNotifyingHost (Vocabulary::normalisedRoot (chosen.root));
        toldRoot = chosen.root;
    }

    if (unchanged (juce::roundToInt (rawScaleClass->load()), chosen.scaleClassBefore, toldScaleClass))
    {
        scaleClassParameter->setValueNotifyingHost (Vocabulary::normalisedScaleClass (chosen.scaleClass));
        toldScaleClass = chosen.scaleClass;
    }

    // A newer scale chosen meanwhile waits for the next call.
    chosenScale.compare_exchange_strong (word, 0, std::memory_order_acq_rel);
}
