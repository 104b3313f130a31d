/*
 * Checks the processor's fixed surface: its name, MIDI flags and single stereo input and output
 * bus, which bus layouts it accepts, its one unchangeable program, the editor's size, and the
 * first five parameters in host order. Most tests use a bare CorvaneAudioProcessor. Tests that
 * must process blocks go through a ProcessorHarness and hold a ScopedFreshSharedRecord for their
 * whole length. Gesture hooks are std::function members that the test sets and later clears to
 * null.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
    using Set = juce::AudioChannelSet;

    // Builds a layout with exactly one input and one output bus, matching the processor's own bus
    // count, so that isBusesLayoutSupported judges only the channel sets.
    juce::AudioProcessor::BusesLayout layout (const Set& input, const Set& output)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (input);
        l.outputBuses.add (output);
        return l;
    }
}

TEST (ProcessorShell, IdentityAndFlags)
{
    CorvaneAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Aurelin");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());

    // ASSERT rather than EXPECT, because the getBus calls below index bus 0 and getBus returns
    // null for a bus that does not exist.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getActiveNotes().empty());
}

TEST (ProcessorShell, BusLayouts)
{
    struct Case { Set input, output; bool supported; };

    // Only the matching mono and stereo pairs pass. Mismatched widths, 5.1 and any disabled side
    // are refused.
    const Case cases[] {
        { Set::mono(),       Set::mono(),            true  },
        { Set::stereo(),     Set::stereo(),          true  },
        { Set::stereo(),     Set::mono(),            false },
        { Set::mono(),       Set::stereo(),          false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(),   Set::stereo(),          false },
        { Set::disabled(),   Set::disabled(),        false },
    };

    CorvaneAudioProcessor processor;

    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (layout (c.input, c.output)), c.supported)
            << c.input.getDescription() << " -> " << c.output.getDescription();

    // A layout with no buses on either side is refused as well.
    juce::AudioProcessor::BusesLayout noBuses;
    EXPECT_FALSE (processor.isBusesLayoutSupported (noBuses));
}

TEST (ProcessorShell, TheOneProgramIsNamedAndFixed)
{
    CorvaneAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);

    // Out-of-range indices, negative ones included, still name the one program.
    for (int index : { 0, 1, -1, 99 })
        EXPECT_EQ (processor.getProgramName (index), "Default");

    // Both calls must be ignored: program 0 stays current and keeps its name.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
}

TEST (ProcessorShell, EditorIsTheWindowSize)
{
    CorvaneAudioProcessor processor;
    // createEditor hands ownership to the caller. The editor is declared after the processor, so
    // it is deleted first.
    const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 462);
    EXPECT_EQ (editor->getHeight(), 500);
}

//==============================================================================
TEST (Parameters, LayoutInHostOrder)
{
    // An empty choices list marks the bool parameter, which the else branch below checks.
    struct Expected { const char* id; const char* name; juce::StringArray choices; float defaultValue; };

    // Scale Class defaults to index 1, Diatonic, out of seven choices spread over 0 to 1, so its
    // normalised value is 1 / (7 - 1). Interrupt, a bool, defaults to on (1).
    const Expected expected[] {
        { "SOURCE",      "Source",      { "Scale", "Chord" }, 0.0f },
        { "CORRECTION",  "Correction",  { "Corrective", "Filter", "Stack (Chrom)", "Stack (White)" }, 0.0f },
        { "INTERRUPT",   "Interrupt",   {}, 1.0f },
        { "ROOT",        "Root",        { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 0.0f },
        { "SCALE_CLASS", "Scale Class", { "Acoustic", "Diatonic", "Harmonic Major", "Harmonic Minor",
                                          "Octatonic", "Hexatonic", "Whole Tone" }, 1.0f / 6.0f },
    };

    CorvaneAudioProcessor processor;
    const auto& all = processor.getParameters();
    ASSERT_GE (all.size(), 5);   // later parameters come after these

    // Only the first five are pinned; any later parameters may follow in any form.
    for (int i = 0; i < 5; ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected[i].id);
        // A maximum length of 100 is long enough that no name is shortened.
        EXPECT_EQ (parameter->getName (100), expected[i].name);
        EXPECT_EQ (parameter->getVersionHint(), 0);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), expected[i].defaultValue);
        // The current value equals the default only because this processor is freshly made.
        EXPECT_FLOAT_EQ (parameter->getValue(), expected[i].defaultValue);

        // Choice parameters compare their lists; any other parameter must be a bool.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            EXPECT_EQ (choice->choices, expected[i].choices);
        else
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr);
    }
}

TEST (Parameters, NormalisedValuesReadAsIndices)
{
    const ScopedFreshSharedRecord fresh;
    ProcessorHarness h;
    auto& params = h.processor.parameters;

    // Twelve roots spread over 0 to 1, so 7/11 selects index 7, G. A value of 1.0 selects the last
    // scale class, Whole Tone.
    params.getParameter (Vocabulary::ID::root)->setValueNotifyingHost (7.0f / 11.0f);
    params.getParameter (Vocabulary::ID::scaleClass)->setValueNotifyingHost (1.0f);
    EXPECT_EQ (params.getParameter (Vocabulary::ID::root)->getCurrentValueAsText(), "G");
    EXPECT_EQ (params.getParameter (Vocabulary::ID::scaleClass)->getCurrentValueAsText(), "Whole Tone");

    // G whole tone (G A B C# D# F) lets C# through the filter, not F#.
    h.setCorrection (Vocabulary::Correction::filter);
    // The empty block rebuilds the pitch map from the new settings before getRemappedMidiNote is
    // read.
    h.run ({});
    // 61 is C#, which is kept as itself. 66 is F#, which is dropped as -1.
    EXPECT_EQ (h.processor.getRemappedMidiNote (61), 61);
    EXPECT_EQ (h.processor.getRemappedMidiNote (66), -1);
}

TEST (Parameters, InterruptAtExactlyHalfIsOff)
{
    const ScopedFreshSharedRecord fresh;

    // Exactly 0.5 still reads as off, while 0.51 reads as on.
    for (const auto& [value, expectResound] : { std::pair { 0.5f, false }, std::pair { 0.51f, true } })
    {
        // Each value gets a fresh harness, so the note held in one pass does not carry into the
        // next.
        ProcessorHarness h;
        h.processor.parameters.getParameter (Vocabulary::ID::interrupt)->setValueNotifyingHost (value);
        h.run ({ { Event::on, 65 } });
        // Moving the root to D while F (65) is held is the change that Interrupt reacts to. With
        // Interrupt on, the next empty block emits events; with it off, it emits none.
        h.setChoice (Vocabulary::ID::root, 2);
        EXPECT_EQ (! h.run ({}).empty(), expectResound) << value;
    }
}

TEST (Parameters, GestureStartsRunTheirHooks)
{
    CorvaneAudioProcessor processor;
    juce::StringArray calls;
    // The hooks capture calls by reference, and calls outlives every gesture in this test.
    processor.onRootGestureStart       = [&] { calls.add ("root"); };
    processor.onScaleClassGestureStart = [&] { calls.add ("class"); };
    processor.onModeGestureStart       = [&] { calls.add ("mode"); };

    struct Case { const char* id; const char* hook; };

    // SOURCE and CORRECTION share the mode hook. INTERRUPT has no hook, so its joined string is
    // empty.
    for (const auto& c : { Case { "ROOT", "root" }, Case { "SCALE_CLASS", "class" },
                           Case { "SOURCE", "mode" }, Case { "CORRECTION", "mode" }, Case { "INTERRUPT", "" } })
    {
        calls.clear();
        auto* parameter = processor.parameters.getParameter (c.id);
        parameter->beginChangeGesture();
        EXPECT_EQ (calls.joinIntoString (","), c.hook) << c.id;

        calls.clear();
        parameter->endChangeGesture();
        EXPECT_TRUE (calls.isEmpty()) << c.id << ": ending a gesture runs no hook";
    }

    // With no hooks installed a gesture does nothing at all.
    processor.onRootGestureStart = nullptr;
    // There is nothing to assert here: the test passes if these calls return with the hook empty.
    processor.parameters.getParameter (Vocabulary::ID::root)->beginChangeGesture();
    processor.parameters.getParameter (Vocabulary::ID::root)->endChangeGesture();
}
