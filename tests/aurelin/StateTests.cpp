/*
 * Checks the processor's saved state: the block's layout (a four-byte tag, a little-endian length,
 * one line of XML text and a closing zero), round trips, both number forms, and that short,
 * damaged, unknown or random blocks either change nothing or decide every value. The helpers read
 * the first five parameters as bar-joined text, so a whole setting compares as one string. They
 * also build blocks by hand, so that a test can damage exactly one field.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
    juce::MemoryBlock stateOf (CorvaneAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    /** The first five parameters' values; later ones have tests of their own. */
    juce::String valuesOf (CorvaneAudioProcessor& processor)
    {
        juce::StringArray values;

        // This list fixes the order of the joined text that is compared against changed and
        // defaults; it says nothing about the order in which parameters are saved.
        for (const auto* id : { Vocabulary::ID::source, Vocabulary::ID::correction, Vocabulary::ID::interrupt,
                                Vocabulary::ID::root, Vocabulary::ID::scaleClass })
            values.add (processor.parameters.getParameter (id)->getCurrentValueAsText());

        return values.joinIntoString ("|");
    }

    juce::MemoryBlock wrap (const juce::String& xml)
    {
        juce::MemoryBlock block;
        const auto utf8 = xml.toUTF8();
        // sizeInBytes counts the terminating zero but the length field leaves it out, and the zero
        // is still appended. For "ab" that gives a size of 3, a length of 2 and an 11-byte block:
        // always 9 bytes more than the length, as SavedBytesOfANewInstance expects.
        const juce::uint32 magic = 0x21324356, length = (juce::uint32) utf8.sizeInBytes() - 1;
        block.append (&magic, 4);
        block.append (&length, 4);
        block.append (utf8.getAddress(), utf8.sizeInBytes());
        return block;
    }

    // Every entry differs from the matching entry in defaults, so a single string compare shows
    // whether a restore moved anything, and a partial apply shows as a mix of the two strings.
    const juce::String changed = "Chord|Filter|Off|D|Whole Tone";
    const juce::String defaults = "Scale|Corrective|On|C|Diatonic";

    void changeEverything (CorvaneAudioProcessor& p)
    {
        // Values are normalised to 0..1. Root 2/11 lands on D and scale class 1 on the last entry,
        // as the changed string records.
        for (const auto& [id, value] : { std::pair { Vocabulary::ID::source, 1.0f }, { Vocabulary::ID::correction, 1.0f / 3.0f },
                                        { Vocabulary::ID::interrupt, 0.0f }, { Vocabulary::ID::root, 2.0f / 11.0f }, { Vocabulary::ID::scaleClass, 1.0f } })
            p.parameters.getParameter (id)->setValueNotifyingHost (value);
    }
}

TEST (State, SavedBytesOfANewInstance)
{
    CorvaneAudioProcessor processor;
    const auto block = stateOf (processor);
    const auto* bytes = static_cast<const char*> (block.getData());

    // More than 9 bytes means the 8-byte header and the closing zero leave room for at least one
    // byte of text.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The length counts only the text, not the 8-byte header or the trailing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9);
    // The XML is written on a single line, which is what lets the exact prefix below be compared
    // byte for byte.
    EXPECT_FALSE (text.containsChar ('\n'));
    // The first five as they always were; later parameters follow them.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <CorvaneParams>"
                                  "<PARAM id=\"CORRECTION\" value=\"0.0\"/><PARAM id=\"INTERRUPT\" value=\"1.0\"/>"
                                  "<PARAM id=\"ROOT\" value=\"0.0\"/><PARAM id=\"SCALE_CLASS\" value=\"1.0\"/>"
                                  "<PARAM id=\"SOURCE\" value=\"0.0\"/><PARAM ")) << text;
    // Only the ends are fixed; the parameters after the first five are checked in their own tests.
    EXPECT_TRUE (text.endsWith ("/></CorvaneParams>")) << text;
}

TEST (State, RoundTripsAndReadsBothNumberForms)
{
    CorvaneAudioProcessor saved, restored;
    changeEverything (saved);
    const auto block = stateOf (saved);
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (valuesOf (restored), changed);

    // Saving again gives the same bytes.
    EXPECT_EQ (stateOf (restored), block);

    // Back to the defaults from a fresh instance's block.
    CorvaneAudioProcessor fresh;
    const auto defaultBlock = stateOf (fresh);
    restored.setStateInformation (defaultBlock.getData(), (int) defaultBlock.getSize());
    // A fresh instance's block names every parameter, so restoring it sets values back rather than
    // skipping them.
    EXPECT_EQ (valuesOf (restored), defaults);

    // Whole numbers as "2" as well as "2.0", and a tag in another letter case.
    const auto plain = wrap ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <corvaneparams>"
                             "<PARAM id=\"ROOT\" value=\"2\"/><PARAM id=\"SCALE_CLASS\" value=\"6\"/>"
                             "<PARAM id=\"SOURCE\" value=\"1\"/><PARAM id=\"CORRECTION\" value=\"1\"/>"
                             "<PARAM id=\"INTERRUPT\" value=\"0\"/></corvaneparams>");
    // Integer text and a lower-case root tag both have to read the same as the saved form, giving
    // the same values as changed.
    restored.setStateInformation (plain.getData(), (int) plain.getSize());
    EXPECT_EQ (valuesOf (restored), changed);
}

TEST (State, RestoredRootReachesTheNextBlock)
{
    const ScopedFreshSharedRecord fresh;
    ProcessorHarness h;
    // Under the default C diatonic, F (65) is held across the restore.
    h.run ({ { Event::on, 65 } });

    const auto block = wrap ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <CorvaneParams>"
                             "<PARAM id=\"ROOT\" value=\"2\"/></CorvaneParams>");
    h.processor.setStateInformation (block.getData(), (int) block.getSize());
    // The first block after the restore already uses root D: the held F is released and re-sounded
    // as E (64).
    EXPECT_EQ (h.run ({}), (std::vector<Event> { { Event::off, 65, 0, 1, 0 }, { Event::on, 64, 1, 1, 99 } }));
}

TEST (State, BadBlocksChangeNothing)
{
    const auto xmlHead = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");
    const auto good = "<PARAM id=\"ROOT\" value=\"5\"/>";

    struct Case { const char* what; juce::MemoryBlock block; };

    // Each case carries a valid ROOT of 5, so a block that applied only in part would show up as a
    // changed root.
    std::vector<Case> cases {
        { "another root tag",        wrap (xmlHead + "<OtherParams>" + good + "</OtherParams>") },
        { "not XML",                 wrap ("this is not xml at all") },
        { "wrong magic",             [&] { auto b = wrap (xmlHead + "<CorvaneParams>" + good + "</CorvaneParams>");
                                           // The first byte of the tag is overwritten.
                                           static_cast<char*> (b.getData())[0] = 'X'; return b; }() },
        { "zero length",             [&] { auto b = wrap (xmlHead + "<CorvaneParams>" + good + "</CorvaneParams>");
                                           // The length field is zeroed, leaving no text to read.
                                           std::memset (b.begin() + 4, 0, 4); return b; }() },
        { "missing value",           wrap (xmlHead + "<CorvaneParams>" + good + "<PARAM id=\"SOURCE\"/></CorvaneParams>") },
        { "non-numeric value",       wrap (xmlHead + "<CorvaneParams>" + good + "<PARAM id=\"SOURCE\" value=\"chord\"/></CorvaneParams>") },
        { "empty value",             wrap (xmlHead + "<CorvaneParams>" + good + "<PARAM id=\"SOURCE\" value=\"\"/></CorvaneParams>") },
        { "infinite value",          wrap (xmlHead + "<CorvaneParams>" + good + "<PARAM id=\"SOURCE\" value=\"1e999\"/></CorvaneParams>") },
    };

    // Zero-filled blocks of 0 to 9 bytes are too short to hold a header, a zero and any text.
    for (size_t size = 0; size <= 9; ++size)
        cases.push_back ({ "short block", juce::MemoryBlock (size, true) });

    for (const auto& c : cases)
    {
        CorvaneAudioProcessor processor;
        // Starting from the changed values rather than the defaults means that a silent reset to
        // defaults would also fail the check.
        changeEverything (processor);
        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (valuesOf (processor), changed) << c.what;
    }
}

TEST (State, UnknownParametersAreIgnoredAndLongLengthsCut)
{
    CorvaneAudioProcessor processor;
    auto block = wrap ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <CorvaneParams>"
                       "<PARAM id=\"VOLUME\" value=\"3\"/><PARAM id=\"ROOT\" value=\"4\"/></CorvaneParams>");
    // A length of 2^30 is far beyond the block; the name of the test says it is cut to what is
    // there, so ROOT is still read.
    const juce::uint32 tooLong = 1 << 30;
    std::memcpy (block.begin() + 4, &tooLong, 4);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    // ROOT 4 gives E, while VOLUME matches no parameter and is passed over.
    EXPECT_EQ (valuesOf (processor), "Scale|Corrective|On|E|Diatonic");
    const auto saved = stateOf (processor);
    // An unknown id read in is not carried into the next save.
    EXPECT_EQ (std::string (static_cast<const char*> (saved.getData()), saved.getSize()).find ("VOLUME"), std::string::npos);
}

TEST (State, RandomAndDamagedBlocksNeverCrashOrHalfApply)
{
    CorvaneAudioProcessor source;
    changeEverything (source);
    const auto good = stateOf (source);
    // The fixed seed makes every run see the same 2000 blocks.
    juce::Random random (42);
    CorvaneAudioProcessor fromDefaults, fromChanged;

    for (int i = 0; i < 2000; ++i)
    {
        juce::MemoryBlock block;

        if (i % 2 == 0)
        {
            block.setSize ((size_t) random.nextInt (200), true);

            for (auto& byte : block)
                byte = (char) random.nextInt (256);

            // Every fourth block gets the right tag, so the checks past the tag are reached too.
            if (i % 4 == 0 && block.getSize() >= 4)
                std::memcpy (block.getData(), "VC2!", 4);
        }
        else
        {
            // A good block with a few bytes flipped or cut short.
            block = good;

            // Between one and three random bytes of the good block are overwritten; a write may
            // repeat a byte's own value.
            for (int flips = 1 + random.nextInt (3); --flips >= 0;)
                block[(size_t) random.nextInt ((int) block.getSize())] = (char) random.nextInt (256);

            // Half of the damaged blocks are also cut to a random shorter size.
            if (random.nextBool())
                block.setSize ((size_t) random.nextInt ((int) block.getSize()));
        }

        // Noise never reads as a state. A damaged block may, but only as a whole: it
        // changes nothing, or it decides every value, so that two instances that held
        // different settings (the defaults, and every one changed) agree after it.
        for (auto* parameter : fromDefaults.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

        // Both instances are reset every round, since the previous block may have applied.
        changeEverything (fromChanged);
        fromDefaults.setStateInformation (block.getData(), (int) block.getSize());
        fromChanged.setStateInformation (block.getData(), (int) block.getSize());

        if (i % 2 == 0)
        {
            EXPECT_EQ (valuesOf (fromDefaults), defaults) << "random block " << i;
            EXPECT_EQ (valuesOf (fromChanged), changed) << "random block " << i;
        }
        else
        {
            // A damaged block passes if it changed nothing in either instance, or if it set both
            // to the same full set of values.
            const auto appliedNothing = valuesOf (fromDefaults) == defaults && valuesOf (fromChanged) == changed;
            EXPECT_TRUE (appliedNothing || valuesOf (fromDefaults) == valuesOf (fromChanged))
                << "damaged block " << i << " applied in part: " << valuesOf (fromDefaults) << " against " << valuesOf (fromChanged);
        }
    }
}
