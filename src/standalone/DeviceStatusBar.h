#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/** The strip above the plug-in's window in the standalone app: which audio device
    runs it and which MIDI devices it plays from and to, or plainly that there are
    none, and the button that opens the settings where they are chosen.

    Message thread only; it follows the device manager's change messages.
*/
class DeviceStatusBar final : public juce::Component,
                              private juce::ChangeListener
{
public:
    static constexpr int height = 44;

    DeviceStatusBar (juce::AudioDeviceManager& deviceManagerToWatch, std::function<void()> openSettings);
    ~DeviceStatusBar() override;

    /** One line per kind of device, as the strip shows them. */
    static juce::StringArray describeDevices (juce::AudioDeviceManager& deviceManager);

    /** True when the devices that playing needs are missing: no audio device (which
        clocks the blocks) or no MIDI input or output. */
    static bool isMissingDevices (juce::AudioDeviceManager& deviceManager);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void refresh();

    juce::AudioDeviceManager& deviceManager;
    juce::Label status;
    juce::TextButton settingsButton { "Settings..." };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceStatusBar)
};
