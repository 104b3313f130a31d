// Renders the whole window to PNG in its three layouts, so that anyone can look at it:
//   AURELIN_RENDER_DIR=/some/folder aurelin_tests --gtest_filter='RenderEditor.*'
// Without the variable the pictures go to <build dir>/renders.

#include "EditorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour windowBackground (0xff0a0a0f);

    /** Saves the window, which must show its keyboard's white keys and the scale's
        figure in its root's colour (given here by hand): what only the drawing has. */
    void save (CorvaneAudioProcessorEditor& editor, const juce::String& name, juce::Colour rootColour)
    {
        EXPECT_EQ (ViewRendering::savePictures (editor, name, windowBackground), juce::String()) << "could not write";

        const auto image = ViewRendering::render (editor, windowBackground);
        EXPECT_GT (ViewRendering::countPixels (image, image.getBounds(), juce::Colours::white, 8), 5000) << name << ": no keyboard";
        EXPECT_GT (ViewRendering::countPixels (image, image.getBounds(), rootColour, 8), 300) << name << ": no figure in the root's colour";
    }

    const juce::Colour cRed (0xffff496d), eFlatYellow (0xfffbe906);

    /** A window with C♯ and E held, C♯ corrected to C in C diatonic. */
    struct Window : EditorFixture
    {
        Window()
        {
            harness.run ({ { Event::on, 61 }, { Event::on, 64 } });
        }
    };
}

//==============================================================================
TEST (RenderEditor, NoRecord)
{
    Window window;
    EditorTestAccess::withholdSharedRecord (*window.editor);
    window.tick();
    window.editor->resized();
    save (*window.editor, "editor_no_record", cRed);
}

TEST (RenderEditor, RecordWithScaleSource)
{
    if (ScopedFreshSharedRecord::record() == nullptr)
        GTEST_SKIP() << "no shared record on this machine";

    Window window;
    window.tick();
    save (*window.editor, "editor_scale_source", cRed);
}

TEST (RenderEditor, RecordWithChordSourceAndAPublishedChord)
{
    if (ScopedFreshSharedRecord::record() == nullptr)
        GTEST_SKIP() << "no shared record on this machine";

    // E♭ major seventh, published with its type, heard under E♭ diatonic.
    Window window;
    window.harness.setSource (Vocabulary::Source::chord);
    ScopedFreshSharedRecord::publishScale (3, ScaleUtils::Diatonic);
    window.setChordName ("_M7-0");
    ScopedFreshSharedRecord::publishChord (0x48c, 3);   // E♭ G B♭ D
    window.harness.run ({});
    window.tick();
    save (*window.editor, "editor_chord_source", eFlatYellow);
}

TEST (RenderEditor, KeyRangeChannelAndOwnScale)
{
    if (ScopedFreshSharedRecord::record() == nullptr)
        GTEST_SKIP() << "no shared record on this machine";

    // A split keyboard: only C4 and above on channel 2 corrected, snapped up, the
    // instance keeping its own scale while the record holds D diatonic.
    Window window;
    auto& parameters = window.harness.processor.parameters;

    for (const auto& [id, text] : { std::pair { Vocabulary::ID::lowestKey, "C4" }, { Vocabulary::ID::channel, "2" },
                                    { Vocabulary::ID::snap, "Up" }, { Vocabulary::ID::followPublisher, "Off" } })
        parameters.getParameter (id)->setValueNotifyingHost (parameters.getParameter (id)->getValueForText (text));

    ScopedFreshSharedRecord::publishScale (2, ScaleUtils::Diatonic);
    window.harness.run ({});
    window.tick();

    EXPECT_EQ (EditorTestAccess::scaleSourceLabel (*window.editor).getText(), "Own scale: not following the publisher");
    EXPECT_EQ (EditorTestAccess::keyboard (*window.editor).getMappedPitchClass (1), 2) << "C# snaps up to D";
    save (*window.editor, "editor_key_range", cRed);   // its own C diatonic
}
