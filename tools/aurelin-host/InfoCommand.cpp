/*
 * Prints a report on one plug-in for the info command: its identity, buses, programs, parameters
 * and saved state as the framework's hosting sees them, then, for a bundle without an LV2 URI, the
 * factory and controller parameters read through RawVst3Module. runInfoCommand opens a
 * PluginSession from the options and hands it, or its AudioPluginInstance, to each describe
 * function in turn. Each of these returns a block of text ending in a newline, and the blocks go
 * to standard output separated by blank lines. The second module is opened while the session still
 * holds its instance, and it is closed before the command returns; its exit report is the last row
 * printed.
 */
#include "HostCommands.h"
#include "PluginSession.h"
#include "RawVst3Module.h"

#include <iostream>

namespace
{
    // Column where values start: the label and its colon are padded to 16 characters after a
    // two-space indent, so "name:" is followed by 11 spaces; the module exit row uses the same
    // width.
    constexpr auto labelWidth = 16;
    // The most characters asked of getName and getText, so a parameter's name or value text is cut
    // at this length.
    constexpr int maxTextLength = 1024;

    // One report row: two spaces, the label with its colon padded to labelWidth, then the value
    // and a newline; line ("tail", "0 s") gives "  tail:", eleven spaces, then "0 s".
    juce::String line (const juce::String& label, const juce::String& value)
    {
        return "  " + (label + ":").paddedRight (' ', labelWidth) + value + "\n";
    }

    juce::String yesNo (bool value)
    {
        return value ? "yes" : "no";
    }

    juce::String quoted (const juce::String& text)
    {
        return "\"" + text + "\"";
    }

    //==========================================================================
    juce::String describeIdentity (PluginSession& session)
    {
        auto& instance = session.getInstance();
        const auto& description = session.getDescription();
        // The heading names the format whose hosting opened the plug-in; the MIDI, editor, latency
        // and tail rows come from the live instance, the others from the plug-in description.
        juce::String text ("Plug-in, as a host sees it through " + session.getFormatName() + " hosting\n");

        // The unique ID is shown in hex, padded on the left to eight digits, so 0x1A2B is printed
        // as 0x00001A2B.
        text << line ("name", description.name)
             << line ("vendor", description.manufacturerName)
             << line ("version", description.version)
             << line ("category", description.category)
             << line ("format", description.pluginFormatName)
             << line ("instrument", yesNo (description.isInstrument))
             << line ("MIDI in", yesNo (instance.acceptsMidi()))
             << line ("MIDI out", yesNo (instance.producesMidi()))
             << line ("MIDI effect", yesNo (instance.isMidiEffect()))
             << line ("editor", yesNo (instance.hasEditor()))
             << line ("latency", juce::String (instance.getLatencySamples()) + " samples")
             << line ("tail", juce::String (instance.getTailLengthSeconds()) + " s")
             << line ("unique ID", "0x" + juce::String::toHexString (description.uniqueId).paddedLeft ('0', 8));

        // Only a session opened from an LV2 bundle has a URI, so this row appears only for LV2.
        if (session.getLv2Uri().isNotEmpty())
            text << line ("URI", session.getLv2Uri());

        return text;
    }

    juce::String describeBuses (juce::AudioPluginInstance& instance)
    {
        juce::String text ("Buses\n");

        // Inputs first, then outputs; a side with no bus at all still gets a "none" row, so both
        // sides always appear.
        for (const auto isInput : { true, false })
        {
            const auto kind = juce::String (isInput ? "input " : "output ");

            if (instance.getBusCount (isInput) == 0)
                text << "  " << kind << "none\n";

            for (int index = 0; index < instance.getBusCount (isInput); ++index)
            {
                const auto* bus = instance.getBus (isInput, index);
                // Each bus is described by its default layout rather than by the layout currently
                // applied.
                const auto layout = bus->getDefaultLayout();

                // A row reads as kind, index, quoted bus name, layout description in lower case,
                // channel count and speaker names, then whether the bus is on by default.
                text << "  " << kind << index << ": " << quoted (bus->getName()) << ", "
                     << layout.getDescription().toLowerCase() << " (" << layout.size() << " channels: "
                     << layout.getSpeakerArrangementAsString() << "), "
                     << (bus->isEnabledByDefault() ? "enabled" : "disabled") << " by default\n";
            }
        }

        return text;
    }

    /** Finds the VST3 component behind a hosted instance. */
    struct ComponentFinder final : public juce::ExtensionsVisitor
    {
        // getExtensions calls this only for a VST3 instance; for any other format component stays
        // null.
        void visitVST3Client (const VST3Client& client) override
        {
            component = client.getIComponentPtr();
        }

        // A raw pointer, read only while the instance that supplied it is open; null unless a VST3
        // client was visited.
        Steinberg::Vst::IComponent* component = nullptr;
    };

    /** The framework's hosting counts programs only through a program-change
        parameter, which a plug-in with a single program does not have; hosts and
        validators also read the program lists directly, so both are shown. */
    juce::String describePrograms (juce::AudioPluginInstance& instance)
    {
        juce::String text;
        // Count, current index and names all come from the framework's parameter-based view, so a
        // plug-in with a single program may show 0 here.
        text << "Programs through a program-change parameter: " << instance.getNumPrograms()
             << ", current " << instance.getCurrentProgram() << "\n";

        for (int index = 0; index < instance.getNumPrograms(); ++index)
            text << "  " << index << ": " << quoted (instance.getProgramName (index)) << "\n";

        ComponentFinder finder;
        instance.getExtensions (finder);

        // Only a VST3 instance yields a component, so the direct program-list report is added for
        // VST3 alone.
        if (finder.component != nullptr)
            text << RawVst3Module::describeProgramLists (*finder.component);

        return text;
    }

    juce::String describeParameter (const juce::AudioProcessorParameter& parameter)
    {
        // Only parameters of a hosted plug-in have a host ID; for any other kind hostId stays
        // empty.
        const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter);
        const auto hostId = hosted != nullptr ? hosted->getParameterID() : juce::String();
        // With a known ID the row reads like "ID (host ID 12)"; with none, just "host ID 12".
        const auto knownId = PluginSession::knownParameterIdFor (parameter);
        const auto texts = PluginSession::getValueTexts (parameter);

        juce::String text;
        // The default's text comes from getText on the default value, and both default and current
        // texts pass through asWritten before quoting.
        text << "  " << parameter.getParameterIndex() << ": "
             << (knownId.isNotEmpty() ? knownId + " (host ID " + hostId + ")" : "host ID " + hostId)
             << " " << quoted (parameter.getName (maxTextLength))
             << ", default " << quoted (PluginSession::asWritten (parameter.getText (parameter.getDefaultValue(), maxTextLength)))
             << ", current " << quoted (PluginSession::asWritten (parameter.getCurrentValueAsText()));

        // Value texts are shown only when PluginSession finds some, joined inside one pair of
        // quotes as "a" | "b" | "c".
        if (! texts.isEmpty())
            text << ", values " << quoted (texts.joinIntoString ("\" | \""));

        if (! parameter.isAutomatable())
            text << ", not automatable";

        return text + "\n";
    }

    juce::String describeParameters (PluginSession& session, bool listControllers)
    {
        auto& instance = session.getInstance();
        const auto own = session.getPluginParameters();
        const auto controllers = session.getMidiControllerParameters();
        const auto* bypass = instance.getBypassParameter();

        juce::String text;
        // The total counts every parameter of the instance; the own, bypass and controller groups
        // are reported separately.
        text << "Parameters: " << instance.getParameters().size() << " in all: " << own.size() << " of the plug-in, "
             << (bypass != nullptr ? "1 bypass, " : "no bypass, ")
             << controllers.size() << " hidden MIDI CC\n";

        for (const auto* parameter : own)
            text << describeParameter (*parameter);

        // The bypass parameter reuses describeParameter with its indent trimmed, so the row reads
        // "  bypass 5: ..." on one line.
        if (bypass != nullptr)
            text << "  bypass " << describeParameter (*bypass).trimStart();

        // With no hidden controllers the summary row is left out.
        if (controllers.isEmpty())
            return text;

        // Only --all-parameters lists each controller; otherwise one row names the count and the
        // first and last names.
        if (listControllers)
        {
            for (const auto* parameter : controllers)
                text << describeParameter (*parameter);
        }
        else
        {
            text << "  MIDI CC: " << controllers.size() << " hidden parameters through which a host sends controllers, "
                 << quoted (controllers.getFirst()->getName (maxTextLength)) << " to "
                 << quoted (controllers.getLast()->getName (maxTextLength))
                 << " (--all-parameters lists them)\n";
        }

        return text;
    }

    /** The part of the host's state that the plug-in itself wrote (for VST3 the
        component state), taken apart: our own block of bytes, then what the
        framework adds. */
    juce::String describeSavedState (PluginSession& session)
    {
        // The plug-in's state is read as a four-byte magic, a four-byte little-endian text length,
        // then the text; bytes past it are counted as what the framework appends.
        constexpr size_t headerSize = 8;
        constexpr size_t magicSize = 4;

        // hostState is what a host would store, printed beside the size of the plug-in's own part
        // from readPluginState.
        juce::MemoryBlock hostState;
        session.getInstance().getStateInformation (hostState);
        const auto state = session.readPluginState();

        if (state.isEmpty())
            return "Saved state: none\n";

        juce::String text;
        text << "Saved state: " << hostState.getSize() << " bytes for the host, of which the plug-in's own "
             << state.getSize() << " bytes\n";

        // A state no longer than the header holds no text, so only the size row is printed.
        if (state.getSize() <= headerSize)
            return text;

        const auto* bytes = static_cast<const char*> (state.getData());
        const auto magic = juce::String::fromUTF8 (bytes, (int) magicSize);
        const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + magicSize);
        // The length is capped at the bytes present: a 100-byte state claiming 200 bytes of text
        // gives available 92.
        const auto available = juce::jmin (length, state.getSize() - headerSize);
        // strnlen stops at the first zero byte within available, so the shown text ends there even
        // when the length field says more.
        const auto xmlText = juce::String::fromUTF8 (bytes + headerSize, (int) ::strnlen (bytes + headerSize, available));
        // One byte after the text is counted as its terminator: 100 bytes with length 80 give
        // consumed 89 and 11 appended bytes, while length 200 gives consumed 101 and the appended
        // count is shown as 0.
        const auto consumed = headerSize + available + 1;

        text << "  magic " << quoted (magic) << ", text of " << length << " bytes, then "
             << (state.getSize() > consumed ? state.getSize() - consumed : 0) << " bytes the framework appends\n"
             << "  " << xmlText << "\n";

        return text;
    }
}

//==============================================================================
juce::Result runInfoCommand (const HostOptions& options)
{
    juce::String error;
    // When opening fails, error holds the reason, which becomes the command's failure.
    auto session = PluginSession::open (options, error);

    if (session == nullptr)
        return juce::Result::fail (error);

    auto& instance = session->getInstance();

    std::cout << describeIdentity (*session) << "\n"
              << describeBuses (instance) << "\n"
              << describePrograms (instance) << "\n"
              << describeParameters (*session, options.listAllParameters) << "\n"
              << describeSavedState (*session) << std::endl;

    // An LV2 bundle has no factory to read: its description is what hosts read.
    if (session->getLv2Uri().isNotEmpty())
        return juce::Result::ok();

    // The framework holds the module open for the instance, so this second look
    // shares it; ModuleEntry and ModuleExit count their calls.
    RawVst3Module module;

    // A failure here ends the command after the framework's report has already been printed.
    if (auto opened = module.open (options.bundle); opened.failed())
        return opened;

    std::cout << "Factory, read from " << RawVst3Module::getBinaryPath (options.bundle).getFullPathName()
              << " through the VST3 module interface\n"
              << module.describeFactory() << "\n"
              << module.describeControllerParameters();

    // close() returns the report for the module exit, printed as a last row in the label column.
    const auto exitReport = module.close();
    std::cout << "  " << juce::String ("module exit:").paddedRight (' ', labelWidth) << exitReport << std::endl;

    return juce::Result::ok();
}
