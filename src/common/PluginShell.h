#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

//==============================================================================
/** What the processors of both plug-ins are alike in: a stereo input and output,
    whose audio they silence, MIDI in and out without being a pure MIDI effect, an
    editor, no tail, one program, and their parameters in a tree whose state is what
    they save (Parameters::saveState and restoreState).

    Threads: as juce::AudioProcessor; the queries answer from constants, state save
    and restore run on any thread (the tree takes its own lock).
*/
class PluginShell : public juce::AudioProcessor
{
public:
    PluginShell (const juce::String& pluginName, const juce::Identifier& stateType,
                 juce::AudioProcessorValueTreeState::ParameterLayout layout);

    //==============================================================================
    const juce::String getName() const override;

    void releaseResources() override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    /** Mono or stereo, the input the same as the output. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

protected:
    /** Parameters added after the first ones, in the order they were added: saved
        after every other one, and set to their defaults by a state saved before they
        existed (Parameters::saveState and restoreState). */
    juce::StringArray laterParameterIds;

private:
    const juce::String name;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginShell)
};
