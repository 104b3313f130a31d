/*
 * Shows the watched device manager's current audio device, its enabled MIDI inputs and its default
 * MIDI output as two lines of text in a label, tinted as a warning when any of the three is
 * absent, next to a button that runs the caller's settings callback. The constructor registers as
 * a change listener and fills the label once. Each later change message calls refresh, which
 * rebuilds both the text and the colour from the static describeDevices and isMissingDevices, so
 * those two can also be used without a strip. The manager is held by reference and unregistered in
 * the destructor, so it must outlive the strip.
 */
#include "DeviceStatusBar.h"

namespace
{
    constexpr int margin = 6;
    constexpr int buttonWidth = 96;
    constexpr float textHeight = 13.0f;
    const juce::Colour background { 0xff202124 };
    const juce::Colour normalText { 0xffd0d0d0 };
    const juce::Colour warningText { 0xffffc857 };

    juce::String namesOrNone (const juce::StringArray& names)
    {
        // An empty list reads "none" rather than an empty string, so the line never ends in a bare
        // label.
        return names.isEmpty() ? juce::String ("none") : names.joinIntoString (", ");
    }

    juce::StringArray enabledMidiInputs (juce::AudioDeviceManager& deviceManager)
    {
        juce::StringArray names;

        // Walks the devices the system reports now and keeps the names of those the manager has
        // enabled, matched by identifier; an enabled device that is not present is not listed.
        for (const auto& device : juce::MidiInput::getAvailableDevices())
            if (deviceManager.isMidiInputDeviceEnabled (device.identifier))
                names.add (device.name);

        return names;
    }

    juce::String midiOutputName (juce::AudioDeviceManager& deviceManager)
    {
        // Matches the manager's default output identifier against the present outputs; an empty
        // result means no present output has that identifier, and callers treat it as "none".
        const auto identifier = deviceManager.getDefaultMidiOutputIdentifier();

        for (const auto& device : juce::MidiOutput::getAvailableDevices())
            if (device.identifier == identifier)
                return device.name;

        return {};
    }
}

//==============================================================================
DeviceStatusBar::DeviceStatusBar (juce::AudioDeviceManager& deviceManagerToWatch, std::function<void()> openSettings)
    : deviceManager (deviceManagerToWatch)
{
    status.setFont (juce::Font (textHeight));
    status.setJustificationType (juce::Justification::centredLeft);
    // A minimum horizontal scale of 1 stops the label from squeezing text to fit, so a long line
    // is cut short instead.
    status.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (status);

    // The button only forwards to the caller's callback; the strip opens nothing itself.
    settingsButton.onClick = std::move (openSettings);
    addAndMakeVisible (settingsButton);

    deviceManager.addChangeListener (this);
    // Fills the label now, since no change message arrives for the state the manager already has.
    refresh();
}

DeviceStatusBar::~DeviceStatusBar()
{
    deviceManager.removeChangeListener (this);
}

juce::StringArray DeviceStatusBar::describeDevices (juce::AudioDeviceManager& deviceManager)
{
    const auto* audio = deviceManager.getCurrentAudioDevice();
    const auto output = midiOutputName (deviceManager);

    // Without an audio device nothing runs the plug-in's blocks, so no MIDI passes.
    const auto audioLine = audio != nullptr ? "Audio: " + audio->getName()
                                            : juce::String ("No audio device: MIDI passes only while one runs");

    // Example: with an audio device, inputs A and B enabled and no output, the second line is
    // "MIDI in: A, B    MIDI out: none". refresh joins the two lines with a newline, which is why
    // the strip shows two text lines.
    return { audioLine,
             "MIDI in: " + namesOrNone (enabledMidiInputs (deviceManager))
                 + "    MIDI out: " + (output.isNotEmpty() ? output : juce::String ("none")) };
}

bool DeviceStatusBar::isMissingDevices (juce::AudioDeviceManager& deviceManager)
{
    // Short-circuits, so with no audio device the MIDI lookups are skipped.
    return deviceManager.getCurrentAudioDevice() == nullptr
        || enabledMidiInputs (deviceManager).isEmpty()
        || midiOutputName (deviceManager).isEmpty();
}

//==============================================================================
void DeviceStatusBar::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void DeviceStatusBar::resized()
{
    auto area = getLocalBounds().reduced (margin);
    settingsButton.setBounds (area.removeFromRight (buttonWidth));
    // The button takes buttonWidth from the right inside the margin, and the label keeps a further
    // margin's gap from it.
    status.setBounds (area.withTrimmedRight (margin));
}

void DeviceStatusBar::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

void DeviceStatusBar::refresh()
{
    status.setText (describeDevices (deviceManager).joinIntoString ("\n"), juce::dontSendNotification);
    // The colour is recomputed with the text on every change, so the warning clears as soon as all
    // three devices are present.
    status.setColour (juce::Label::textColourId, isMissingDevices (deviceManager) ? warningText : normalText);
}
