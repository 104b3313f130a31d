// The Conductor's window, driven by hand and rendered to PNG in its states:
//   AURELIN_RENDER_DIR=/some/folder aurelin_tests --gtest_filter='ConductorWindow.*'
// Without the variable the pictures go to <build dir>/renders.

#include "ChordDisplay.h"
#include "ConductorEditor.h"
#include "ConductorHarness.h"
#include "EditorTestAccess.h"
#include "SharedRecordWriter.h"

#include <gtest/gtest.h>

struct ConductorEditorTestAccess
{
    static void tick (ConductorEditor& e)               { e.timerCallback(); }
    static CorvaneInterface& scaleMap (ConductorEditor& e) { return e.scaleMapView; }
    static juce::String chord (ConductorEditor& e)      { return e.chordLabel.getText(); }
    static juce::String source (ConductorEditor& e)     { return e.sourceLabel.getText(); }
    static juce::String overwrite (ConductorEditor& e)  { return e.overwriteLabel.getText(); }
    static juce::String following (ConductorEditor& e)  { return e.followingLabel.getText(); }
    static const ListeningView::State& heard (ConductorEditor& e)  { return e.listeningView.getState(); }
};

namespace
{
    using Access = ConductorEditorTestAccess;

    struct ConductorWindow : ::testing::Test
    {
        void SetUp() override
        {
            if (ScopedFreshSharedRecord::record() == nullptr)
                GTEST_SKIP() << "no shared record on this machine";

            conductor.start().run ({});
            editor = std::make_unique<ConductorEditor> (conductor.processor);
        }

        void tick()     { Access::tick (*editor); }

        void save (const juce::String& name)
        {
            tick();
            EXPECT_EQ (ViewRendering::savePictures (*editor, name, juce::Colour (0xff0a0a0f)), juce::String()) << "could not write";
        }

        static SharedScaleData& record()    { return *ScopedFreshSharedRecord::record(); }

        ViewRendering::TemporaryHome home;
        ScopedFreshSharedRecord fresh;
        ConductorHarness conductor;
        std::unique_ptr<ConductorEditor> editor;
    };

    Event key (int note)    { return { Event::on, note }; }
}

//==============================================================================
TEST_F (ConductorWindow, NamesThePublishedChordAsAurelinsDisplayDoes)
{
    tick();
    EXPECT_EQ (Access::chord (*editor), ChordDisplay::noChord());
    EXPECT_EQ (Access::source (*editor), "this Conductor");
    EXPECT_EQ (Access::overwrite (*editor), "");

    conductor.set (Vocabulary::ID::root, 3);   // E♭ diatonic spells the chord's root as a flat
    conductor.run ({ key (58), key (62), key (65), key (67) });
    tick();
    EXPECT_EQ (Access::chord (*editor), ChordDisplay::nameFor (record(), 3, 1));
    EXPECT_EQ (Access::chord (*editor), juce::String::fromUTF8 ("B\xe2\x99\xad 6"));

    conductor.run ({ { Event::off, 58 }, { Event::off, 62 }, { Event::off, 65 }, { Event::off, 67 } });
    conductor.run ({ key (64), key (67), key (71), key (72) });
    tick();
    EXPECT_EQ (Access::chord (*editor), "C M7");
    save ("conductor_publishing");
}

TEST_F (ConductorWindow, AClickOnANeighbourIsPublishedByTheNextBlock)
{
    tick();
    auto& map = Access::scaleMap (*editor);
    ASSERT_TRUE (map.onScaleSelected);
    map.onScaleSelected (ScaleUtils::G, ScaleUtils::Diatonic);

    conductor.run ({});
    EXPECT_EQ (record().root, 7);
    EXPECT_EQ (record().scaleClass, 1);
}

TEST_F (ConductorWindow, SaysWhenAnotherPublisherHasWrittenSince)
{
    conductor.run ({ key (57), key (60), key (64) });
    SharedRecordWriter tool (RecordPublisher::commandLine);
    auto content = RecordContent::of (record());
    content.root = 2;
    tool.publish (record(), content);

    tick();
    EXPECT_EQ (Access::source (*editor), "aurelin-publish");
    EXPECT_TRUE (Access::overwrite (*editor).contains ("aurelin-publish")) << Access::overwrite (*editor);
    save ("conductor_overwritten");

    SharedRecordWriter::release (record());
    tick();
    EXPECT_TRUE (Access::overwrite (*editor).contains ("released")) << Access::overwrite (*editor);
}

TEST_F (ConductorWindow, PublishOffAndChordOff)
{
    conductor.run ({ key (60), key (64), key (67) });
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
    EXPECT_EQ (Access::following (*editor), "the scale moves only by hand");

    conductor.set (Vocabulary::ID::scaleSource, Vocabulary::toIndex (Vocabulary::ScaleSource::followPlaying));
    conductor.set (Vocabulary::ID::chord, Vocabulary::toIndex (Vocabulary::ChordMode::off));

    // At 120 beats per minute: C, E and G held for sixteen beats make C diatonic home;
    // then F sharp, C sharp, A and E held, until the sharps have taken a good share of
    // all that sounds: the scale moves away, home stays.
    const auto blocksPerBeat = 47;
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
    conductor.run ({ { Event::off, 60 }, { Event::off, 64 }, { Event::off, 67 } });
    hold ({ 66, 61, 69, 64 }, 14);

    tick();
    EXPECT_EQ (record().root, 2) << "moved to D diatonic";
    EXPECT_EQ (Access::scaleMap (*editor).getCurrentRoot(), ScaleUtils::D);
    EXPECT_EQ (Access::scaleMap (*editor).getCurrentScaleClass(), ScaleUtils::Diatonic);
    EXPECT_EQ (Access::following (*editor), "home C Diatonic, now D Diatonic");

    const auto& heard = Access::heard (*editor);
    EXPECT_EQ (heard.played, (juce::uint16) ((1 << 1) | (1 << 4) | (1 << 6) | (1 << 9))) << "C sharp, E, F sharp and A; C and G have faded";
    EXPECT_EQ (heard.scale, 0x0ad6) << "D diatonic";
    save ("conductor_following");
}

//==============================================================================
TEST (AurelinWindow, SaysWhichPublisherItsScaleComesFrom)
{
    EditorFixture window;

    if (EditorFixture::record() == nullptr)
        GTEST_SKIP() << "no shared record on this machine";

    const auto sourceText = [&]
    {
        window.tick();

        for (auto* child : window.editor->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().startsWith ("Scale from"))
                return label->getText();

        return juce::String();
    };

    EXPECT_EQ (sourceText(), "") << "nothing published: its own settings";

    ConductorHarness conductor;
    conductor.set (Vocabulary::ID::root, 2);
    conductor.start().run ({});
    window.harness.run ({});
    EXPECT_EQ (sourceText(), "Scale from Aurelin Conductor");

    window.harness.setScale (4, 1);
    window.harness.run ({});
    EXPECT_EQ (sourceText(), "") << "a scale chosen here is its own";
}
