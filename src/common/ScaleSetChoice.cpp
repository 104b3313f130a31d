#include "ScaleSetChoice.h"

#include "Parameters.h"
#include "ScaleLibrary.h"
#include "ScaleUtils.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr int keepingPeriodMs = 20;

    const juce::Identifier ownSetType { "OWN_SET" };
    const juce::Identifier intervalsAttribute { "intervals" }, nameAttribute { "name" };

    // Packed word: bits 0-11 hold the set, bits 12-15 the tonic, and bits 16 up the library entry
    // plus one; 0 means no set. Example: set 0x091, tonic 4, entry 2 pack to 0x34091, and
    // unpacking gives back 0x091, 4 and 2.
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
    // Whether the list has an own-set choice changes how choice indices map to library entries, so
    // it is read once here.
    listHasOwnSet = libraryParameter->choices.contains (Vocabulary::ownSetChoiceName);
    // Starting from the current indices keeps the first timer tick from taking them as a new
    // choice and rewriting Root and Scale Class.
    lastLibraryIndex = libraryParameter->getIndex();
    lastTonic = tonicParameter->getIndex();
    startTimer (keepingPeriodMs);
}

ScaleSetChoice::~ScaleSetChoice()
{
    stopTimer();
}

//==============================================================================
RecordScaleSet ScaleSetChoice::setForChoice (int choice, int tonic) const noexcept
{
    if (listHasOwnSet && choice == Vocabulary::ownSetChoice)
    {
        // Own intervals are kept relative to the tonic, with bit 0 always set by setOwnSet(), and
        // are moved up to the tonic here; an empty own set gives no set.
        const auto set = CatalogueSets::transpose (ownIntervals.load (std::memory_order_acquire), tonic);
        return set != 0 ? RecordScaleSet { set, tonic, RecordScaleSet::noLibraryEntry } : RecordScaleSet {};
    }

    const auto entry = Vocabulary::libraryEntryOfChoice (choice, listHasOwnSet);
    const auto set = ScaleLibrary::setOf (entry, tonic);
    return set != 0 ? RecordScaleSet { set, tonic, entry } : RecordScaleSet {};
}

RecordScaleSet ScaleSetChoice::readChosenSet() const noexcept
{
    const auto choice = juce::roundToInt (rawLibrary->load (std::memory_order_relaxed));
    // The tonic is limited to a valid root. The choice is only rounded, because setForChoice
    // decides what an odd index names.
    const auto tonic = juce::jlimit (0, Vocabulary::numRoots - 1, juce::roundToInt (rawTonic->load (std::memory_order_relaxed)));
    return setForChoice (choice, tonic);
}

std::uint16_t ScaleSetChoice::update (bool parametersMovedScale, int root, int scaleClass, const RecordScaleSet* recordNews) noexcept
{
    const auto chosen = readChosenSet();

    // Precedence within one call: a new choice first, then a parameter move, then record news,
    // which runs last and so wins.
    if (! (chosen == lastChosen))
    {
        // Choosing a library scale is the latest change; letting go of one (the
        // window or the host back at "Catalogue") leaves a followed set alone.
        lastChosen = chosen;
        chosenInPlay = chosen.isPresent();
        // A new choice is the latest change, so a reset to Catalogue still waiting for the timer
        // is cancelled.
        droppedWord.store (0, std::memory_order_release);

        if (chosenInPlay)
            recordSet = {};
    }
    else if (parametersMovedScale)
    {
        recordSet = {};

        if (! (CatalogueSets::standInFor (chosen.set) == CatalogueSets::Scale { root, scaleClass }))
            letGoOfChosen();
    }

    if (recordNews != nullptr)
    {
        recordSet = *recordNews;
        letGoOfChosen();
    }

    const auto playing = recordSet.isPresent() ? recordSet : chosenInPlay ? lastChosen : RecordScaleSet {};
    playingWord.store (pack (playing), std::memory_order_release);
    return playing.set;
}

void ScaleSetChoice::letGoOfChosen() noexcept
{
    // Only a set that was in play is left in droppedWord, so the timer resets the list to
    // Catalogue just once.
    if (chosenInPlay)
        droppedWord.store (pack (lastChosen), std::memory_order_release);

    chosenInPlay = false;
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

// Runs under lock so it cannot interleave with checkRestoredChoice().
void ScaleSetChoice::keepStandInInStep()
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto index = libraryParameter->getIndex();
    const auto tonic = tonicParameter->getIndex();
    const auto intervals = ownIntervals.load (std::memory_order_acquire);
    const auto chosen = setForChoice (index, tonic);

    // The blocks let go of it already: whatever made them (the record, or Root and
    // Scale Class) is the latest change, and the parameters are its to write.
    if (chosen.isPresent() && chosen == unpack (droppedWord.exchange (0, std::memory_order_acq_rel)))
    {
        libraryParameter->setValueNotifyingHost (libraryParameter->convertTo0to1 ((float) Vocabulary::catalogueChoice));
        lastLibraryIndex = Vocabulary::catalogueChoice;
        lastTonic = tonic;
        lastOwnIntervals = intervals;
        return;
    }

    if (index != lastLibraryIndex || tonic != lastTonic || intervals != lastOwnIntervals)
    {
        lastLibraryIndex = index;
        lastTonic = tonic;
        lastOwnIntervals = intervals;

        {
            // Another choice is made: what was said about a restored state is past.
            const std::lock_guard<std::mutex> textGuard (textLock);
            notice.clear();
        }

        if (chosen.isPresent() && ! standInIsParameters (chosen))
        {
            const auto standIn = CatalogueSets::standInFor (chosen.set);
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
    // Values too large for an int become -1 instead of overflowing roundToInt.
    const auto index = std::abs (savedIndex) < (double) std::numeric_limits<int>::max() ? juce::roundToInt (savedIndex) : -1;
    const auto tonic = tonicParameter->getIndex();
    const auto chosen = setForChoice (index, tonic);

    const auto known = index == Vocabulary::catalogueChoice || (chosen.isPresent() && standInIsParameters (chosen));
    juce::String newNotice;

    if (! known)
    {
        const auto root = Parameters::readRoot (tree);
        const auto scaleClass = Parameters::readScaleClass (tree);
        newNotice = "Saved scale unknown here: playing " + ScaleUtils::noteToString ((ScaleUtils::NoteName) root) + " "
                  + ScaleUtils::classDisplayName ((ScaleUtils::ScaleClass) scaleClass);
    }

    {
        const std::lock_guard<std::mutex> textGuard (textLock);
        notice = newNotice;
    }

    // A missing saved value also resets the list, since the parameter may still hold its earlier
    // value.
    if (! known || saved == nullptr)
        libraryParameter->setValueNotifyingHost (libraryParameter->convertTo0to1 ((float) Vocabulary::catalogueChoice));

    // Recording the settled indices keeps the next timer tick from taking the restore as a fresh
    // choice.
    lastLibraryIndex = libraryParameter->getIndex();
    lastTonic = tonicParameter->getIndex();
    lastOwnIntervals = ownIntervals.load (std::memory_order_acquire);
}

juce::String ScaleSetChoice::getNotice() const
{
    const std::lock_guard<std::mutex> guard (textLock);
    return notice;
}

//==============================================================================
void ScaleSetChoice::setOwnSet (std::uint16_t intervals, const juce::String& name)
{
    // Bits beyond the octave are dropped, and an empty set is ignored.
    intervals = (std::uint16_t) (intervals & PitchClassSet::allPitchClasses);

    if (intervals == 0)
        return;

    const std::lock_guard<std::mutex> guard (textLock);
    // Bit 0 is forced on so the tonic always belongs to the set: 0x090 is stored as 0x091.
    ownIntervals.store ((std::uint16_t) (intervals | 1u), std::memory_order_release);
    ownName = name.substring (0, maxOwnSetNameLength);
}

ScaleSetChoice::OwnSet ScaleSetChoice::getOwnSet() const
{
    const std::lock_guard<std::mutex> guard (textLock);
    return { ownIntervals.load (std::memory_order_acquire), ownName };
}

bool ScaleSetChoice::ownSetChosen() const noexcept
{
    return listHasOwnSet && juce::roundToInt (rawLibrary->load (std::memory_order_relaxed)) == Vocabulary::ownSetChoice;
}

void ScaleSetChoice::chooseOwnSet()
{
    if (! listHasOwnSet)
        return;

    if (ownIntervals.load (std::memory_order_acquire) == 0)
    {
        // With no own set yet, it is seeded from what is sounding. The transpose by
        // PitchClassSet::size - tonic undoes setForChoice's transpose by the tonic, so the tonic
        // lands on bit 0.
        const auto tonic = tonicParameter->getIndex();
        const auto playing = getPlayingSet();
        const auto sounding = playing.isPresent() ? playing.set
                                                  : CatalogueSets::maskOf (Parameters::readRoot (tree), Parameters::readScaleClass (tree));
        setOwnSet (CatalogueSets::transpose (sounding, PitchClassSet::size - tonic), {});
    }

    libraryParameter->setValueNotifyingHost (libraryParameter->convertTo0to1 ((float) Vocabulary::ownSetChoice));
}

std::unique_ptr<juce::XmlElement> ScaleSetChoice::createOwnSetXml() const
{
    const auto own = getOwnSet();

    // With no own set nothing is written, and restoreOwnSet() then clears any earlier one.
    if (own.intervals == 0)
        return nullptr;

    auto xml = std::make_unique<juce::XmlElement> (ownSetType);
    xml->setAttribute (intervalsAttribute, (int) own.intervals);
    xml->setAttribute (nameAttribute, own.name);
    return xml;
}

void ScaleSetChoice::restoreOwnSet (const juce::XmlElement* savedState)
{
    const auto* saved = savedState != nullptr ? savedState->getChildByName (ownSetType) : nullptr;
    // The -1 default makes a missing element or attribute fail the check below.
    const auto intervals = saved != nullptr ? saved->getDoubleAttribute (intervalsAttribute, -1.0) : -1.0;

    // Anything but a whole number holding the tonic and nothing beyond the octave is damage.
    const auto isSet = intervals >= 1.0 && intervals <= (double) PitchClassSet::allPitchClasses
                    && intervals == std::floor (intervals) && ((int) intervals & 1) != 0;

    {
        const std::lock_guard<std::mutex> guard (textLock);
        // Damaged or missing data clears both the intervals and the name, so a restore never keeps
        // a previous own set.
        ownIntervals.store (isSet ? (std::uint16_t) intervals : (std::uint16_t) 0, std::memory_order_release);
        ownName = isSet ? saved->getStringAttribute (nameAttribute).substring (0, maxOwnSetNameLength) : juce::String();
    }
}
