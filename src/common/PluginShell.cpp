/*
 * The shared base of both processors: it builds stereo input and output buses and a parameter tree
 * with no undo manager, and answers the host's fixed queries with constants. Its one program
 * cannot be renamed or switched. Bus layouts pass only as matching mono or stereo pairs. State
 * goes through Parameters::saveState and restoreState on the tree, so subclasses change what is
 * saved only through the layout they pass in and laterParameterIds.
 */
#include "PluginShell.h"

#include "Parameters.h"

PluginShell::PluginShell (const juce::String& pluginName, const juce::Identifier& stateType,
                          juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : AudioProcessor (BusesProperties().withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, stateType, std::move (layout)),
      name (pluginName)
{
}

const juce::String PluginShell::getName() const    { return name; }

void PluginShell::releaseResources()               {}

double PluginShell::getTailLengthSeconds() const   { return 0.0; }
bool PluginShell::acceptsMidi() const              { return true; }
bool PluginShell::producesMidi() const             { return true; }
bool PluginShell::isMidiEffect() const             { return false; }
bool PluginShell::hasEditor() const                { return true; }

int PluginShell::getNumPrograms()                                 { return 1; }
int PluginShell::getCurrentProgram()                              { return 0; }
void PluginShell::setCurrentProgram (int)                         {}
void PluginShell::changeProgramName (int, const juce::String&)    {}

// Hosts list the one program by this name; a nameless entry shows as a blank preset.
const juce::String PluginShell::getProgramName (int)              { return "Default"; }

// For example, mono in with stereo out is refused even though each side alone would be accepted.
bool PluginShell::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void PluginShell::getStateInformation (juce::MemoryBlock& destData)
{
    // Ids in laterParameterIds are written after every other parameter, in their order, so
    // subclasses must fill it before the host first saves.
    Parameters::saveState (parameters, destData, laterParameterIds);
}

void PluginShell::setStateInformation (const void* data, int sizeInBytes)
{
    // The bool result is dropped: this override returns nothing, and a refused state leaves every
    // value as it was.
    Parameters::restoreState (parameters, data, sizeInBytes);
}
