#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** What the host reads from an LV2 bundle's own description before handing it to
    the framework's LV2 hosting, which knows plug-ins only by URI and loads, for
    each URI, the first bundle found along the LV2 search path.

    Message thread only, like the whole host.
*/
namespace Lv2Bundle
{
    /** The URIs of the plug-ins that the bundle's manifest.ttl declares, in order. */
    juce::StringArray readPluginUris (const juce::File& bundle);

    /** The bundles that declare the plug-in, in the order that an LV2 host searches
        them: folder by folder along the path, bundles by name within a folder. */
    juce::Array<juce::File> findDeclaring (const juce::String& uri, const juce::FileSearchPath& folders);
}
