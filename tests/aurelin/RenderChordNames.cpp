// Renders Aurelin's window following chords that a Conductor names from its own table,
// so that anyone can look at how their names are drawn:
//   AURELIN_RENDER_DIR=/some/folder aurelin_tests --gtest_filter='RenderChordNames.*'
// Without the variable the pictures go to <build dir>/renders: the whole window, and the
// chord display alone ("…_label").

#include "ConductorHarness.h"
#include "EditorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour windowBackground (0xff0a0a0f);

    /** A Conductor holds the notes under a diatonic scale on scaleRoot; Aurelin, its
        source set to Chord, follows what it publishes. */
    void renderHeldChord (int scaleRoot, const std::vector<int>& notes, const char* expected, const juce::String& name)
    {
        EditorFixture window;
        window.harness.setSource (Vocabulary::Source::chord);

        ConductorHarness conductor;
        conductor.set (Vocabulary::ID::root, scaleRoot);
        conductor.start().run ({});

        std::vector<Event> keys;

        for (const auto note : notes)
            keys.push_back ({ Event::on, note });

        conductor.run (keys);
        window.harness.run ({});
        window.tick();

        auto& display = EditorTestAccess::chordLabel (*window.editor);
        EXPECT_EQ (display.getText(), juce::String::fromUTF8 (expected));
        EXPECT_EQ (ViewRendering::savePictures (*window.editor, name, windowBackground), juce::String()) << "could not write";
        EXPECT_EQ (ViewRendering::savePictures (display, name + "_label", windowBackground), juce::String()) << "could not write";

        // The name is drawn: light text over the dark label, wider than it is high.
        const auto label = ViewRendering::render (display, windowBackground);
        juce::Rectangle<int> text;

        for (int y = 0; y < label.getHeight(); ++y)
            for (int x = 0; x < label.getWidth(); ++x)
                if (label.getPixelAt (x, y).getPerceivedBrightness() > 0.6f)
                    text = text.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : text.getUnion ({ x, y, 1, 1 });

        EXPECT_GT (text.getWidth(), 2 * text.getHeight()) << "no name drawn in the chord display";
    }
}

//==============================================================================
TEST (RenderChordNames, SharpEleventhUnderDDiatonic)
{
    if (ScopedFreshSharedRecord::record() == nullptr)
        GTEST_SKIP() << "no shared record on this machine";

    // F♯ A♯ C (B♯) C♯ E: both sharps drawn as signs, the root spelled by the scale.
    renderHeldChord (2, { 54, 58, 60, 61, 64 }, "F\xe2\x99\xaf 7\xe2\x99\xaf" "11", "chord_display_7sharp11");
}

TEST (RenderChordNames, MinorAddedNinthUnderDFlatDiatonic)
{
    if (ScopedFreshSharedRecord::record() == nullptr)
        GTEST_SKIP() << "no shared record on this machine";

    // E♭ F G♭ B♭: the catalogue has this set only as G♭ M7(add6); over E♭ it is ours.
    renderHeldChord (1, { 51, 53, 54, 58 }, "E\xe2\x99\xad m(add9)", "chord_display_minor_add9");
}
