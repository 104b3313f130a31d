#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "ScaleFolder.h"
#include "ScaleSetChoice.h"

/** The menu from which Aurelin's window chooses what it plays beyond the Scale Root
    and Scale Class lists: the catalogue, any library scale, the tonic they are played
    from, the instance's own set, and the scales of the user's scales folder (each
    taken as the own set, with its name). The folder is read each time the menu opens,
    so a file dropped into it shows at once; a file with anything wrong in it shows as
    its message, greyed.

    Message thread only.
*/
class ScaleLibraryMenu final
{
public:
    ScaleLibraryMenu (juce::AudioProcessorValueTreeState& parameters, ScaleSetChoice& choice);

    /** Builds the menu for the values as they are now. */
    juce::PopupMenu create();

    /** Does what the item chosen from the last menu created says; 0 (dismissed) does nothing. */
    void perform (int itemId);

    /** The folder read, for tests; empty takes ScaleFolder::userFolder(). */
    void setFolder (const std::filesystem::path& folder)    { folderOverride = folder; }

private:
    void setChoice (const char* parameterId, int index);

    juce::AudioProcessorValueTreeState& parameters;
    ScaleSetChoice& scaleSetChoice;
    std::filesystem::path folderOverride;
    std::vector<ScaleFile::Scale> folderScales;     // as in the last menu created

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleLibraryMenu)
};
