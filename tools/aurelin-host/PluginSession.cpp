/*
 * Loads one plug-in from a .vst3 or .lv2 folder through the framework's hosting, then sets its
 * parameters and reads or writes its state for the host's commands. load picks the format from the
 * extension and lets findVst3Type or findLv2Type fill the session's format and a description, from
 * which the instance is created. open then restores a state file and applies every setting in
 * turn; an LV2 session then runs one silent block. Parameters are matched by the plug-in's known
 * ID strings, the host's ID or the name. Plug-in state is unwrapped from the host's blob: the
 * Base64 IComponent child of the VST3 XML, or the Base64 state property in the LV2 preset text.
 */
#include "PluginSession.h"
#include "Vocabulary.h"

#include "Lv2Bundle.h"
#include "RawVst3Module.h"

namespace
{
    /** The parameter IDs of our plug-in, in the order it declares them. */
    const juce::StringArray& getKnownParameterIds()
    {
        // Aurelin's, then the Conductor's own.
        using namespace Vocabulary::ID;
        // The order also decides which ID knownParameterIdFor returns when several could match,
        // and it is the list quoted in applySetting's error for an unknown parameter; being
        // static, it is built on first use and shared after that.
        static const juce::StringArray ids { source, correction, interrupt, root, scaleClass,
                                             snap, lowestKey, highestKey, channel, followPublisher,
                                             chord, publish, scaleSource, memory };
        return ids;
    }

    // The limit passed to getName and getText, so names and value texts longer than this come back
    // shortened, the same way everywhere they are used.
    constexpr int maxTextLength = 1024;
    // Above this, getValueTexts returns nothing, so such a parameter is set by a normalised value
    // from 0 to 1 rather than by choice text or index.
    constexpr int maxListedSteps = 1000;    // more steps than this is a continuous control in all but name
    // Matched only at the start of the name, and only for parameters that are not automatable; see
    // getMidiControllerParameters.
    constexpr const char* midiControllerPrefix = "MIDI CC ";
    // The root tag that isHostStateOfThisPlugin requires of a VST3 state file before it is handed
    // to the instance.
    constexpr const char* vst3HostStateTag = "VST3PluginState";

    // An LV2 parameter's ID, as the framework's hosting gives it, ends in the
    // plug-in's URI, this separator and the parameter ID string.
    constexpr const char* lv2ParameterSeparator = ":";

    // The framework's LV2 plug-ins hand their state to the host as one text
    // property: their own bytes in Base64, under the plug-in's URI with this suffix.
    constexpr const char* lv2StateProperty = ":StateString";

    // One place for the length limit, so lookup by name, error messages and
    // describeParameterValues all see the same text.
    juce::String parameterName (const juce::AudioProcessorParameter& parameter)
    {
        return parameter.getName (maxTextLength);
    }
}

//==============================================================================
std::unique_ptr<PluginSession> PluginSession::load (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    // Checked before the extension, so a wrong path is reported as missing rather than as the
    // wrong kind of bundle.
    if (! bundle.exists())
    {
        error = "no such bundle: " + bundle.getFullPathName();
        return {};
    }

    const auto isVst3 = bundle.hasFileExtension (".vst3");

    // It must be a folder as well as carry one of the two extensions; a plain file named X.vst3 is
    // refused here.
    if (! bundle.isDirectory() || ! (isVst3 || bundle.hasFileExtension (".lv2")))
    {
        error = bundle.getFullPathName() + " is not a plug-in bundle (a folder named NAME.vst3 or NAME.lv2)";
        return {};
    }

    // The constructor is private, so std::make_unique cannot reach it and the session is built
    // with new inside this member.
    std::unique_ptr<PluginSession> session (new PluginSession());
    juce::PluginDescription found;

    // Besides filling found, the finder sets session->format, and for LV2 also lv2Uri and the
    // search folder, so it runs on the session that will own them.
    if (const auto result = isVst3 ? findVst3Type (*session, bundle, found) : findLv2Type (*session, bundle, found); result.failed())
    {
        error = result.getErrorMessage();
        return {};
    }

    session->description = found;
    juce::String creationError;
    // The creation error goes into its own string so that the message below can fall back to a
    // fixed reason when the format gives none.
    session->instance = session->format->createInstanceFromDescription (session->description, sampleRate, blockSize, creationError);

    if (session->instance == nullptr)
    {
        // With an empty creationError the message reads "cannot create an instance of NAME: the
        // module refused".
        error = "cannot create an instance of " + session->description.name + ": "
                + (creationError.isNotEmpty() ? creationError : juce::String ("the module refused"));
        return {};
    }

    // On each earlier return the unique_ptr destroys the half-built session, which also removes
    // any LV2 search folder made for it.
    return session;
}

juce::Result PluginSession::findVst3Type (PluginSession& session, const juce::File& bundle, juce::PluginDescription& found)
{
    // Open the module once by hand first: the framework's loader says only that it
    // found nothing, where dlopen and the entry points can say why.
    {
        // The braces end the module's life before the framework loads the same bundle itself, so
        // the check does not keep the module open.
        RawVst3Module module;

        if (auto opened = module.open (bundle); opened.failed())
            return opened;
    }

    // The format is set even when the search below finds nothing; load then drops the whole
    // session with the failure.
    session.format = std::make_unique<juce::VST3PluginFormat>();
    juce::OwnedArray<juce::PluginDescription> types;
    // Every type the bundle's factory offers ends up in types, each owned by the array.
    session.format->findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
        return juce::Result::fail ("cannot load " + bundle.getFullPathName() + ": its factory offers no plug-in that a VST3 host can use");

    // Only the first type is used when the factory offers several.
    found = *types.getFirst();
    return juce::Result::ok();
}

juce::Result PluginSession::findLv2Type (PluginSession& session, const juce::File& bundle, juce::PluginDescription& found)
{
    // Checked first, so a missing manifest is named as such rather than showing up as a manifest
    // that declares no plug-in.
    if (! bundle.getChildFile ("manifest.ttl").existsAsFile())
        return juce::Result::fail (bundle.getChildFile ("manifest.ttl").getFullPathName() + " is missing");

    const auto uris = Lv2Bundle::readPluginUris (bundle);

    if (uris.isEmpty())
        return juce::Result::fail ("cannot load " + bundle.getFullPathName() + ": its manifest declares no plug-in");

    // Only the first URI the manifest lists is used. A non-empty lv2Uri is what later makes open,
    // readPluginState and isHostStateOfThisPlugin take the LV2 path.
    session.lv2Uri = uris[0];

    // The framework's LV2 hosting searches the usual folders as it starts and, like
    // every LV2 host, keeps the first bundle it meets for each URI; a bundle found
    // there before this one would be loaded in its place.
    auto lv2 = std::make_unique<juce::LV2PluginFormat>();
    // Bundles under the hosting's default search locations that declare the same URI; the first of
    // them is the one a search there would load.
    const auto installed = Lv2Bundle::findDeclaring (session.lv2Uri, lv2->getDefaultLocationsToSearch());
    // getLinkedTarget resolves a symbolic link, so a link to the installed bundle compares equal
    // to the bundle itself.
    const auto given = bundle.getLinkedTarget();

    // Three cases: none installed, so a private search folder is made below; the first installed
    // one is this bundle, so the default search already finds it; or another bundle would win,
    // which fails here.
    if (! installed.isEmpty() && installed.getFirst().getLinkedTarget() != given)
        return juce::Result::fail ("<" + session.lv2Uri + "> is also installed at " + installed.getFirst().getFullPathName()
                                   + ", which LV2 hosts load in place of " + bundle.getFullPathName()
                                   + ": give that bundle, or remove it");

    if (installed.isEmpty())
    {
        // Searched from a folder of its own, so that nothing beside it is loaded too.
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("aurelin-host-lv2", {}, false);
        // Recorded before the folder is created, so the OwnedFolder destructor removes it even if
        // creating the folder or the link fails just below.
        session.lv2SearchFolder.folder = folder;

        // The link keeps the bundle's own folder name and points at the resolved target, so the
        // search folder holds exactly one NAME.lv2.
        if (! folder.createDirectory() || ! given.createSymbolicLink (folder.getChildFile (bundle.getFileName()), true))
            return juce::Result::fail ("cannot make a search folder for " + bundle.getFullPathName());

        // Only this folder is searched.
        lv2->searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), false, false);
    }

    juce::OwnedArray<juce::PluginDescription> types;
    // For LV2 the framework looks a type up by the plug-in's URI, not by a path.
    lv2->findAllTypesForFile (types, session.lv2Uri);

    if (types.isEmpty())
        return juce::Result::fail ("cannot load " + bundle.getFullPathName() + ": LV2 hosting finds no plug-in <" + session.lv2Uri + "> in it");

    found = *types.getFirst();
    // Unlike the VST3 path, the format is stored only once a type has been found.
    session.format = std::move (lv2);
    return juce::Result::ok();
}

std::unique_ptr<PluginSession> PluginSession::open (const HostOptions& options, juce::String& error)
{
    auto session = load (options.bundle, options.sampleRate, options.blockSize, error);

    if (session == nullptr)
        return {};

    // The state goes first, so any --set value overrides what the state file held for that
    // parameter.
    auto result = options.stateToRestore.has_value() ? session->restoreState (*options.stateToRestore)
                                                     : juce::Result::ok();

    // Settings are skipped once restoring has failed, so the first failure is the one reported.
    if (result.wasOk())
        result = session->applySettings (options.settings);

    if (result.failed())
    {
        error = result.getErrorMessage();
        return {};
    }

    // An LV2 plug-in takes parameter changes and restored state with its next block,
    // through its ports, and reports its own changes back the same way; one block of
    // silence settles both sides before anything reads them.
    if (session->lv2Uri.isNotEmpty())
        session->runSilentBlock (options.sampleRate, options.blockSize);

    return session;
}

juce::Result PluginSession::readStateOf (const HostOptions& options, std::optional<juce::MemoryBlock>& state)
{
    // Reset first, so the caller sees no state on every path that does not read one, failures
    // included.
    state.reset();

    // With nothing to restore or set, no instance is created at all and the result is ok with no
    // state.
    if (! options.stateToRestore.has_value() && options.settings.empty())
        return juce::Result::ok();

    juce::String error;
    // The session lives only until this function returns; it exists just to produce the state that
    // the options lead to.
    const auto session = open (options, error);

    if (session == nullptr)
        return juce::Result::fail (error);

    state = session->readPluginState();
    return juce::Result::ok();
}

void PluginSession::runSilentBlock (double sampleRate, int blockSize)
{
    // At least one channel even for a plug-in with no audio buses; with 0 inputs and 2 outputs the
    // buffer has 2 channels of blockSize samples.
    juce::AudioBuffer<float> audio (juce::jmax (1, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    audio.clear();

    // Prepared and released around the single block, so the instance is not left prepared
    // afterwards.
    instance->prepareToPlay (sampleRate, blockSize);
    instance->processBlock (audio, midi);
    instance->releaseResources();
}

// The body releases resources; after it the members go in reverse declaration order, so the
// instance is destroyed before lv2SearchFolder and format, and the folder it was loaded from
// outlasts it.
PluginSession::~PluginSession()
{
    if (instance != nullptr)
        instance->releaseResources();
}

//==============================================================================
juce::Array<juce::AudioProcessorParameter*> PluginSession::getPluginParameters() const
{
    juce::Array<juce::AudioProcessorParameter*> result;
    // May be null for a plug-in with no bypass; then no parameter equals it and nothing is left
    // out on that account.
    const auto* bypass = instance->getBypassParameter();
    // Gathered once before the loop rather than for each parameter.
    const auto controllers = getMidiControllerParameters();

    for (auto* parameter : instance->getParameters())
        if (parameter != bypass && ! controllers.contains (parameter))
            result.add (parameter);

    return result;
}

juce::Array<juce::AudioProcessorParameter*> PluginSession::getMidiControllerParameters() const
{
    juce::Array<juce::AudioProcessorParameter*> result;

    // Both tests must hold: not automatable and a name starting with the controller prefix.
    for (auto* parameter : instance->getParameters())
        if (! parameter->isAutomatable() && parameterName (*parameter).startsWith (midiControllerPrefix))
            result.add (parameter);

    return result;
}

juce::uint32 PluginSession::hostParameterIdFor (const juce::String& parameterId)
{
    // The framework's VST3 side hashes the ID string and clears the top bit, since
    // some hosts cannot cope with IDs that read as negative numbers.
    constexpr juce::uint32 topBit = 0x80000000u;
    // The hash is cast to unsigned and the top bit masked off; a hash reading 0x8000002A becomes
    // 0x2A, that is 42.
    return ((juce::uint32) parameterId.hashCode()) & ~topBit;
}

juce::String PluginSession::knownParameterIdFor (const juce::AudioProcessorParameter& parameter)
{
    // Only hosted parameters carry an ID string; any other parameter has no known ID and gets an
    // empty string.
    const auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter);

    if (withId == nullptr)
        return {};

    // For VST3 this is the decimal text of the numeric ID, so the known ID is hashed and turned
    // into text to compare; for LV2 it is a URI ending in the separator and the ID string.
    const auto hostId = withId->getParameterID();

    // The first known ID in the list's order that matches either way wins.
    for (const auto& id : getKnownParameterIds())
        if (juce::String (hostParameterIdFor (id)) == hostId || hostId.endsWith (lv2ParameterSeparator + id))
            return id;

    return {};
}

juce::StringArray PluginSession::getValueTexts (const juce::AudioProcessorParameter& parameter)
{
    const auto numSteps = parameter.getNumSteps();

    // Only discrete or boolean parameters with 2 to maxListedSteps steps get a list; a continuous
    // one, or one with 0 or 1 step, gets none.
    if (! (parameter.isDiscrete() || parameter.isBoolean()) || numSteps < 2 || numSteps > maxListedSteps)
        return {};

    juce::StringArray texts;

    // Step i maps to i / (numSteps - 1): with 3 steps the texts are read at 0, 0.5 and 1.
    for (int step = 0; step < numSteps; ++step)
        texts.add (parameter.getText ((float) step / (float) (numSteps - 1), maxTextLength));

    return texts;
}

juce::AudioProcessorParameter* PluginSession::findParameter (const juce::String& key) const
{
    // Three passes in order of precedence, each returning its first match: the known ID ignoring
    // case, then the host's own ID exactly, then the name ignoring case.
    const auto& parameters = instance->getParameters();

    for (auto* parameter : parameters)
        if (knownParameterIdFor (*parameter).equalsIgnoreCase (key))
            return parameter;

    for (auto* parameter : parameters)
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (withId->getParameterID() == key)
                return parameter;

    for (auto* parameter : parameters)
        if (parameterName (*parameter).equalsIgnoreCase (key))
            return parameter;

    return nullptr;
}

juce::Result PluginSession::applySetting (const ParameterSetting& setting)
{
    auto* parameter = findParameter (setting.parameter);

    if (parameter == nullptr)
        return juce::Result::fail ("unknown parameter \"" + setting.parameter + "\" (give one of "
                                   + getKnownParameterIds().joinIntoString (", ") + ", or a parameter's name)");

    const auto name = parameterName (*parameter);
    const auto texts = getValueTexts (*parameter);
    // Spaces are trimmed before quotes are removed, so a quoted value with spaces around it
    // becomes its bare text.
    const auto wanted = setting.value.trim().unquoted();
    float normalised = 0.0f;

    if (! texts.isEmpty())
    {
        // The choice text is matched ignoring case, and a match wins over reading the value as an
        // index, even for a text that is itself a number.
        auto step = texts.indexOf (wanted, true);

        // Only digits, and under 6 of them so getIntValue stays in range; with 3 texts "2" gives
        // step 2 while "3" gives -1 and fails.
        if (step < 0 && wanted.isNotEmpty() && wanted.containsOnly ("0123456789") && wanted.length() < 6)
            step = wanted.getIntValue() < texts.size() ? wanted.getIntValue() : -1;

        if (step < 0)
            return juce::Result::fail ("unknown value \"" + wanted + "\" for " + name + " (give one of \""
                                       + texts.joinIntoString ("\", \"") + "\", or a choice index)");

        // getValueTexts guarantees at least 2 texts, so the divisor is never zero; step 2 of 3
        // gives 2 / 2 = 1.0.
        normalised = (float) step / (float) (texts.size() - 1);
    }
    else
    {
        const auto value = wanted.getFloatValue();

        // Only digits and dots are allowed, so signs and exponents fail even before the range
        // check; "0.25" passes, "1.5" and "-0.1" fail.
        if (wanted.isEmpty() || ! wanted.containsOnly ("0123456789.") || value < 0.0f || value > 1.0f)
            return juce::Result::fail ("bad value \"" + wanted + "\" for " + name + " (give a normalised value from 0 to 1)");

        normalised = value;
    }

    // Setting through the host notification path lets the change travel as any host-made change
    // would.
    parameter->setValueNotifyingHost (normalised);
    return juce::Result::ok();
}

juce::Result PluginSession::applySettings (const std::vector<ParameterSetting>& settings)
{
    // Stops at the first failing setting; the settings before it stay applied.
    for (const auto& setting : settings)
        if (auto result = applySetting (setting); result.failed())
            return result;

    return juce::Result::ok();
}

juce::String PluginSession::getFormatName() const
{
    return description.pluginFormatName;
}

juce::MemoryBlock PluginSession::readPluginState() const
{
    juce::MemoryBlock hostState, pluginState;
    // The host's whole blob: Turtle text for LV2, the framework's binary XML for VST3.
    instance->getStateInformation (hostState);

    if (lv2Uri.isNotEmpty())
        return decodeLv2State (hostState.toString(), lv2Uri);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    const auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;

    // A missing IComponent child or bad Base64 gives an empty block rather than a failure.
    if (component == nullptr || ! pluginState.fromBase64Encoding (component->getAllSubText()))
        return {};

    return pluginState;
}

std::unique_ptr<juce::XmlElement> PluginSession::readPluginStateXml() const
{
    const auto state = readPluginState();
    // Null when the plug-in's own bytes are not XML in the framework's binary form, for example
    // when no state could be read.
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

juce::String PluginSession::describeParameterValues() const
{
    const auto state = readPluginStateXml();
    juce::StringArray values;

    for (const auto* parameter : getPluginParameters())
    {
        // The host's current text is the fallback when the saved state has no stored value for
        // this parameter.
        auto text = parameter->getCurrentValueAsText();
        const auto id = knownParameterIdFor (*parameter);
        // Only parameters with a known ID are looked up in the state, as the child of its root
        // whose id attribute equals that ID.
        const auto* stored = state != nullptr && id.isNotEmpty() ? state->getChildByAttribute ("id", id) : nullptr;
        const auto texts = getValueTexts (*parameter);

        // A stepped parameter stores its step index.
        if (stored != nullptr && stored->hasAttribute ("value") && ! texts.isEmpty())
            text = texts[juce::jlimit (0, texts.size() - 1, juce::roundToInt (stored->getDoubleAttribute ("value")))];

        values.add (parameterName (*parameter) + " = " + text);
    }

    return values.joinIntoString (", ");
}

//==============================================================================
juce::Result PluginSession::restoreState (const juce::File& file)
{
    juce::MemoryBlock state;

    if (! file.existsAsFile() || ! file.loadFileAsData (state))
        return juce::Result::fail ("cannot read state file " + file.getFullPathName());

    // Checked before setStateInformation, so a file for another plug-in or format never reaches
    // the instance.
    if (! isHostStateOfThisPlugin (state))
        return juce::Result::fail (file.getFullPathName() + " is not a state file written by aurelin-host --save-state for this "
                                   + getFormatName() + " plug-in");

    instance->setStateInformation (state.getData(), (int) state.getSize());
    return juce::Result::ok();
}

bool PluginSession::isHostStateOfThisPlugin (const juce::MemoryBlock& state) const
{
    if (lv2Uri.isNotEmpty())
    {
        // The host's state is a preset in Turtle for this URI; what the plug-in keeps
        // inside it is the plug-in's to judge, as in any LV2 host.
        const auto text = state.toString();
        // A plain substring test: the text must name the URI and also the URI with the state
        // suffix.
        return text.contains ("<" + lv2Uri + ">") && text.contains ("<" + lv2Uri + lv2StateProperty + ">");
    }

    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    // Needs XML whose root tag is the VST3 state tag; any other blob is refused.
    return xml != nullptr && xml->hasTagName (vst3HostStateTag);
}

juce::MemoryBlock PluginSession::decodeLv2State (const juce::String& hostState, const juce::String& uri)
{
    // <URI:StateString> "BASE64" in the preset that the host writes.
    const auto property = "<" + uri + lv2StateProperty + ">";
    // Everything after the first occurrence of the property, with leading spaces and line breaks
    // removed.
    const auto value = hostState.fromFirstOccurrenceOf (property, false, false).trimStart();
    juce::MemoryBlock state;

    // The value must open with a quote and runs to the next quote; Base64 holds no quotes, so that
    // quote ends it. A missing quote or bad Base64 gives an empty block.
    if (! value.startsWithChar ('"') || ! state.fromBase64Encoding (value.substring (1).upToFirstOccurrenceOf ("\"", false, false)))
        return {};

    return state;
}

juce::Result PluginSession::saveState (const juce::File& file)
{
    juce::MemoryBlock state;
    // The host-side state, the same form that restoreState reads back and checks.
    instance->getStateInformation (state);

    if (state.isEmpty())
        return juce::Result::fail ("the plug-in gave no state to save");

    // The parent folder is not created; it has to exist already.
    if (! file.getParentDirectory().isDirectory())
        return juce::Result::fail ("cannot write state file " + file.getFullPathName() + ": there is no such folder");

    if (! file.replaceWithData (state.getData(), state.getSize()))
        return juce::Result::fail ("cannot write state file " + file.getFullPathName());

    return juce::Result::ok();
}
