#include "ConductorProcessor.h"

#include "ConductorEditor.h"
#include "MidiBytes.h"
#include "PitchClassSet.h"
#include "Parameters.h"
#include "ScaleUtils.h"
#include "SharedRecordReader.h"

#include <cmath>
#include <cstring>

namespace
{
    const juce::Identifier stateType { "ConductorParams" };

    constexpr int numNotes = 128;
    constexpr double secondsPerMinute = 60.0;

    /** The sample rate assumed before a host has named one. */
    constexpr double fallbackSampleRate = 48000.0;

    // The window's copy of the chord, packed into one atomic word.
    constexpr int rootShift = 12, typeShift = 16;
    constexpr juce::uint32 maskBits = 0xfff, rootBits = 0xf;
}

//==============================================================================
ConductorAudioProcessor::ConductorAudioProcessor()
    : PluginShell ("Aurelin Conductor", stateType, createParameterLayout()),
      chordNames (HeldChordNames::getInstance()),
      scaleMap (ScaleMap::getInstance())
{
    // Appended to the first six, whose saved children keep their places.
    laterParameterIds.addArray ({ Vocabulary::ID::libraryScale, Vocabulary::ID::tonic });

    rawChord = parameters.getRawParameterValue (Vocabulary::ID::chord);
    rawScaleSource = parameters.getRawParameterValue (Vocabulary::ID::scaleSource);
    rawMemory = parameters.getRawParameterValue (Vocabulary::ID::memory);
    publishParameter = parameters.getParameter (Vocabulary::ID::publish);
}

ConductorAudioProcessor::~ConductorAudioProcessor()
{
    // Processing has stopped by now. A record another publisher wrote since is theirs.
    if (auto* target = record.load())
        writer.releaseIfLastWriter (*target);
}

juce::AudioProcessorValueTreeState::ParameterLayout ConductorAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (Parameters::makeRoot());
    layout.add (Parameters::makeScaleClass());
    layout.add (Parameters::makeChordMode());
    layout.add (Parameters::makePublish());
    layout.add (Parameters::makeScaleSource());
    layout.add (Parameters::makeMemory());
    layout.add (Parameters::makeLibraryScale());
    layout.add (Parameters::makeTonic());
    return layout;
}

//==============================================================================
void ConductorAudioProcessor::prepareToPlay (double, int)
{
    // Opening the record means system calls: here, never in an audio block.
    const auto& shared = SharedScaleState::getInstance();
    // A record this process could map only for reading is followed by Aurelin
    // instances, but never written.
    record = shared.writable ? shared.data : nullptr;
    recordReadOnly = shared.data != nullptr && ! shared.writable;
    startPending = true;
    firstBlockSincePrepared = true;
}

juce::AudioProcessorEditor* ConductorAudioProcessor::createEditor()   { return new ConductorEditor (*this); }

//==============================================================================
void ConductorAudioProcessor::pressOrRelease (size_t note, juce::uint16 channels, bool press) noexcept
{
    auto& holding = channelsHolding[note];
    const auto changed = (juce::uint16) (press ? channels & ~holding : channels & holding);

    if (changed == 0)
        return;

    holding = (juce::uint16) (press ? holding | changed : holding & ~changed);
    keysOnPitchClass[(size_t) PitchClassSet::pitchClassOf ((int) note)] += (press ? 1 : -1) * juce::countNumberOfBits ((juce::uint32) changed);
}

void ConductorAudioProcessor::trackHeldNotes (const juce::MidiBuffer& midi, double beatsPerSample, int numSamples) noexcept
{
    // The listening advances from event to event, so that what it hears does not
    // depend on how the host cuts the time into blocks.
    auto position = 0;

    for (const auto metadata : midi)
    {
        const auto* bytes = metadata.data;
        const auto numBytes = metadata.numBytes;

        if (numBytes < 3)
            continue;

        const auto channelBit = (juce::uint16) (1u << (MidiBytes::channelOf (bytes[0]) - 1));
        const auto note = (size_t) (bytes[1] & 0x7f);
        const auto isNoteOn = MidiBytes::isNoteOn (bytes, numBytes);
        const auto isNoteOff = MidiBytes::isNoteOff (bytes, numBytes);
        const auto isPanic = MidiBytes::isPanic (bytes, numBytes);

        if (! (isNoteOn || isNoteOff || isPanic))
            continue;

        const auto at = juce::jlimit (position, juce::jmax (position, numSamples), metadata.samplePosition);
        listening.advance ((at - position) * beatsPerSample);
        position = at;

        if (isPanic)
        {
            for (size_t n = 0; n < (size_t) numNotes; ++n)
                pressOrRelease (n, channelBit, false);
        }
        else
        {
            pressOrRelease (note, channelBit, isNoteOn);
        }

        heldNotesChanged = true;
        listening.setSounding (soundingPitchClasses());
    }

    listening.advance (juce::jmax (0, numSamples - position) * beatsPerSample);
}

juce::uint16 ConductorAudioProcessor::soundingPitchClasses() const noexcept
{
    juce::uint16 mask = 0;

    for (int k = 0; k < (int) keysOnPitchClass.size(); ++k)
        if (keysOnPitchClass[(size_t) k] > 0)
            mask = (juce::uint16) (mask | (1u << k));

    // The chord the Conductor holds sounds on until the next one, as on a chord track.
    const auto followingChord = Vocabulary::toChordMode (juce::roundToInt (rawChord->load (std::memory_order_relaxed))) == Vocabulary::ChordMode::follow;
    return followingChord ? (juce::uint16) (mask | chordMask) : mask;
}

double ConductorAudioProcessor::readBeatsPerSample() const noexcept
{
    auto beatsPerMinute = Vocabulary::fallbackBeatsPerMinute;

    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 0.0 && std::isfinite (*bpm))
                beatsPerMinute = *bpm;

    const auto sampleRate = getSampleRate() > 0.0 ? getSampleRate() : fallbackSampleRate;
    return beatsPerMinute / secondsPerMinute / sampleRate;
}

ConductorAudioProcessor::Block ConductorAudioProcessor::listen (const juce::MidiBuffer& midi, int numSamples) noexcept
{
    const auto setByHand = scale.takeParameters();

    if (setByHand && isFollowingPlaying())
        listening.forget();

    listening.setLength (rawMemory->load (std::memory_order_relaxed));
    const auto beatsPerSample = readBeatsPerSample();
    trackHeldNotes (midi, beatsPerSample, numSamples);
    updateChord();

    // A chord just taken sounds from the next block on.
    listening.setSounding (soundingPitchClasses());

    const auto weights = listening.getWeights();

    for (size_t k = 0; k < weights.size(); ++k)
        weightsForWindow[k].store (weights[k], std::memory_order_relaxed);

    playedForWindow.store (listening.getPlayed(), std::memory_order_relaxed);
    return { listening.takeSounded(), numSamples * beatsPerSample };
}

void ConductorAudioProcessor::followPlaying (Block block) noexcept
{
    if (! isFollowingPlaying())
    {
        homeForWindow.store (-1, std::memory_order_relaxed);
        return;
    }

    // A scale set by hand, or the one that was playing when the following began, is
    // where it starts, and home.
    const auto from = scaleMap.indexOf (scale.getRoot(), scale.getScaleClass());

    if (from != follower.getScale())
        follower.startFrom (from);

    const auto to = follower.follow (listening, block.sounded, block.beats);
    homeForWindow.store (follower.getHome(), std::memory_order_relaxed);
    countedForWindow.store (follower.getCounted(), std::memory_order_relaxed);

    if (to >= 0 && to != from)
        scale.follow (scaleMap.getScale (to).root, scaleMap.getScale (to).scaleClass);
}

void ConductorAudioProcessor::updateChord() noexcept
{
    if (! heldNotesChanged)
        return;

    heldNotesChanged = false;

    juce::uint16 mask = 0;
    auto lowest = -1;

    for (int note = 0; note < numNotes; ++note)
    {
        if (channelsHolding[(size_t) note] != 0)
        {
            if (lowest < 0)
                lowest = note;

            mask = (juce::uint16) (mask | (1u << PitchClassSet::pitchClassOf (note)));
        }
    }

    // A chord track holds its chord until the next one: one note or none changes nothing.
    PitchClassSet::List list {};

    if (PitchClassSet::ascending (mask, list) < 2)
        return;

    const auto bass = PitchClassSet::pitchClassOf (lowest);
    chordMask = mask;
    chordChoice = chordNames.choose (mask, bass);
    chordRootWithoutName = bass;

    chordForWindow = (juce::uint32) chordMask
                   | ((juce::uint32) (chordChoice.root >= 0 ? chordChoice.root : chordRootWithoutName) + 1) << rootShift
                   | (juce::uint32) chordChoice.typeIndex << typeShift;
}

void ConductorAudioProcessor::updateScaleSet() noexcept
{
    // Whatever moved the block's scale (the parameters, or the playing) lets go of a
    // library scale whose stand-in it is not.
    const auto root = scale.getRoot();
    const auto scaleClass = scale.getScaleClass();
    const auto moved = root != scaleSetRoot || scaleClass != scaleSetScaleClass;
    scaleSetRoot = root;
    scaleSetScaleClass = scaleClass;
    scaleSetChoice.update (moved, root, scaleClass, nullptr);

    // A set's stand-in is a search of the catalogue: found once for each set chosen,
    // not in every block.
    if (const auto playing = scaleSetChoice.getPlayingSet(); ! (playing == scaleSetContent.scaleSet))
    {
        scaleSetContent = {};

        if (playing.isPresent())
            scaleSetContent.setScaleSet (playing.set, playing.tonic, playing.libraryEntry);
    }
}

RecordContent ConductorAudioProcessor::currentContent() const noexcept
{
    auto content = scaleSetContent;

    if (! content.scaleSet.isPresent())
        content.setCatalogueScale (juce::jlimit (0, ScaleUtils::numRoots - 1, scale.getRoot()),
                                   juce::jlimit (0, ScaleUtils::numScaleClasses - 1, scale.getScaleClass()));

    const auto following = Vocabulary::toChordMode (juce::roundToInt (rawChord->load (std::memory_order_relaxed))) == Vocabulary::ChordMode::follow;

    if (following && chordMask != 0)
    {
        content.chordMask = chordMask;
        content.chordRoot = chordChoice.root >= 0 ? chordChoice.root : chordRootWithoutName;

        const auto& type = chordNames.typeText (chordChoice);
        content.setChordName (type.data(), type.size());
    }

    return content;
}

bool ConductorAudioProcessor::sameContent (const RecordContent& a, const RecordContent& b) noexcept
{
    return a.root == b.root && a.scaleClass == b.scaleClass && a.scaleSet == b.scaleSet && a.chordRoot == b.chordRoot
        && a.chordMask == b.chordMask && std::memcmp (a.chordName, b.chordName, sizeof (a.chordName)) == 0;
}

void ConductorAudioProcessor::publishIfChanged (SharedScaleData& target) noexcept
{
    // The normalised value: exactly 0.5 is off, as for Aurelin's Interrupt.
    const auto publishOn = Vocabulary::isOn (publishParameter->getValue());

    if (! publishOn)
    {
        if (publishing)
            writer.releaseIfLastWriter (target);

        publishing = false;
        return;
    }

    const auto content = currentContent();

    if (publishing && ! startPending.load (std::memory_order_relaxed) && sameContent (content, lastPublished))
        return;

    lastWrittenSequence = writer.publish (target, content);
    lastPublished = content;
    publishing = true;
    startPending = false;
}

void ConductorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // The MIDI goes on as it came; only the audio is silenced.
    buffer.clear();
    followPlaying (listen (midiMessages, buffer.getNumSamples()));

    // The block's scale, wherever it came from, decides whether a library scale stays.
    updateScaleSet();

    // A host may run a single block between preparing and releasing the plug-in to
    // measure it rather than to play: Ardour does so to read an LV2 plug-in's latency,
    // right after loading it and again after restoring its state, whether or not it is
    // switched on in the project. Only a host that runs a second block is playing; what
    // the first would have written goes out with the second.
    if (firstBlockSincePrepared.exchange (false, std::memory_order_relaxed))
        return;

    if (auto* target = record.load (std::memory_order_relaxed))
        publishIfChanged (*target);
}

void ConductorAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Bypassed, it publishes nothing, but keeps count of the keys so that the chord is
    // right once it is back, and then publishes as after a start.
    buffer.clear();
    listen (midiMessages, buffer.getNumSamples());
    updateScaleSet();
    firstBlockSincePrepared.store (false, std::memory_order_relaxed);
    startPending = true;
}

//==============================================================================
ConductorAudioProcessor::Chord ConductorAudioProcessor::getChord() const
{
    const auto packed = chordForWindow.load();
    Chord chord;
    chord.mask = (juce::uint16) (packed & maskBits);
    chord.root = (int) ((packed >> rootShift) & rootBits) - 1;

    const auto& type = chordNames.typeText ({ (std::int8_t) chord.root, (std::uint16_t) (packed >> typeShift) });
    chord.type = juce::String::fromUTF8 (type.data(), (int) strnlen (type.data(), type.size()));
    return chord;
}

ConductorAudioProcessor::Heard ConductorAudioProcessor::getHeard() const noexcept
{
    Heard heard;

    for (size_t k = 0; k < heard.weights.size(); ++k)
        heard.weights[k] = weightsForWindow[k].load (std::memory_order_relaxed);

    heard.played = playedForWindow.load (std::memory_order_relaxed);
    heard.counted = countedForWindow.load (std::memory_order_relaxed);
    return heard;
}

ConductorAudioProcessor::Home ConductorAudioProcessor::getHome() const noexcept
{
    const auto index = homeForWindow.load (std::memory_order_relaxed);

    if (index < 0 || index >= scaleMap.size())
        return {};

    return { scaleMap.getScale (index).root, scaleMap.getScale (index).scaleClass };
}

bool ConductorAudioProcessor::isFollowingPlaying() const noexcept
{
    return Vocabulary::toScaleSource (juce::roundToInt (rawScaleSource->load (std::memory_order_relaxed)))
        == Vocabulary::ScaleSource::followPlaying;
}

void ConductorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A host that saves right after the playing moved the scale saves the scale it hears.
    tellParametersOfMovedScale();
    scaleSetChoice.keepStandInInStep();
    PluginShell::getStateInformation (destData);
}

void ConductorAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto saved = Parameters::readStateXml (data, sizeInBytes);

    if (Parameters::restoreState (parameters, data, sizeInBytes))
    {
        scaleSetChoice.checkRestoredChoice (saved.get());
        restoredRoot = Parameters::readRoot (parameters);
        restoredScaleClass = Parameters::readScaleClass (parameters);
    }
}

juce::String ConductorAudioProcessor::getScaleNotice() const
{
    // Once another scale is chosen, what became of the saved one is old news.
    const auto unmoved = Parameters::readRoot (parameters) == restoredRoot.load()
                      && Parameters::readScaleClass (parameters) == restoredScaleClass.load();

    return unmoved && ! getScaleSet().isPresent() ? scaleSetChoice.getNotice() : juce::String();
}

bool ConductorAudioProcessor::wroteRecordLast() const noexcept
{
    const auto* target = record.load();
    const auto written = lastWrittenSequence.load();

    if (target == nullptr || written == 0)
        return false;

    const auto provenance = RecordProvenance::of (*target);
    return SharedRecordReader::readSequence (*target) == written
        && provenance.publisher == RecordPublisher::conductor
        && provenance.writer == writer.getWriterToken();
}
