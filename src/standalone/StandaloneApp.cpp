#include "StandaloneWindow.h"

namespace
{
    //==============================================================================
    /** The standalone "Aurelin": the plug-in between a MIDI keyboard and a synth with
        no DAW around it. Its settings file (~/.config/Aurelin.settings) keeps the
        chosen devices and the plug-in's settings between runs.

        Message thread only, as every application.
    */
    class StandaloneApp final : public juce::JUCEApplication
    {
    public:
        StandaloneApp()
        {
            juce::PropertiesFile::Options options;
            options.applicationName = getApplicationName();
            options.filenameSuffix = ".settings";
            options.folderName = "~/.config";
            properties.setStorageParameters (options);
        }

        const juce::String getApplicationName() override      { return JucePlugin_Name; }
        const juce::String getApplicationVersion() override   { return JucePlugin_VersionString; }
        bool moreThanOneInstanceAllowed() override            { return true; }

        void initialise (const juce::String&) override
        {
            window = std::make_unique<StandaloneWindow> (*properties.getUserSettings());
        }

        void shutdown() override
        {
            if (window != nullptr)
                window->saveState();

            window = nullptr;
            properties.saveIfNeeded();
        }

        void systemRequestedQuit() override
        {
            quit();
        }

    private:
        juce::ApplicationProperties properties;
        std::unique_ptr<StandaloneWindow> window;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneApp)
    };
}

// The framework's standalone wrapper starts this application in place of its own.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
