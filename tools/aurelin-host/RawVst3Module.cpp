/*
 * Opens a VST3 bundle's shared object directly and reports what the module publishes, with no
 * framework layer in between. open() loads the binary with dlopen, calls ModuleEntry when it
 * exists, and checks that GetPluginFactory is exported; it records the outcome in handle, entered
 * and entryReport. Each describe method and createProcessor fetches a fresh factory reference
 * through getFactory(), and InterfaceReference releases it on return. describeControllerParameters
 * builds the component and the controller, initializes and connects them, reads the parameters,
 * then disconnects and terminates both in reverse order. close() calls ModuleExit only when
 * entered is set, unloads the binary, and resets the state so that open() can run again.
 */
#include "RawVst3Module.h"

#include "Vst3Interfaces.h"

#include <cstring>
#include <vector>
#include <dlfcn.h>
#include <sys/utsname.h>

namespace
{
    using ModuleEntryFunction = bool (*) (void*);
    using ModuleExitFunction = bool (*)();
    using GetFactoryFunction = Steinberg::IPluginFactory* (*)();

    /** A fixed-size text field of the factory structures: up to its first zero byte,
        never past its end, whatever the module left there. */
    template <size_t size>
    juce::String fieldText (const Steinberg::char8 (&field)[size])
    {
        // strnlen never looks past the array, so an unterminated 64-byte vendor field yields its
        // 64 bytes and nothing beyond.
        return juce::String::fromUTF8 (field, (int) ::strnlen (field, size));
    }

    juce::String quoted (const juce::String& text)
    {
        // Quoting keeps an empty field visible as "" in the report.
        return "\"" + text + "\"";
    }

    juce::String classIdText (const Steinberg::TUID& cid)
    {
        juce::StringArray bytes;

        // Casting through uint8 first keeps a negative char8 such as -1 from sign-extending, so it
        // prints as "FF"; a 16-byte TUID gives 16 two-digit groups separated by spaces.
        for (auto byte : cid)
            bytes.add (juce::String::toHexString ((int) (juce::uint8) byte).paddedLeft ('0', 2).toUpperCase());

        return bytes.joinIntoString (" ");
    }

    juce::String factoryFlagsText (Steinberg::int32 flags)
    {
        using Info = Steinberg::PFactoryInfo;
        juce::StringArray names;

        if ((flags & Info::kClassesDiscardable) != 0)       names.add ("classes discardable");
        if ((flags & Info::kLicenseCheck) != 0)             names.add ("license check");
        if ((flags & Info::kComponentNonDiscardable) != 0)  names.add ("component non-discardable");
        if ((flags & Info::kUnicode) != 0)                  names.add ("unicode");

        // The raw number always comes first, and names are added only for known bits: flags 1
        // gives "1 (classes discardable)", and flags 0 gives just "0" with no parentheses.
        return juce::String (flags) + (names.isEmpty() ? juce::String() : " (" + names.joinIntoString (", ") + ")");
    }

    /** Releases a factory interface when it goes out of scope. */
    template <typename Interface>
    struct InterfaceReference
    {
        explicit InterfaceReference (Interface* i) : object (i) {}
        // Owns exactly one reference and releases it once; making the type non-copyable prevents a
        // copy from releasing it a second time.
        ~InterfaceReference() { if (object != nullptr) object->release(); }
        Interface* operator->() const noexcept { return object; }
        explicit operator bool() const noexcept { return object != nullptr; }

        Interface* object = nullptr;

        JUCE_DECLARE_NON_COPYABLE (InterfaceReference)
    };

    template <typename Interface>
    Interface* queryInterfaceOf (Steinberg::FUnknown& object, const Steinberg::TUID iid)
    {
        // On success queryInterface hands back a reference the caller must release, which is why
        // callers wrap the result in InterfaceReference.
        void* result = nullptr;

        if (object.queryInterface (iid, &result) != Steinberg::kResultOk)
            return nullptr;

        return static_cast<Interface*> (result);
    }

    juce::String unicodeText (const Steinberg::Vst::String128& text)
    {
        static_assert (sizeof (Steinberg::Vst::TChar) == sizeof (juce::CharPointer_UTF16::CharType));
        // String128 holds 128 TChars, so the scan stops at the first zero or after 128 units, and
        // an unterminated name never runs past the array.
        constexpr auto capacity = sizeof (text) / sizeof (text[0]);
        size_t length = 0;

        while (length < capacity && text[length] != 0)
            ++length;

        // The string is built from a begin/end pointer pair, so it needs no terminator of its own.
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)),
                             juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text + length)));
    }

    // A label plus its colon is padded to 16 columns so the values line up; "vendor:" (7
    // characters) gets 9 spaces.
    constexpr auto labelWidth = 16;

    /** Beyond this many steps a parameter's texts are not listed one by one. */
    constexpr Steinberg::int32 maxListedSteps = 128;

    juce::String parameterFlagsText (Steinberg::int32 flags)
    {
        using Info = Steinberg::Vst::ParameterInfo;
        juce::StringArray names;

        if ((flags & Info::kCanAutomate) != 0)      names.add ("automatable");
        if ((flags & Info::kIsReadOnly) != 0)       names.add ("read-only");
        if ((flags & Info::kIsWrapAround) != 0)     names.add ("wrap-around");
        if ((flags & Info::kIsList) != 0)           names.add ("list");
        if ((flags & Info::kIsHidden) != 0)         names.add ("hidden");
        if ((flags & Info::kIsProgramChange) != 0)  names.add ("program change");
        if ((flags & Info::kIsBypass) != 0)         names.add ("bypass");

        // A parameter with no known flag bits shows "none" rather than an empty field.
        return names.isEmpty() ? juce::String ("none") : names.joinIntoString (", ");
    }

    juce::String line (int indent, const juce::String& label, const juce::String& value)
    {
        // line (2, "flags", "0") gives two spaces, "flags:" padded to 16 columns, then "0" and a
        // newline.
        return juce::String::repeatedString (" ", indent) + (label + ":").paddedRight (' ', labelWidth) + value + "\n";
    }
}

//==============================================================================
RawVst3Module::~RawVst3Module()
{
    // Runs ModuleExit and dlclose when the object goes away; the returned report is dropped here.
    close();
}

juce::File RawVst3Module::getBinaryPath (const juce::File& bundle)
{
    struct utsname machine {};
    // If uname fails, the path falls back to x86_64; on a machine reporting "aarch64" the
    // directory is "aarch64-linux".
    const auto architecture = ::uname (&machine) == 0 ? juce::String (machine.machine) : juce::String ("x86_64");

    // For a bundle "Foo.vst3" on x86_64 this yields Foo.vst3/Contents/x86_64-linux/Foo.so.
    return bundle.getChildFile ("Contents")
                 .getChildFile (architecture + "-linux")
                 .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

juce::Result RawVst3Module::open (const juce::File& bundle)
{
    // Closing first means reopening exits and unloads any earlier module and clears entered before
    // the new one loads.
    close();

    const auto binary = getBinaryPath (bundle);

    if (! binary.existsAsFile())
        return juce::Result::fail (bundle.getFullPathName() + " is not a VST3 bundle for this machine: "
                                   + binary.getFullPathName() + " is missing");

    // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here rather
    // than later in mid-call; RTLD_LOCAL keeps the module's symbols out of the global namespace.
    handle = ::dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        // dlerror can return null, hence the "unknown reason" fallback.
        const auto* reason = ::dlerror();
        return juce::Result::fail ("cannot load " + binary.getFullPathName() + ": "
                                   + (reason != nullptr ? juce::String (reason) : juce::String ("unknown reason")));
    }

    // ModuleEntry is optional; when present it receives the dlopen handle.
    if (auto entry = reinterpret_cast<ModuleEntryFunction> (::dlsym (handle, "ModuleEntry")))
    {
        const auto accepted = entry (handle);
        // entered is set even when ModuleEntry refuses, so the close() that follows also calls
        // ModuleExit.
        entered = true;
        entryReport = juce::String ("ModuleEntry returned ") + (accepted ? "true" : "false");

        if (! accepted)
        {
            close();
            return juce::Result::fail ("cannot load " + binary.getFullPathName() + ": its ModuleEntry refused");
        }
    }
    else
    {
        entryReport = "no ModuleEntry";
    }

    // Only the symbol's presence is checked here; the factory itself is requested on demand by
    // getFactory().
    if (::dlsym (handle, "GetPluginFactory") == nullptr)
    {
        close();
        return juce::Result::fail ("cannot load " + binary.getFullPathName() + ": it exports no GetPluginFactory");
    }

    return juce::Result::ok();
}

juce::String RawVst3Module::close()
{
    if (handle == nullptr)
        return {};

    // This report stands when the module never entered, that is, when it had no ModuleEntry.
    juce::String report ("not needed (no ModuleEntry)");

    if (entered)
    {
        // ModuleExit is called only to balance a ModuleEntry call; a module that had no
        // ModuleEntry is just unloaded.
        if (auto exitFunction = reinterpret_cast<ModuleExitFunction> (::dlsym (handle, "ModuleExit")))
            report = juce::String ("ModuleExit returned ") + (exitFunction() ? "true" : "false");
        else
            report = "ModuleExit missing";
    }

    ::dlclose (handle);
    // Clearing both fields makes a second close() return an empty string, and lets the next open()
    // start fresh.
    handle = nullptr;
    entered = false;
    return report;
}

juce::String RawVst3Module::describeProgramLists (Steinberg::Vst::IComponent& component)
{
    using namespace Steinberg;

    // IUnitInfo is optional on a component, so its absence is reported as a line of text, not as
    // an error.
    InterfaceReference<Vst::IUnitInfo> units (queryInterfaceOf<Vst::IUnitInfo> (component, Vst::IUnitInfo_iid));

    if (! units)
        return "Program lists: none (the component has no IUnitInfo)\n";

    const auto numLists = units->getProgramListCount();
    juce::String text;
    text << "Program lists: " << numLists << ", read through the component's IUnitInfo\n";

    for (int32 index = 0; index < numLists; ++index)
    {
        Vst::ProgramListInfo list {};

        // A list whose info cannot be read is noted and skipped, and the remaining lists are still
        // read.
        if (units->getProgramListInfo (index, list) != kResultOk)
        {
            text << "  list " << index << ": getProgramListInfo failed\n";
            continue;
        }

        // The list ID is printed through int64 as a plain number; a count of 1 takes the singular
        // "program".
        text << "  list " << index << ": " << quoted (unicodeText (list.name)) << " (ID " << (juce::int64) list.id
             << "), " << list.programCount << (list.programCount == 1 ? " program\n" : " programs\n");

        for (int32 program = 0; program < list.programCount; ++program)
        {
            Vst::String128 name {};
            // Program names are asked for by the list's ID and a 0-based index below programCount.
            const auto found = units->getProgramName (list.id, program, name) == kResultOk;
            text << "    " << program << ": " << (found ? quoted (unicodeText (name)) : juce::String ("getProgramName failed")) << "\n";
        }
    }

    return text;
}

Steinberg::IPluginFactory* RawVst3Module::getFactory() const
{
    jassert (handle != nullptr);
    // The symbol is looked up again on each call rather than cached.
    const auto getFactoryFunction = reinterpret_cast<GetFactoryFunction> (::dlsym (handle, "GetPluginFactory"));

    // GetPluginFactory hands its caller a reference of its own.
    return getFactoryFunction != nullptr ? getFactoryFunction() : nullptr;
}

juce::String RawVst3Module::describeControllerParameters() const
{
    using namespace Steinberg;

    // Each call holds its own factory reference, which is released when the function returns.
    InterfaceReference<IPluginFactory> factory (getFactory());

    if (! factory)
        return "Controller parameters: GetPluginFactory returned no factory\n";

    const TUID* componentClass = nullptr;
    const TUID* controllerClass = nullptr;
    // A negative class count is clamped to zero; the vector is never resized afterwards, so the
    // cid pointers taken below stay valid.
    std::vector<PClassInfo> classes ((size_t) juce::jmax (0, factory->countClasses()));

    for (size_t index = 0; index < classes.size(); ++index)
    {
        if (factory->getClassInfo ((int32) index, &classes[index]) != kResultOk)
            continue;

        // Categories are compared as text; when several classes share a category, the last one
        // found wins.
        const auto category = fieldText (classes[index].category);

        if (category == kVstAudioEffectClass)
            componentClass = &classes[index].cid;
        else if (category == kVstComponentControllerClass)
            controllerClass = &classes[index].cid;
    }

    if (componentClass == nullptr || controllerClass == nullptr)
        return "Controller parameters: the factory has no component and controller classes\n";

    // createInstance takes the class and interface IDs as char pointers, and returns the object
    // with a reference the caller owns.
    const auto create = [&factory] (const TUID& cid, const TUID iid) -> FUnknown*
    {
        void* object = nullptr;
        const auto* cidText = reinterpret_cast<const char*> (cid);
        const auto* iidText = reinterpret_cast<const char*> (iid);
        return factory->createInstance (cidText, iidText, &object) == kResultOk ? static_cast<FUnknown*> (object) : nullptr;
    };

    InterfaceReference<Vst::IComponent> component (static_cast<Vst::IComponent*> (create (*componentClass, Vst::IComponent_iid)));
    InterfaceReference<Vst::IEditController> controller (static_cast<Vst::IEditController*> (create (*controllerClass, Vst::IEditController_iid)));

    if (! component || ! controller)
        return "Controller parameters: the factory could not create the component and the controller\n";

    // Both halves are initialized with no host context.
    component->initialize (nullptr);
    controller->initialize (nullptr);

    // Hosts connect the two halves; the controller learns the parameters from its component.
    InterfaceReference<Vst::IConnectionPoint> componentPoint (queryInterfaceOf<Vst::IConnectionPoint> (*component.object, Vst::IConnectionPoint_iid));
    InterfaceReference<Vst::IConnectionPoint> controllerPoint (queryInterfaceOf<Vst::IConnectionPoint> (*controller.object, Vst::IConnectionPoint_iid));

    // The halves are connected only when both expose IConnectionPoint; otherwise the controller is
    // read unconnected.
    if (componentPoint && controllerPoint)
    {
        componentPoint->connect (controllerPoint.object);
        controllerPoint->connect (componentPoint.object);
    }

    // This count includes the hidden MIDI CC parameters, which are skipped below but still appear
    // in the total.
    const auto count = controller->getParameterCount();
    juce::String text;
    int hiddenControllers = 0;

    for (int32 index = 0; index < count; ++index)
    {
        Vst::ParameterInfo info {};

        if (controller->getParameterInfo (index, info) != kResultOk)
        {
            text << "  " << index << ": getParameterInfo failed\n";
            continue;
        }

        const auto title = unicodeText (info.title);

        // Titles beginning "MIDI CC " are counted, not listed, which keeps the listing to the
        // plug-in's own parameters.
        if (title.startsWith ("MIDI CC "))
        {
            ++hiddenControllers;
            continue;
        }

        // Asks the controller for a normalized value's text; a failed call shows "(no text)".
        const auto valueText = [&] (Vst::ParamValue value)
        {
            Vst::String128 result {};
            return controller->getParamStringByValue (info.id, value, result) == kResultOk ? unicodeText (result)
                                                                                          : juce::String ("(no text)");
        };

        text << "  " << index << ": " << quoted (title) << ", steps " << info.stepCount
             << ", flags " << parameterFlagsText (info.flags)
             << ", default " << quoted (valueText (info.defaultNormalizedValue));

        // Step texts are listed only for stepped parameters with 1 to 128 steps; continuous
        // parameters (0 steps) and larger ones show just their default.
        if (info.stepCount > 0 && info.stepCount <= maxListedSteps)
        {
            juce::StringArray steps;

            // The loop includes stepCount itself: 2 steps read the values 0, 0.5 and 1, which is
            // three texts.
            for (int32 step = 0; step <= info.stepCount; ++step)
                steps.add (valueText ((Vst::ParamValue) step / (Vst::ParamValue) info.stepCount));

            // Joining with "\" | \"" inside an outer pair of quotes prints "a" | "b" | "c".
            text << ", steps read " << quoted (steps.joinIntoString ("\" | \""));
        }

        text << "\n";
    }

    // Disconnecting happens in reverse order of connecting, and before terminate, so neither half
    // calls into a terminated partner.
    if (componentPoint && controllerPoint)
    {
        controllerPoint->disconnect (componentPoint.object);
        componentPoint->disconnect (controllerPoint.object);
    }

    // The controller is terminated before the component, the reverse of their initialization
    // order.
    controller->terminate();
    component->terminate();

    // The heading is put in front only after the loop, because the hidden count is known only at
    // that point.
    return "Controller parameters, read through the module's own edit controller: " + juce::String (count) + " in all, "
         + juce::String (hiddenControllers) + " of them the framework's hidden MIDI CC\n" + text;
}

std::unique_ptr<RawVst3Processor> RawVst3Module::createProcessor (double sampleRate, int blockSize, juce::String& error) const
{
    // This factory reference is released when the function returns, so the processor has to take
    // its own references from it.
    InterfaceReference<Steinberg::IPluginFactory> factory (getFactory());

    if (! factory)
    {
        error = "GetPluginFactory returned no factory";
        return {};
    }

    return RawVst3Processor::create (*factory.object, sampleRate, blockSize, error);
}

juce::String RawVst3Module::describeFactory() const
{
    using namespace Steinberg;

    InterfaceReference<IPluginFactory> factory (getFactory());

    juce::String text;
    // The ModuleEntry outcome comes first, so it appears even when no factory is returned.
    text << line (2, "module entry", entryReport);

    if (! factory)
        return text + "  GetPluginFactory returned no factory\n";

    // IPluginFactory2 and IPluginFactory3 are optional extensions; each is queried separately, and
    // its reference is released at scope end.
    InterfaceReference<IPluginFactory2> factory2 (queryInterfaceOf<IPluginFactory2> (*factory.object, IPluginFactory2_iid));
    InterfaceReference<IPluginFactory3> factory3 (queryInterfaceOf<IPluginFactory3> (*factory.object, IPluginFactory3_iid));

    juce::StringArray interfaces ("IPluginFactory");

    if (factory2) interfaces.add ("IPluginFactory2");
    if (factory3) interfaces.add ("IPluginFactory3");

    PFactoryInfo info;

    // info is read only after getFactoryInfo succeeds.
    if (factory->getFactoryInfo (&info) == kResultOk)
    {
        text << line (2, "vendor", quoted (fieldText (info.vendor)))
             << line (2, "url", quoted (fieldText (info.url)))
             << line (2, "email", quoted (fieldText (info.email)))
             << line (2, "flags", factoryFlagsText (info.flags));
    }
    else
    {
        text << "  getFactoryInfo failed\n";
    }

    const auto numClasses = factory->countClasses();
    text << line (2, "interfaces", interfaces.joinIntoString (", "))
         << line (2, "classes", juce::String (numClasses));

    for (int32 index = 0; index < numClasses; ++index)
    {
        text << "  class " << index << "\n";
        PClassInfo basic;

        if (factory->getClassInfo (index, &basic) != kResultOk)
        {
            text << "    getClassInfo failed\n";
            continue;
        }

        text << line (4, "class ID", classIdText (basic.cid))
             << line (4, "category", quoted (fieldText (basic.category)))
             << line (4, "name", quoted (fieldText (basic.name)))
             << line (4, "cardinality", juce::String (basic.cardinality));

        // Without IPluginFactory2, only the basic class information is printed.
        if (! factory2)
            continue;

        PClassInfo2 extended;

        if (factory2->getClassInfo2 (index, &extended) != kResultOk)
        {
            text << "    getClassInfo2 failed\n";
            continue;
        }

        // The v2 class ID is printed only when it differs from the basic one.
        if (std::memcmp (extended.cid, basic.cid, sizeof (TUID)) != 0)
            text << line (4, "class ID (v2)", classIdText (extended.cid));

        text << line (4, "class flags", juce::String (extended.classFlags))
             << line (4, "sub-categories", quoted (fieldText (extended.subCategories)))
             << line (4, "vendor", quoted (fieldText (extended.vendor)))
             << line (4, "version", quoted (fieldText (extended.version)))
             << line (4, "SDK version", quoted (fieldText (extended.sdkVersion)));
    }

    return text;
}
