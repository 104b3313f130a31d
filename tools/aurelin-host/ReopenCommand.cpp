#include "HostCommands.h"
#include "Lv2Bundle.h"
#include "PluginSession.h"
#include "RawLv2Instance.h"
#include "RecordDescription.h"

#include <iostream>

namespace
{
    /** Blocks the engine runs once the project is open, switched off (with --bypass)
        and switched on. */
    constexpr int blocksPerPhase = 8;

    /** Prints a step of the replay with the shared record as it stands after it. */
    void report (const juce::String& step)
    {
        const auto* record = SharedScaleState::getInstance().data;
        std::cout << step << ": record " << (record != nullptr ? describeRecord (*record) : juce::String ("none on this machine"))
                  << "\n" << std::flush;
    }

    juce::String switchText (bool on)       { return on ? "switched on" : "switched off"; }

    /** Ardour 7.3's calls to an LV2 plug-in of a project it opens: LV2PluginInfo::load
        creates it and LV2Plugin's constructor measures its latency; LV2Plugin::set_state
        sets its control ports (the Enabled port among them) from the project, restores
        its state and, while the session is loading, measures the latency again; the
        running engine activates it and runs it block by block. */
    juce::Result replayLv2 (const HostOptions& options, const juce::String& uri,
                            const std::optional<juce::MemoryBlock>& state)
    {
        juce::String error;
        auto instance = RawLv2Instance::open (options.bundle, uri, options.sampleRate, options.blockSize, error);

        if (instance == nullptr)
            return juce::Result::fail (error);

        report ("loaded");
        instance->measureLatency();
        report ("latency measured (one block between activate and deactivate)");

        if (state.has_value())
            if (auto restored = instance->restoreState (*state); restored.failed())
                return restored;

        instance->setEnabled (! options.bypassed);
        report ("state restored, " + switchText (! options.bypassed));
        instance->measureLatency();
        report ("latency measured again");

        instance->setInputEvents ({});
        instance->activate();

        const auto runPhase = [&instance] (bool on)
        {
            instance->setEnabled (on);

            for (int block = 0; block < blocksPerPhase; ++block)
            {
                instance->process();
                report ("running " + switchText (on) + ", block " + juce::String (block));
            }
        };

        if (options.bypassed)
            runPhase (false);

        runPhase (true);
        instance->deactivate();
        return juce::Result::ok();
    }

    /** The counterpart through the framework's VST3 hosting: the project's state and the
        host's Bypass as it saved them, one block between activation and deactivation (a
        host measuring or probing the plug-in), then activated and run. */
    juce::Result replayVst3 (const HostOptions& options)
    {
        juce::String error;
        const auto session = PluginSession::open (options, error);

        if (session == nullptr)
            return juce::Result::fail (error);

        auto& instance = session->getInstance();
        auto* bypass = instance.getBypassParameter();

        if (options.bypassed && bypass == nullptr)
            return juce::Result::fail (session->getDescription().name + " has no bypass parameter to switch it off with");

        const auto setSwitch = [bypass] (bool on)
        {
            if (bypass != nullptr)
                bypass->setValueNotifyingHost (on ? 0.0f : 1.0f);
        };

        setSwitch (! options.bypassed);
        report ("loaded with its state, " + switchText (! options.bypassed));

        juce::AudioBuffer<float> audio (juce::jmax (1, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()),
                                        options.blockSize);
        juce::MidiBuffer midi;

        const auto runBlock = [&]
        {
            audio.clear();
            midi.clear();
            instance.processBlock (audio, midi);
        };

        instance.prepareToPlay (options.sampleRate, options.blockSize);
        runBlock();
        instance.releaseResources();
        report ("one block between activation and deactivation");

        instance.prepareToPlay (options.sampleRate, options.blockSize);

        const auto runPhase = [&] (bool on)
        {
            setSwitch (on);

            for (int block = 0; block < blocksPerPhase; ++block)
            {
                runBlock();
                report ("running " + switchText (on) + ", block " + juce::String (block));
            }
        };

        if (options.bypassed)
            runPhase (false);

        runPhase (true);
        instance.releaseResources();
        return juce::Result::ok();
    }
}

//==============================================================================
juce::Result runReopenCommand (const HostOptions& options)
{
    report ("before opening");

    if (options.bundle.hasFileExtension (".vst3"))
        return replayVst3 (options);

    const auto uris = Lv2Bundle::readPluginUris (options.bundle);

    if (uris.isEmpty())
        return juce::Result::fail (options.bundle.getFullPathName() + " is neither a VST3 bundle nor an LV2 bundle that declares a plug-in");

    std::optional<juce::MemoryBlock> state;

    if (const auto read = PluginSession::readStateOf (options, state); read.failed())
        return read;

    return replayLv2 (options, uris[0], state);
}
