// Aurelin's per-track settings as parameters: where they stand, what they show,
// what they save, and the publisher followed or not.

#include "ProcessorHarness.h"
#include "KeyNames.h"
#include "Parameters.h"

#include <gtest/gtest.h>

namespace
{
    // Skips the 8-byte header and the final zero to leave the XML text.
    juce::String stateText (CorvaneAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }

    juce::String trackValues (CorvaneAudioProcessor& processor)
    {
        juce::StringArray values;

        // The order of TrackParameters::ids fixes the field order of trackDefaults and of the
        // expected strings.
        for (const auto& id : TrackParameters::ids())
            values.add (processor.parameters.getParameter (id)->getCurrentValueAsText());

        return values.joinIntoString ("|");
    }

    void set (CorvaneAudioProcessor& processor, const char* id, const juce::String& text)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // Goes through getValueForText, so text is read the same way as a value a host types in.
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
    }

    const juce::String trackDefaults = "Nearest|C-1|G9|Omni|On";
}

TEST (TrackParameters, FollowTheFirstFiveInOrderAsListsStepsAndASwitch)
{
    CorvaneAudioProcessor processor;
    const auto& all = processor.getParameters();
    const auto indexOf = [&] (const char* id) { return processor.parameters.getParameter (id)->getParameterIndex(); };

    // The track settings must take the indices directly after SCALE_CLASS.
    const auto first = indexOf (Vocabulary::ID::scaleClass) + 1;
    const std::vector<std::pair<const char*, const char*>> expected { { "SNAP", "Snap" }, { "LOWEST_KEY", "Lowest Key" },
                                                                      { "HIGHEST_KEY", "Highest Key" }, { "CHANNEL", "Channel" },
                                                                      { "FOLLOW_PUBLISHER", "Follow Publisher" } };

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i].first);
        EXPECT_EQ (indexOf (expected[i].first), first + (int) i);
        EXPECT_EQ (all[indexOf (expected[i].first)]->getName (100), expected[i].second);
        EXPECT_TRUE (all[indexOf (expected[i].first)]->isDiscrete()) << "hosts step through it";
    }

    EXPECT_EQ (trackValues (processor), trackDefaults);
    EXPECT_EQ (Parameters::choiceNames (processor.parameters, Vocabulary::ID::snap), juce::StringArray ({ "Nearest", "Down", "Up" }));
    EXPECT_EQ (Parameters::choiceNames (processor.parameters, Vocabulary::ID::channel).joinIntoString (","),
               "Omni,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
    EXPECT_TRUE (all[indexOf (Vocabulary::ID::followPublisher)]->isBoolean());
    // There are 128 steps, one for each key from 0 to 127.
    EXPECT_EQ (all[indexOf (Vocabulary::ID::lowestKey)]->getNumSteps(), 128);
}

TEST (TrackParameters, KeysAreShownAndTypedAsNoteNames)
{
    struct Case { int key; const char* name; };

    // Names put key 60 at C4, so key 0 is C-1 and key 127 is G9.
    for (const auto& c : { Case { 0, "C-1" }, Case { 1, "C#-1" }, Case { 59, "B3" }, Case { 60, "C4" }, Case { 61, "C#4" },
                           Case { 126, "F#9" }, Case { 127, "G9" } })
    {
        EXPECT_EQ (KeyNames::nameOf (c.key), c.name);
        EXPECT_EQ (KeyNames::keyFromText (c.name), c.key) << c.name;
    }

    struct Typed { const char* text; std::optional<int> key; };

    // Lower case, surrounding spaces, the flat and sharp signs and plain numbers are all read.
    // Text outside 0..127 is refused: G#9 would be 128 and Cb-1 would be -1. So are H, a missing
    // octave, trailing characters and empty text.
    for (const auto& t : { Typed { "c4", 60 }, Typed { " Db4 ", 61 }, Typed { "D\u266d4", 61 }, Typed { "C\u266f4", 61 },
                           Typed { "60", 60 }, Typed { "127", 127 }, Typed { "128", std::nullopt }, Typed { "G#9", std::nullopt },
                           Typed { "Cb-1", std::nullopt }, Typed { "H4", std::nullopt }, Typed { "C", std::nullopt },
                           Typed { "", std::nullopt }, Typed { "C4x", std::nullopt }, Typed { "-1", std::nullopt } })
        EXPECT_EQ (KeyNames::keyFromText (juce::CharPointer_UTF8 (t.text)), t.key) << t.text;

    // A host that types a name gets that key; one it cannot read leaves the default.
    CorvaneAudioProcessor processor;
    auto* lowest = processor.parameters.getParameter (Vocabulary::ID::lowestKey);
    lowest->setValueNotifyingHost (lowest->getValueForText ("C#4"));
    EXPECT_EQ (lowest->getCurrentValueAsText(), "C#4");
    // Unreadable text maps to the default value, which is the value a host's typed nonsense leaves
    // in place.
    EXPECT_EQ (lowest->getValueForText ("nonsense"), lowest->getDefaultValue());
}

TEST (TrackParameters, SavedAfterTheFirstFiveAndDefaultWhenAnOlderStateLacksThem)
{
    CorvaneAudioProcessor saved;
    set (saved, Vocabulary::ID::snap, "Up");
    set (saved, Vocabulary::ID::lowestKey, "C2");
    set (saved, Vocabulary::ID::highestKey, "B5");
    set (saved, Vocabulary::ID::channel, "10");
    set (saved, Vocabulary::ID::followPublisher, "Off");

    const auto text = stateText (saved);
    // Choices are saved as indices: Up is 2.0, C2 is 36, B5 is 83, channel 10 is index 10 after
    // Omni at 0, and Off is 0.0.
    EXPECT_TRUE (text.contains ("<PARAM id=\"SOURCE\" value=\"0.0\"/><PARAM id=\"SNAP\" value=\"2.0\"/>"
                                "<PARAM id=\"LOWEST_KEY\" value=\"36.0\"/><PARAM id=\"HIGHEST_KEY\" value=\"83.0\"/>"
                                "<PARAM id=\"CHANNEL\" value=\"10.0\"/><PARAM id=\"FOLLOW_PUBLISHER\" value=\"0.0\"/>")) << text;

    juce::MemoryBlock block;
    saved.getStateInformation (block);
    CorvaneAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (trackValues (restored), "Up|C2|B5|10|Off");

    // A state saved before these settings existed names only the five: the track
    // plays as it did then, whatever it was set to.
    const auto older = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <CorvaneParams>"
                                     "<PARAM id=\"CORRECTION\" value=\"1.0\"/><PARAM id=\"INTERRUPT\" value=\"1.0\"/>"
                                     "<PARAM id=\"ROOT\" value=\"2.0\"/><PARAM id=\"SCALE_CLASS\" value=\"1.0\"/>"
                                     "<PARAM id=\"SOURCE\" value=\"0.0\"/></CorvaneParams>");
    juce::MemoryBlock olderBlock;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (older), olderBlock);
    // restored still holds Up|C2|B5|10|Off at this point. An older state lacks these ids, and the
    // check below shows they fall back to defaults instead of keeping those values.
    restored.setStateInformation (olderBlock.getData(), (int) olderBlock.getSize());
    EXPECT_EQ (trackValues (restored), trackDefaults);
    EXPECT_EQ (restored.parameters.getParameter (Vocabulary::ID::root)->getCurrentValueAsText(), "D");
}

TEST (TrackParameters, FollowPublisherOffKeepsTheInstancesOwnScaleAndChord)
{
    const ScopedFreshSharedRecord fresh;

    if (ScopedFreshSharedRecord::record() == nullptr)
        GTEST_SKIP() << "no shared record on this machine";

    ProcessorHarness h;
    // Following is turned off before anything is published, so no block ever sees the record's
    // scale.
    set (h.processor, Vocabulary::ID::followPublisher, "Off");
    h.setSource (Vocabulary::Source::chord);
    ScopedFreshSharedRecord::publishScale (2, 1);
    ScopedFreshSharedRecord::publishChord (0x091);     // C E G

    // Its own C diatonic: D stays D (the chord would send it to C), F stays F.
    EXPECT_EQ (h.run ({ { Event::on, 62 }, { Event::off, 62, 5 } }),
               (std::vector<Event> { { Event::on, 62 }, { Event::off, 62, 5, 1, 100 } }));
    EXPECT_EQ (h.processor.parameters.getParameter (Vocabulary::ID::root)->getCurrentValueAsText(), "C");

    // Following again takes the record at once: in D diatonic the held F is re-sounded as E.
    h.setSource (Vocabulary::Source::scale);
    h.run ({ { Event::on, 65 } });
    // Switching on between blocks is enough; the next block takes the record's D diatonic.
    set (h.processor, Vocabulary::ID::followPublisher, "On");
    EXPECT_EQ (h.run ({}), (std::vector<Event> { { Event::off, 65, 0, 1, 0 }, { Event::on, 64, 1, 1, 99 } }));
    EXPECT_EQ (h.processor.parameters.getParameter (Vocabulary::ID::root)->getCurrentValueAsText(), "D");
    // Releasing the original key 65 ends its re-sounded E as well, leaving nothing sounding.
    h.run ({ { Event::off, 65 } });
    EXPECT_EQ (h.synth.numSounding(), 0);
}
