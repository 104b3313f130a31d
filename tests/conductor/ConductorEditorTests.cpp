// The Conductor's window, driven by hand and rendered to PNG in its states:
//   AURELIN_RENDER_DIR=/some/folder aurelin_tests --gtest_filter='ConductorWindow.*'
// Without the variable the pictures go to <build dir>/renders.

#include "ChordDisplay.h"
#include "ConductorEditor.h"
#include "ConductorHarness.h"
#include "EditorTestAccess.h"
#include "ScaleLibrary.h"
#include "ScaleSetNames.h"
#include "SharedRecordWriter.h"

#include <gtest/gtest.h>

// Reaches into the editor for the tests: tick runs its timer callback by hand, and the rest hand
// back the text a label or combo box shows, or the widget itself, so a test can read the window as
// a user would see it without waiting for a timer.
struct ConductorEditorTestAccess
{
    static void tick (ConductorEditor& e)               { e.timerCallback(); }
    static CorvaneInterface& scaleMap (ConductorEditor& e) { return e.scaleMapView; }
    static juce::String chord (ConductorEditor& e)      { return e.chordLabel.getText(); }
    static juce::String source (ConductorEditor& e)     { return e.sourceLabel.getText(); }
    static juce::String overwrite (ConductorEditor& e)  { return e.overwriteLabel.getText(); }
    static juce::String following (ConductorEditor& e)  { return e.followingLabel.getText(); }
    // The listening view's state holds the played and scale masks, one bit per pitch class counted
    // from C, which a test below checks.
    static const ListeningView::State& heard (ConductorEditor& e)  { return e.listeningView.getState(); }
    static juce::String scaleSetName (ConductorEditor& e)   { return e.scaleSetLabel.getText(); }
    static juce::String scaleSetNotes (ConductorEditor& e)  { return e.scaleSetNotesLabel.getText(); }
    static juce::String library (ConductorEditor& e)        { return e.libraryCombo.getText(); }
    static juce::String tonic (ConductorEditor& e)          { return e.tonicCombo.getText(); }
    // These return whole widgets rather than their text, so a test can read the tonic list's alpha
    // or find the label inside the library list.
    static juce::ComboBox& libraryList (ConductorEditor& e) { return e.libraryCombo; }
    static juce::ComboBox& tonicList (ConductorEditor& e)   { return e.tonicCombo; }
    static juce::Label& scaleSetNameLabel (ConductorEditor& e)  { return e.scaleSetLabel; }
    static juce::Label& scaleSetNotesLabel (ConductorEditor& e) { return e.scaleSetNotesLabel; }
};

namespace
{
    using Access = ConductorEditorTestAccess;

    // Each test gets a fresh shared record, a Conductor that has already run one block, and an
    // editor built on that Conductor's processor. Members are destroyed in reverse order of
    // declaration, so the editor goes before the processor it was built on, and the fresh record
    // outlives both.
    struct ConductorWindow : ::testing::Test
    {
        void SetUp() override
        {
            // Every test here reads the record through record(), which dereferences without a
            // check, so the whole fixture is skipped when there is no record.
            if (ScopedFreshSharedRecord::record() == nullptr)
                GTEST_SKIP() << "no shared record on this machine";

            // One empty block runs before the editor exists, so the window opens on a record this
            // Conductor has already written.
            conductor.start().run ({});
            editor = std::make_unique<ConductorEditor> (conductor.processor);
        }

        void tick()     { Access::tick (*editor); }

        // Ticks first so the picture holds the latest state. savePictures returns an empty string
        // on success, and any other text is printed as the failure.
        void save (const juce::String& name)
        {
            tick();
            EXPECT_EQ (ViewRendering::savePictures (*editor, name, juce::Colour (0xff0a0a0f)), juce::String()) << "could not write";
        }

        // Dereferences without a check, because SetUp has already skipped the test when the record
        // is missing.
        static SharedScaleData& record()    { return *ScopedFreshSharedRecord::record(); }

        ViewRendering::TemporaryHome home;
        ScopedFreshSharedRecord fresh;
        ConductorHarness conductor;
        std::unique_ptr<ConductorEditor> editor;
    };

    // A note-on with every other field left at its default.
    Event key (int note)    { return { Event::on, note }; }
}

//==============================================================================
TEST_F (ConductorWindow, NamesThePublishedChordAsAurelinsDisplayDoes)
{
    tick();
    // Before any keys are pressed: no chord, this Conductor named as the source, and no overwrite
    // notice.
    EXPECT_EQ (Access::chord (*editor), ChordDisplay::noChord());
    EXPECT_EQ (Access::source (*editor), "this Conductor");
    EXPECT_EQ (Access::overwrite (*editor), "");

    conductor.set (Vocabulary::ID::root, 3);   // E♭ diatonic spells the chord's root as a flat
    // B♭, D, F and G, which the window must name B♭ 6.
    conductor.run ({ key (58), key (62), key (65), key (67) });
    tick();
    // The window's name must match what ChordDisplay makes of the record itself, with root 3 and
    // scale class 1, which is Diatonic as the other tests use it.
    EXPECT_EQ (Access::chord (*editor), ChordDisplay::nameFor (record(), 3, 1));
    EXPECT_EQ (Access::chord (*editor), juce::String::fromUTF8 ("B\xe2\x99\xad 6"));

    // Every key is let go first, so the next chord is the four new keys alone and not eight keys
    // held at once.
    conductor.run ({ { Event::off, 58 }, { Event::off, 62 }, { Event::off, 65 }, { Event::off, 67 } });
    // E, G, B and C over E: named C M7 on its root, not on its bass.
    conductor.run ({ key (64), key (67), key (71), key (72) });
    tick();
    EXPECT_EQ (Access::chord (*editor), "C M7");
    save ("conductor_publishing");
}

TEST_F (ConductorWindow, AClickOnANeighbourIsPublishedByTheNextBlock)
{
    tick();
    auto& map = Access::scaleMap (*editor);
    // The map must have a click handler before a click can be simulated.
    ASSERT_TRUE (map.onScaleSelected);
    map.onScaleSelected (ScaleUtils::G, ScaleUtils::Diatonic);

    // The click only asks for the change; the record changes when the next block runs.
    conductor.run ({});
    EXPECT_EQ (record().root, 7);
    EXPECT_EQ (record().scaleClass, 1);
}

TEST_F (ConductorWindow, SaysWhenAnotherPublisherHasWrittenSince)
{
    // The Conductor publishes A minor. A command-line writer then publishes the same content with
    // root 2 and becomes the record's last writer.
    conductor.run ({ key (57), key (60), key (64) });
    SharedRecordWriter tool (RecordPublisher::commandLine);
    auto content = RecordContent::of (record());
    content.root = 2;
    tool.publish (record(), content);

    // At its next tick the window notices that the last publisher is no longer this Conductor.
    tick();
    EXPECT_EQ (Access::source (*editor), "aurelin-publish");
    EXPECT_TRUE (Access::overwrite (*editor).contains ("aurelin-publish")) << Access::overwrite (*editor);
    save ("conductor_overwritten");

    // Once the other publisher's record is released, the notice says so instead.
    SharedRecordWriter::release (record());
    tick();
    EXPECT_TRUE (Access::overwrite (*editor).contains ("released")) << Access::overwrite (*editor);
}

TEST_F (ConductorWindow, PublishOffAndChordOff)
{
    conductor.run ({ key (60), key (64), key (67) });
    // With Publish off the Conductor releases what it wrote, and with Chord off there is no chord
    // to show either.
    conductor.set (Vocabulary::ID::publish, 0);
    conductor.set (Vocabulary::ID::chord, Vocabulary::toIndex (Vocabulary::ChordMode::off));
    conductor.run ({});

    tick();
    EXPECT_EQ (Access::chord (*editor), ChordDisplay::noChord());
    EXPECT_EQ (Access::source (*editor), "each instance's own settings (Publish is off)");
    EXPECT_EQ (Access::overwrite (*editor), "") << "it released the record itself";
    save ("conductor_publish_off");
}

TEST_F (ConductorWindow, ShowsWhatItHearsAndTheScaleMapMovingWithIt)
{
    tick();
    // Scale Source starts at manual, and the label says so.
    EXPECT_EQ (Access::following (*editor), "the scale moves only by hand");

    conductor.set (Vocabulary::ID::scaleSource, Vocabulary::toIndex (Vocabulary::ScaleSource::followPlaying));
    conductor.set (Vocabulary::ID::chord, Vocabulary::toIndex (Vocabulary::ChordMode::off));

    // At 120 beats per minute: C, E and G held for sixteen beats make C diatonic home;
    // then F sharp, C sharp, A and E held, until the sharps have taken a good share of
    // all that sounds: the scale moves away, home stays.
    const auto blocksPerBeat = 47;
    // Presses the keys in one block, then runs empty blocks for the given number of beats, leaving
    // the keys held.
    const auto hold = [&] (std::initializer_list<int> keys, int beats)
    {
        std::vector<Event> down;

        for (const auto k : keys)
            down.push_back (key (k));

        conductor.run (down);

        for (int i = 0; i < beats * blocksPerBeat; ++i)
            conductor.run ({});
    };

    hold ({ 60, 64, 67 }, 16);
    // C, E and G are let go so that they begin to fade before the sharps come in.
    conductor.run ({ { Event::off, 60 }, { Event::off, 64 }, { Event::off, 67 } });
    hold ({ 66, 61, 69, 64 }, 14);

    tick();
    EXPECT_EQ (record().root, 2) << "moved to D diatonic";
    EXPECT_EQ (Access::scaleMap (*editor).getCurrentRoot(), ScaleUtils::D);
    EXPECT_EQ (Access::scaleMap (*editor).getCurrentScaleClass(), ScaleUtils::Diatonic);
    EXPECT_EQ (Access::following (*editor), "home C Diatonic, now D Diatonic");

    const auto& heard = Access::heard (*editor);
    // Bits 1, 4, 6 and 9 give 2 + 16 + 64 + 512 = 0x252, the four keys still held.
    EXPECT_EQ (heard.played, (juce::uint16) ((1 << 1) | (1 << 4) | (1 << 6) | (1 << 9))) << "C sharp, E, F sharp and A; C and G have faded";
    // 0x0ad6 sets bits 1, 2, 4, 6, 7, 9 and 11: C♯, D, E, F♯, G, A and B.
    EXPECT_EQ (heard.scale, 0x0ad6) << "D diatonic";
    save ("conductor_following");
}

//==============================================================================
TEST (AurelinWindow, SaysWhichPublisherItsScaleComesFrom)
{
    // The fixture is built before the check, because its own record() is what tells whether this
    // machine has a record.
    EditorFixture window;

    if (EditorFixture::record() == nullptr)
        GTEST_SKIP() << "no shared record on this machine";

    // Refreshes the window, then returns the text of the first child label that starts with "Scale
    // from", or an empty string when there is none.
    const auto sourceText = [&]
    {
        window.tick();

        for (auto* child : window.editor->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().startsWith ("Scale from"))
                return label->getText();

        return juce::String();
    };

    EXPECT_EQ (sourceText(), "") << "nothing published: its own settings";

    // A Conductor in the same process publishes root 2, and the Aurelin instance picks it up in
    // its next block.
    ConductorHarness conductor;
    conductor.set (Vocabulary::ID::root, 2);
    conductor.start().run ({});
    window.harness.run ({});
    EXPECT_EQ (sourceText(), "Scale from Aurelin Conductor");

    // A scale chosen on the Aurelin side makes the scale its own again, and the label goes.
    window.harness.setScale (4, 1);
    window.harness.run ({});
    EXPECT_EQ (sourceText(), "") << "a scale chosen here is its own";
}

TEST_F (ConductorWindow, NamesAndSpellsTheLibraryScaleItPublishesBesideItsStandIn)
{
    // Selects a library entry, one past the index find returns, and a tonic. It then runs a block,
    // lets the message loop run for 80 ms, runs a second block and refreshes the window, so every
    // step between the choice and the picture has happened.
    const auto choose = [this] (const char* name, int tonic)
    {
        conductor.set (Vocabulary::ID::libraryScale, ScaleLibrary::find (name) + 1);
        conductor.set (Vocabulary::ID::tonic, tonic);
        conductor.run ({});
        juce::MessageManager::getInstance()->runDispatchLoopUntil (80);   // the stand-in reaches Root and Scale Class
        conductor.run ({});
        tick();
    };

    choose ("Minor Pentatonic", 9);
    EXPECT_EQ (Access::scaleSetName (*editor), "A Minor Pentatonic");
    EXPECT_EQ (Access::scaleSetNotes (*editor), "A C D E G");
    EXPECT_EQ (Access::library (*editor), "Minor Pentatonic");
    EXPECT_EQ (Access::tonic (*editor), "A");
    // A library scale uses the tonic, so its list is fully opaque here; back in the catalogue it
    // is dimmed.
    EXPECT_EQ (Access::tonicList (*editor).getAlpha(), 1.0f);
    EXPECT_EQ (Access::scaleMap (*editor).getCurrentRoot(), ScaleUtils::C) << "C acoustic stands in for it";
    EXPECT_EQ (Access::scaleMap (*editor).getCurrentScaleClass(), ScaleUtils::Acoustic);
    save ("conductor_library_scale");

    // The longest names, and a sharp tonic.
    choose ("Half-Whole Diminished", 6);
    EXPECT_EQ (Access::scaleSetName (*editor), juce::String::fromUTF8 ("F\xe2\x99\xaf Half-Whole Diminished"));
    save ("conductor_library_scale_longest");

    choose ("Messiaen Mode 7", 1);
    save ("conductor_library_scale_most_notes");

    // Back to the catalogue: the map's centre names the scale alone.
    conductor.set (Vocabulary::ID::libraryScale, Vocabulary::catalogueChoice);
    conductor.run ({});
    tick();
    EXPECT_EQ (Access::scaleSetName (*editor), "");
    EXPECT_EQ (Access::scaleSetNotes (*editor), "");
    EXPECT_EQ (Access::library (*editor), Vocabulary::catalogueChoiceName);
    EXPECT_LT (Access::tonicList (*editor).getAlpha(), 1.0f) << "the tonic plays no part: dimmed";
}

TEST_F (ConductorWindow, SaysWhenASavedLibraryScaleGaveWayToItsCatalogueScale)
{
    // LIBRARY_SCALE 999 names no library entry, so the processor falls back on ROOT 4 and
    // SCALE_CLASS 1, E Diatonic, and the notes label explains why.
    const auto damaged = "<ConductorParams><PARAM id=\"ROOT\" value=\"4.0\"/><PARAM id=\"SCALE_CLASS\" value=\"1.0\"/>"
                         "<PARAM id=\"LIBRARY_SCALE\" value=\"999.0\"/><PARAM id=\"TONIC\" value=\"9.0\"/></ConductorParams>";
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (damaged), block);
    // Restored through the processor's state loading, as a host would do when reopening a project.
    conductor.processor.setStateInformation (block.getData(), (int) block.getSize());
    conductor.run ({});

    tick();
    EXPECT_EQ (Access::scaleSetName (*editor), "");
    EXPECT_EQ (Access::scaleSetNotes (*editor), "Saved scale unknown here: playing E Diatonic");
    save ("conductor_library_scale_unknown");

    // A new choice made by hand clears the notice at the next tick.
    conductor.set (Vocabulary::ID::root, 2);
    tick();
    EXPECT_EQ (Access::scaleSetNotes (*editor), "") << "another scale chosen";
}

namespace
{
    // The label's bounds minus its border, which is the area its text is laid out in.
    juce::Rectangle<float> textArea (const juce::Label& label)
    {
        return label.getBorderSize().subtractedFrom (label.getLocalBounds()).toFloat();
    }

    /** True when the label shows text whole, on the lines it has room for, neither
        squeezed nor cut short. */
    bool fitsWhole (const juce::Label& label, const juce::String& text)
    {
        const auto area = textArea (label);
        const auto font = label.getFont();
        // As many lines as whole font heights fit in the area, and never fewer than one: a
        // 40-pixel area with a 15-pixel font gives two lines.
        const auto lines = juce::jmax (1, (int) (area.getHeight() / font.getHeight()));
        juce::GlyphArrangement glyphs;
        // A minimum horizontal scale of 1 forbids squeezing, so text that does not fit on those
        // lines is cut short instead.
        glyphs.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                              juce::Justification::topLeft, lines, 1.0f);

        // Cut text ends in something other than the text's own last character, and text laid out
        // past the area falls outside it; the half pixel allows for rounding. An empty layout
        // fails the check.
        const auto last = glyphs.getNumGlyphs() - 1;
        return last >= 0 && glyphs.getGlyph (last).getCharacter() == text.getLastCharacter()
            && area.expanded (0.5f).contains (glyphs.getBoundingBox (0, -1, true));
    }
}

// Every library name must fit the combo box's text, and for each of the twelve tonics the full
// name and the spelled notes must fit beside the map.
TEST_F (ConductorWindow, EveryLibraryScaleFitsItsListAndTheNameAndNotesBesideTheMap)
{
    tick();
    auto& list = Access::libraryList (*editor);
    const juce::Label* listText = nullptr;

    // The combo box shows its text in a child label; the last label found is taken.
    for (auto* child : list.getChildren())
        if (auto* label = dynamic_cast<const juce::Label*> (child))
            listText = label;

    ASSERT_NE (listText, nullptr);
    const auto listFont = list.getLookAndFeel().getComboBoxFont (list);

    for (int entry = 0; entry < ScaleLibrary::size(); ++entry)
    {
        const auto name = juce::String::fromUTF8 (ScaleLibrary::entry (entry).name);
        // The width is measured in the font the look and feel gives the combo box and compared
        // with the label's text area.
        EXPECT_LE (listFont.getStringWidthFloat (name), textArea (*listText).getWidth()) << name;

        for (int tonic = 0; tonic < ScaleUtils::numRoots; ++tonic)
        {
            // The scale set is built directly from the library for every entry and tonic, without
            // going through the processor.
            const RecordScaleSet scaleSet { ScaleLibrary::setOf (entry, tonic), tonic, entry };
            const auto fullName = ScaleSetNames::nameOf (scaleSet);
            EXPECT_TRUE (fitsWhole (Access::scaleSetNameLabel (*editor), fullName)) << fullName;
            EXPECT_TRUE (fitsWhole (Access::scaleSetNotesLabel (*editor), ScaleSetNames::spelledNotes (scaleSet))) << fullName;
        }
    }

    // The unknown-scale notice, with a sharp root and a long scale name, must fit as well.
    EXPECT_TRUE (fitsWhole (Access::scaleSetNotesLabel (*editor), "Saved scale unknown here: playing G" + juce::String::fromUTF8 ("\xe2\x99\xaf") + " Harmonic Minor"));
}
