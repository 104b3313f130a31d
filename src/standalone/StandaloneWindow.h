#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "DeviceStatusBar.h"

//==============================================================================
/** The standalone app's one window: the device strip above the plug-in's own
    window. It owns the framework's standalone plug-in holder, which creates the
    plug-in, runs it from the chosen audio device, feeds it the chosen MIDI inputs,
    sends its MIDI to the chosen output, and keeps those choices and the plug-in's
    settings in the user's settings file between runs.

    Message thread only.
*/
class StandaloneWindow final : public juce::DocumentWindow
{
public:
    explicit StandaloneWindow (juce::PropertySet& settings);
    ~StandaloneWindow() override;

    /** Keeps the plug-in's settings for the next run. */
    void saveState();

    void closeButtonPressed() override;

private:
    class Content;

    std::unique_ptr<juce::StandalonePluginHolder> holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};
