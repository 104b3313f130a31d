#include "HostCommands.h"
#include "Lv2Bundle.h"
#include "PluginSession.h"
#include "RawLv2Instance.h"

#include <iostream>

namespace
{
    /** A host's blocks come in real time. The plug-in tells its parameters what a block
        did (a scale it followed) on its own message thread, within a tick of a timer,
        so each block here is followed by a pause that leaves room for that. */
    constexpr int pauseAfterBlockMs = 100;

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

    if (const auto read = PluginSession::readStateOf (options, stateToRestore); read.failed())
        return read;

    juce::String error;
    auto instance = RawLv2Instance::open (options.bundle, uris[0], options.sampleRate, options.blockSize, error);

    if (instance == nullptr)
        return juce::Result::fail (error);

    std::cout << "Values of " << uris[0] << " as an LV2 host learns them from patch messages\n";

    const auto runBlock = [&instance] (const juce::String& title, bool askForValues)
    {
        printBlock (title, instance->run (askForValues));
        juce::Thread::sleep (pauseAfterBlockMs);
    };

    instance->activate();
    runBlock ("first block, with a patch:Get", true);
    runBlock ("second block", false);

    if (stateToRestore.has_value())
    {
        if (auto restored = instance->restoreState (*stateToRestore); restored.failed())
            return restored;

        runBlock ("first block after the state is restored", false);
    }

    instance->deactivate();
    instance->activate();
    runBlock ("first block after deactivate and activate", false);
    runBlock ("with a patch:Get", true);

    return juce::Result::ok();
}
