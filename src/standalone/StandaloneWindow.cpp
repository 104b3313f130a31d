/*
 * Builds the standalone window. It creates the framework's plug-in holder from the settings, puts
 * a Content component holding the device strip and the plug-in's editor into a window of fixed
 * size, and tears them down in a set order. Content sizes itself from the editor, so the window
 * takes the editor's width and the editor's height plus the strip's.
 */
#include "StandaloneWindow.h"

//==============================================================================
/** The device strip on top, the plug-in's editor below it at its own size. */
class StandaloneWindow::Content final : public juce::Component
{
public:
    explicit Content (juce::StandalonePluginHolder& holderToShow)
        : statusBar (holderToShow.deviceManager, [&holderToShow] { holderToShow.showAudioSettingsDialog(); }),
          editor (holderToShow.processor->createEditorIfNeeded())
    {
        addAndMakeVisible (statusBar);

        if (editor != nullptr)
            addAndMakeVisible (*editor);

        // Without an editor the content is minimumWidth wide and only the strip's height tall.
        // With a 600 by 400 editor it is 600 by 444.
        setSize (editor != nullptr ? editor->getWidth() : minimumWidth,
                 DeviceStatusBar::height + (editor != nullptr ? editor->getHeight() : 0));
    }

    ~Content() override
    {
        // The processor must hear of its editor's end while it still exists.
        if (editor != nullptr)
            if (auto* processor = editor->getAudioProcessor())
                processor->editorBeingDeleted (editor.get());
    }

    void resized() override
    {
        auto area = getLocalBounds();
        // The editor is only moved, not resized, so it keeps the size it chose; the window is not
        // resizable either.
        statusBar.setBounds (area.removeFromTop (DeviceStatusBar::height));

        if (editor != nullptr)
            editor->setTopLeftPosition (area.getPosition());
    }

private:
    static constexpr int minimumWidth = 480;

    DeviceStatusBar statusBar;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
};

//==============================================================================
StandaloneWindow::StandaloneWindow (juce::PropertySet& settings)
    : DocumentWindow (JucePlugin_Name, juce::Colours::black, DocumentWindow::minimiseButton | DocumentWindow::closeButton),
      holder (std::make_unique<juce::StandalonePluginHolder> (&settings, false))
{
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    // The content is built only after the holder exists, since it takes the holder's device
    // manager and processor. Passing true makes the window resize to fit the content.
    setContentOwned (new Content (*holder), true);
    // Centring at the current size only positions the window; its size already came from the
    // content.
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

StandaloneWindow::~StandaloneWindow()
{
    // The editor goes before the plug-in, and the plug-in before its devices.
    clearContentComponent();
    // This must follow clearContentComponent, because the content's strip listens to the holder's
    // device manager and its editor belongs to the holder's processor.
    holder.reset();
}

void StandaloneWindow::saveState()
{
    holder->savePluginState();
}

void StandaloneWindow::closeButtonPressed()
{
    // Closing the window quits the application, whose shutdown saves the plug-in's state before
    // destroying this window.
    juce::JUCEApplicationBase::quit();
}
