#include "ScaleSetChoice.h"

#include "Parameters.h"
#include "ScaleLibrary.h"
#include "ScaleUtils.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr int keepingPeriodMs = 20;

    constexpr int libraryEntryOf (int choice) noexcept      { return choice - 1; }
    constexpr int choiceOf (int libraryEntry) noexcept      { return libraryEntry + 1; }

    constexpr int tonicShift = 12, entryShift = 16;
    constexpr juce::uint32 setBits = 0xfff, tonicBits = 0xf;

    juce::uint32 pack (const RecordScaleSet& scaleSet) noexcept
    {
        if (! scaleSet.isPresent())
            return 0;

        return (juce::uint32) scaleSet.set | ((juce::uint32) scaleSet.tonic << tonicShift)
             | ((juce::uint32) (scaleSet.libraryEntry + 1) << entryShift);
    }

    RecordScaleSet unpack (juce::uint32 word) noexcept
    {
        if (word == 0)
            return {};

        return { (std::uint16_t) (word & setBits), (int) ((word >> tonicShift) & tonicBits), (int) (word >> entryShift) - 1 };
    }
}

//==============================================================================
ScaleSetChoice::ScaleSetChoice (juce::AudioProcessorValueTreeState& parameters)
    : tree (parameters),
      libraryParameter (dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (Vocabulary::ID::libraryScale))),
      tonicParameter (dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (Vocabulary::ID::tonic))),
      rawLibrary (parameters.getRawParameterValue (Vocabulary::ID::libraryScale)),
      rawTonic (parameters.getRawParameterValue (Vocabulary::ID::tonic))
{
    jassert (libraryParameter != nullptr && tonicParameter != nullptr);
    lastLibraryIndex = libraryParameter->getIndex();
    lastTonic = tonicParameter->getIndex();
    startTimer (keepingPeriodMs);
}

ScaleSetChoice::~ScaleSetChoice()
{
    stopTimer();
}

//==============================================================================
RecordScaleSet ScaleSetChoice::readChosenSet() const noexcept
{
    const auto entry = libraryEntryOf (juce::roundToInt (rawLibrary->load (std::memory_order_relaxed)));
    const auto tonic = juce::jlimit (0, Vocabulary::numRoots - 1, juce::roundToInt (rawTonic->load (std::memory_order_relaxed)));
    const auto set = ScaleLibrary::setOf (entry, tonic);

    return set != 0 ? RecordScaleSet { set, tonic, entry } : RecordScaleSet {};
}

std::uint16_t ScaleSetChoice::update (bool parametersMovedScale, int root, int scaleClass, const RecordScaleSet* recordNews) noexcept
{
    const auto chosen = readChosenSet();

    if (! (chosen == lastChosen))
    {
        // Choosing a library scale is the latest change; letting go of one (the
        // window or the host back at "Catalogue") leaves a followed set alone.
        lastChosen = chosen;
        chosenInPlay = chosen.isPresent();

        if (chosenInPlay)
            recordSet = {};
    }
    else if (parametersMovedScale)
    {
        recordSet = {};

        if (! (CatalogueSets::standInFor (chosen.set) == CatalogueSets::Scale { root, scaleClass }))
            chosenInPlay = false;
    }

    if (recordNews != nullptr)
    {
        recordSet = *recordNews;
        chosenInPlay = false;
    }

    const auto playing = recordSet.isPresent() ? recordSet : chosenInPlay ? lastChosen : RecordScaleSet {};
    playingWord.store (pack (playing), std::memory_order_release);
    return playing.set;
}

RecordScaleSet ScaleSetChoice::getPlayingSet() const noexcept
{
    return unpack (playingWord.load (std::memory_order_acquire));
}

//==============================================================================
bool ScaleSetChoice::standInIsParameters (const RecordScaleSet& chosen) const
{
    return CatalogueSets::standInFor (chosen.set) == CatalogueSets::Scale { Parameters::readRoot (tree), Parameters::readScaleClass (tree) };
}

void ScaleSetChoice::timerCallback()
{
    keepStandInInStep();
}

void ScaleSetChoice::keepStandInInStep()
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto index = libraryParameter->getIndex();
    const auto tonic = tonicParameter->getIndex();
    const auto set = ScaleLibrary::setOf (libraryEntryOf (index), tonic);
    const RecordScaleSet chosen { set, tonic, libraryEntryOf (index) };

    if (index != lastLibraryIndex || tonic != lastTonic)
    {
        lastLibraryIndex = index;
        lastTonic = tonic;

        if (chosen.isPresent() && ! standInIsParameters (chosen))
        {
            const auto standIn = CatalogueSets::standInFor (set);
            Parameters::setScale (tree, standIn.root, standIn.scaleClass);
        }

        return;
    }

    if (chosen.isPresent() && ! standInIsParameters (chosen))
    {
        libraryParameter->setValueNotifyingHost (libraryParameter->convertTo0to1 ((float) Vocabulary::catalogueChoice));
        lastLibraryIndex = Vocabulary::catalogueChoice;
    }
}

void ScaleSetChoice::checkRestoredChoice (const juce::XmlElement* savedState)
{
    const std::lock_guard<std::mutex> guard (lock);

    // The saved value itself: the parameter has already limited it to its choices.
    const auto* saved = savedState != nullptr ? savedState->getChildByAttribute ("id", Vocabulary::ID::libraryScale) : nullptr;
    const auto savedIndex = saved != nullptr ? saved->getDoubleAttribute ("value") : (double) Vocabulary::catalogueChoice;
    const auto index = std::abs (savedIndex) < (double) std::numeric_limits<int>::max() ? juce::roundToInt (savedIndex) : -1;
    const auto tonic = tonicParameter->getIndex();
    const RecordScaleSet chosen { ScaleLibrary::setOf (libraryEntryOf (index), tonic), tonic, libraryEntryOf (index) };

    notice.clear();

    const auto known = index == Vocabulary::catalogueChoice || (chosen.isPresent() && standInIsParameters (chosen));

    if (! known)
    {
        const auto root = Parameters::readRoot (tree);
        const auto scaleClass = Parameters::readScaleClass (tree);
        notice = "Saved scale unknown here: playing " + ScaleUtils::noteToString ((ScaleUtils::NoteName) root) + " "
               + ScaleUtils::classDisplayName ((ScaleUtils::ScaleClass) scaleClass);
    }

    if (! known || saved == nullptr)
        libraryParameter->setValueNotifyingHost (libraryParameter->convertTo0to1 ((float) Vocabulary::catalogueChoice));

    lastLibraryIndex = libraryParameter->getIndex();
    lastTonic = tonicParameter->getIndex();
}

juce::String ScaleSetChoice::getNotice() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return notice;
}
