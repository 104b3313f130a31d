#pragma once

#include <juce_core/juce_core.h>

/** The build may name a path inside a plug-in bundle (its binary) or the bundle itself;
    the bundle is the nearest existing folder, this one or above, whose name has the
    extension (".vst3", ".lv2"). Anything else is given back as it is. */
inline juce::File findBundleFolder (const juce::File& given, const char* extension)
{
    for (auto folder = given; folder != folder.getParentDirectory(); folder = folder.getParentDirectory())
        if (folder.isDirectory() && folder.hasFileExtension (extension))
            return folder;

    return given;
}
