/*
 * Drives the plug-in's editor through a fixture that pairs a window with a processor harness, and
 * checks what a user would see: the window after construction, which controls show and where for
 * each record and source state, the chord name and its tooltip, the twelve-key mapping view, and
 * how each tick of the timer refreshes the display. EditorTestAccess reaches the editor's private
 * children, and ViewRendering draws a component into an image so that pixels can be read and
 * counted. Every test first skips itself when no shared record exists. The later tests cover
 * parameter gestures, clicks in the scale map, and windows that open and close while an audio
 * thread and a publisher thread keep running.
 */
#include "EditorTestAccess.h"

#include <gtest/gtest.h>

#include "ChordLookup.h"

#include <atomic>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

using Access = EditorTestAccess;

namespace
{
    // juce::String does not read a bare const char* as UTF-8, so every expected label that
    // contains escaped non-ASCII bytes goes through this function.
    juce::String utf8 (const char* text)   { return juce::String (juce::CharPointer_UTF8 (text)); }

    // Compared exactly against the caption's text colour, unlike the root colours, which depend on
    // the scale.
    const juce::Colour captionGrey (0xff8888aa);
    // The fill that views are rendered onto, so that pixel counts only find what the view itself
    // drew.
    const juce::Colour windowBackground (0xff0a0a0f);

    // Reads ScaleUtils::ROOT_COLOURS directly, so expectations follow that table rather than fixed
    // values; the index is not checked, so callers must stay inside the table.
    juce::Colour rootColour (int index)    { return juce::Colour (ScaleUtils::ROOT_COLOURS[(size_t) index]); }

    /** Chooses an item of a list as a user does: the attachment tells the host. */
    void choose (juce::ComboBox& list, int itemId)    { list.setSelectedId (itemId, juce::sendNotificationSync); }

    // This is a macro rather than a function because GTEST_SKIP returns from the function it sits
    // in, and only a return from the test body ends the test.
    #define SKIP_WITHOUT_RECORD() \
        if (ScopedFreshSharedRecord::record() == nullptr) GTEST_SKIP() << "no shared record on this machine"
}

//==============================================================================
TEST (Editor, ConstructionShowsTheParametersInTheRootColour)
{
    SKIP_WITHOUT_RECORD();

    EditorFixture window;
    window.harness.setCorrection (Vocabulary::Correction::stackWhite);
    window.harness.setScale (4, ScaleUtils::Octatonic);
    // The editor is dropped and reopened so that its construction, rather than a later refresh,
    // has to pick up the correction and scale set above.
    window.editor.reset();
    window.open();

    auto& editor = *window.editor;
    // The layout rectangles in LayoutFollowsTheRecordAndTheSource assume this width of 462.
    EXPECT_EQ (editor.getWidth(), 462);
    EXPECT_EQ (editor.getHeight(), 500);
    // No chord is published yet, so the label shows the same text that ChordDisplay expects when
    // there is no record or the mask is 0.
    EXPECT_EQ (Access::chordLabel (editor).getText(), utf8 ("\xe2\x80\x94"));

    // The lists start on the parameters' choices.
    EXPECT_EQ (Access::rootCombo (editor).getText(), "E");
    EXPECT_EQ (Access::scaleClassCombo (editor).getText(), "Octatonic");
    // Item IDs are choice indexes plus one, so ID 1 is the first source choice, Scale.
    EXPECT_EQ (Access::sourceCombo (editor).getSelectedId(), 1);
    EXPECT_EQ (Access::correctionCombo (editor).getText(), "Stack (White)");
    EXPECT_EQ (Access::scaleMap (editor).getCentreShape().getScaleClass(), ScaleUtils::Octatonic);

    // Octatonic on E is the second transposition: its colour is the root colour of D♭.
    auto children = Access::children (editor);
    for (const auto* name : { "sourceLabel", "correctionLabel", "rootLabel", "scaleClassLabel" })
        EXPECT_EQ (children[name]->findColour (juce::Label::textColourId), rootColour (1)) << name;

    // The toggle's tick takes the same transposition colour as the labels, while the chord caption
    // on the next line stays grey whatever the scale.
    EXPECT_EQ (children["interruptButton"]->findColour (juce::ToggleButton::tickColourId), rootColour (1));
    EXPECT_EQ (children["chordCaptionLabel"]->findColour (juce::Label::textColourId), captionGrey);

    const auto version = dynamic_cast<juce::Label*> (children["versionLabel"])->getText();
    // The text must be "v1.0.3 | " followed by a stamp made of a capitalised three-letter word, a
    // space-padded day, a four-digit year and hh:mm:ss.
    EXPECT_TRUE (std::regex_match (version.toStdString(),
                                   std::regex (R"(v1\.0\.3 \| [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2})")))
        << version;
}

//==============================================================================
TEST (Editor, LayoutFollowsTheRecordAndTheSource)
{
    SKIP_WITHOUT_RECORD();

    using Bounds = std::optional<juce::Rectangle<int>>;   // none: hidden
    const Bounds hidden;
    // The enumerators index the three bounds columns of each row, so their order must match the
    // column order.
    enum Case { noRecord, scaleSource, chordSource };

    struct Row { const char* name; Bounds bounds[3]; };
    // Worked numbers: with the chord shown, scaleClassLabel moves from x 326 to 339 and narrows
    // from 132 to 119, so it still ends at 458; versionLabel ends at 244 in the first two columns
    // (118 + 126, 203 + 41); sourceLabel spans 8 to 77 and correctionLabel starts 16 pixels later,
    // at 93. The root controls keep a width of 0 yet must stay visible.
    const Row rows[]
    {
        { "sourceLabel",       { hidden,                              juce::Rectangle<int> (8, 414, 69, 16),   juce::Rectangle<int> (8, 414, 69, 16) } },
        { "sourceCombo",       { hidden,                              juce::Rectangle<int> (8, 432, 69, 30),   juce::Rectangle<int> (8, 432, 69, 30) } },
        { "correctionLabel",   { juce::Rectangle<int> (8, 414, 94, 16),   juce::Rectangle<int> (93, 414, 94, 16),  juce::Rectangle<int> (93, 414, 94, 16) } },
        { "correctionCombo",   { juce::Rectangle<int> (8, 432, 94, 30),   juce::Rectangle<int> (93, 432, 94, 30),  juce::Rectangle<int> (93, 432, 94, 30) } },
        { "chordCaptionLabel", { hidden,                              hidden,                                  juce::Rectangle<int> (197, 426, 41, 26) } },
        { "chordLabel",        { hidden,                              hidden,                                  juce::Rectangle<int> (242, 424, 91, 30) } },
        { "scaleClassLabel",   { juce::Rectangle<int> (326, 414, 132, 16), juce::Rectangle<int> (326, 414, 132, 16), juce::Rectangle<int> (339, 414, 119, 16) } },
        { "scaleClassCombo",   { juce::Rectangle<int> (326, 432, 132, 30), juce::Rectangle<int> (326, 432, 132, 30), juce::Rectangle<int> (339, 432, 119, 30) } },
        { "rootLabel",         { juce::Rectangle<int> (256, 414, 62, 16), juce::Rectangle<int> (256, 414, 62, 16),  juce::Rectangle<int> (339, 414, 0, 16) } },
        { "rootCombo",         { juce::Rectangle<int> (256, 432, 62, 30), juce::Rectangle<int> (256, 432, 62, 30),  juce::Rectangle<int> (339, 432, 0, 30) } },
        { "versionLabel",      { juce::Rectangle<int> (118, 430, 126, 18), juce::Rectangle<int> (203, 430, 41, 18), juce::Rectangle<int> (343, 430, 0, 18) } },
        // the same in every case
        { "creditsLabel",      { juce::Rectangle<int> (0, 470, 462, 24),  juce::Rectangle<int> (0, 470, 462, 24),   juce::Rectangle<int> (0, 470, 462, 24) } },
        { "brandLabel",        { juce::Rectangle<int> (10, 10, 150, 20),  juce::Rectangle<int> (10, 10, 150, 20),   juce::Rectangle<int> (10, 10, 150, 20) } },
        { "productLabel",      { juce::Rectangle<int> (10, 30, 150, 18),  juce::Rectangle<int> (10, 30, 150, 18),   juce::Rectangle<int> (10, 30, 150, 18) } },
        { "interruptButton",   { juce::Rectangle<int> (362, 8, 90, 40),   juce::Rectangle<int> (362, 8, 90, 40),    juce::Rectangle<int> (362, 8, 90, 40) } },
        { "mappingVisualizer", { juce::Rectangle<int> (10, 259, 442, 132), juce::Rectangle<int> (10, 259, 442, 132), juce::Rectangle<int> (10, 259, 442, 132) } },
        { "keyRangeStrip",     { juce::Rectangle<int> (10, 391, 442, 18), juce::Rectangle<int> (10, 391, 442, 18),  juce::Rectangle<int> (10, 391, 442, 18) } },
        { "scaleMapView",      { juce::Rectangle<int> (0, 56, 462, 198),  juce::Rectangle<int> (0, 56, 462, 198),   juce::Rectangle<int> (0, 56, 462, 198) } },
    };

    EditorFixture window;
    auto& editor = *window.editor;
    auto& sourceParameter = *window.harness.processor.parameters.getParameter (Vocabulary::ID::source);
    window.tick();   // the first tick sees the record and lays out once more

    // Fetches the children afresh on each call, because visibility and bounds change between
    // steps.
    const auto expectLayout = [&] (Case c, const char* step)
    {
        auto children = Access::children (editor);

        for (const auto& row : rows)
        {
            auto* child = children.at (row.name);
            const auto& expected = row.bounds[c];
            EXPECT_EQ (child->isVisible(), expected.has_value()) << step << ": " << row.name;

            if (expected.has_value())
            {
                EXPECT_EQ (child->getBounds(), *expected) << step << ": " << row.name;
            }
        }
    };

    // Steps in one window, as a user meets them: the list changes the parameter,
    // and the layout follows both the list and the record's availability.
    expectLayout (scaleSource, "record, Scale");

    // ID 2 is choice index 1, and a normalised value of 1.0 shows that this is the parameter's
    // last choice.
    choose (Access::sourceCombo (editor), 2);
    EXPECT_EQ (sourceParameter.getValue(), 1.0f);
    expectLayout (chordSource, "record, Chord chosen");

    choose (Access::sourceCombo (editor), 1);
    expectLayout (scaleSource, "record, Scale chosen again");

    // Without a record the Source list and the chord go, whatever the source says.
    choose (Access::sourceCombo (editor), 2);
    // The source stays on Chord, yet after the tick the layout must drop to the noRecord column,
    // because the tick is what notices that the record has gone.
    Access::withholdSharedRecord (editor);
    window.tick();
    expectLayout (noRecord, "no record, Chord chosen");
}

//==============================================================================
TEST (Editor, ChordDisplay)
{
    SKIP_WITHOUT_RECORD();

    // A pitch-class set the chord catalogue has no entry for.
    const juce::uint16 unnamedSet = 0x003;
    ASSERT_EQ (ChordLookup::getInstance().chordsByKey.count ("0,1"), 0u);

    struct Case
    {
        const char* what;
        bool withRecord;
        int root, cls;
        juce::uint16 mask;
        int chordRoot;
        const char* type;
        const char* expected;
    };

    // A non-empty type is used together with chordRoot; an empty type makes the editor look the
    // mask up in the catalogue. The first two rows carry a type as well, yet show the no-chord
    // text, so a missing record or a zero mask wins over a type. Example: 0x245 sets bits 0, 2, 6
    // and 9, and with root 2 this reads as "D 7".
    const Case cases[]
    {
        { "no record",                        false, 0, 1, 0x091,      0, "_M7-0", "\xe2\x80\x94" },
        { "mask 0",                           true,  0, 1, 0,          0, "_M7-0", "\xe2\x80\x94" },
        { "typed, A diatonic spells C sharp", true,  9, 1, 0x122,      1, "_M7-0", "C\xe2\x99\xaf M7" },
        { "typed, G# diatonic spells D flat", true,  8, 1, 0x122,      1, "_M7-0", "D\xe2\x99\xad M7" },
        { "untyped, found in the catalogue",  true,  0, 1, 0x245,      2, "",      "D 7" },
        { "untyped, respelled by the scale",  true,  9, 1, 0x922,      1, "",      "C\xe2\x99\xaf 7" },
        { "untyped, the entry on the root",   true,  0, 1, 0x123,      1, "",      "D\xe2\x99\xad M7" },
        { "untyped, no entry on the root",    true,  0, 1, 0x123,      5, "",      "F m9" },
        { "untyped, not in the catalogue",    true,  0, 1, unnamedSet, 1, "",      "D\xe2\x99\xad (unknown)" },
        { "untyped, unknown, respelled",      true,  9, 1, unnamedSet, 1, "",      "C\xe2\x99\xaf (unknown)" },
    };

    for (const auto& c : cases)
    {
        EditorFixture window;
        window.harness.setScale (c.root, c.cls);
        // The chord is written into the record before the window is withheld from it, so the "no
        // record" row proves that the editor ignores a chord which is really there.
        window.record()->chordMask = c.mask;
        window.record()->chordRoot = c.chordRoot;
        window.setChordName (c.type);

        if (! c.withRecord)
            Access::withholdSharedRecord (*window.editor);

        // The update is called directly instead of through a tick, so the result does not depend
        // on the tick's change detection, which ignores chord root and name changes on their own.
        window.editor->updateDisplayLabels();
        auto& display = Access::chordLabel (*window.editor);
        const auto expected = utf8 (c.expected);
        EXPECT_EQ (display.getText(), expected) << c.what;

        // The narrow display squeezes a long name; resting on it shows it whole.
        EXPECT_EQ (display.getTooltip(), expected == utf8 ("\xe2\x80\x94") ? juce::String() : expected) << c.what;
    }
}

//==============================================================================
namespace
{
    // Source starts at 1 to match combo item IDs, and the loop subtracts 1 to get the choice
    // index; Correction starts at 0 because it is used as a choice index directly.
    enum Source { scale = 1, chord = 2 };
    enum Correction { corrective, filter, stackChrom, stackWhite };

    // In mappings, -1 marks a key that plays nothing. Bit k of highlighted is key k, colourIndex
    // selects the rootColour expected for highlighted keys, and warning says whether the mark
    // right of the keys must be drawn.
    struct MappingCase
    {
        const char* what;
        int root, cls;
        Source source;
        Correction correction;
        juce::uint16 publishedChord;
        std::array<int, 12> mappings;
        juce::uint16 highlighted;   // keys drawn in the highlight colour
        int colourIndex;
        const char* labelOnC;       // the text on the C key
        bool warning;
    };

    // The part of the warning mark's box right of the B key.
    const juce::Rectangle<int> markRightOfTheKeys (431, 61, 16, 28);
}

TEST (Editor, KeyboardMapping)
{
    SKIP_WITHOUT_RECORD();

    // Worked rows: in C diatonic Corrective, 0xab5 sets bits 0, 2, 4, 5, 7, 9 and 11, the seven
    // white keys. In Stack Chrom each key takes the next scale tone, wrapping at key 7, and 0x07f
    // lights only keys 0 to 6. In Stack White the octatonic has eight tones for seven white keys,
    // so tone 10 is never reached and the warning is expected; the whole tone scale has six tones,
    // so key 11 wraps to 0, 0x2b5 leaves it unlit, and there is no warning.
    const MappingCase cases[]
    {
        { "C diatonic, Corrective",   0, 1, scale, corrective, 0, { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11 },          0xab5, 0, "C", false },
        { "C diatonic, Filter",       0, 1, scale, filter,     0, { 0, -1, 2, -1, 4, 5, -1, 7, -1, 9, -1, 11 },    0xab5, 0, "C", false },
        { "C diatonic, Stack Chrom",  0, 1, scale, stackChrom, 0, { 0, 2, 4, 5, 7, 9, 11, 0, 2, 4, 5, 7 },         0x07f, 0, "C", false },
        { "C diatonic, Stack White",  0, 1, scale, stackWhite, 0, { 0, -1, 2, -1, 4, 5, -1, 7, -1, 9, -1, 11 },    0xab5, 0, "C", false },
        { "octatonic, Stack White",   0, 4, scale, stackWhite, 0, { 0, -1, 1, -1, 3, 4, -1, 6, -1, 7, -1, 9 },     0xab5, 0, "C", true },
        { "whole tone, Stack White",  0, 6, scale, stackWhite, 0, { 0, -1, 2, -1, 4, 6, -1, 8, -1, 10, -1, 0 },    0x2b5, 0, "C", false },
        { "D diatonic, Stack Chrom",  2, 1, scale, stackChrom, 0, { 1, 2, 4, 6, 7, 9, 11, 1, 2, 4, 6, 7 },         0x07f, 2, "C\xe2\x99\xaf", false },
        { "octatonic on E",           4, 4, scale, corrective, 0, { 1, 1, 2, 4, 4, 5, 7, 7, 8, 10, 10, 11 },       0xdb6, 1, "C\xe2\x99\xaf", false },
        { "chord C E G, Corrective",  0, 1, chord, corrective, 0x091, { 0, 0, 0, 4, 4, 4, 7, 7, 7, 7, 0, 0 },      0x091, 0, "C", false },
        { "chord C E G, Filter",      0, 1, chord, filter,     0x091, { 0, -1, -1, -1, 4, -1, -1, 7, -1, -1, -1, -1 }, 0x091, 0, "C", false },
        { "chord C E G, Stack Chrom", 0, 1, chord, stackChrom, 0x091, { 0, 4, 7, 0, 4, 7, 0, 4, 7, 0, 4, 7 },       0x007, 0, "C", false },
        { "chord C E G, Stack White", 0, 1, chord, stackWhite, 0x091, { 0, -1, 4, -1, 7, 0, -1, 4, -1, 7, -1, 0 },  0x015, 0, "C", false },
        { "chord published, source Scale", 0, 1, scale, corrective, 0x091, { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11 }, 0xab5, 0, "C", false },
        // No chord published: the view takes the nearest scale tone, ties going to
        // the lower pitch class, where the pitch map (and so the processor) goes up
        // or down as the catalogue says.
        { "source Chord, no chord, D diatonic", 2, 1, chord, corrective, 0, { 1, 1, 2, 2, 4, 4, 6, 7, 7, 9, 9, 11 }, 0xad6, 2, "C\xe2\x99\xaf", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        EditorFixture window;
        auto& harness = window.harness;
        harness.setScale (c.root, c.cls);
        // Converts the item-ID style value back to the choice index that setChoice takes.
        harness.setChoice (Vocabulary::ID::source, c.source - 1);
        harness.setChoice (Vocabulary::ID::correction, c.correction);
        // The mask is written even under the Scale source; the "chord published, source Scale" row
        // shows that the editor then ignores it.
        window.record()->chordMask = c.publishedChord;

        auto& editor = *window.editor;
        editor.updateMappingVisualizer();
        const auto& keyboard = Access::keyboard (editor);
        const auto colour = rootColour (c.colourIndex);

        for (int k = 0; k < 12; ++k)
        {
            EXPECT_EQ (keyboard.getMappedPitchClass (k), c.mappings[(size_t) k]) << "key " << k;
            // Keys whose bit is set must have exactly the case's root colour, and all other keys
            // must be plain white.
            EXPECT_EQ (keyboard.getKeyColour (k), ((c.highlighted >> k) & 1) ? colour : juce::Colours::white) << "key " << k;
        }

        // The C key's label is the name of the pitch class that key 0 maps to, so for D diatonic
        // Stack Chrom it names pitch class 1.
        EXPECT_EQ (keyboard.getKeyLabel (keyboard.getMappedPitchClass (0)), utf8 (c.labelOnC));

        const auto image = ViewRendering::render (Access::keyboard (editor), windowBackground);
        // More than ten matching pixels in that box count as the mark being drawn.
        EXPECT_EQ (ViewRendering::countPixels (image, markRightOfTheKeys, colour, 8) > 10, c.warning);
    }
}

TEST (Editor, KeyboardAndProcessorDisagreeOnlyWhereTheViewBreaksATie)
{
    SKIP_WITHOUT_RECORD();

    EditorFixture window;
    auto& harness = window.harness;
    harness.setScale (2, ScaleUtils::Diatonic);
    harness.setSource (Vocabulary::Source::chord);
    // Runs one block so that the processor takes up the new scale and source before
    // getRemappedMidiNote is asked.
    harness.run ({});
    window.editor->updateMappingVisualizer();

    // The key C shows C♯, but the processor follows the pitch map and plays B below.
    EXPECT_EQ (Access::keyboard (*window.editor).getMappedPitchClass (0), 1);
    // C is one semitone from both B (11) and pitch class 1; the view's tie rule takes 1, the lower
    // number, while the processor returns 59, one below 60.
    EXPECT_EQ (harness.processor.getRemappedMidiNote (60), 59);
}

TEST (Editor, KeyboardDebugLinesOnlyForThePitchMap)
{
    if (! MappingVisualizer::isDebugLogEnabled)
        GTEST_SKIP() << "built without AURELIN_DEBUG_LOG";

    SKIP_WITHOUT_RECORD();

    EditorFixture window;
    const auto log = window.home.log();
    ASSERT_TRUE (window.home.desktop().createDirectory());

    window.editor->updateMappingVisualizer();
    // The expected text must match exactly, including the CRLF line ends and the space after the
    // last number; the twelve numbers are the C diatonic Corrective mappings.
    EXPECT_EQ (log.loadFileAsString(), "ELSE BRANCH HIT - calling setMappings with scaleMappings\r\n"
                                       "setMappings data: 0 0 2 2 4 5 5 7 7 9 9 11 \r\n");

    // The chord source with no chord takes the nearest-tone rule: no lines.
    log.deleteFile();
    // The log is deleted both before and after the source change, so any lines written while the
    // source changes are gone and only updateMappingVisualizer's own output is checked.
    window.harness.setSource (Vocabulary::Source::chord);
    log.deleteFile();
    window.editor->updateMappingVisualizer();
    EXPECT_FALSE (log.existsAsFile());
}

//==============================================================================
namespace
{
    /** Marks that the timer's full update overwrites, so a test sees whether it ran. */
    void plantMarks (CorvaneAudioProcessorEditor& editor)
    {
        // Each mark is a value that a full update always replaces: the chord label's text, a lime
        // label colour, key 0 mapped to 11, and B as the map's root.
        Access::chordLabel (editor).setText ("mark", juce::dontSendNotification);
        Access::rootLabel (editor).setColour (juce::Label::textColourId, juce::Colours::lime);
        Access::keyboard (editor).setMappings (juce::Array<juce::var> { 11, 11, 11 });
        Access::scaleMap (editor).setScaleName (ScaleUtils::B, ScaleUtils::HarmonicMinor);
    }

    /** Which of the marks the full update replaced: all or none, or it is broken. */
    int marksReplaced (CorvaneAudioProcessorEditor& editor)
    {
        // Adds four booleans: 4 means a full update ran and 0 means none did; any other count
        // means only part of the display was refreshed.
        return (Access::chordLabel (editor).getText() != "mark")
             + (Access::rootLabel (editor).findColour (juce::Label::textColourId) != juce::Colours::lime)
             + (Access::keyboard (editor).getMappedPitchClass (0) != 11)
             + (Access::scaleMap (editor).getCurrentRoot() != ScaleUtils::B);
    }
}

TEST (EditorRefresh, ChangeOfRootClassOrMaskUpdatesOnceOnTheNextTick)
{
    SKIP_WITHOUT_RECORD();

    struct Case { const char* what; std::function<void (EditorFixture&)> change; bool updates; };

    const Case cases[]
    {
        { "nothing",          [] (EditorFixture&) {},                                          false },
        { "root",             [] (EditorFixture& w) { w.harness.setChoice (Vocabulary::ID::root, 7); },        true },
        { "scale class",      [] (EditorFixture& w) { w.harness.setChoice (Vocabulary::ID::scaleClass, 3); }, true },
        { "chord mask",       [] (EditorFixture& w) { w.record()->chordMask = 0x091; },          true },
        { "published scale",  [] (EditorFixture& w) { ScopedFreshSharedRecord::publishScale (5, 2); w.harness.run ({}); }, true },
        // What the mask does not show waits for the next full update.
        { "chord root alone", [] (EditorFixture& w) { w.record()->chordRoot = 4; },              false },
        { "chord name alone", [] (EditorFixture& w) { w.setChordName ("_M7-0"); },               false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        EditorFixture window;
        // A real chord (0x245 on root 2) ensures that a full update writes a chord name that
        // differs from "mark".
        window.record()->chordMask = 0x245;
        window.record()->chordRoot = 2;
        window.tick();   // the first tick always updates in full

        // The change comes before the marks are planted, so only the tick that follows can replace
        // them.
        c.change (window);
        plantMarks (*window.editor);
        window.tick();
        EXPECT_EQ (marksReplaced (*window.editor), c.updates ? 4 : 0);

        // With nothing changed since the last tick, the second tick must leave every mark
        // standing.
        plantMarks (*window.editor);
        window.tick();
        EXPECT_EQ (marksReplaced (*window.editor), 0) << "a second update without a change";
    }
}

TEST (EditorRefresh, HeldNotesReachTheKeyboardWithTheirOutsideFlags)
{
    SKIP_WITHOUT_RECORD();

    const juce::Colour inputArrowGrey (0xffaaaaaa);
    const juce::Colour crossGrey (0xff888888);
    const juce::Colour red = rootColour (0);

    EditorFixture window;
    auto& keyboard = Access::keyboard (*window.editor);

    // Where the output arrows stand under the keys, at the keyboard's size in the window.
    const MappingVisualizer::Geometry geometry ((float) keyboard.getWidth(), (float) keyboard.getHeight());
    // Samples six pixels above the output arrows' y, inside the arrows drawn under the keys.
    const auto underKeys = (int) geometry.getOutputArrowY() - 6;

    // C diatonic, Corrective: C♯ sounds as C; E is a scale tone.
    window.harness.run ({ { Event::on, 61 }, { Event::on, 64 } });
    window.tick();
    auto image = ViewRendering::render (keyboard, windowBackground);
    EXPECT_EQ (image.getPixelAt (70, 20), inputArrowGrey);    // into C♯
    EXPECT_EQ (image.getPixelAt (40, underKeys), red);              // under C
    EXPECT_EQ (image.getPixelAt (160, 20), inputArrowGrey);   // into E
    EXPECT_EQ (image.getPixelAt (160, underKeys), red);             // under E

    // Filter, chosen in the list: the held C♯ is outside the scale and gets its cross
    // on the same tick, while E keeps its arrows.
    choose (Access::correctionCombo (*window.editor), 2);
    window.tick();
    image = ViewRendering::render (keyboard, windowBackground);

    // The box around the C sharp key's input must now hold the cross and no input arrow.
    EXPECT_GT (ViewRendering::countPixels (image, { 60, 8, 20, 20 }, crossGrey, 8), 5);
    EXPECT_EQ (ViewRendering::countPixels (image, { 60, 0, 20, 30 }, inputArrowGrey, 8), 0);
    EXPECT_EQ (image.getPixelAt (160, 20), inputArrowGrey);
    EXPECT_EQ (image.getPixelAt (40, underKeys), juce::Colour (0xff1a1a24));   // no arrow under C any more

    // C♯ diatonic: the held C♯ now sounds as itself, and the held E falls silent and
    // outside, so the crosses change places.
    window.harness.setChoice (Vocabulary::ID::root, 1);
    // The block lets the processor re-sound the held notes under the new root, so the outside
    // flags exist before the tick reads them.
    window.harness.run ({});
    window.tick();
    image = ViewRendering::render (keyboard, windowBackground);

    EXPECT_EQ (image.getPixelAt (70, 20), inputArrowGrey);
    EXPECT_EQ (image.getPixelAt (70, underKeys), rootColour (1));
    EXPECT_GT (ViewRendering::countPixels (image, { 150, 8, 20, 20 }, crossGrey, 8), 5);
    EXPECT_EQ (ViewRendering::countPixels (image, { 150, 0, 20, 30 }, inputArrowGrey, 8), 0);
    // Root-coloured pixels across the whole strip must equal those in the C sharp column, so E,
    // now silent, draws no output arrow.
    EXPECT_EQ (ViewRendering::countPixels (image, { 0, underKeys - 10, 442, 30 }, rootColour (1), 8),
               ViewRendering::countPixels (image, { 60, underKeys - 10, 20, 30 }, rootColour (1), 8));   // one output arrow

    // Released notes leave the keyboard on the next tick.
    window.harness.run ({ { Event::off, 61 }, { Event::off, 64 } });
    window.tick();
    image = ViewRendering::render (keyboard, windowBackground);
    EXPECT_EQ (ViewRendering::countPixels (image, { 0, 0, 442, 30 }, inputArrowGrey, 8), 0);
    EXPECT_EQ (ViewRendering::countPixels (image, { 0, 0, 442, 30 }, crossGrey, 8), 0);
}

TEST (EditorRefresh, ListsFollowTheParameters)
{
    SKIP_WITHOUT_RECORD();

    EditorFixture window;
    auto& editor = *window.editor;

    // Each case holds a reference to its combo, so the list is read fresh after each parameter
    // change.
    struct Case { const char* id; int index; juce::ComboBox& list; };
    const Case cases[]
    {
        { Vocabulary::ID::root,        11, Access::rootCombo (editor) },
        { Vocabulary::ID::scaleClass,  6, Access::scaleClassCombo (editor) },
        { Vocabulary::ID::source,       1, Access::sourceCombo (editor) },
        { Vocabulary::ID::correction,   3, Access::correctionCombo (editor) },
    };

    for (const auto& c : cases)
    {
        window.harness.setChoice (c.id, c.index);
        // The selection follows at once after setChoice, without a tick: item ID is index + 1.
        EXPECT_EQ (c.list.getSelectedId(), c.index + 1) << c.id;
    }

    // From the audio thread, following the publisher: the lists follow once the
    // message thread has had its turn, and the scale map, the colours and the
    // keyboard on the next tick.
    window.harness.setSource (Vocabulary::Source::scale);
    window.harness.setCorrection (Vocabulary::Correction::corrective);
    ScopedFreshSharedRecord::publishScale (2, 0);
    // The block runs on another thread so that the parameter writes come from off the message
    // thread; the join ensures they are done before dispatching.
    std::thread audio ([&] { window.harness.run ({}); });
    audio.join();

    // The dispatch loop delivers the asynchronous updates to the lists, and the tick then
    // refreshes the scale map, the colours and the keyboard.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    window.tick();

    // Publishing root 2 and class 0 gives item IDs 3 and 1, the latter shown as Acoustic.
    EXPECT_EQ (Access::rootCombo (editor).getSelectedId(), 3);
    EXPECT_EQ (Access::scaleClassCombo (editor).getSelectedId(), 1);
    EXPECT_EQ (Access::scaleMap (editor).getCentreShape().getScaleClass(), ScaleUtils::Acoustic);
    EXPECT_EQ ((int) Access::scaleMap (editor).getCentreShape().getRoot(), 2);
    EXPECT_EQ (Access::rootLabel (editor).findColour (juce::Label::textColourId), rootColour (2));
    EXPECT_EQ (Access::keyboard (editor).getKeyColour (8), rootColour (2));         // G♯ is in D acoustic
    EXPECT_EQ (Access::keyboard (editor).getKeyColour (7), juce::Colours::white);   // G is not
}

//==============================================================================
namespace
{
    /** Counts what a parameter tells its listeners. */
    struct ParameterWatch final : juce::AudioProcessorParameter::Listener
    {
        // It registers itself in the constructor and unregisters in the destructor, so a watch
        // must not outlive its parameter.
        explicit ParameterWatch (juce::AudioProcessorParameter& p) : parameter (p)  { parameter.addListener (this); }
        ~ParameterWatch() override                                                   { parameter.removeListener (this); }

        void parameterValueChanged (int, float) override     { ++values; }
        void parameterGestureChanged (int, bool) override    { ++gestures; }

        juce::AudioProcessorParameter& parameter;
        int values = 0, gestures = 0;
    };

    void releaseOn (CorvaneInterface& view, juce::Component& target)
    {
        const auto now = juce::Time::getCurrentTime();
        // Uses position 0,0, one click, and the same time for the event and the press, with target
        // as both the event and the originating component.
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f, &target, &target, now, {}, now, 1, false);
        // Only the release handler is called, with no press before it, which is enough for a click
        // in the map.
        view.mouseUp (e);
    }
}

TEST (Editor, ClickInTheScaleMapSetsTheScaleWithoutAGesture)
{
    SKIP_WITHOUT_RECORD();

    EditorFixture window;
    auto& parameters = window.harness.processor.parameters;
    window.harness.setScale (0, ScaleUtils::HarmonicMajor);

    auto& editor = *window.editor;
    auto& map = Access::scaleMap (editor);
    ParameterWatch root (*parameters.getParameter (Vocabulary::ID::root)), scaleClass (*parameters.getParameter (Vocabulary::ID::scaleClass));

    // The hexatonic neighbour of C harmonic major is the fourth transposition.
    auto* hexatonic = map.getAdjacentShape (5);
    ASSERT_NE (hexatonic, nullptr);
    ASSERT_EQ (hexatonic->getScaleClass(), ScaleUtils::Hexatonic);
    releaseOn (map, *hexatonic);

    // The normalised values are choice indexes: 3/11 is root index 3 of 12, and 5/6 is class index
    // 5 of 7.
    EXPECT_FLOAT_EQ (parameters.getParameter (Vocabulary::ID::root)->getValue(), 3.0f / 11.0f);
    EXPECT_FLOAT_EQ (parameters.getParameter (Vocabulary::ID::scaleClass)->getValue(), 5.0f / 6.0f);
    EXPECT_GE (root.values, 1);
    EXPECT_GE (scaleClass.values, 1);
    // A click writes values without beginGesture or endGesture on either parameter.
    EXPECT_EQ (root.gestures + scaleClass.gestures, 0);

    // The list IDs 4 and 6 are those same indexes plus one.
    EXPECT_EQ (Access::rootCombo (editor).getSelectedId(), 4);
    EXPECT_EQ (Access::scaleClassCombo (editor).getSelectedId(), 6);
    EXPECT_EQ (map.getCentreShape().getScaleClass(), ScaleUtils::Hexatonic);
    EXPECT_EQ (Access::keyboard (editor).getMappedPitchClass (3), 3);   // E♭ is in the collection now
}

TEST (Editor, GestureHooksRefreshAndAreEmptiedOnClose)
{
    SKIP_WITHOUT_RECORD();

    EditorFixture window;
    auto& processor = window.harness.processor;

    struct Hook { const char* id; std::function<void()>& hook; };
    // The source and correction parameters share onModeGestureStart, so that hook is checked
    // twice.
    const Hook hooks[]
    {
        { Vocabulary::ID::root,        processor.onRootGestureStart },
        { Vocabulary::ID::scaleClass, processor.onScaleClassGestureStart },
        { Vocabulary::ID::source,      processor.onModeGestureStart },
        { Vocabulary::ID::correction,  processor.onModeGestureStart },
    };

    for (const auto& h : hooks)
    {
        ASSERT_TRUE (h.hook != nullptr) << h.id;

        // The labels are refreshed and then marked, so only a refresh triggered by the gesture can
        // replace the mark.
        window.editor->updateDisplayLabels();
        Access::chordLabel (*window.editor).setText ("mark", juce::dontSendNotification);

        auto* parameter = processor.parameters.getParameter (h.id);
        parameter->beginChangeGesture();
        parameter->endChangeGesture();

        EXPECT_NE (Access::chordLabel (*window.editor).getText(), "mark") << h.id;
    }

    // Destroying the editor must leave every hook empty, so the processor has nothing of the
    // closed window left to call.
    window.editor.reset();

    for (const auto& h : hooks)
        EXPECT_TRUE (h.hook == nullptr) << h.id;
}

//==============================================================================
TEST (EditorLifetime, ComesAndGoesWhileAudioRunsAndThePublisherWrites)
{
    SKIP_WITHOUT_RECORD();

    EditorFixture window;
    // Drops the fixture's editor so that each window the loop opens is the processor's only
    // editor.
    window.editor.reset();

    auto& processor = window.harness.processor;
    std::atomic<bool> running { true };

    // One thread plays notes block after block while another publishes scales and
    // chords, so every window sees held notes and a record that moves under it.
    std::thread audio ([&]
    {
        for (int block = 0; running; ++block)
        {
            const auto note = 60 + block % 12;
            // Each block presses one note and releases, at sample 100, the note three below. For
            // example, block 5 presses 65 and releases 62, which block 2 pressed; 57 was never
            // pressed, so its release is a stray one.
            window.harness.run ({ { Event::on, note }, { Event::off, note - 3, 100 } });
        }
    });

    std::thread publisher ([&]
    {
        for (int step = 0; running; ++step)
        {
            ScopedFreshSharedRecord::publishScale (step % 12, step % 7);
            // The mask is kept to its low twelve bits, one per pitch class.
            ScopedFreshSharedRecord::publishChord ((juce::uint16) ((step * 0x123) & 0xfff), step % 12);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    constexpr int openings = 40;

    for (int i = 0; i < openings; ++i)
    {
        // The unique_ptr owns the window, as a host would, until the window is handed back below.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        auto& ours = dynamic_cast<CorvaneAudioProcessorEditor&> (*editor);

        // Three ticks, each followed by a short dispatch, let the window refresh while the record
        // keeps moving.
        for (int t = 0; t < 3; ++t)
        {
            EditorTestAccess::tick (ours);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }

        // The window is drawn so that painting also runs against the moving state.
        ViewRendering::render (ours, windowBackground);

        if (i % 2 == 0)
            choose (Access::sourceCombo (ours), 2);   // a gesture from the window while audio runs

        processor.editorBeingDeleted (editor.get());   // as a host's wrapper does before it deletes the window
        editor.reset();

        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        EXPECT_FALSE (processor.onRootGestureStart || processor.onScaleClassGestureStart || processor.onModeGestureStart)
            << "after closing window " << i;
    }

    // Both threads are stopped and joined before the final dispatch, so no new messages arrive
    // after it starts.
    running = false;
    audio.join();
    publisher.join();

    // Messages the audio thread posted for the closed windows find nothing to call.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
