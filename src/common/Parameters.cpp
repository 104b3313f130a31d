#include "Parameters.h"

#include "KeyNames.h"
#include "ScaleLibrary.h"

#include <cmath>

namespace
{
    template <typename Names>
    juce::StringArray namesOf (const Names& names)
    {
        juce::StringArray result;

        for (const auto* name : names)
            result.add (name);

        return result;
    }

    template <typename Choice, typename Names>
    std::unique_ptr<juce::AudioParameterChoice> makeChoice (const char* id, const char* name, const Names& names, Choice byDefault)
    {
        return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, Vocabulary::versionHint }, name,
                                                             namesOf (names), Vocabulary::toIndex (byDefault));
    }

    /** A key as a whole number that hosts step through: discrete, so that a VST3 host
        is told its steps, and a host's ramp between two keys does not sweep the range. */
    class KeyParameter final : public juce::AudioParameterInt
    {
    public:
        using AudioParameterInt::AudioParameterInt;

        bool isDiscrete() const override    { return true; }
    };

    std::unique_ptr<juce::AudioParameterInt> makeKey (const char* id, const char* name, int byDefault)
    {
        const auto toText = [] (int key, int) { return KeyNames::nameOf (key); };
        const auto fromText = [byDefault] (const juce::String& text) { return KeyNames::keyFromText (text).value_or (byDefault); };

        return std::make_unique<KeyParameter> (juce::ParameterID { id, Vocabulary::versionHint }, name,
                                               Vocabulary::lowestKey, Vocabulary::highestKey, byDefault,
                                               juce::AudioParameterIntAttributes().withStringFromValueFunction (toText)
                                                                                  .withValueFromStringFunction (fromText));
    }

    std::unique_ptr<juce::AudioParameterBool> makeSwitch (const char* id, const char* name, bool byDefault)
    {
        return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, Vocabulary::versionHint }, name, byDefault);
    }

    float readValue (const juce::AudioProcessorValueTreeState& tree, const char* id)
    {
        auto* parameter = tree.getParameter (id);
        return parameter != nullptr ? parameter->getValue() : 0.0f;
    }

    /** True if the text holds a comment, a declaration or a processing instruction
        anywhere after its leading XML declaration. A save never writes one, and the
        framework's parser never finishes a comment or processing instruction that
        stands inside an element before text: it skips it, rolls back to read the text,
        finds the same '<', and starts again. */
    bool holdsMarkupNoSaveWrites (const juce::String& text)
    {
        auto body = text.trimStart();

        if (body.startsWith ("<?xml"))
            body = body.fromFirstOccurrenceOf ("?>", false, false);

        return body.contains ("<?") || body.contains ("<!");
    }
}

//==============================================================================
std::unique_ptr<juce::AudioParameterChoice> Parameters::makeSource()
{
    return makeChoice (Vocabulary::ID::source, "Source", Vocabulary::sourceNames, Vocabulary::defaultSource);
}

std::unique_ptr<juce::AudioParameterChoice> Parameters::makeCorrection()
{
    return makeChoice (Vocabulary::ID::correction, "Correction", Vocabulary::correctionNames, Vocabulary::defaultCorrection);
}

std::unique_ptr<juce::AudioParameterBool> Parameters::makeInterrupt()
{
    return makeSwitch (Vocabulary::ID::interrupt, "Interrupt", Vocabulary::defaultInterrupt);
}

std::unique_ptr<juce::AudioParameterChoice> Parameters::makeRoot()
{
    return makeChoice (Vocabulary::ID::root, "Root", Vocabulary::rootNames, Vocabulary::defaultRoot);
}

std::unique_ptr<juce::AudioParameterChoice> Parameters::makeScaleClass()
{
    return makeChoice (Vocabulary::ID::scaleClass, "Scale Class", Vocabulary::scaleClassNames, Vocabulary::defaultScaleClass);
}

std::unique_ptr<juce::AudioParameterChoice> Parameters::makeLibraryScale (bool withOwnSet)
{
    juce::StringArray names { Vocabulary::catalogueChoiceName };

    for (int index = 0; index < ScaleLibrary::size(); ++index)
        names.add (juce::CharPointer_UTF8 (ScaleLibrary::entry (index).name));

    if (withOwnSet)
        names.insert (Vocabulary::ownSetChoice, Vocabulary::ownSetChoiceName);

    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { Vocabulary::ID::libraryScale, Vocabulary::versionHint },
                                                         "Library Scale", names, Vocabulary::catalogueChoice);
}

std::unique_ptr<juce::AudioParameterChoice> Parameters::makeTonic()
{
    return makeChoice (Vocabulary::ID::tonic, "Tonic", Vocabulary::rootNames, Vocabulary::defaultRoot);
}

std::unique_ptr<juce::AudioParameterChoice> Parameters::makeChordMode()
{
    return makeChoice (Vocabulary::ID::chord, "Chord", Vocabulary::chordModeNames, Vocabulary::defaultChordMode);
}

std::unique_ptr<juce::AudioParameterBool> Parameters::makePublish()
{
    return makeSwitch (Vocabulary::ID::publish, "Publish", Vocabulary::defaultPublish);
}

std::unique_ptr<juce::AudioParameterChoice> Parameters::makeScaleSource()
{
    return makeChoice (Vocabulary::ID::scaleSource, "Scale Source", Vocabulary::scaleSourceNames, Vocabulary::defaultScaleSource);
}

std::unique_ptr<juce::AudioParameterFloat> Parameters::makeMemory()
{
    // Half-beat steps, with the default of four beats in the middle of the control.
    juce::NormalisableRange<float> range { Vocabulary::minMemoryBeats, Vocabulary::maxMemoryBeats, Vocabulary::memoryStepBeats };
    range.setSkewForCentre (Vocabulary::defaultMemoryBeats);

    const auto toText = [] (float beats, int)
    {
        return beats == std::floor (beats) ? juce::String ((int) beats) : juce::String (beats, 1);
    };

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { Vocabulary::ID::memory, Vocabulary::versionHint }, "Memory",
                                                        range, Vocabulary::defaultMemoryBeats,
                                                        juce::AudioParameterFloatAttributes().withLabel ("beats")
                                                                                             .withStringFromValueFunction (toText));
}

std::unique_ptr<juce::AudioParameterChoice> Parameters::makeSnap()
{
    return makeChoice (Vocabulary::ID::snap, "Snap", Vocabulary::snapNames, Vocabulary::defaultSnap);
}

std::unique_ptr<juce::AudioParameterInt> Parameters::makeLowestKey()
{
    return makeKey (Vocabulary::ID::lowestKey, "Lowest Key", Vocabulary::defaultLowestKey);
}

std::unique_ptr<juce::AudioParameterInt> Parameters::makeHighestKey()
{
    return makeKey (Vocabulary::ID::highestKey, "Highest Key", Vocabulary::defaultHighestKey);
}

std::unique_ptr<juce::AudioParameterChoice> Parameters::makeChannel()
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { Vocabulary::ID::channel, Vocabulary::versionHint },
                                                         "Channel", namesOf (Vocabulary::channelNames), Vocabulary::defaultChannel);
}

std::unique_ptr<juce::AudioParameterBool> Parameters::makeFollowPublisher()
{
    return makeSwitch (Vocabulary::ID::followPublisher, "Follow Publisher", Vocabulary::defaultFollowPublisher);
}

//==============================================================================
int Parameters::readChoiceIndex (const juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (id));
    return choice != nullptr ? choice->getIndex() : 0;
}

int Parameters::readRoot (const juce::AudioProcessorValueTreeState& tree)
{
    return juce::roundToInt (readValue (tree, Vocabulary::ID::root) * Vocabulary::highestRoot);
}

int Parameters::readScaleClass (const juce::AudioProcessorValueTreeState& tree)
{
    return juce::roundToInt (readValue (tree, Vocabulary::ID::scaleClass) * Vocabulary::highestScaleClass);
}

Vocabulary::Source Parameters::readSource (const juce::AudioProcessorValueTreeState& tree)
{
    return Vocabulary::toSource (readChoiceIndex (tree, Vocabulary::ID::source));
}

Vocabulary::Correction Parameters::readCorrection (const juce::AudioProcessorValueTreeState& tree)
{
    return Vocabulary::toCorrection (readChoiceIndex (tree, Vocabulary::ID::correction));
}

int Parameters::readInteger (const juce::AudioProcessorValueTreeState& tree, const char* id, int fallback)
{
    auto* parameter = dynamic_cast<juce::AudioParameterInt*> (tree.getParameter (id));
    return parameter != nullptr ? parameter->get() : fallback;
}

bool Parameters::readSwitch (const juce::AudioProcessorValueTreeState& tree, const char* id)
{
    return Vocabulary::isOn (readValue (tree, id));
}

void Parameters::setScale (juce::AudioProcessorValueTreeState& tree, int root, int scaleClass)
{
    tree.getParameter (Vocabulary::ID::root)->setValueNotifyingHost (Vocabulary::normalisedRoot (root));
    tree.getParameter (Vocabulary::ID::scaleClass)->setValueNotifyingHost (Vocabulary::normalisedScaleClass (scaleClass));
}

juce::StringArray Parameters::choiceNames (const juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (id));
    return choice != nullptr ? choice->choices : juce::StringArray();
}

//==============================================================================
void Parameters::saveState (juce::AudioProcessorValueTreeState& tree, juce::MemoryBlock& destData, const juce::StringArray& laterIds,
                            std::unique_ptr<juce::XmlElement> extraChild)
{
    auto state = tree.copyState();

    // Older readers find the first parameters where they always were.
    for (const auto& id : laterIds)
    {
        const auto child = state.getChildWithProperty ("id", id);

        if (child.isValid())
            state.moveChild (state.indexOf (child), state.getNumChildren() - 1, nullptr);
    }

    if (const auto xml = state.createXml())
    {
        if (extraChild != nullptr)
            xml->addChildElement (extraChild.release());

        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
    }
}

// As the framework unwraps it, except that text which is not valid UTF-8, or which
// holds markup no save writes, is refused: the XML parser reads past the end of a
// string that ends inside a multi-byte sequence, and never finishes that markup.
std::unique_ptr<juce::XmlElement> Parameters::readStateXml (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    constexpr int headerSize = 8;

    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magicXmlNumber)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return {};

    const auto textSize = juce::jmin (sizeInBytes - headerSize, length);

    if (! juce::CharPointer_UTF8::isValidString (bytes + headerSize, textSize))
        return {};

    const auto text = juce::String::fromUTF8 (bytes + headerSize, textSize);

    if (holdsMarkupNoSaveWrites (text))
        return {};

    return juce::parseXML (text);
}

namespace
{
    const juce::Identifier parameterType { "PARAM" };

    /** The state to take from a saved one that passed the checks: one child per
        parameter, in the order the tree has them, each with a value its parameter can
        hold (a value out of its range is brought into it). A parameter the saved state
        does not name, one newer than the state, takes its default; children of any
        other kind are left out. So the
        state saved next holds every value (the framework writes none for a parameter
        it had to add), and the same bytes always give the same state. */
    juce::ValueTree completeState (juce::AudioProcessorValueTreeState& tree, const juce::ValueTree& saved)
    {
        juce::ValueTree complete (tree.state.getType());

        for (const auto& current : tree.copyState())
        {
            const auto id = current.getProperty ("id").toString();
            auto* parameter = tree.getParameter (id);

            if (parameter == nullptr)
                continue;

            auto value = parameter->convertFrom0to1 (parameter->getDefaultValue());

            const auto& range = parameter->getNormalisableRange();

            for (const auto& child : saved)
            {
                if (child.hasType (parameterType) && child.getProperty ("id").toString() == id)
                {
                    // In double first: a number beyond a float's range has no float.
                    const auto inRange = juce::jlimit ((double) range.start, (double) range.end, (double) child.getProperty ("value"));
                    value = parameter->convertFrom0to1 (parameter->convertTo0to1 ((float) inRange));
                }
            }

            juce::ValueTree entry (parameterType);
            entry.setProperty ("id", id, nullptr);
            entry.setProperty ("value", value, nullptr);
            complete.appendChild (entry, nullptr);
        }

        return complete;
    }
}

bool Parameters::restoreState (juce::AudioProcessorValueTreeState& tree, const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return false;

    const auto xml = readStateXml (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (tree.state.getType().toString()))
        return false;

    // Stray text between the elements has no place in a parameter tree.
    xml->deleteAllTextElements();

    // Check every value first, so a damaged block changes nothing rather than some
    // of the settings.
    auto state = juce::ValueTree::fromXml (*xml);

    if (! state.isValid())
        return false;

    for (const auto& child : state)
    {
        if (tree.getParameter (child.getProperty ("id").toString()) == nullptr)
            continue;

        const auto value = child.getProperty ("value");
        const auto text = value.toString().trim();

        if (value.isVoid() || ! (value.isDouble() || value.isInt() || value.isInt64()
                                 || (text.isNotEmpty() && text.containsOnly ("0123456789.-+eE")
                                     && std::isfinite (text.getDoubleValue()))))
            return false;
    }

    tree.replaceState (completeState (tree, state));
    return true;
}
