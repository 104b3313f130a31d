/*
 * Builds the Root and Scale Class choice parameters, and saves and restores the parameter tree as
 * XML inside a binary block. Saving copies the tree's state and wraps its XML with the framework
 * helper. Restoring unwraps the block with a local reader, checks that the root tag matches the
 * tree's type, drops children whose id names no parameter, and replaces the tree only when every
 * remaining value reads as a finite number.
 */
#include "ScaleParameters.h"

#include "ScaleUtils.h"

#include <cmath>

namespace
{
    /** The framework's unwrapping of XML from a memory block (magic number, length,
        text), except that text which is not valid UTF-8 is refused: the XML parser
        reads past the end of a string that ends inside a multi-byte sequence. */
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
    {
        constexpr juce::uint32 magicXmlNumber = 0x21324356;
        constexpr int headerSize = 8;

        // The header is a 4-byte magic number followed by a 4-byte text length, so a block of
        // exactly 8 bytes holds no text.
        if (data == nullptr || sizeInBytes <= headerSize)
            return {};

        const auto* bytes = static_cast<const char*> (data);

        if (juce::ByteOrder::littleEndianInt (bytes) != magicXmlNumber)
            return {};

        const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

        if (length <= 0)
            return {};

        // The stored length can claim more than the block holds; for example sizeInBytes 100 and
        // length 200 give textSize 92.
        const auto textSize = juce::jmin (sizeInBytes - headerSize, length);

        if (! juce::CharPointer_UTF8::isValidString (bytes + headerSize, textSize))
            return {};

        return juce::parseXML (juce::String::fromUTF8 (bytes + headerSize, textSize));
    }
}

//==============================================================================
std::unique_ptr<juce::AudioParameterChoice> ScaleParameters::makeRoot()
{
    // The choice index is the pitch class from C, so the default of 0 is C.
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { rootID, versionHint }, "Root",
                                                         juce::StringArray { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 0);
}

std::unique_ptr<juce::AudioParameterChoice> ScaleParameters::makeScaleClass()
{
    juce::StringArray classNames;

    // The names are added in ScaleClass order, so a choice index casts straight to a ScaleClass.
    for (int cls = 0; cls < ScaleUtils::numScaleClasses; ++cls)
        classNames.add (ScaleUtils::classDisplayName ((ScaleUtils::ScaleClass) cls));

    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { scaleClassID, versionHint }, "Scale Class",
                                                         classNames, 1);
}

//==============================================================================
void ScaleParameters::saveState (juce::AudioProcessorValueTreeState& tree, juce::MemoryBlock& destData)
{
    const auto state = tree.copyState();

    // If createXml gives nothing, destData is left as it was.
    if (const auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

bool ScaleParameters::restoreState (juce::AudioProcessorValueTreeState& tree, const void* data, int sizeInBytes)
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

    // Walking backwards means removing child i never shifts the children still to be checked.
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto child = state.getChild (i);
        auto* parameter = tree.getParameter (child.getProperty ("id").toString());

        if (parameter == nullptr)
        {
            state.removeChild (i, nullptr);
            continue;
        }

        const auto value = child.getProperty ("value");
        const auto text = value.toString().trim();

        // Text such as "nan" or "inf" fails the character check, and returning here leaves the
        // tree untouched.
        if (value.isVoid() || ! (value.isDouble() || value.isInt() || value.isInt64()
                                 || (text.isNotEmpty() && text.containsOnly ("0123456789.-+eE")
                                     && std::isfinite (text.getDoubleValue()))))
            return false;
    }

    // Only known parameters with numeric values reach this point.
    tree.replaceState (state);
    return true;
}
