/*
 * Finds plug-in URIs in a bundle's manifest.ttl with a regular expression, and finds the bundles
 * along a search path that declare a given URI.
 */
#include "Lv2Bundle.h"

#include <regex>

namespace Lv2Bundle
{
    juce::StringArray readPluginUris (const juce::File& bundle)
    {
        // A subject declared as a plug-in: <URI> a lv2:Plugin (the form that the
        // framework and most tools write).
        static const std::regex declaration (R"(<([^<>\s]+)>\s+a\s+lv2:Plugin\b)");

        // A bundle without a manifest loads as empty text and so yields no URIs.
        const auto text = bundle.getChildFile ("manifest.ttl").loadFileAsString().toStdString();
        juce::StringArray uris;

        // Group 1 is the URI inside the angle brackets; a URI declared twice is kept once, at its
        // first place.
        for (auto it = std::sregex_iterator (text.begin(), text.end(), declaration); it != std::sregex_iterator(); ++it)
            uris.addIfNotAlreadyThere (juce::String ((*it)[1].str()));

        return uris;
    }

    juce::Array<juce::File> findDeclaring (const juce::String& uri, const juce::FileSearchPath& folders)
    {
        juce::Array<juce::File> result;

        for (int i = 0; i < folders.getNumPaths(); ++i)
        {
            // Only direct children named *.lv2 are looked at, not nested folders; sorting gives
            // the by-name order within a folder.
            auto bundles = folders[i].findChildFiles (juce::File::findDirectories, false, "*.lv2");
            bundles.sort();

            for (const auto& bundle : bundles)
                if (readPluginUris (bundle).contains (uri))
                    result.add (bundle);
        }

        return result;
    }
}
