#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "HostOptions.h"

#include <memory>
#include <optional>

//==============================================================================
/** One instance of a plug-in, created through the framework's hosting for its format
    as a DAW creates it, with what the host's commands need around it: finding
    parameters by ID or name, turning value texts into values, reading and writing
    saved state. The format follows from the bundle: NAME.vst3 or NAME.lv2.

    Message thread only: it creates, drives and destroys the instance there, which
    is also where this host runs its blocks.
*/
class PluginSession final
{
public:
    /** Checks the bundle (with a clear reason when it cannot be used) and creates an
        instance prepared for the given rate and block size, through VST3 hosting for
        a .vst3 bundle and LV2 hosting for a .lv2 bundle. */
    static std::unique_ptr<PluginSession> load (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

    /** load(), then the state of --state, then every --set, in that order. */
    static std::unique_ptr<PluginSession> open (const HostOptions& options, juce::String& error);

    /** The plug-in's own state that an instance opened with the options' --state and
        --set saves, as a host's project holds it; none when neither is given. */
    static juce::Result readStateOf (const HostOptions& options, std::optional<juce::MemoryBlock>& state);

    ~PluginSession();

    juce::AudioPluginInstance& getInstance() noexcept             { return *instance; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }

    //==============================================================================
    /** The plug-in's own parameters, leaving out the bypass and the hidden MIDI CC
        parameters that the plug-in side of the framework adds. */
    juce::Array<juce::AudioProcessorParameter*> getPluginParameters() const;

    /** The hidden parameters through which a VST3 host passes MIDI controllers (an
        LV2 plug-in has none: it gets controllers as MIDI). */
    juce::Array<juce::AudioProcessorParameter*> getMidiControllerParameters() const;

    /** The parameter ID that a plug-in built on the framework gives a VST3 host for a
        parameter ID string, and back again for the IDs this plug-in uses in either
        format (an LV2 host sees the ID string at the end of the parameter's URI). */
    static juce::uint32 hostParameterIdFor (const juce::String& parameterId);
    static juce::String knownParameterIdFor (const juce::AudioProcessorParameter& parameter);

    /** A choice list for a stepped parameter: the text of every step. Empty for a
        continuous parameter. */
    static juce::StringArray getValueTexts (const juce::AudioProcessorParameter& parameter);

    /** Finds a parameter by ID string, the host's numeric ID or its name, and sets it
        from a value text, a step index or a normalised value. */
    juce::Result applySetting (const ParameterSetting& setting);
    juce::Result applySettings (const std::vector<ParameterSetting>& settings);

    /** "Name = value" for every plug-in parameter, on one line, as the plug-in itself
        has them: read from its saved state where it can be, since the framework's
        hosting does not follow changes that the plug-in makes while it plays (for
        example when it follows the shared scale record). */
    juce::String describeParameterValues() const;

    //==============================================================================
    /** The state that the plug-in itself writes, unwrapped from the host's state: for
        VST3 the component's bytes (the plug-in's own, then what the framework's
        wrapper appends), for LV2 the bytes the plug-in hands over as its state. */
    juce::MemoryBlock readPluginState() const;

    /** "VST3" or "LV2". */
    juce::String getFormatName() const;

    /** The LV2 plug-in's URI; empty for VST3. */
    const juce::String& getLv2Uri() const noexcept                 { return lv2Uri; }

    /** The host-side state: what a DAW keeps for the plug-in in its project. */
    juce::Result restoreState (const juce::File& file);
    juce::Result saveState (const juce::File& file);

private:
    PluginSession() = default;

    static juce::Result findVst3Type (PluginSession&, const juce::File& bundle, juce::PluginDescription&);
    static juce::Result findLv2Type (PluginSession&, const juce::File& bundle, juce::PluginDescription&);

    juce::AudioProcessorParameter* findParameter (const juce::String& key) const;

    void runSilentBlock (double sampleRate, int blockSize);
    bool isHostStateOfThisPlugin (const juce::MemoryBlock& state) const;
    static juce::MemoryBlock decodeLv2State (const juce::String& hostState, const juce::String& uri);

    /** The plug-in's own state as XML. */
    std::unique_ptr<juce::XmlElement> readPluginStateXml() const;

    /** A folder of the host's own, removed with what it holds (never following links). */
    struct OwnedFolder
    {
        ~OwnedFolder()    { folder.deleteRecursively(); }
        juce::File folder;
    };

    std::unique_ptr<juce::AudioPluginFormat> format;
    OwnedFolder lv2SearchFolder;    // kept while the plug-in is loaded from it
    juce::String lv2Uri;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSession)
};
