/*
 * Builds the plug-in window and keeps it in step with the processor. The constructor creates
 * labels, the scale map, the keyboard view and four lists, each bound to a parameter through an
 * attachment. A 33 ms timer polls the parameters, the shared record, the playing scale set, the
 * notice and the snap setting, and runs the full update only when one of them changed. The held
 * notes and the filter flag are handed over on every tick. refresh() runs the keyboard update and
 * then the labels; list changes, scale-map clicks, library picks and the processor's gesture hooks
 * all call it, so the window follows at once instead of on the next tick.
 */
#include "PluginEditor.h"

#include "ChordDisplay.h"
#include "NoteEngine.h"
#include "Parameters.h"
#include "ScaleSetNames.h"
#include "ScaleSpellings.h"
#include "SharedRecordReader.h"
#include "SharedRecordWriter.h"
#include "WindowFrame.h"

#include <algorithm>
#include <array>
#include <vector>

//==============================================================================
juce::Font CorvaneAudioProcessorEditor::getInterFont (float height, int weight)
{
    // Delegates to the shared font source, so every text in the window uses the same faces.
    return InterFont::get (height, weight);
}

//==============================================================================
namespace
{
    // 33 ms gives about 30 polls per second (1000 / 33 ≈ 30.3).
    constexpr int refreshPeriodMs = 33;
    // Weights passed to getInterFont: 0 selects Regular and any non-zero value selects Bold, so
    // `bold` need only be non-zero.
    constexpr int regular = 0, bold = 1;
    constexpr int numPitchClasses = MappingVisualizer::numPitchClasses;

    using Vocabulary::Correction;
    using Vocabulary::Source;

    /** A list's item ID is its choice's index + 1 (0 is "nothing selected"). */
    constexpr int itemIdOf (int choiceIndex) noexcept          { return choiceIndex + 1; }
    // The reverse of itemIdOf: ID 3 gives index 2, and an empty list (ID 0) gives -1.
    constexpr int choiceIndexOf (int itemId) noexcept          { return itemId - 1; }

    using WindowFrame::versionAndCreditsArgb;

    //==============================================================================
    /** The layout's measures, in pixels. */
    namespace Layout
    {
        // Each measure is cut in turn from whatever remains of the area in resized(), so a column
        // placed later gets only the space that is left.
        constexpr int titleWidth = 170;
        constexpr int rowHeight = 50;
        constexpr int sourceWidth = 85, correctionWidth = 110, leftColumnInset = 8;
        constexpr int chordWidth = 140, chordCaptionWidth = 45;
        constexpr int chordCaptionInsetX = 2, chordCaptionInsetY = 12, chordInsetX = 2, chordInsetY = 10;
        constexpr int scaleClassWidth = 140, rootWidth = 70, rightColumnInset = 4;
        constexpr int versionInsetX = 8, versionInsetY = 16;
        // The keyboard band is 160 tall. After the 5-pixel top and bottom insets 150 remain, 18 of
        // them go to the key range strip and 132 to the keyboard view.
        constexpr int keyboardHeight = 160, keyboardInsetX = 10, keyboardInsetY = 5;
        // The side stack takes 22 + 4 + 34 + 30 + 22 + 4 + 28 = 144 pixels from the top of the
        // map's free side.
        constexpr int scaleSetInsetY = 6, scaleSetNameHeight = 34, scaleSetNotesHeight = 30;
        constexpr int libraryButtonHeight = 22, ownSetNameHeight = 22, ownSetHintHeight = 28, ownSetGap = 4;
        constexpr int keyRangeHeight = 18;
    }

    using WindowFrame::placeColumn;

    // Packs the mapping array into a var array in the same order, which is the form setMappings
    // takes.
    juce::var toVar (const std::array<int, numPitchClasses>& mappings)
    {
        juce::Array<juce::var> array;

        for (const auto m : mappings)
            array.add (m);

        return array;
    }
}

//==============================================================================
CorvaneAudioProcessorEditor::CorvaneAudioProcessorEditor (CorvaneAudioProcessor& p)
    : AudioProcessorEditor (&p),
      scalesJson (ScaleUtils::getScalesJson()),
      audioProcessor (p)
{
    // Font heights in pixels, passed to getInterFont.
    constexpr float titleHeight = 20.0f, captionHeight = 11.0f, chordHeight = 14.0f, versionHeight = 10.0f, scaleSetHeight = 13.0f;
    const juce::Colour versionAndCredits (versionAndCreditsArgb);

    addLabel (brandLabel, "Corvane", getInterFont (titleHeight, regular), textColour);
    addLabel (productLabel, "Aurelin", getInterFont (titleHeight, bold), textColour);

    // A click on the map writes root and class together and then redraws at once. The timer will
    // also see the new root or class and run its full update.
    scaleMapView.onScaleSelected = [this] (ScaleUtils::NoteName root, ScaleUtils::ScaleClass cls)
    {
        Parameters::setScale (audioProcessor.parameters, root, cls);
        refresh();
    };

    addAndMakeVisible (scaleMapView);
    addAndMakeVisible (mappingVisualizer);
    addAndMakeVisible (keyRangeStrip);
    keyRangeStrip.setFont (getInterFont (captionHeight, regular));
    keyRangeStrip.setScope (audioProcessor.getTrackParameters().scope());

    // Shared by the Root and Scale Class lists. Item IDs are choice index + 1, so 1 is subtracted
    // before the map is told the scale.
    const auto showListsScale = [this]
    {
        scaleMapView.setScaleName ((ScaleUtils::NoteName) (rootCombo.getSelectedId() - 1),
                                   (ScaleUtils::ScaleClass) (scaleClassCombo.getSelectedId() - 1));
        refresh();
    };

    addLabel (rootLabel, "Scale Root", getInterFont (captionHeight, regular), captionColour);
    // startOnFirstItem is false, so the attachment alone picks the first selection, and that
    // choice reaches showListsScale.
    addList (rootCombo, ScaleUtils::spelledRootNames(), false, rootAttachment, Vocabulary::ID::root, showListsScale);

    addLabel (scaleClassLabel, "Scale Class", getInterFont (captionHeight, regular), captionColour);
    addList (scaleClassCombo, Parameters::choiceNames (audioProcessor.parameters, Vocabulary::ID::scaleClass),
             false, scaleClassAttachment, Vocabulary::ID::scaleClass, showListsScale);

    addLabel (chordCaptionLabel, "Chord", getInterFont (captionHeight, regular), captionColour);
    addLabel (chordLabel, ChordDisplay::noChord(), getInterFont (chordHeight, bold), textColour);

    addLabel (sourceLabel, "Source", getInterFont (captionHeight, regular), captionColour);
    // Source and Correction start on ID 1 without notification; the attachment then moves them to
    // the parameter's value.
    addList (sourceCombo, Parameters::choiceNames (audioProcessor.parameters, Vocabulary::ID::source), true,
             sourceAttachment, Vocabulary::ID::source, [this]
    {
        refresh();
        resized();   // the chord column comes and goes with the source
    });

    addLabel (correctionLabel, "Correction", getInterFont (captionHeight, regular), captionColour);
    addList (correctionCombo, Parameters::choiceNames (audioProcessor.parameters, Vocabulary::ID::correction), true,
             correctionAttachment, Vocabulary::ID::correction, [this] { refresh(); });

    // The row beside the lists has room for the version alone; the build's date and
    // time show when the pointer rests on it.
    const auto version = juce::String ("v") + AURELIN_VERSION_STRING;
    addLabel (versionLabel, version, getInterFont (versionHeight, regular), versionAndCredits);
    // __DATE__ and __TIME__ are fixed when this file is compiled, so the tooltip shows the build
    // stamp.
    versionLabel.setTooltip (version + " | " + __DATE__ + " " + __TIME__);
    addLabel (creditsLabel, "by Corvane and Dovetone", getInterFont (titleHeight, regular), versionAndCredits);
    creditsLabel.setJustificationType (juce::Justification::centred);

    // Over the scale map's free left side; the map under them takes the clicks.
    addLabel (scaleSetLabel, {}, getInterFont (scaleSetHeight, bold), textColour);
    addLabel (scaleSetNotesLabel, {}, getInterFont (captionHeight, regular), captionColour);

    for (auto* label : { &scaleSetLabel, &scaleSetNotesLabel })
    {
        // Top-left alignment keeps a name that wraps onto two lines starting at the top of its
        // slot.
        label->setJustificationType (juce::Justification::topLeft);
        label->setInterceptsMouseClicks (false, false);
    }

    libraryButton.setButtonText (juce::String (juce::CharPointer_UTF8 ("Library \xe2\x96\xbe")));
    libraryButton.setTooltip ("Library scales from any tonic, your own set, and the scales in your scales folder");
    // interLookAndFeel is a member, so the destructor must detach it from this button before it
    // goes.
    libraryButton.setLookAndFeel (&interLookAndFeel);
    libraryButton.onClick = [this] { showLibraryMenu(); };
    addAndMakeVisible (libraryButton);

    ownSetNameEditor.setFont (getInterFont (captionHeight, regular));
    ownSetNameEditor.setTextToShowWhenEmpty ("Name this set", captionColour);
    // Caps the number of characters the field accepts at the set-choice limit.
    ownSetNameEditor.setInputRestrictions (ScaleSetChoice::maxOwnSetNameLength);
    // Keeps the own set's intervals and replaces only its name, then redraws the labels so "name
    // on tonic" follows the typing.
    ownSetNameEditor.onTextChange = [this]
    {
        auto& choice = audioProcessor.getScaleSetChoice();
        choice.setOwnSet (choice.getOwnSet().intervals, ownSetNameEditor.getText());
        updateDisplayLabels();
    };
    // Added hidden; updateOwnSetControls shows it only while the own set is chosen.
    addChildComponent (ownSetNameEditor);

    addLabel (ownSetHintLabel, "Click keys to add or remove notes", getInterFont (captionHeight, regular), captionColour);
    ownSetHintLabel.setJustificationType (juce::Justification::topLeft);
    ownSetHintLabel.setVisible (false);

    // The timer later keeps this text current and sets it only when it differs.
    addLabel (scaleSourceLabel, describeScaleSource(), getInterFont (captionHeight, regular), captionColour);
    scaleSourceLabel.setJustificationType (juce::Justification::centred);

    interruptButton.setButtonText ("Interrupt");
    interruptButton.setColour (juce::ToggleButton::textColourId, textColour);
    addAndMakeVisible (interruptButton);
    interruptAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        audioProcessor.parameters, Vocabulary::ID::interrupt, interruptButton);

    // The processor calls these when a gesture begins on root, scale class or mode, so the
    // keyboard redraws without waiting for a tick.
    audioProcessor.onRootGestureStart = [this] { refresh(); };
    audioProcessor.onScaleClassGestureStart = [this] { refresh(); };
    audioProcessor.onModeGestureStart = [this] { refresh(); };

    // Draws the first state before any tick. lastRoot starts at -1, so the first tick runs the
    // full update anyway.
    updateDisplayLabels();
    updateMappingVisualizer();
    applyRootColour();

    // Started last, because every tick reads children that must already exist.
    startTimer (refreshPeriodMs);
    // Changing the size from zero triggers resized(), so the first layout runs only after every
    // child has been added.
    setSize (windowWidth, windowHeight);
}

CorvaneAudioProcessorEditor::~CorvaneAudioProcessorEditor()
{
    // Stopped first, so no tick can run while members are being torn down.
    stopTimer();

    // The processor outlives this window and keeps calling whatever hooks it holds.
    audioProcessor.onRootGestureStart = nullptr;
    audioProcessor.onScaleClassGestureStart = nullptr;
    audioProcessor.onModeGestureStart = nullptr;

    // The look-and-feel is declared after the lists, so it goes before them.
    for (auto* list : { &rootCombo, &scaleClassCombo, &sourceCombo, &correctionCombo })
        list->setLookAndFeel (nullptr);

    // The library button also uses the member look-and-feel and must drop it here.
    libraryButton.setLookAndFeel (nullptr);
}

void CorvaneAudioProcessorEditor::addLabel (juce::Label& label, const juce::String& text, juce::Font font, juce::Colour colour)
{
    WindowFrame::addLabel (*this, label, text, font, colour);
}

void CorvaneAudioProcessorEditor::addList (juce::ComboBox& list, const juce::StringArray& items, bool startOnFirstItem,
                                           std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& attachment,
                                           const juce::String& parameterID, std::function<void()> onChange)
{
    // Items get IDs 1..n, matching itemIdOf: choice 0 has ID 1.
    list.addItemList (items, 1);

    // No notification here, so onChange does not fire for this provisional selection.
    if (startOnFirstItem)
        list.setSelectedId (itemIdOf (0), juce::dontSendNotification);

    // Installed before the attachment, which selects the parameter's choice with a
    // synchronous notification, so the handler sees the first selection too.
    list.onChange = std::move (onChange);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (audioProcessor.parameters,
                                                                                           parameterID, list);
    // Cleared again in the destructor, because the look-and-feel is a member declared after the
    // lists.
    list.setLookAndFeel (&interLookAndFeel);
    addAndMakeVisible (list);
}

//==============================================================================
void CorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The background comes from the shared frame code, so this window matches its sibling windows.
    WindowFrame::paint (g, getLocalBounds());
}

void CorvaneAudioProcessorEditor::resized()
{
    using namespace Layout;

    auto area = getLocalBounds();
    // Places the header and footer pieces and returns the box for the scale-source line; what
    // remains of area below is used for the rest.
    scaleSourceLabel.setBounds (WindowFrame::layOutHeaderAndFooter (area, titleWidth, creditsLabel, brandLabel,
                                                                    productLabel, interruptButton));

    auto row = area.removeFromBottom (rowHeight);
    // The timer calls resized() again whenever the record's availability changes, so these
    // visibilities stay current.
    const auto recordAvailable = getSharedRecord() != nullptr;

    sourceLabel.setVisible (recordAvailable);
    sourceCombo.setVisible (recordAvailable);

    if (recordAvailable)
        placeColumn (row.removeFromLeft (sourceWidth), leftColumnInset, sourceLabel, sourceCombo);

    placeColumn (row.removeFromLeft (correctionWidth), leftColumnInset, correctionLabel, correctionCombo);

    // Without a record the chord column stays hidden, even if the Source list says Chord.
    const auto showChord = recordAvailable && selectedSource() == Source::chord;
    chordCaptionLabel.setVisible (showChord);
    chordLabel.setVisible (showChord);

    if (showChord)
    {
        auto chordColumn = row.removeFromLeft (chordWidth);
        chordCaptionLabel.setBounds (chordColumn.removeFromLeft (chordCaptionWidth).reduced (chordCaptionInsetX, chordCaptionInsetY));
        chordLabel.setBounds (chordColumn.reduced (chordInsetX, chordInsetY));
    }

    // The right-hand columns are taken from the right, so the version label gets whatever lies
    // between the left and right columns.
    placeColumn (row.removeFromRight (scaleClassWidth), rightColumnInset, scaleClassLabel, scaleClassCombo);
    placeColumn (row.removeFromRight (rootWidth), rightColumnInset, rootLabel, rootCombo);
    versionLabel.setBounds (row.reduced (versionInsetX, versionInsetY));

    auto keyboardArea = area.removeFromBottom (Layout::keyboardHeight).reduced (keyboardInsetX, keyboardInsetY);
    keyRangeStrip.setBounds (keyboardArea.removeFromBottom (keyRangeHeight));
    mappingVisualizer.setBounds (keyboardArea);
    // The map fills all the remaining area; the library button and the set labels are placed over
    // its left part.
    scaleMapView.setBounds (area);

    // The side of the map that its ring of figures leaves free.
    auto side = area.removeFromLeft ((area.getWidth() - area.getHeight()) / 2).reduced (leftColumnInset, scaleSetInsetY);
    libraryButton.setBounds (side.removeFromTop (libraryButtonHeight));
    side.removeFromTop (ownSetGap);
    scaleSetLabel.setBounds (side.removeFromTop (scaleSetNameHeight));
    scaleSetNotesLabel.setBounds (side.removeFromTop (scaleSetNotesHeight));
    ownSetNameEditor.setBounds (side.removeFromTop (ownSetNameHeight));
    side.removeFromTop (ownSetGap);
    ownSetHintLabel.setBounds (side.removeFromTop (ownSetHintHeight));
}

//==============================================================================
void CorvaneAudioProcessorEditor::showLibraryMenu()
{
    // The menu answers asynchronously and the window may be closed before then; SafePointer
    // becomes null in that case, and the callback checks it.
    juce::Component::SafePointer<CorvaneAudioProcessorEditor> window (this);

    // The menu may spread its items over up to three columns.
    libraryMenu.create().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&libraryButton)
                                                                  .withMaximumNumColumns (3),
                                        [window] (int itemId)
    {
        if (window != nullptr)
        {
            window->libraryMenu.perform (itemId);
            window->refresh();
        }
    });
}

void CorvaneAudioProcessorEditor::toggleOwnSetKey (int pitchClass)
{
    auto& choice = audioProcessor.getScaleSetChoice();
    const auto own = choice.getOwnSet();
    const auto tonic = Parameters::readChoiceIndex (audioProcessor.parameters, Vocabulary::ID::tonic);
    // The key is turned into an interval above the tonic. For example, tonic 2 and key 6 give
    // interval 4, so bit 4 (0x10) of the set flips.
    const auto interval = PitchClassSet::pitchClassOf (pitchClass - tonic);

    // The tonic stays: a set always has one, and so is never empty.
    if (interval != 0)
        choice.setOwnSet ((std::uint16_t) (own.intervals ^ (1u << interval)), own.name);
}

void CorvaneAudioProcessorEditor::updateOwnSetControls()
{
    // Runs on every tick; the block below acts only when the choice flips, so the click handler is
    // not rebuilt 30 times a second.
    const auto chosen = audioProcessor.getScaleSetChoice().ownSetChosen();

    if (chosen != lastOwnSetChosen)
    {
        lastOwnSetChosen = chosen;
        ownSetNameEditor.setVisible (chosen);
        ownSetHintLabel.setVisible (chosen);
        // While the own set is chosen, a key click toggles that pitch class; otherwise an empty
        // handler is installed.
        mappingVisualizer.setOnKeyClicked (chosen ? std::function<void (int)> ([this] (int pitchClass) { toggleOwnSetKey (pitchClass); })
                                                  : std::function<void (int)>());
    }

    // A name restored or taken from the scales folder shows, unless it is being typed.
    if (chosen && ! ownSetNameEditor.hasKeyboardFocus (true))
        if (const auto name = audioProcessor.getScaleSetChoice().getOwnSet().name; ownSetNameEditor.getText() != name)
            ownSetNameEditor.setText (name, juce::dontSendNotification);
}

//==============================================================================
void CorvaneAudioProcessorEditor::timerCallback()
{
    // Everything that decides the full update is read once up front and then compared with the
    // values kept from the last update.
    const auto root = readRootIndex();
    const auto scaleClass = readScaleClassIndex();
    const auto* record = getSharedRecord();
    const auto chordMask = followedChordMask();
    const auto snap = audioProcessor.getTrackParameters().snap();

    keyRangeStrip.setScope (audioProcessor.getTrackParameters().scope());

    // When the record appears or disappears, the layout is redone, because the Source and chord
    // columns depend on it.
    if ((record != nullptr) != lastSharedStateAvailable)
    {
        lastSharedStateAvailable = record != nullptr;
        resized();   // the Source and chord columns depend on the record
    }

    const auto playingSet = audioProcessor.getPlayingScaleSet();
    const auto scaleNotice = audioProcessor.getScaleNotice();

    // The full update runs only when at least one of these six values differs from the last one
    // seen.
    if (root != lastRoot || scaleClass != lastScaleClass || chordMask != lastChordMask || snap != lastSnap
        || ! (playingSet == lastPlayingSet) || scaleNotice != lastScaleNotice)
    {
        lastRoot = root;
        lastScaleClass = scaleClass;
        lastChordMask = chordMask;
        lastPlayingSet = playingSet;
        lastScaleNotice = scaleNotice;
        lastSnap = snap;

        scaleMapView.setScaleName ((ScaleUtils::NoteName) root, (ScaleUtils::ScaleClass) scaleClass);
        applyRootColour();
        updateDisplayLabels();
        updateMappingVisualizer();
    }

    // The own-set controls are checked on every tick, since typing and restored names change
    // outside the compared values.
    updateOwnSetControls();

    // Compared first, so the label is set only when its text actually changes.
    if (const auto source = describeScaleSource(); source != scaleSourceLabel.getText())
        scaleSourceLabel.setText (source, juce::dontSendNotification);

    // The held notes and the filter flag change between full updates, so they are
    // handed over on every tick.
    juce::uint16 membership = 0;

    // Which set counts for held notes: a published chord when Source is Chord and the chord is
    // non-empty, else the playing set, else the JSON scale for root and class.
    if (selectedSource() == Source::chord && chordMask != 0)
        membership = chordMask;
    else if (playingSet.isPresent())
        membership = playingSet.set;
    else
        membership = ScaleUtils::toPitchMap (ScaleUtils::findScale (root, (ScaleUtils::ScaleClass) scaleClass, scalesJson)).mask();

    // Also set in updateMappingVisualizer; repeated here so the flag follows the Correction list
    // on every tick.
    mappingVisualizer.setFilterMode (selectedCorrection() == Correction::filter);

    auto notes = audioProcessor.getActiveNotes();

    // A note is marked outside when its input pitch class lies outside 0..11 or is missing from
    // membership. For example, F# (6) against a mask without bit 6 is outside.
    for (auto& held : notes)
        held.outsideMask = ! (juce::isPositiveAndBelow (held.inputPitchClass, numPitchClasses)
                              && PitchClassSet::contains (membership, held.inputPitchClass));

    mappingVisualizer.setActiveNotes (std::move (notes));
}

void CorvaneAudioProcessorEditor::updateDisplayLabels()
{
    const auto* shared = getSharedRecord();
    const auto follows = audioProcessor.getTrackParameters().followsPublisher();
    // A chord name is shown only with a record that this instance follows; otherwise the
    // placeholder from noChord is shown.
    const auto text = shared != nullptr && follows ? ChordDisplay::nameFor (*shared, readRootIndex(), readScaleClassIndex())
                                        : ChordDisplay::noChord();

    chordLabel.setText (text, juce::dontSendNotification);
    // The placeholder gets no tooltip; any real name does, since the fixed width may cut it short.
    chordLabel.setTooltip (text != ChordDisplay::noChord() ? text : juce::String());   // a long name is squeezed to fit

    const auto playingSet = audioProcessor.getPlayingScaleSet();
    const auto notice = audioProcessor.getScaleNotice();
    const auto own = audioProcessor.getScaleSetChoice().getOwnSet();
    // The typed name is used only when a set plays, the own set is chosen, it comes from no
    // library entry, and the name is not empty. For example, "Dusk" over tonic D reads "Dusk on
    // D".
    const auto isOwnSet = playingSet.isPresent() && audioProcessor.getScaleSetChoice().ownSetChosen()
                       && playingSet.libraryEntry == RecordScaleSet::noLibraryEntry && own.name.isNotEmpty();
    const auto setName = isOwnSet ? own.name + " on " + ScaleSetNames::spell (playingSet, playingSet.tonic)
                                  : ScaleSetNames::nameOf (playingSet);
    scaleSetLabel.setText (playingSet.isPresent() ? setName : juce::String(), juce::dontSendNotification);
    // Without a playing set, the name line is empty and the notes line shows the processor's
    // notice instead.
    scaleSetNotesLabel.setText (playingSet.isPresent() ? ScaleSetNames::spelledNotes (playingSet) : notice, juce::dontSendNotification);

    // Only when both lists hold a selection; an empty list (ID 0) would otherwise become index -1.
    if (rootCombo.getSelectedId() > 0 && scaleClassCombo.getSelectedId() > 0)
        scaleMapView.setScaleName ((ScaleUtils::NoteName) (rootCombo.getSelectedId() - 1),
                                   (ScaleUtils::ScaleClass) (scaleClassCombo.getSelectedId() - 1));
}

void CorvaneAudioProcessorEditor::updateMappingVisualizer()
{
    const auto source = selectedSource();
    const auto correction = selectedCorrection();
    const auto root = readRootIndex();
    const auto cls = readScaleClassIndex();

    mappingVisualizer.setHighlightColour (rootColourFor());
    mappingVisualizer.setSpellingScaleName (ScaleSpellings::buildScaleName (root, ScaleUtils::classKeyFor ((ScaleUtils::ScaleClass) cls)));
    mappingVisualizer.setFilterMode (correction == Correction::filter);
    mappingVisualizer.setStackWhiteMode (correction == Correction::stackWhite);
    // The default stack count is the number of white keys; the stackWhite branch below replaces it
    // with the rule's length.
    mappingVisualizer.setStackNoteCount ((int) MappingVisualizer::WHITE_KEYS.size());

    const auto chordInUse = source == Source::chord && followedChordMask() != 0;
    const auto scaleMappings = ScaleUtils::findScale (root, (ScaleUtils::ScaleClass) cls, scalesJson);
    const auto playingSet = audioProcessor.getPlayingScaleSet();
    // A playing set takes precedence over the JSON scale for root and class.
    const auto pitchMap = playingSet.isPresent() ? NoteEngine::pitchMapOf (playingSet.set)
                                                 : ScaleUtils::toPitchMap (scaleMappings);

    // The followed chord is used when Source is Chord and the chord is non-empty; otherwise the
    // mask falls back to the pitch map's mask.
    auto mask = chordInUse ? followedChordMask() : (juce::uint16) 0;

    if (mask == 0)
        mask = pitchMap.mask();

    // Cleared first; only the filter and stack branches set a highlight, so every other correction
    // shows none.
    mappingVisualizer.setHighlightMask (0);

    // Where each key goes is the engine's answer by its own rules. The one input of the
    // window's own: with Source = Chord and no chord published, Corrective shows each
    // key's nearest scale tone, where the engine plays the scale's pitch map.
    const auto rules = NoteEngine::Rules::make (correction, mask, source == Source::chord, &pitchMap,
                                                audioProcessor.getTrackParameters().snap());
    const auto mappings = toVar (NoteEngine::keyboardMapping (rules));
    // At least 1, so a zero-length rule still lights one key.
    const auto stackLength = juce::jmax (1, rules.length);

    if (correction == Correction::filter)
    {
        mappingVisualizer.setHighlightMask (mask);
        mappingVisualizer.setMappings (mappings);
    }
    else if (correction == Correction::stackChromatic)
    {
        mappingVisualizer.setMappings (mappings);
        // The lowest stackLength pitch classes light up: a length of 5 gives 0x1F (0 to 4), and
        // anything from 12 up gives 0xFFF.
        mappingVisualizer.setHighlightMask ((juce::uint16) ((1u << juce::jmin (stackLength, numPitchClasses)) - 1u));
    }
    else if (correction == Correction::stackWhite)
    {
        // The keys that play the first pass through the list, C always among them.
        const auto highlightedKeys = juce::jlimit (1, (int) MappingVisualizer::WHITE_KEYS.size(), rules.length);
        // The count is clamped to 1..number of white keys: a length of 0 lights one key, and a
        // length above the count lights them all.
        juce::uint16 highlight = 0;

        for (int w = 0; w < highlightedKeys; ++w)
            highlight = (juce::uint16) (highlight | (1u << MappingVisualizer::WHITE_KEYS[(size_t) w]));

        mappingVisualizer.setStackNoteCount (stackLength);
        mappingVisualizer.setMappings (mappings);
        mappingVisualizer.setHighlightMask (highlight);
    }
    else
    {
        if (MappingVisualizer::isDebugLogEnabled && ! (source == Source::chord && mask != 0))
        {
            MappingVisualizer::appendDebugLog ("ELSE BRANCH HIT - calling setMappings with scaleMappings\n");

            juce::String line ("setMappings data: ");

            for (int k = 0; k < pitchMap.numEntries; ++k)
                line << pitchMap.entries[(size_t) k] << " ";

            MappingVisualizer::appendDebugLog (line + "\n");
        }

        // Any other correction sets only the mappings, so the highlight cleared above stays 0.
        mappingVisualizer.setMappings (mappings);
    }
}

Vocabulary::Source CorvaneAudioProcessorEditor::selectedSource() const
{
    // Converts the list's item ID back to a choice index before mapping it to a Source.
    return Vocabulary::toSource (choiceIndexOf (sourceCombo.getSelectedId()));
}

Vocabulary::Correction CorvaneAudioProcessorEditor::selectedCorrection() const
{
    return Vocabulary::toCorrection (choiceIndexOf (correctionCombo.getSelectedId()));
}

//==============================================================================
void CorvaneAudioProcessorEditor::refresh()
{
    // The keyboard first, then the labels; the labels also hand the lists' scale to the map.
    updateMappingVisualizer();
    updateDisplayLabels();
}

juce::Colour CorvaneAudioProcessorEditor::rootColourFor() const
{
    // The index depends on the scale class as well as the root, and it selects an entry of
    // ROOT_COLOURS.
    const auto index = ScaleUtils::rootColourIndex (readRootIndex(), readScaleClassIndex());
    return juce::Colour (ScaleUtils::ROOT_COLOURS[(size_t) index]);
}

void CorvaneAudioProcessorEditor::applyRootColour()
{
    const auto colour = rootColourFor();

    // The same colour goes on the four list captions, the toggle's tick and the key range strip's
    // accent.
    for (auto* caption : { &sourceLabel, &correctionLabel, &rootLabel, &scaleClassLabel })
        caption->setColour (juce::Label::textColourId, colour);

    interruptButton.setColour (juce::ToggleButton::tickColourId, colour);
    keyRangeStrip.setAccentColour (colour);
}

int CorvaneAudioProcessorEditor::readRootIndex() const
{
    return Parameters::readRoot (audioProcessor.parameters);
}

int CorvaneAudioProcessorEditor::readScaleClassIndex() const
{
    return Parameters::readScaleClass (audioProcessor.parameters);
}

SharedScaleData* CorvaneAudioProcessorEditor::getSharedRecord() const noexcept
{
    // While withheld, the record counts as absent for every caller, since all reads come through
    // here.
    return sharedRecordWithheld ? nullptr : SharedScaleState::getInstance().data;
}

juce::uint16 CorvaneAudioProcessorEditor::followedChordMask() const noexcept
{
    const auto* record = getSharedRecord();
    // Gives 0 both when there is no record and when the instance does not follow the publisher.
    return record != nullptr && audioProcessor.getTrackParameters().followsPublisher() ? record->chordMask : (juce::uint16) 0;
}

juce::String CorvaneAudioProcessorEditor::describeScaleSource() const
{
    const auto* record = getSharedRecord();

    // Not following is checked first and is reported even when the record's scale matches.
    if (record != nullptr && ! audioProcessor.getTrackParameters().followsPublisher())
        return "Own scale: not following the publisher";

    // Empty when there is no record, when the record's sequence reads 0, or when its root or class
    // differ from this instance's parameters.
    if (record == nullptr || SharedRecordReader::readSequence (*record) == 0
        || record->root != readRootIndex() || record->scaleClass != readScaleClassIndex())
        return {};

    // When the publisher has no known name, the generic line below is shown instead.
    if (const auto* name = publisherName (RecordProvenance::of (*record).publisher))
        return juce::String ("Scale from ") + name;

    return "Scale from a publisher";
}
