#pragma once

#include "ConductorProcessor.h"
#include "CorvaneInterface.h"
#include "InterLookAndFeel.h"
#include "ListeningView.h"
#include "WindowFrame.h"

#include <memory>

//==============================================================================
/** The Conductor's window, in Aurelin's look: the scale map (click a neighbour to
    publish it), the Root and Scale Class lists, the Library Scale and Tonic lists
    (a library scale chosen is named, with its notes, beside the scale map, which
    shows the catalogue scale that stands in for it), the Chord and Publish switches, the
    chord now published, named as Aurelin's chord display names it, where the
    current scale comes from, and a warning when another publisher has written
    since this Conductor last did; below them what it hears (ListeningView), whether
    it follows the playing, and the Scale Source and Memory controls.

    It follows the parameters, the processor's chord and the record by polling every
    33 ms.

    Threads: message thread only.
*/
class ConductorEditor final : public juce::AudioProcessorEditor,
                              private juce::Timer
{
public:
    explicit ConductorEditor (ConductorAudioProcessor&);
    ~ConductorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int windowWidth = 462;
    static constexpr int windowHeight = 590;

    /** Where the record's current scale comes from, in words, as seen by the
        Conductor that owns this window. */
    static juce::String describeSource (const SharedScaleData* record, bool writtenByThisConductor);

    /** The warning shown while Publish is on when another publisher has written
        (or released the record) since this Conductor did, or empty. */
    static juce::String describeOverwrite (const SharedScaleData* record, juce::uint64 lastWritten,
                                           bool writtenByThisConductor, bool publishOn);

    /** The following's status line: home, and the scale now playing when it is away
        from home. */
    static juce::String describeFollowing (ConductorAudioProcessor::Home home, int root, int scaleClass);

private:
    //==============================================================================
    void timerCallback() override;
    void refresh();
    void applyRootColour();
    void refreshListening();
    void refreshScaleSet();

    int readRootIndex() const;
    int readScaleClassIndex() const;
    const SharedScaleData* getRecord() const noexcept;

    void addLabel (juce::Label&, const juce::String& text, juce::Font, juce::Colour);
    void addList (juce::ComboBox&, const juce::StringArray& items,
                  std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>&, const juce::String& parameterID);
    void addSwitch (juce::ToggleButton&, const juce::String& text,
                    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>&, const juce::String& parameterID);

    //==============================================================================
    const juce::Colour captionColour { WindowFrame::captionArgb };
    const juce::Colour textColour { WindowFrame::textArgb };
    const juce::Colour warningColour { 0xffffb347 };

    CorvaneInterface scaleMapView;
    juce::Label brandLabel;
    juce::Label productLabel;
    juce::ToggleButton publishButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> publishAttachment;
    juce::Label chordCaptionLabel;
    juce::Label chordLabel;
    juce::Label sourceCaptionLabel;
    juce::Label sourceLabel;
    juce::Label overwriteLabel;
    juce::Label rootLabel;
    juce::ComboBox rootCombo;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> rootAttachment;
    juce::Label scaleClassLabel;
    juce::ComboBox scaleClassCombo;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> scaleClassAttachment;
    juce::Label tonicLabel;
    juce::ComboBox tonicCombo;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> tonicAttachment;
    juce::Label libraryLabel;
    juce::ComboBox libraryCombo;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> libraryAttachment;
    juce::Label scaleSetLabel;
    juce::Label scaleSetNotesLabel;
    juce::ToggleButton chordButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> chordAttachment;
    juce::Label heardCaptionLabel;
    juce::Label followingLabel;
    ListeningView listeningView;
    juce::Label scaleSourceLabel;
    juce::ComboBox scaleSourceCombo;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> scaleSourceAttachment;
    juce::Label memoryLabel;
    juce::Slider memorySlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> memoryAttachment;
    juce::Label creditsLabel;
    InterLookAndFeel interLookAndFeel;

    ConductorAudioProcessor& conductor;
    int lastRoot = -1;
    int lastScaleClass = -1;
    RecordScaleSet lastScaleSet;
    juce::String lastScaleNotice;

    friend struct ConductorEditorTestAccess;   // the tests drive the timer and read the children

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConductorEditor)
};
