#include <juce_events/juce_events.h>

#include "ScreenGrab.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Before anything touches X: the standalone app's test grabs the screen.
    ScreenGrab::prepareXlib();

    // The tests start the host as a child process and read its pictures and files;
    // the framework's file, process and image classes want a message manager.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // A home of their own for the host and the programs it starts, so that plug-ins
    // installed in the real one (~/.lv2 above all) neither shadow the built bundles
    // nor get touched.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("aurelin-test-home", {}, false);
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    const auto result = RUN_ALL_TESTS();
    home.deleteRecursively();
    return result;
}
