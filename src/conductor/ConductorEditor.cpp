/*
 * Builds the Conductor's window and keeps it in step with the processor by polling. The
 * constructor wires each list, switch and slider to its parameter through an attachment, runs one
 * timer tick at once, then repeats it every refreshPeriodMs. Each tick rereads root and scale
 * class, renames the scale map and recolours the captions only when they changed, then refreshes
 * the chord and record texts, the library scale's name and notes, and the listening panel. Texts
 * are replaced only when they differ, without notification. The describe functions are static
 * string builders that read only their arguments and the record.
 */
#include "ConductorEditor.h"

#include "ChordDisplay.h"
#include "InterFont.h"
#include "Parameters.h"
#include "ScaleMap.h"
#include "ScaleSetNames.h"
#include "ScaleUtils.h"
#include "WindowFrame.h"

namespace
{
    // About thirty polls a second. The window has no other path by which the processor's chord,
    // the record or the heard notes reach it.
    constexpr int refreshPeriodMs = 33;
    // Second argument to InterFont::get, choosing the regular or the bold face.
    constexpr int regular = 0, bold = 1;
    // Alpha of the Tonic caption and list while LIBRARY_SCALE is at the catalogue choice.
    constexpr float inactiveAlpha = 0.45f;
    constexpr float titleHeight = 20.0f, captionFontHeight = 11.0f, chordHeight = 22.0f, statusHeight = 12.0f, scaleSetHeight = 13.0f;

    /** The layout's measures, in pixels. */
    namespace Layout
    {
        constexpr int titleWidth = 240;
        constexpr int rowHeight = 50, columnInset = 8, rootWidth = 86, scaleClassWidth = 156, libraryWidth = 210;
        // The name and notes labels sit inside the map's free left side, inset by columnInset
        // across and this much down.
        constexpr int scaleSetInsetY = 6, scaleSetNameHeight = 34, scaleSetNotesHeight = 48;
        constexpr int panelHeight = 86, panelInsetX = 18, panelGap = 12;
        constexpr int panelCaptionHeight = 16, chordNameHeight = 30, statusLineHeight = 18;
        constexpr int listeningHeight = 106, listeningGap = 8, controlsWidth = 150, controlHeight = 26, memoryTextWidth = 58;
    }
}

//==============================================================================
ConductorEditor::ConductorEditor (ConductorAudioProcessor& p)
    : AudioProcessorEditor (&p),
      conductor (p)
{
    addLabel (brandLabel, "Corvane", InterFont::get (titleHeight, regular), textColour);
    addLabel (productLabel, "Aurelin Conductor", InterFont::get (titleHeight, bold), textColour);

    // refresh() runs at once so the chord name uses the new scale without waiting for a tick. The
    // map's name and the colours still wait for the next tick, which sees root or class differ
    // from lastRoot or lastScaleClass.
    scaleMapView.onScaleSelected = [this] (ScaleUtils::NoteName root, ScaleUtils::ScaleClass cls)
    {
        // As in Aurelin's window: two plain value changes, which the next block publishes.
        Parameters::setScale (conductor.parameters, root, cls);
        refresh();
    };

    addAndMakeVisible (scaleMapView);

    addSwitch (publishButton, "Publish", publishAttachment, Vocabulary::ID::publish);

    addLabel (chordCaptionLabel, "Chord published", InterFont::get (captionFontHeight, regular), captionColour);
    addLabel (chordLabel, ChordDisplay::noChord(), InterFont::get (chordHeight, bold), textColour);
    addLabel (sourceCaptionLabel, "Scale from", InterFont::get (captionFontHeight, regular), captionColour);
    addLabel (sourceLabel, {}, InterFont::get (statusHeight, bold), textColour);
    addLabel (overwriteLabel, {}, InterFont::get (statusHeight, regular), warningColour);

    addLabel (rootLabel, "Scale Root", InterFont::get (captionFontHeight, regular), captionColour);
    // The root list takes its names from ScaleUtils rather than from the parameter. Its length and
    // order must therefore match the root parameter's choices for the attachment to pick the right
    // one.
    addList (rootCombo, ScaleUtils::spelledRootNames(), rootAttachment, Vocabulary::ID::root);
    addLabel (scaleClassLabel, "Scale Class", InterFont::get (captionFontHeight, regular), captionColour);
    addList (scaleClassCombo, Parameters::choiceNames (conductor.parameters, Vocabulary::ID::scaleClass),
             scaleClassAttachment, Vocabulary::ID::scaleClass);

    addLabel (tonicLabel, "Tonic", InterFont::get (captionFontHeight, regular), captionColour);
    // Same names as the root list, so a tonic and a root at the same index read alike.
    addList (tonicCombo, ScaleUtils::spelledRootNames(), tonicAttachment, Vocabulary::ID::tonic);
    addLabel (libraryLabel, "Library Scale", InterFont::get (captionFontHeight, regular), captionColour);
    addList (libraryCombo, Parameters::choiceNames (conductor.parameters, Vocabulary::ID::libraryScale),
             libraryAttachment, Vocabulary::ID::libraryScale);

    // Over the scale map's free left side; the map under them takes the clicks.
    addLabel (scaleSetLabel, {}, InterFont::get (scaleSetHeight, bold), textColour);
    addLabel (scaleSetNotesLabel, {}, InterFont::get (captionFontHeight, regular), captionColour);

    // Both labels start at the top left of their boxes, so the notes line begins right under the
    // name.
    for (auto* label : { &scaleSetLabel, &scaleSetNotesLabel })
    {
        label->setJustificationType (juce::Justification::topLeft);
        label->setInterceptsMouseClicks (false, false);
        label->setMinimumHorizontalScale (1.0f);   // a long name goes onto a second line rather than being squeezed
    }

    addSwitch (chordButton, "Follow chord", chordAttachment, Vocabulary::ID::chord);

    addLabel (heardCaptionLabel, "Heard", InterFont::get (captionFontHeight, regular), captionColour);
    addLabel (followingLabel, {}, InterFont::get (captionFontHeight, bold), textColour);
    followingLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (listeningView);
    addLabel (scaleSourceLabel, "Scale Source", InterFont::get (captionFontHeight, regular), captionColour);
    addList (scaleSourceCombo, Parameters::choiceNames (conductor.parameters, Vocabulary::ID::scaleSource),
             scaleSourceAttachment, Vocabulary::ID::scaleSource);
    addLabel (memoryLabel, "Memory", InterFont::get (captionFontHeight, regular), captionColour);
    memorySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    memorySlider.setTextBoxStyle (juce::Slider::TextBoxRight, true, Layout::memoryTextWidth, Layout::controlHeight);
    memorySlider.setTextValueSuffix (" beats");
    memorySlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    memorySlider.setColour (juce::Slider::textBoxTextColourId, textColour);
    memorySlider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff262633));
    // The slider borrows the window's look-and-feel, so the destructor detaches it.
    memorySlider.setLookAndFeel (&interLookAndFeel);
    addAndMakeVisible (memorySlider);
    // Made after the slider is styled. The attachment sets the slider's range and value from the
    // memory parameter.
    memoryAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (conductor.parameters, Vocabulary::ID::memory, memorySlider);

    addLabel (creditsLabel, "by Corvane and Dovetone", InterFont::get (titleHeight, regular), juce::Colour (WindowFrame::versionAndCreditsArgb));
    creditsLabel.setJustificationType (juce::Justification::centred);

    // One tick before the window is shown, so every label holds real text from the start. lastRoot
    // and lastScaleClass start at -1, so this tick always names the map and applies the root
    // colour.
    timerCallback();
    startTimer (refreshPeriodMs);
    // setSize calls resized(), which lays out the children made above.
    setSize (windowWidth, windowHeight);
}

ConductorEditor::~ConductorEditor()
{
    // Stopped first, so no tick runs while the members are being taken down.
    stopTimer();

    // The look-and-feel is declared after the lists, so it goes before them.
    for (auto* list : { &rootCombo, &scaleClassCombo, &tonicCombo, &libraryCombo, &scaleSourceCombo })
        list->setLookAndFeel (nullptr);

    // The slider also uses interLookAndFeel and is declared before it, so it is detached here as
    // well.
    memorySlider.setLookAndFeel (nullptr);
}

void ConductorEditor::addLabel (juce::Label& label, const juce::String& text, juce::Font font, juce::Colour colour)
{
    WindowFrame::addLabel (*this, label, text, font, colour);
}

void ConductorEditor::addList (juce::ComboBox& list, const juce::StringArray& items,
                               std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& attachment,
                               const juce::String& parameterID)
{
    // Item IDs start at 1, because a ComboBox treats ID 0 as no selection.
    list.addItemList (items, 1);
    // Any change of list, by hand or from the host, refreshes the chord, source and tonic dimming
    // at once.
    list.onChange = [this] { refresh(); };
    // Made after the items are in, so the attachment can select the item that matches the
    // parameter's current value.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (conductor.parameters, parameterID, list);
    list.setLookAndFeel (&interLookAndFeel);
    addAndMakeVisible (list);
}

void ConductorEditor::addSwitch (juce::ToggleButton& button, const juce::String& text,
                                 std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment,
                                 const juce::String& parameterID)
{
    button.setButtonText (text);
    button.setColour (juce::ToggleButton::textColourId, textColour);
    addAndMakeVisible (button);
    // The attachment sets the button's toggle state from the parameter and writes it back on each
    // click.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (conductor.parameters, parameterID, button);
}

//==============================================================================
void ConductorEditor::paint (juce::Graphics& g)
{
    WindowFrame::paint (g, getLocalBounds());
}

void ConductorEditor::resized()
{
    using namespace Layout;

    auto area = getLocalBounds();
    // Takes the header and footer off area. The bands below are each removed from the bottom of
    // what remains: first the root row, then the library row above it, then the listening panel,
    // then the chord panel. The map takes whatever is left at the top.
    WindowFrame::layOutHeaderAndFooter (area, titleWidth, creditsLabel, brandLabel, productLabel, publishButton);

    // The Chord switch stands level with the lists, below the captions' line.
    auto row = area.removeFromBottom (rowHeight);
    WindowFrame::placeColumn (row.removeFromLeft (rootWidth), columnInset, rootLabel, rootCombo);
    WindowFrame::placeColumn (row.removeFromLeft (scaleClassWidth), columnInset, scaleClassLabel, scaleClassCombo);
    // reduced() already took columnInset off the top. Trimming rowCaptionHeight minus columnInset
    // more brings the total to the caption height, so the switch lines up with the lists rather
    // than with their captions.
    chordButton.setBounds (row.reduced (columnInset, columnInset).withTrimmedTop (WindowFrame::rowCaptionHeight - columnInset));

    // A library scale's tonic above the catalogue's root, its name above the class.
    auto libraryRow = area.removeFromBottom (rowHeight);
    WindowFrame::placeColumn (libraryRow.removeFromLeft (rootWidth), columnInset, tonicLabel, tonicCombo);
    WindowFrame::placeColumn (libraryRow.removeFromLeft (libraryWidth), columnInset, libraryLabel, libraryCombo);

    // What it hears on the left, how it listens on the right.
    auto listening = area.removeFromBottom (listeningHeight).reduced (panelInsetX, 0).withTrimmedBottom (listeningGap);
    auto controls = listening.removeFromRight (controlsWidth);
    listening.removeFromRight (panelGap);
    auto heardCaption = listening.removeFromTop (panelCaptionHeight);
    heardCaptionLabel.setBounds (heardCaption);
    followingLabel.setBounds (heardCaption);
    listeningView.setBounds (listening.withTrimmedTop (listeningGap / 2));
    scaleSourceLabel.setBounds (controls.removeFromTop (panelCaptionHeight));
    scaleSourceCombo.setBounds (controls.removeFromTop (controlHeight));
    controls.removeFromTop (listeningGap);
    memoryLabel.setBounds (controls.removeFromTop (panelCaptionHeight));
    memorySlider.setBounds (controls.removeFromTop (controlHeight));

    // The chord on the left, where the scale comes from on the right.
    auto panel = area.removeFromBottom (panelHeight).reduced (panelInsetX, 0);
    // With the window 462 wide, the panel is 462 − 2×18 = 426. The chord gets (426 − 12) / 2 =
    // 207, then comes the 12 gap, and the source column keeps the remaining 207.
    auto chordArea = panel.removeFromLeft ((panel.getWidth() - panelGap) / 2);
    panel.removeFromLeft (panelGap);
    chordCaptionLabel.setBounds (chordArea.removeFromTop (panelCaptionHeight));
    chordLabel.setBounds (chordArea.removeFromTop (chordNameHeight));
    sourceCaptionLabel.setBounds (panel.removeFromTop (panelCaptionHeight));
    sourceLabel.setBounds (panel.removeFromTop (statusLineHeight));
    // Two lines tall, because the overwrite warning is longer than one line.
    overwriteLabel.setBounds (panel.removeFromTop (2 * statusLineHeight));

    // The map gets the whole remaining area. The scale-set labels are then placed over part of it,
    // without taking space away from it.
    scaleMapView.setBounds (area);

    // The side of the map that its ring of figures leaves free.
    auto side = area.removeFromLeft ((area.getWidth() - area.getHeight()) / 2).reduced (columnInset, scaleSetInsetY);
    scaleSetLabel.setBounds (side.removeFromTop (scaleSetNameHeight));
    scaleSetNotesLabel.setBounds (side.removeFromTop (scaleSetNotesHeight));
}

//==============================================================================
juce::String ConductorEditor::describeSource (const SharedScaleData* record, bool writtenByThisConductor)
{
    if (record == nullptr)
        return "no shared record on this machine";

    // A zero sequence is read as nothing in the record to follow. It is loaded atomically because
    // other writers change the record while the window reads it.
    if (__atomic_load_n (&record->sequence, __ATOMIC_ACQUIRE) == 0)
        return "each instance's own settings";

    // Checked before the publisher field, so this Conductor's own writes are named as its own, not
    // as another Conductor's.
    if (writtenByThisConductor)
        return "this Conductor";

    const auto publisher = RecordProvenance::of (*record).publisher;

    if (publisher == RecordPublisher::conductor)
        return "another Conductor";

    // publisherName may give null for a publisher it cannot name. That case falls through to the
    // generic words.
    if (const auto* name = publisherName (publisher))
        return name;

    return "another publisher";
}

juce::String ConductorEditor::describeOverwrite (const SharedScaleData* record, juce::uint64 lastWritten,
                                                bool writtenByThisConductor, bool publishOn)
{
    // With Publish off this Conductor has stepped back, and may have released the
    // record itself: nothing written since is a surprise.
    if (record == nullptr || lastWritten == 0 || writtenByThisConductor || ! publishOn)
        return {};

    // lastWritten is non-zero here, so this Conductor did write once, and a zero sequence now
    // means the record was released after that.
    if (__atomic_load_n (&record->sequence, __ATOMIC_ACQUIRE) == 0)
        return "The record was released since this Conductor published.";

    // Passes false, so the source is never named as this Conductor.
    return "Written since by " + describeSource (record, false) + ": it steers the instances until this Conductor publishes again.";
}

void ConductorEditor::timerCallback()
{
    const auto root = readRootIndex();
    const auto scaleClass = readScaleClassIndex();

    if (root != lastRoot || scaleClass != lastScaleClass)
    {
        lastRoot = root;
        lastScaleClass = scaleClass;
        scaleMapView.setScaleName ((ScaleUtils::NoteName) root, (ScaleUtils::ScaleClass) scaleClass);
        applyRootColour();
    }

    // Runs after lastRoot and lastScaleClass are updated, because refreshListening uses those
    // fields rather than reading the parameters again.
    refresh();
    refreshScaleSet();
    refreshListening();
}

void ConductorEditor::refreshScaleSet()
{
    const auto scaleSet = conductor.getScaleSet();
    const auto notice = conductor.getScaleNotice();

    // Both the set and the notice are compared, so a notice that appears while the set stays
    // absent still reaches the notes label.
    if (scaleSet == lastScaleSet && notice == lastScaleNotice)
        return;

    lastScaleSet = scaleSet;
    lastScaleNotice = notice;

    // A restored library scale that gave way to its catalogue scale says so where its
    // notes would be.
    scaleSetLabel.setText (ScaleSetNames::nameOf (scaleSet), juce::dontSendNotification);
    scaleSetNotesLabel.setText (scaleSet.isPresent() ? ScaleSetNames::spelledNotes (scaleSet) : notice, juce::dontSendNotification);
}

void ConductorEditor::refreshListening()
{
    const auto heard = conductor.getHeard();
    const auto& map = ScaleMap::getInstance();
    // A root and class pair that the map lacks gives a negative index. The listening view then
    // shows no scale (mask 0).
    const auto index = map.indexOf (lastRoot, lastScaleClass);

    ListeningView::State state;
    state.weights = heard.weights;
    state.played = heard.played;
    state.scale = index >= 0 ? map.getScale (index).mask : 0;
    // Same colour rule as applyRootColour, so the heard scale matches the captions.
    state.scaleColour = juce::Colour (ScaleUtils::ROOT_COLOURS[(size_t) ScaleUtils::rootColourIndex (lastRoot, lastScaleClass)]);
    listeningView.setState (state);

    const auto following = conductor.isFollowingPlaying();
    const auto status = following ? describeFollowing (conductor.getHome(), lastRoot, lastScaleClass)
                                  : juce::String ("the scale moves only by hand");

    // The text differs whenever following turns on or off, so updating the colour only here still
    // keeps it right.
    if (followingLabel.getText() != status)
    {
        followingLabel.setText (status, juce::dontSendNotification);
        followingLabel.setColour (juce::Label::textColourId, following ? textColour : captionColour);
    }
}

juce::String ConductorEditor::describeFollowing (ConductorAudioProcessor::Home home, int root, int scaleClass)
{
    const auto name = [] (int r, int c)
    {
        return juce::String (Vocabulary::rootNames[(size_t) r]) + " " + Vocabulary::scaleClassNames[(size_t) c];
    };

    // A home outside the valid ranges (for example, root −1) gives the plain status with no scale
    // named.
    if (! juce::isPositiveAndBelow (home.root, ScaleUtils::numRoots) || ! juce::isPositiveAndBelow (home.scaleClass, ScaleUtils::numScaleClasses))
        return "following your playing";

    if (home.root == root && home.scaleClass == scaleClass)
        return "following, at home in " + name (root, scaleClass);

    // Reached only with a valid home. An invalid current scale then leaves only the home to name.
    if (! juce::isPositiveAndBelow (root, ScaleUtils::numRoots) || ! juce::isPositiveAndBelow (scaleClass, ScaleUtils::numScaleClasses))
        return "following, home " + name (home.root, home.scaleClass);

    return "home " + name (home.root, home.scaleClass) + ", now " + name (root, scaleClass);
}

void ConductorEditor::refresh()
{
    const auto chord = conductor.getChord();
    // With Follow chord off, the label shows noChord() whatever chord the processor holds.
    const auto following = Parameters::readSwitch (conductor.parameters, Vocabulary::ID::chord);
    const auto chordText = following ? ChordDisplay::nameFor (chord.mask, chord.root, chord.type, readRootIndex(), readScaleClassIndex())
                                     : ChordDisplay::noChord();

    if (chordLabel.getText() != chordText)
        chordLabel.setText (chordText, juce::dontSendNotification);

    const auto* record = getRecord();
    const auto mine = conductor.wroteRecordLast();
    const auto publishOn = Parameters::readSwitch (conductor.parameters, Vocabulary::ID::publish);

    // A read-only record outranks Publish being off: then only the read-only note is added.
    const auto source = describeSource (record, mine)
                      + (conductor.isRecordReadOnly() ? juce::String (" (read-only here: this Conductor cannot publish)")
                                                      : publishOn ? juce::String() : juce::String (" (Publish is off)"));
    const auto overwrite = describeOverwrite (record, conductor.getLastWrittenSequence(), mine, publishOn);

    // With the catalogue chosen the tonic plays no part; it stays at hand, dimmed, for
    // choosing it before the library scale.
    const auto libraryChosen = Parameters::readChoiceIndex (conductor.parameters, Vocabulary::ID::libraryScale) != Vocabulary::catalogueChoice;
    const auto tonicAlpha = libraryChosen ? 1.0f : inactiveAlpha;
    tonicLabel.setAlpha (tonicAlpha);
    tonicCombo.setAlpha (tonicAlpha);

    if (sourceLabel.getText() != source)
        sourceLabel.setText (source, juce::dontSendNotification);

    if (overwriteLabel.getText() != overwrite)
        overwriteLabel.setText (overwrite, juce::dontSendNotification);
}

void ConductorEditor::applyRootColour()
{
    const auto colour = juce::Colour (ScaleUtils::ROOT_COLOURS[(size_t) ScaleUtils::rootColourIndex (readRootIndex(), readScaleClassIndex())]);

    // Only the control captions, the slider and the tick marks take the root colour. Titles, chord
    // and status texts keep their fixed colours.
    for (auto* caption : { &rootLabel, &scaleClassLabel, &tonicLabel, &libraryLabel, &scaleSourceLabel, &memoryLabel })
        caption->setColour (juce::Label::textColourId, colour);

    memorySlider.setColour (juce::Slider::thumbColourId, colour);
    memorySlider.setColour (juce::Slider::trackColourId, colour.withAlpha (0.6f));

    for (auto* button : { &publishButton, &chordButton })
        button->setColour (juce::ToggleButton::tickColourId, colour);
}

int ConductorEditor::readRootIndex() const
{
    return Parameters::readRoot (conductor.parameters);
}

int ConductorEditor::readScaleClassIndex() const
{
    return Parameters::readScaleClass (conductor.parameters);
}

const SharedScaleData* ConductorEditor::getRecord() const noexcept
{
    // A window opened before playback starts finds the record itself.
    if (const auto* record = conductor.getRecord())
        return record;

    // Until the processor holds the record, the window reads the shared state's data itself. A
    // null there becomes "no shared record on this machine" in describeSource.
    return SharedScaleState::getInstance().data;
}
