#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

//==============================================================================
/** What the processors of both plug-ins are alike in: a stereo input and output,
    whose audio they silence, MIDI in and out without being a pure MIDI effect, an
    editor, no tail, and one program.

    Threads: as juce::AudioProcessor; everything here answers from constants.
*/
class PluginShell : public juce::AudioProcessor
{
public:
    explicit PluginShell (const juce::String& pluginName);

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

private:
    const juce::String name;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginShell)
};
