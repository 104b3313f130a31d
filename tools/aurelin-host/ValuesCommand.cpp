#include "HostCommands.h"
#include "Lv2Bundle.h"
#include "PluginSession.h"
#include "RawLv2Instance.h"

#include <iostream>

namespace
{
    void printBlock (const juce::String& title, const std::vector<RawLv2Instance::Announcement>& announcements)
    {
        std::cout << title << ": " << (announcements.empty() ? "no patch:Set" : juce::String ((int) announcements.size()) + " patch:Set")
                  << "\n";

        for (const auto& announcement : announcements)
            std::cout << "  " << announcement.property << " = " << announcement.value << " (" << announcement.type << ")\n";

        std::cout << std::flush;
    }
}

//==============================================================================
juce::Result runValuesCommand (const HostOptions& options)
{
    const auto uris = Lv2Bundle::readPluginUris (options.bundle);

    if (uris.isEmpty())
        return juce::Result::fail ("the values command needs an LV2 bundle; " + options.bundle.getFullPathName()
                                   + " declares no LV2 plug-in");

    // A state to restore, when asked for, is the plug-in's own: what it saves with the
    // given --state and --set, taken from an instance loaded the usual way.
    std::optional<juce::MemoryBlock> stateToRestore;

    if (options.stateToRestore.has_value() || ! options.settings.empty())
    {
        juce::String error;
        const auto session = PluginSession::open (options, error);

        if (session == nullptr)
            return juce::Result::fail (error);

        stateToRestore = session->readPluginState();
    }

    juce::String error;
    auto instance = RawLv2Instance::open (options.bundle, uris[0], options.sampleRate, options.blockSize, error);

    if (instance == nullptr)
        return juce::Result::fail (error);

    std::cout << "Values of " << uris[0] << " as an LV2 host learns them from patch messages\n";

    instance->activate();
    printBlock ("first block, with a patch:Get", instance->run (true));
    printBlock ("second block", instance->run (false));

    if (stateToRestore.has_value())
    {
        if (auto restored = instance->restoreState (*stateToRestore); restored.failed())
            return restored;

        printBlock ("first block after the state is restored", instance->run (false));
    }

    instance->deactivate();
    instance->activate();
    printBlock ("first block after deactivate and activate", instance->run (false));
    printBlock ("with a patch:Get", instance->run (true));

    return juce::Result::ok();
}
