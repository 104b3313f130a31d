/*
 * Drives an LV2 plug-in binary directly through the LV2 C interface, without the framework's
 * hosting. open reads the manifest to find the binary, loads it with dlopen, picks the descriptor
 * whose URI matches and instantiates it with the URID, options and block-length features held in
 * Features. It then reads port indices from dsp.ttl and connects its own audio, atom and control
 * buffers. run and process each run one block: run can send a patch:Get and gathers the patch:Set
 * replies, while setInputEvents fills the input with MIDI and process counts the MIDI events that
 * come out. measureLatency runs a block on borrowed buffers and reconnects the own ones after it,
 * and restoreState hands the plug-in its state as one Base64 string.
 */
#include "RawLv2Instance.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wold-style-cast", "-Wcast-align", "-Wsign-conversion", "-Wzero-as-null-pointer-constant",
                                     "-Wcast-qual", "-Wpedantic", "-Wunused-parameter")
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <dlfcn.h>
#include <array>
#include <regex>

namespace
{
    /** Room for a block's patch messages and notes, far beyond what the plug-in asks for. */
    constexpr size_t atomBufferBytes = 65536;

    using DescriptorFunction = const LV2_Descriptor* (*) (uint32_t);

    /** The binary that a bundle's manifest names for the plug-in. */
    juce::File findBinary (const juce::File& bundle)
    {
        // Only manifest.ttl is read, and the first lv2:binary in it is used.
        const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
        // Static, so the pattern is compiled once; from lv2:binary <x.so> it captures x.so.
        static const std::regex binary (R"re(lv2:binary\s*<([^>]+)>)re");
        std::smatch match;
        const auto text = manifest.toStdString();

        if (! std::regex_search (text, match, binary))
            return {};

        // Percent escapes in the captured name are undone before it is taken relative to the
        // bundle.
        return bundle.getChildFile (juce::URL::removeEscapeChars (juce::String (match[1].str())));
    }

    /** Every port's index by symbol, from the plug-in's dsp.ttl. */
    std::map<std::string, uint32_t> readPortIndices (const juce::File& bundle)
    {
        // With no dsp.ttl the text is empty and the map comes back empty.
        const auto text = bundle.getChildFile ("dsp.ttl").loadFileAsString().toStdString();
        // Two orders of the same port: index then symbol, or symbol then index within one
        // bracketed block, since the lazy run cannot cross a closing bracket. Groups 1 and 2 hold
        // the first order, groups 3 and 4 the second.
        static const std::regex port (R"re(lv2:index (\d+) ;\s*lv2:symbol "([^"]+)"|lv2:symbol "([^"]+)" ;[^\]]*?lv2:index (\d+))re");
        std::map<std::string, uint32_t> result;

        for (auto it = std::sregex_iterator (text.begin(), text.end(), port); it != std::sregex_iterator(); ++it)
        {
            const auto& match = *it;

            // A symbol that appears twice keeps the index of its later match.
            if (match[1].matched)
                result[match[2].str()] = (uint32_t) std::stoul (match[1].str());
            else
                result[match[3].str()] = (uint32_t) std::stoul (match[4].str());
        }

        return result;
    }
}

//==============================================================================
struct RawLv2Instance::Features
{
    // Both handles point at the owner, so URIs the plug-in maps share one table with the host's
    // own map calls. The options point into this struct's fields, so it must stay where it is; it
    // is held by a unique_ptr.
    explicit Features (RawLv2Instance& owner, int blockSize)
        : maxBlockLength (blockSize),
          sequenceSize ((int32_t) atomBufferBytes)
    {
        mapData = { &owner, [] (LV2_URID_Map_Handle h, const char* uri)
                            {
                                return static_cast<RawLv2Instance*> (h)->map (uri);
                            } };
        unmapData = { &owner, [] (LV2_URID_Unmap_Handle h, LV2_URID urid) -> const char*
                              {
                                  const auto& names = static_cast<RawLv2Instance*> (h)->urisById;
                                  // A URID that was never mapped comes back as null.
                                  return urid < names.size() ? names[urid].c_str() : nullptr;
                              } };

        const auto intType = owner.map (LV2_ATOM__Int);
        options[0] = { LV2_OPTIONS_INSTANCE, 0, owner.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlockLength };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, owner.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &sequenceSize };
        // The all-zero entry ends the options array.
        options[2] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

        features[0] = { LV2_URID__map, &mapData };
        features[1] = { LV2_URID__unmap, &unmapData };
        features[2] = { LV2_OPTIONS__options, options };
        // Declared with no data, since this feature only states that blocks stay within
        // maxBlockLength.
        features[3] = { LV2_BUF_SIZE__boundedBlockLength, nullptr };

        // list has one slot more than features; that last slot stays null and ends the feature
        // list.
        for (size_t i = 0; i < features.size(); ++i)
            list[i] = &features[i];
    }

    // Given to the plug-in by address through the options, so they must outlive the instance.
    int32_t maxBlockLength, sequenceSize;

    // For blocks of notes: a forge and the types it writes and reads, mapped once.
    LV2_Atom_Forge noteForge {};
    // Mapped once in open, so setInputEvents and process need no map calls while they run.
    LV2_URID midiEventType = 0, chunkType = 0, sequenceType = 0;
    LV2_URID_Map mapData {};
    LV2_URID_Unmap unmapData {};
    LV2_Options_Option options[3] {};
    std::array<LV2_Feature, 4> features {};
    // The null-ended feature list passed to instantiate and to the state restore.
    std::array<const LV2_Feature*, 5> list {};
};

//==============================================================================
RawLv2Instance::~RawLv2Instance()
{
    // handle is set only once instantiate has succeeded; the plug-in is deactivated before
    // cleanup.
    if (handle != nullptr)
    {
        deactivate();
        descriptor->cleanup (handle);
    }

    // Closed last, since the descriptor and its functions live in the library.
    if (library != nullptr)
        ::dlclose (library);
}

// IDs are positions in urisById, counting up from 0: the first URI gets 0, the next 1, and a URI
// seen before gets its old ID back.
juce::uint32 RawLv2Instance::map (const std::string& uri)
{
    if (const auto found = uris.find (uri); found != uris.end())
        return found->second;

    const auto id = (juce::uint32) urisById.size();
    uris.emplace (uri, id);
    urisById.push_back (uri);
    return id;
}

juce::String RawLv2Instance::atomTypeName (juce::uint32 type) const
{
    const auto name = type < urisById.size() ? juce::String (urisById[type]) : juce::String ("unknown");
    // Keeps the part after the last '#', so an atom type URI ending in #Float reads as Float.
    return name.fromLastOccurrenceOf ("#", false, false);
}

std::unique_ptr<RawLv2Instance> RawLv2Instance::open (const juce::File& bundle, const juce::String& uri,
                                                      double sampleRate, int blockSize, juce::String& error)
{
    // Private constructor, so built with new; each failure below drops the half-built instance,
    // and its destructor closes the library.
    std::unique_ptr<RawLv2Instance> instance (new RawLv2Instance());
    instance->pluginUri = uri;
    instance->numSamples = blockSize;

    const auto binary = findBinary (bundle);

    if (! binary.existsAsFile())
    {
        error = bundle.getFullPathName() + ": its manifest names no binary that exists";
        return {};
    }

    instance->library = ::dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    const auto getDescriptor = instance->library != nullptr
                             ? reinterpret_cast<DescriptorFunction> (::dlsym (instance->library, "lv2_descriptor"))
                             : nullptr;

    if (getDescriptor == nullptr)
    {
        error = "cannot load " + binary.getFullPathName() + " as an LV2 binary";
        return {};
    }

    // Asks for descriptors by index until one's URI matches or the function returns null.
    for (uint32_t index = 0; instance->descriptor == nullptr; ++index)
    {
        const auto* candidate = getDescriptor (index);

        if (candidate == nullptr)
            break;

        if (uri == candidate->URI)
            instance->descriptor = candidate;
    }

    if (instance->descriptor == nullptr)
    {
        error = binary.getFullPathName() + " has no plug-in " + uri;
        return {};
    }

    // Features must exist before instantiate, which gets its feature list; the forge and cached
    // types are set up from the same map.
    instance->features = std::make_unique<Features> (*instance, blockSize);
    lv2_atom_forge_init (&instance->features->noteForge, &instance->features->mapData);
    instance->features->midiEventType = instance->map (LV2_MIDI__MidiEvent);
    instance->features->chunkType = instance->map (LV2_ATOM__Chunk);
    instance->features->sequenceType = instance->map (LV2_ATOM__Sequence);
    // The bundle path is handed over with a trailing separator, as LV2 expects for a bundle path.
    const auto bundlePath = bundle.getFullPathName() + "/";
    instance->handle = instance->descriptor->instantiate (instance->descriptor, sampleRate, bundlePath.toRawUTF8(),
                                                          instance->features->list.data());

    if (instance->handle == nullptr)
    {
        error = uri + " refused to be instantiated";
        return {};
    }

    instance->portIndices = readPortIndices (bundle);

    // One zeroed buffer of blockSize samples for each port whose symbol starts with audio_, in the
    // map's sorted symbol order.
    for (const auto& [symbol, index] : instance->portIndices)
        if (symbol.rfind ("audio_", 0) == 0)
            instance->audio.emplace_back ((size_t) blockSize, 0.0f);

    // Atom buffers are held as 64-bit words so atoms stay 8-byte aligned: 65536 bytes become 8192
    // words.
    instance->controlIn.assign (atomBufferBytes / sizeof (juce::uint64), 0);
    instance->controlOut.assign (atomBufferBytes / sizeof (juce::uint64), 0);
    instance->connectOwnBuffers();
    return instance;
}

void RawLv2Instance::connectPort (const std::string& symbol, void* data)
{
    // A symbol the plug-in does not have is skipped without error.
    if (const auto found = portIndices.find (symbol); found != portIndices.end())
        descriptor->connect_port (handle, found->second, data);
}

void RawLv2Instance::connectOwnBuffers()
{
    auto channel = audio.begin();

    // Audio buffers go to the audio_ ports in sorted symbol order, the same order open created
    // them in.
    for (const auto& [symbol, index] : portIndices)
        if (symbol.rfind ("audio_", 0) == 0 && channel != audio.end())
            descriptor->connect_port (handle, index, (channel++)->data());

    connectPort ("in", controlIn.data());
    connectPort ("out", controlOut.data());
    // The control ports point at this instance's own fields, so their values stay readable between
    // blocks.
    connectPort ("latency", &latency);
    connectPort ("freeWheeling", &freeWheeling);
    connectPort ("enabled", &enabled);
}

void RawLv2Instance::activate()
{
    // The active flag is set even when the plug-in has no activate function, so deactivate mirrors
    // it either way.
    if (! active && descriptor->activate != nullptr)
        descriptor->activate (handle);

    active = true;
}

void RawLv2Instance::deactivate()
{
    if (active && descriptor->deactivate != nullptr)
        descriptor->deactivate (handle);

    active = false;
}

void RawLv2Instance::measureLatency()
{
    const auto wasActive = active;
    // The plug-in is activated for this block and afterwards left active or not, as it was before.
    activate();

    // As the host's own event buffers start: a sequence header and nothing in it, on
    // the input and on the output alike.
    const auto emptySequence = [this]
    {
        std::vector<juce::uint64> buffer (atomBufferBytes / sizeof (juce::uint64), 0);
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (buffer.data());
        sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequence->atom.type = features->sequenceType;
        return buffer;
    };

    // One silent buffer is shared by every audio port, inputs and outputs alike.
    std::vector<float> silence ((size_t) numSamples, 0.0f);
    auto input = emptySequence(), output = emptySequence();

    for (const auto& [symbol, index] : portIndices)
        if (symbol.rfind ("audio_", 0) == 0)
            descriptor->connect_port (handle, index, silence.data());

    connectPort ("in", input.data());
    connectPort ("out", output.data());
    // The latency port stays connected to the member, so the value this block writes lands there.
    descriptor->run (handle, (uint32_t) numSamples);

    deactivate();

    if (wasActive)
        activate();

    // The locals go away on return, so the instance's own buffers are connected again before that.
    connectOwnBuffers();
}

std::vector<RawLv2Instance::Announcement> RawLv2Instance::run (bool askForValues)
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &features->mapData);
    // The forge writes the input sequence straight into controlIn, up to the full buffer.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlIn.data()), atomBufferBytes);

    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    if (askForValues)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        // A patch:Get with no subject or property, asking the plug-in for all its values.
        lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Get));
        lv2_atom_forge_pop (&forge, &object);
    }

    lv2_atom_forge_pop (&forge, &sequence);

    // An output port's atom says how much room the plug-in has to write in.
    auto* output = reinterpret_cast<LV2_Atom_Sequence*> (controlOut.data());
    // Capacity for the plug-in to write into: type Chunk and size the buffer less the 8-byte atom
    // header, so 65528 bytes.
    output->atom.type = map (LV2_ATOM__Chunk);
    output->atom.size = (uint32_t) (atomBufferBytes - sizeof (LV2_Atom));

    // Audio is cleared before every block, so each block reads silence.
    for (auto& channel : audio)
        std::fill (channel.begin(), channel.end(), 0.0f);

    descriptor->run (handle, (uint32_t) numSamples);

    std::vector<Announcement> announcements;

    // A plug-in that writes nothing leaves the Chunk header, and the result is then empty.
    if (output->atom.type != map (LV2_ATOM__Sequence))
        return announcements;

    const auto patchSet = map (LV2_PATCH__Set), patchProperty = map (LV2_PATCH__property), patchValue = map (LV2_PATCH__value);
    const auto objectType = map (LV2_ATOM__Object), uridType = map (LV2_ATOM__URID);
    // Stripped from each property's URI, so a property named after the plug-in's URI with ":root"
    // appended reads as root.
    const auto prefix = pluginUri + ":";

    LV2_ATOM_SEQUENCE_FOREACH (output, event)
    {
        if (event->body.type != objectType)
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != patchSet)
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, patchProperty, &property, patchValue, &value, 0);

        if (property == nullptr || value == nullptr || property->type != uridType)
            continue;

        Announcement announcement;
        const auto propertyUrid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
        announcement.property = juce::String (urisById[propertyUrid]).fromFirstOccurrenceOf (prefix, false, false);
        announcement.type = atomTypeName (value->type);

        const auto* body = LV2_ATOM_BODY_CONST (value);

        // Bool is read as a 32-bit int and Long is turned into a double; any other type leaves the
        // value at its default.
        if (value->type == map (LV2_ATOM__Int) || value->type == map (LV2_ATOM__Bool))
            announcement.value = *static_cast<const int32_t*> (body);
        else if (value->type == map (LV2_ATOM__Long))
            announcement.value = (double) *static_cast<const int64_t*> (body);
        else if (value->type == map (LV2_ATOM__Float))
            announcement.value = *static_cast<const float*> (body);
        else if (value->type == map (LV2_ATOM__Double))
            announcement.value = *static_cast<const double*> (body);

        announcements.push_back (announcement);
    }

    return announcements;
}

void RawLv2Instance::setInputEvents (const juce::MidiBuffer& events) noexcept
{
    auto& forge = features->noteForge;
    // Reuses the forge and URIDs cached in Features, so the block's input is written with no map
    // calls.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlIn.data()), atomBufferBytes);

    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    for (const auto metadata : events)
    {
        const auto size = (uint32_t) metadata.numBytes;

        // Each write returns 0 once the buffer is full; the loop stops there, the later events are
        // dropped, and the sequence is still closed below.
        if (lv2_atom_forge_frame_time (&forge, metadata.samplePosition) == 0
            || lv2_atom_forge_atom (&forge, size, features->midiEventType) == 0
            || lv2_atom_forge_write (&forge, metadata.data, size) == 0)
            break;
    }

    lv2_atom_forge_pop (&forge, &sequence);
}

int RawLv2Instance::process() noexcept
{
    auto* output = reinterpret_cast<LV2_Atom_Sequence*> (controlOut.data());
    // The same capacity reset as in run, since the plug-in overwrites this header in each block.
    output->atom.type = features->chunkType;
    output->atom.size = (uint32_t) (atomBufferBytes - sizeof (LV2_Atom));

    descriptor->run (handle, (uint32_t) numSamples);

    // A plug-in that writes nothing leaves the Chunk type, which counts as no events.
    if (output->atom.type != features->sequenceType)
        return 0;

    int written = 0;

    // Only MIDI events are counted; any other event in the output is ignored.
    LV2_ATOM_SEQUENCE_FOREACH (output, event)
        if (event->body.type == features->midiEventType)
            ++written;

    return written;
}

juce::Result RawLv2Instance::restoreState (const juce::MemoryBlock& pluginState)
{
    const auto* state = descriptor->extension_data != nullptr
                      ? static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface))
                      : nullptr;

    if (state == nullptr || state->restore == nullptr)
        return juce::Result::fail (pluginUri + " has no LV2 state interface");

    // The framework keeps a plug-in's state as one string in its own base-64 form.
    struct Stored
    {
        RawLv2Instance& owner;
        std::string text;
        juce::uint32 key;
    };

    // The bytes are turned into Base64 text and offered under the plug-in's URI with
    // ":StateString", the property decodeLv2State reads from the host's preset.
    Stored stored { *this, pluginState.toBase64Encoding().toStdString(), map ((pluginUri + ":StateString").toStdString()) };

    // No captures, so the lambda converts to the plain function pointer the interface takes; the
    // Stored record arrives through the handle.
    const auto retrieve = [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
    {
        auto& source = *static_cast<Stored*> (h);

        // Any key other than the state property gets null, meaning no value for it.
        if (key != source.key)
            return nullptr;

        *size = source.text.size() + 1;
        *type = source.owner.map (LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        // The size given just above includes the terminating null, so the string reaches the
        // plug-in complete.
        return source.text.c_str();
    };

    const auto status = state->restore (handle, retrieve, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                        features->list.data());

    // Any status other than success fails, and the message carries the status number.
    return status == LV2_STATE_SUCCESS ? juce::Result::ok()
                                       : juce::Result::fail (pluginUri + " refused the state (status " + juce::String ((int) status) + ")");
}
