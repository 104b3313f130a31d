// The window with a set of any kind playing: its name and notes over the scale map,
// the keyboard drawn by the set's own rules, and the notice for a saved scale that
// this build does not know. The pictures go where RenderEditor.cpp puts its own.

#include "EditorTestAccess.h"
#include "ScaleLibrary.h"
#include "SharedRecordWriter.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour windowBackground (0xff0a0a0f);

    // The expected texts carry UTF-8 sharp and flat signs, so they are read explicitly as UTF-8.
    juce::String utf8 (const char* text)     { return juce::String (juce::CharPointer_UTF8 (text)); }

    // LIBRARY_SCALE holds the library index plus one. The first run applies the scale and tonic;
    // the second run, after the root and class below are set, rebuilds the map before the editor
    // is ticked.
    void chooseLibraryScale (EditorFixture& window, const char* name, int tonic)
    {
        window.harness.setChoice (Vocabulary::ID::libraryScale, ScaleLibrary::find (name) + 1);
        window.harness.setChoice (Vocabulary::ID::tonic, tonic);
        window.harness.run ({});

        // What the processor's timer does on the message thread: the stand-in goes
        // into ROOT and SCALE_CLASS.
        const auto standIn = CatalogueSets::standInFor (ScaleLibrary::setOf (ScaleLibrary::find (name), tonic));
        window.harness.setScale (standIn.root, standIn.scaleClass);
        window.harness.run ({});
        window.tick();
    }

    // Reads one octave, keys 0 to 11, of the key-to-pitch-class mapping that the editor's keyboard
    // draws.
    std::array<int, 12> keyboardOf (CorvaneAudioProcessorEditor& editor)
    {
        std::array<int, 12> mapped {};

        for (int k = 0; k < 12; ++k)
            mapped[(size_t) k] = EditorTestAccess::keyboard (editor).getMappedPitchClass (k);

        return mapped;
    }
}

TEST (ScaleSetEditor, NamesSpellsAndDrawsTheSetThatPlays)
{
    struct Case
    {
        const char* name;
        int tonic;
        const char* shownName;
        const char* shownNotes;
        std::array<int, 12> corrective;     // where each key of the octave goes
    };

    // Each array gives, for keys C to B, the pitch class the key plays. For example, in A Minor
    // Pentatonic C# (1) goes down to C, F# (6) goes up to G (7), and B (11) goes up to C (0).
    const Case cases[]
    {
        { "Minor Pentatonic", 9, "A Minor Pentatonic", "A C D E G", { 0, 0, 2, 2, 4, 4, 7, 7, 7, 9, 9, 0 } },
        { "Minor Blues", 4, "E Minor Blues", "E G A B\xe2\x99\xad B D", { 11, 2, 2, 2, 4, 4, 7, 7, 7, 9, 10, 11 } },
        { "Whole-Half Diminished", 6, "F\xe2\x99\xaf Whole-Half Diminished", "F\xe2\x99\xaf G\xe2\x99\xaf A B C D E\xe2\x99\xad F",
          { 0, 0, 2, 3, 3, 5, 6, 6, 8, 9, 9, 11 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorFixture window;
        chooseLibraryScale (window, c.name, c.tonic);

        EXPECT_EQ (EditorTestAccess::scaleSetLabel (*window.editor).getText(), utf8 (c.shownName));
        EXPECT_EQ (EditorTestAccess::scaleSetNotesLabel (*window.editor).getText(), utf8 (c.shownNotes));
        EXPECT_EQ (keyboardOf (*window.editor), c.corrective);

        // The keyboard shows what the processor plays.
        for (int key = 60; key < 72; ++key)
            EXPECT_EQ (PitchClassSet::pitchClassOf (window.harness.processor.getRemappedMidiNote (key)), c.corrective[(size_t) key - 60])
                << "key " << key;
    }
}

TEST (ScaleSetEditor, SaysWhenASavedScaleIsUnknownAndShowsNothingForTheCatalogue)
{
    // With the catalogue in use, both set labels are empty.
    EditorFixture window;
    window.tick();
    EXPECT_EQ (EditorTestAccess::scaleSetLabel (*window.editor).getText(), "");
    EXPECT_EQ (EditorTestAccess::scaleSetNotesLabel (*window.editor).getText(), "");

    // A saved state with LIBRARY_SCALE at 300, which this build treats as unknown. Its ROOT 2 and
    // SCALE_CLASS 1 are what the notice names as D Diatonic.
    const juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <CorvaneParams>"
                             "<PARAM id=\"CORRECTION\" value=\"0.0\"/><PARAM id=\"INTERRUPT\" value=\"1.0\"/>"
                             "<PARAM id=\"ROOT\" value=\"2.0\"/><PARAM id=\"SCALE_CLASS\" value=\"1.0\"/>"
                             "<PARAM id=\"SOURCE\" value=\"0.0\"/><PARAM id=\"LIBRARY_SCALE\" value=\"300.0\"/>"
                             "<PARAM id=\"TONIC\" value=\"2.0\"/></CorvaneParams>";
    juce::MemoryBlock block;
    // setStateInformation reads the binary form that copyXmlToBinary writes, not raw XML text.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
    window.harness.processor.setStateInformation (block.getData(), (int) block.getSize());
    window.harness.run ({});
    window.tick();

    EXPECT_EQ (EditorTestAccess::scaleSetNotesLabel (*window.editor).getText(), "Saved scale unknown here: playing D Diatonic");
}

namespace
{
    /** The ID of the menu item with this text, in the menu or any of its submenus; 0 if none. */
    int itemWithText (const juce::PopupMenu& menu, const juce::String& text)
    {
        // Passing true makes the iterator descend into submenus.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text)
                return it.getItem().itemID;

        // JUCE menu item IDs are never 0, so 0 can mean that no item was found.
        return 0;
    }

    bool hasItemStartingWith (const juce::PopupMenu& menu, const juce::String& start)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text.startsWith (start))
                return true;

        return false;
    }
}

TEST (ScaleSetEditor, OwnSetIsMadeByClickingKeysNamedAndTakenFromTheScalesFolder)
{
    EditorFixture window;
    auto& editor = *window.editor;
    auto& menu = EditorTestAccess::libraryMenu (editor);
    // TemporaryFile only names a path, so the directory is created here. One file is valid; the
    // other has a step the parser rejects.
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    folder.getFile().getChildFile ("mine.reascale").replaceWithText ("0 \"Hijaz Kar\" 110011011001\n");
    folder.getFile().getChildFile ("broken.scl").replaceWithText ("Broken\n2\n150.0\n2/1\n");
    menu.setFolder (folder.getFile().getFullPathName().toStdString());

    // Runs a block, lets the message loop deliver queued updates for 80 ms, runs again so the
    // processor takes them in, then ticks the editor.
    const auto step = [&]
    {
        window.harness.run ({});
        juce::MessageManager::getInstance()->runDispatchLoopUntil (80);
        window.harness.run ({});
        window.tick();
    };

    // "Own Set" starts from what plays: C diatonic, from the default tonic C.
    auto libraryMenu = menu.create();
    menu.perform (itemWithText (libraryMenu, "Own Set: click keys to make it"));
    step();
    EXPECT_TRUE (EditorTestAccess::ownSetName (editor).isVisible());
    EXPECT_EQ (EditorTestAccess::scaleSetNotesLabel (editor).getText(), "C D E F G A B");

    // A key adds its note or takes it away; the tonic stays.
    EditorTestAccess::clickKey (editor, 6);
    EditorTestAccess::clickKey (editor, 5);
    EditorTestAccess::clickKey (editor, 0);
    step();
    EXPECT_EQ (EditorTestAccess::scaleSetLabel (editor).getText(), "Own set on C");
    EXPECT_EQ (EditorTestAccess::scaleSetNotesLabel (editor).getText(), utf8 ("C D E F\xe2\x99\xaf G A B"));
    EXPECT_EQ (EditorTestAccess::keyboard (editor).getMappedPitchClass (6), 6);
    // With F removed, key 65 (F) is corrected to E, pitch class 4.
    EXPECT_EQ (PitchClassSet::pitchClassOf (window.harness.processor.getRemappedMidiNote (65)), 4);

    // sendNotification makes the name edit reach the editor's listener.
    EditorTestAccess::ownSetName (editor).setText ("Bright", juce::sendNotification);
    step();
    EXPECT_EQ (EditorTestAccess::scaleSetLabel (editor).getText(), "Bright on C");
    EXPECT_EQ (window.harness.processor.getScaleSetChoice().getOwnSet().name, "Bright");

    // A scale from the folder becomes the own set, by its name; a broken file shows its message.
    libraryMenu = menu.create();
    // A broken file is listed by its path, its line number and the reason.
    EXPECT_TRUE (hasItemStartingWith (libraryMenu, folder.getFile().getChildFile ("broken.scl").getFullPathName() + ":3: a step of 150"));
    // The tonic is chosen from a freshly built menu after the scale has been chosen.
    menu.perform (itemWithText (libraryMenu, "Hijaz Kar"));
    menu.perform (itemWithText (menu.create(), "D"));
    step();
    EXPECT_EQ (EditorTestAccess::scaleSetLabel (editor).getText(), "Hijaz Kar on D");
    EXPECT_EQ (EditorTestAccess::ownSetName (editor).getText(), "Hijaz Kar");
    EXPECT_EQ (ViewRendering::savePictures (editor, "editor_own_set_named", windowBackground), juce::String());

    // Back to the catalogue: the own set's controls go, the keys take no clicks.
    menu.perform (itemWithText (menu.create(), "Catalogue: Scale Root and Scale Class"));
    // The step lets the catalogue choice reach the processor before the labels are read.
    step();
    EXPECT_FALSE (EditorTestAccess::ownSetName (editor).isVisible());
    EXPECT_EQ (EditorTestAccess::scaleSetLabel (editor).getText(), "");
}

//==============================================================================
TEST (RenderEditor, LibraryScaleWithALongName)
{
    EditorFixture window;
    window.harness.run ({ { Event::on, 61 }, { Event::on, 64 } });
    chooseLibraryScale (window, "Whole-Half Diminished", 6);
    EXPECT_EQ (ViewRendering::savePictures (*window.editor, "editor_library_scale", windowBackground), juce::String());
}

TEST (RenderEditor, OwnSetFromTheRecordInStackWhite)
{
    auto* record = ScopedFreshSharedRecord::record();

    if (record == nullptr)
        GTEST_SKIP() << "no shared record on this machine";

    EditorFixture window;
    window.harness.setCorrection (Vocabulary::Correction::stackWhite);
    RecordContent content;
    // Publishing a set with no library entry makes the processor treat it as an own set on its
    // tonic, here C.
    content.setScaleSet (0b100010010011, 0, RecordScaleSet::noLibraryEntry);     // C D♭ E G B
    SharedRecordWriter (RecordPublisher::commandLine).publish (*window.record(), content);
    window.harness.run ({});
    window.tick();

    EXPECT_EQ (EditorTestAccess::scaleSetLabel (*window.editor).getText(), "Own set on C");
    EXPECT_EQ (EditorTestAccess::scaleSetNotesLabel (*window.editor).getText(), utf8 ("C D\xe2\x99\xad E G B"));
    EXPECT_EQ (ViewRendering::savePictures (*window.editor, "editor_own_set", windowBackground), juce::String());
}
