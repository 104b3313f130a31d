#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "Parameters.h"
#include "ScaleUtils.h"
#include "SharedRecordReader.h"
#include "SharedScaleState.h"

namespace
{
    const juce::Identifier stateType { "CorvaneParams" };

    using PitchClassSet::pitchClassOf;
}

//==============================================================================
void CorvaneAudioProcessor::HeldNoteSnapshots::publish (const HeldNotes& held) noexcept
{
    auto& slot = slots[(size_t) back];
    slot.count = 0;

    held.forEach ([&slot] (const NoteMapping& note)
    {
        if (slot.count < (int) slot.notes.size())
            slot.notes[(size_t) slot.count++] = { pitchClassOf (note.inputNote),
                                                  note.outputNote < 0 ? -1 : pitchClassOf (note.outputNote), false };
    });

    back = middle.exchange (back | freshBit, std::memory_order_acq_rel) & ~freshBit;
}

std::vector<ActiveNote> CorvaneAudioProcessor::HeldNoteSnapshots::read() const
{
    const std::lock_guard<std::mutex> lock (readerLock);

    if ((middle.load (std::memory_order_acquire) & freshBit) != 0)
        front = middle.exchange (front, std::memory_order_acq_rel) & ~freshBit;

    const auto& slot = slots[(size_t) front];
    return { slot.notes.begin(), slot.notes.begin() + slot.count };
}

//==============================================================================
CorvaneAudioProcessor::CorvaneAudioProcessor()
    : PluginShell ("Aurelin", stateType, createParameterLayout())
{
    ScaleUtils::loadPitchMaps (engine);
    laterParameterIds.addArray (TrackParameters::ids());
    laterParameterIds.addArray ({ Vocabulary::ID::libraryScale, Vocabulary::ID::tonic });

    sourceParameter     = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (Vocabulary::ID::source));
    correctionParameter = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (Vocabulary::ID::correction));
    interruptParameter  = parameters.getParameter (Vocabulary::ID::interrupt);
    rootParameter       = parameters.getParameter (Vocabulary::ID::root);
    scaleClassParameter = parameters.getParameter (Vocabulary::ID::scaleClass);

    for (auto* parameter : { rootParameter, scaleClassParameter,
                             static_cast<juce::RangedAudioParameter*> (sourceParameter),
                             static_cast<juce::RangedAudioParameter*> (correctionParameter) })
        parameter->addListener (this);
}

CorvaneAudioProcessor::~CorvaneAudioProcessor()
{
    for (auto* parameter : { rootParameter, scaleClassParameter,
                             static_cast<juce::RangedAudioParameter*> (sourceParameter),
                             static_cast<juce::RangedAudioParameter*> (correctionParameter) })
        parameter->removeListener (this);
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout CorvaneAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (Parameters::makeSource());
    layout.add (Parameters::makeCorrection());
    layout.add (Parameters::makeInterrupt());
    layout.add (Parameters::makeRoot());
    layout.add (Parameters::makeScaleClass());
    TrackParameters::addTo (layout);
    layout.add (Parameters::makeLibraryScale (true));
    layout.add (Parameters::makeTonic());
    return layout;
}

//==============================================================================
void CorvaneAudioProcessor::prepareToPlay (double, int)
{
    // Opening the shared record means system calls; do it here rather than in the
    // first audio block.
    SharedScaleState::getInstance();
}

juce::AudioProcessorEditor* CorvaneAudioProcessor::createEditor()   { return new CorvaneAudioProcessorEditor (*this); }

//==============================================================================
void CorvaneAudioProcessor::parameterValueChanged (int, float) {}

void CorvaneAudioProcessor::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (! gestureIsStarting)
        return;

    const auto indexOf = [this] (const char* id)
    {
        auto* parameter = parameters.getParameter (id);
        return parameter != nullptr ? parameter->getParameterIndex() : -1;
    };

    std::function<void()>* hook = nullptr;

    if (parameterIndex == indexOf (Vocabulary::ID::root))
        hook = &onRootGestureStart;
    else if (parameterIndex == indexOf (Vocabulary::ID::scaleClass))
        hook = &onScaleClassGestureStart;
    else if (parameterIndex == indexOf (Vocabulary::ID::source) || parameterIndex == indexOf (Vocabulary::ID::correction))
        hook = &onModeGestureStart;
    else
        return;

    if (*hook)
        (*hook)();
}

//==============================================================================
Vocabulary::Source CorvaneAudioProcessor::readSource() const noexcept
{
    return Vocabulary::toSource (sourceParameter != nullptr ? sourceParameter->getIndex() : 0);
}

Vocabulary::Correction CorvaneAudioProcessor::readCorrection() const noexcept
{
    return Vocabulary::toCorrection (correctionParameter != nullptr ? correctionParameter->getIndex() : 0);
}

NoteEngine::Settings CorvaneAudioProcessor::readSettings() const noexcept
{
    NoteEngine::Settings settings;
    settings.source = readSource();
    settings.correction = readCorrection();

    // The normalised value, not the raw one: the tree rounds a raw on/off value, which
    // would turn exactly 0.5 on.
    settings.interrupt = Vocabulary::isOn (interruptParameter->getValue());

    settings.root = scale.getRoot();
    settings.scaleClass = scale.getScaleClass();
    settings.chordMask = followedPublisher ? chordMask : (juce::uint16) 0;
    settings.scaleSet = blockScaleSet;
    settings.snap = track.snap();
    settings.scope = track.scope();
    return settings;
}

juce::uint16 CorvaneAudioProcessor::getPitchClassMask() const
{
    return engine.getPitchClassMask (readSource());
}

int CorvaneAudioProcessor::getWhiteKeyIndex (int note) const
{
    return NoteEngine::whiteKeyIndex (note);
}

int CorvaneAudioProcessor::getRemappedMidiNote (int note) const
{
    return NoteEngine::remap (engine.rulesFor (readSource(), readCorrection(), track.snap()), note);
}

//==============================================================================
void CorvaneAudioProcessor::updateBlockScale (const SharedScaleState& shared)
{
    const auto parametersMovedScale = scale.takeParameters();

    // Not following, the instance keeps its own scale and withdraws the record's chord;
    // following again, it takes what the record holds now, however old.
    const auto follows = track.followsPublisher();

    if (follows != followedPublisher)
    {
        followedPublisher = follows;
        lastSharedSequence = 0;

        if (! follows)
            scaleSetChoice.letGoOfRecord();
    }

    // The record's news, if the instance follows it and it has any.
    SharedRecordReader::Update update;
    const RecordScaleSet* recordedSet = nullptr;

    if (follows && shared.data != nullptr && SharedRecordReader::readIfNew (*shared.data, lastSharedSequence, update))
    {
        chordMask = update.chordMask;
        lastSharedSequence = update.sequence;

        // The record's values as the parameters would hold them: their range limits an
        // index outside it to the first or last choice.
        scale.follow (juce::jlimit (0, Vocabulary::numRoots - 1, (int) update.root),
                      juce::jlimit (0, Vocabulary::numScaleClasses - 1, (int) update.scaleClass));
        recordedSet = &update.scaleSet;
    }

    blockScaleSet = scaleSetChoice.update (parametersMovedScale, scale.getRoot(), scale.getScaleClass(), recordedSet);
}

void CorvaneAudioProcessor::tellParametersOfFollowedScale()
{
    scale.tellParameters();
}

void CorvaneAudioProcessor::finishBlock (juce::MidiBuffer& midiMessages)
{
    // One copy of the bytes: the engine keeps its reserve for the next busy block, and
    // the host's buffer grows at most once, to the busiest block it carries.
    MidiEventWriter::replaceContents (midiMessages, engine.getOutput());

    if (engine.takeHeldNotesChanged())
        heldNoteSnapshots.publish (engine.getHeldNotes());
}

void CorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    buffer.clear();
    updateBlockScale (SharedScaleState::getInstance());

    // The host's buffer holds its events in the engine's layout: handed over as they are.
    engine.processBlock (readSettings(), buffer.getNumSamples(), midiMessages.data.begin(), (size_t) midiMessages.data.size());
    finishBlock (midiMessages);
}

void CorvaneAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    buffer.clear();
    engine.processBypassedBlock (midiMessages.data.begin(), (size_t) midiMessages.data.size());
    finishBlock (midiMessages);
}

std::vector<ActiveNote> CorvaneAudioProcessor::getActiveNotes() const
{
    return heldNoteSnapshots.read();
}

//==============================================================================
void CorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A host that saves right after the record moved the scale saves the scale it hears.
    tellParametersOfFollowedScale();

    // A library scale or own set chosen a moment ago is saved with its stand-in.
    scaleSetChoice.keepStandInInStep();

    // The own set is no parameter: it follows them, where older builds pass it by.
    Parameters::saveState (parameters, destData, laterParameterIds, scaleSetChoice.createOwnSetXml());
}

void CorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto saved = Parameters::readStateXml (data, sizeInBytes);

    if (Parameters::restoreState (parameters, data, sizeInBytes))
    {
        scaleSetChoice.restoreOwnSet (saved.get());
        scaleSetChoice.checkRestoredChoice (saved.get());
    }
}
