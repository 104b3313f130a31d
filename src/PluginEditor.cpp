/*
 * Builds and runs the plug-in window: a scale map, a keyboard-style mapping view, caption labels,
 * and four lists plus a toggle bound to the processor's parameters through attachments. Changes
 * flow two ways. List handlers and the scale map write the parameters and call refresh. A 33 ms
 * timer polls the parameters and the shared record, redoes the layout when the record appears or
 * vanishes, and hands the held notes to the visualizer on every tick. The displayed mappings are
 * computed here from root, scale class, source and correction. The processor's gesture hooks are
 * set in the constructor and cleared in the destructor.
 */
#include "PluginEditor.h"
#include "PitchClassSet.h"

#include "ChordDisplay.h"
#include "SharedRecordWriter.h"
#include "WindowFrame.h"
#include "ScaleSpellings.h"

#include <algorithm>
#include <array>
#include <vector>

//==============================================================================
juce::Font CorvaneAudioProcessorEditor::getInterFont (float height, int weight)
{
    // Labels made by this editor get their fonts through this one call.
    return InterFont::get (height, weight);
}

//==============================================================================
namespace
{
    // Timer period of the polling loop: 33 ms is about 30 ticks a second, and each tick reads the
    // parameters and the held notes.
    constexpr int refreshPeriodMs = 33;
    // Weight arguments for getInterFont.
    constexpr int regular = 0, bold = 1;
    constexpr int numPitchClasses = MappingVisualizer::numPitchClasses;

    // The highest choice index of ROOT and SCALE_CLASS: index / highest is the
    // normalised value.
    constexpr float highestRoot = (float) (ScaleUtils::numRoots - 1);
    constexpr float highestScaleClass = (float) (ScaleUtils::numScaleClasses - 1);

    // Item IDs of the Source and Correction lists (the parameter's choice index + 1).
    constexpr int chordSourceId = 2;
    constexpr int filterCorrectionId = 2;

    // Choice indices of Correction as updateMappingVisualizer reads them.
    constexpr int filterCorrection = 1, stackChromCorrection = 2, stackWhiteCorrection = 3;

    using WindowFrame::versionAndCreditsArgb;

    //==============================================================================
    /** The layout's measures, in pixels. */
    namespace Layout
    {
        constexpr int titleWidth = 170;
        constexpr int rowHeight = 50;
        constexpr int sourceWidth = 85, correctionWidth = 110, leftColumnInset = 8;
        constexpr int chordWidth = 140, chordCaptionWidth = 45;
        constexpr int chordCaptionInsetX = 2, chordCaptionInsetY = 12, chordInsetX = 2, chordInsetY = 10;
        constexpr int scaleClassWidth = 140, rootWidth = 70, rightColumnInset = 4;
        constexpr int versionInsetX = 8, versionInsetY = 16;
        constexpr int keyboardHeight = 160, keyboardInsetX = 10, keyboardInsetY = 5;
    }

    using WindowFrame::placeColumn;

    /** Bit k set for each pitch class k that the pitch map sends to itself. */
    juce::uint16 maskOfPitchMap (const juce::var& pitchMap)
    {
        // Example: entries {0, 0, 2, ...} set bits 0 and 2 but leave bit 1 clear, because entry 1
        // maps elsewhere.
        juce::uint16 mask = 0;

        // A var that is not an array gives mask 0, and a map shorter than numPitchClasses sets
        // only the bits it covers.
        if (const auto* entries = pitchMap.getArray())
            for (int k = 0; k < juce::jmin (numPitchClasses, entries->size()); ++k)
                if ((int) entries->getReference (k) == k)
                    mask = (juce::uint16) (mask | (1u << k));

        return mask;
    }

    /** The pitch classes of a mask from C upwards. */
    std::vector<int> ascendingPitchClasses (juce::uint16 mask)
    {
        // Only the first length entries of the list are filled and copied, so mask 0 gives an
        // empty vector; bits 0, 4 and 7 give {0, 4, 7}.
        PitchClassSet::List list {};
        const auto length = PitchClassSet::ascending (mask, list);
        return { list.begin(), list.begin() + length };
    }

    // Wraps the table as a var array, the same shape as a scale's pitch map, which is what
    // setMappings takes.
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
    // Font heights for the title, captions, chord name and version rows.
    constexpr float titleHeight = 20.0f, captionHeight = 11.0f, chordHeight = 14.0f, versionHeight = 10.0f;
    const juce::Colour versionAndCredits (versionAndCreditsArgb);

    addLabel (brandLabel, "Corvane", getInterFont (titleHeight, regular), textColour);
    addLabel (productLabel, "Aurelin", getInterFont (titleHeight, bold), textColour);

    // Clicking a scale turns its root and class indices into normalised values by dividing by the
    // highest index, the inverse of readRootIndex and readScaleClassIndex.
    scaleMapView.onScaleSelected = [this] (ScaleUtils::NoteName root, ScaleUtils::ScaleClass cls)
    {
        // Two plain value changes, no gesture: the host hears of the new scale at once.
        audioProcessor.parameters.getParameter ("ROOT")->setValueNotifyingHost ((float) root / highestRoot);
        audioProcessor.parameters.getParameter ("SCALE_CLASS")->setValueNotifyingHost ((float) cls / highestScaleClass);
        // Called here so the visualizer and chord label follow the click without waiting for the
        // next timer tick.
        refresh();
    };

    addAndMakeVisible (scaleMapView);
    addAndMakeVisible (mappingVisualizer);

    // Shared by the Root and Scale Class lists: item IDs start at 1, so ID - 1 is the choice index
    // handed to the scale map.
    const auto showListsScale = [this]
    {
        scaleMapView.setScaleName ((ScaleUtils::NoteName) (rootCombo.getSelectedId() - 1),
                                   (ScaleUtils::ScaleClass) (scaleClassCombo.getSelectedId() - 1));
        refresh();
    };

    juce::StringArray rootNames;

    // Names are added in note-index order, so a list ID - 1 matches the ROOT parameter's choice
    // index.
    for (int root = 0; root < ScaleUtils::numRoots; ++root)
        rootNames.add (ScaleUtils::noteToString ((ScaleUtils::NoteName) root));

    addLabel (rootLabel, "Scale Root", getInterFont (captionHeight, regular), captionColour);
    addList (rootCombo, rootNames, false, rootAttachment, "ROOT", showListsScale);

    addLabel (scaleClassLabel, "Scale Class", getInterFont (captionHeight, regular), captionColour);
    addList (scaleClassCombo,
             { "Acoustic", "Diatonic", "Harmonic Major", "Harmonic Minor", "Octatonic", "Hexatonic", "Whole Tone" },
             false, scaleClassAttachment, "SCALE_CLASS", showListsScale);

    addLabel (chordCaptionLabel, "Chord", getInterFont (captionHeight, regular), captionColour);
    addLabel (chordLabel, ChordDisplay::noChord(), getInterFont (chordHeight, bold), textColour);

    addLabel (sourceLabel, "Source", getInterFont (captionHeight, regular), captionColour);
    // Source and Correction start on their first item, so they show a choice even before the
    // attachment selects the stored one.
    addList (sourceCombo, { "Scale", "Chord" }, true, sourceAttachment, "SOURCE", [this]
    {
        refresh();
        resized();   // the chord column comes and goes with the source
    });

    addLabel (correctionLabel, "Correction", getInterFont (captionHeight, regular), captionColour);
    addList (correctionCombo, { "Corrective", "Filter", "Stack (Chrom)", "Stack (White)" }, true,
             correctionAttachment, "CORRECTION", [this] { refresh(); });

    // The stamp joins the version macro with the compiler's build date and time, so each build can
    // be told apart in the window.
    const auto buildStamp = juce::String ("v") + AURELIN_VERSION_STRING + " | " + __DATE__ + " " + __TIME__;
    addLabel (versionLabel, buildStamp, getInterFont (versionHeight, regular), versionAndCredits);
    versionLabel.setTooltip (buildStamp);   // the row leaves the stamp little room
    addLabel (creditsLabel, "by Corvane and Dovetone", getInterFont (titleHeight, regular), versionAndCredits);
    creditsLabel.setJustificationType (juce::Justification::centred);

    // Empty unless a shared record matches the current root and class; the timer keeps it up to
    // date.
    addLabel (scaleSourceLabel, describeScaleSource(), getInterFont (captionHeight, regular), captionColour);
    scaleSourceLabel.setJustificationType (juce::Justification::centred);

    interruptButton.setButtonText ("Interrupt");
    interruptButton.setColour (juce::ToggleButton::textColourId, textColour);
    addAndMakeVisible (interruptButton);
    // Bound to INTERRUPT, which decides whether the processor re-sounds held notes when the scale
    // or chord changes.
    interruptAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        audioProcessor.parameters, "INTERRUPT", interruptButton);

    // The processor calls these when a gesture starts on root, on scale class, or on source or
    // correction, so the display catches up before the next tick.
    audioProcessor.onRootGestureStart = [this] { refresh(); };
    audioProcessor.onScaleClassGestureStart = [this] { refresh(); };
    audioProcessor.onModeGestureStart = [this] { refresh(); };

    // The first draw uses the parameters as they stand, before any timer tick has run.
    updateDisplayLabels();
    updateMappingVisualizer();
    applyRootColour();

    // Polling is what catches host automation and shared-record changes, which no list handler
    // sees.
    startTimer (refreshPeriodMs);
    // setSize triggers resized, so the layout is first computed here, after every control has been
    // added.
    setSize (windowWidth, windowHeight);
}

CorvaneAudioProcessorEditor::~CorvaneAudioProcessorEditor()
{
    // Stopped first so no tick runs while members are being torn down.
    stopTimer();

    // The processor outlives this window and keeps calling whatever hooks it holds.
    audioProcessor.onRootGestureStart = nullptr;
    audioProcessor.onScaleClassGestureStart = nullptr;
    audioProcessor.onModeGestureStart = nullptr;

    // The look-and-feel is declared after the lists, so it goes before them.
    for (auto* list : { &rootCombo, &scaleClassCombo, &sourceCombo, &correctionCombo })
        list->setLookAndFeel (nullptr);
}

void CorvaneAudioProcessorEditor::addLabel (juce::Label& label, const juce::String& text, juce::Font font, juce::Colour colour)
{
    WindowFrame::addLabel (*this, label, text, font, colour);
}

void CorvaneAudioProcessorEditor::addList (juce::ComboBox& list, const juce::StringArray& items, bool startOnFirstItem,
                                           std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& attachment,
                                           const juce::String& parameterID, std::function<void()> onChange)
{
    // Item IDs start at 1, so a list's ID is the parameter's choice index + 1, and ID 0 means
    // nothing is selected.
    list.addItemList (items, 1);

    if (startOnFirstItem)
        list.setSelectedId (1, juce::dontSendNotification);

    // Installed before the attachment, which selects the parameter's choice with a
    // synchronous notification, so the handler sees the first selection too.
    list.onChange = std::move (onChange);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (audioProcessor.parameters,
                                                                                           parameterID, list);
    // Each list uses the Inter look-and-feel; the destructor detaches it again before
    // interLookAndFeel is destroyed.
    list.setLookAndFeel (&interLookAndFeel);
    addAndMakeVisible (list);
}

//==============================================================================
void CorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    WindowFrame::paint (g, getLocalBounds());
}

void CorvaneAudioProcessorEditor::resized()
{
    using namespace Layout;

    auto area = getLocalBounds();
    // The helper places the title, credits and Interrupt toggle and returns the bounds for the
    // scale-source caption; the rest of area is shared out below.
    scaleSourceLabel.setBounds (WindowFrame::layOutHeaderAndFooter (area, titleWidth, creditsLabel, brandLabel,
                                                                    productLabel, interruptButton));

    // The control row is the bottom 50 px; columns are cut from its left and right ends, and the
    // version label gets the middle.
    auto row = area.removeFromBottom (rowHeight);
    // Without a shared record there is no chord to follow, so the Source list is hidden and the
    // columns after it move left.
    const auto recordAvailable = getSharedRecord() != nullptr;

    sourceLabel.setVisible (recordAvailable);
    sourceCombo.setVisible (recordAvailable);

    if (recordAvailable)
        placeColumn (row.removeFromLeft (sourceWidth), leftColumnInset, sourceLabel, sourceCombo);

    placeColumn (row.removeFromLeft (correctionWidth), leftColumnInset, correctionLabel, correctionCombo);

    // The chord column appears only when Source is set to Chord (ID 2) and a record exists.
    const auto showChord = recordAvailable && sourceCombo.getSelectedId() == chordSourceId;
    chordCaptionLabel.setVisible (showChord);
    chordLabel.setVisible (showChord);

    if (showChord)
    {
        auto chordColumn = row.removeFromLeft (chordWidth);
        chordCaptionLabel.setBounds (chordColumn.removeFromLeft (chordCaptionWidth).reduced (chordCaptionInsetX, chordCaptionInsetY));
        chordLabel.setBounds (chordColumn.reduced (chordInsetX, chordInsetY));
    }

    placeColumn (row.removeFromRight (scaleClassWidth), rightColumnInset, scaleClassLabel, scaleClassCombo);
    placeColumn (row.removeFromRight (rootWidth), rightColumnInset, rootLabel, rootCombo);
    // The version stamp gets whatever width the columns leave, which is why it also carries a
    // tooltip.
    versionLabel.setBounds (row.reduced (versionInsetX, versionInsetY));

    // The keyboard sits directly above the control row, and the scale map takes all the space left
    // over.
    mappingVisualizer.setBounds (area.removeFromBottom (Layout::keyboardHeight).reduced (keyboardInsetX, keyboardInsetY));
    scaleMapView.setBounds (area);
}

//==============================================================================
void CorvaneAudioProcessorEditor::timerCallback()
{
    // Parameters are read as rounded choice indices on every tick, so host automation shows up
    // within one timer period.
    const auto root = readRootIndex();
    const auto scaleClass = readScaleClassIndex();
    const auto* record = getSharedRecord();
    const auto chordMask = record != nullptr ? record->chordMask : (juce::uint16) 0;

    // Comparing against the last tick means resized runs only when the record appears or
    // disappears.
    if ((record != nullptr) != lastSharedStateAvailable)
    {
        lastSharedStateAvailable = record != nullptr;
        resized();   // the Source and chord columns depend on the record
    }

    // A full update rebuilds colours, labels and mappings, so it runs only when root, class or
    // chord mask differ from the last tick's values.
    if (root != lastRoot || scaleClass != lastScaleClass || chordMask != lastChordMask)
    {
        lastRoot = root;
        lastScaleClass = scaleClass;
        lastChordMask = chordMask;

        scaleMapView.setScaleName ((ScaleUtils::NoteName) root, (ScaleUtils::ScaleClass) scaleClass);
        applyRootColour();
        updateDisplayLabels();
        updateMappingVisualizer();
    }

    // The text is set only when it differs, so the label is not reset about 30 times a second with
    // the same text.
    if (const auto source = describeScaleSource(); source != scaleSourceLabel.getText())
        scaleSourceLabel.setText (source, juce::dontSendNotification);

    // The held notes and the filter flag change between full updates, so they are
    // handed over on every tick.
    juce::uint16 membership = 0;

    // A Chord source with an empty chord mask falls back to the scale's mask, as
    // updateMappingVisualizer does, so both views agree on which notes are in.
    if (sourceCombo.getSelectedId() == chordSourceId && chordMask != 0)
        membership = chordMask;
    else
        membership = maskOfPitchMap (ScaleUtils::findScale (root, (ScaleUtils::ScaleClass) scaleClass, scalesJson));

    mappingVisualizer.setFilterMode (correctionCombo.getSelectedId() == filterCorrectionId);

    std::vector<MappingVisualizer::ActiveNote> notes;

    for (const auto& held : audioProcessor.getActiveNotes())
    {
        // A note counts as outside when its input pitch class is not in membership, and also when
        // it lies outside 0 to numPitchClasses - 1. Example: membership bits 0, 4 and 7 with a
        // held D (2) gives outside true.
        const auto inside = juce::isPositiveAndBelow (held.inputPitchClass, numPitchClasses)
                         && ((membership >> held.inputPitchClass) & 1) != 0;
        notes.push_back ({ held.inputPitchClass, held.outputPitchClass, ! inside });
    }

    // The whole list is replaced on each tick, so notes released since the last tick simply drop
    // out.
    mappingVisualizer.setActiveNotes (std::move (notes));
}

void CorvaneAudioProcessorEditor::updateDisplayLabels()
{
    const auto* shared = getSharedRecord();
    // Without a record the label shows the no-chord text; with one, the name depends on the record
    // and on the current root and class.
    const auto text = shared != nullptr ? ChordDisplay::nameFor (*shared, readRootIndex(), readScaleClassIndex())
                                        : ChordDisplay::noChord();

    chordLabel.setText (text, juce::dontSendNotification);
    chordLabel.setTooltip (text != ChordDisplay::noChord() ? text : juce::String());   // a long name is squeezed to fit

    // Skipped while either list has no selection (ID 0), which would otherwise give index -1.
    if (rootCombo.getSelectedId() > 0 && scaleClassCombo.getSelectedId() > 0)
        scaleMapView.setScaleName ((ScaleUtils::NoteName) (rootCombo.getSelectedId() - 1),
                                   (ScaleUtils::ScaleClass) (scaleClassCombo.getSelectedId() - 1));
}

void CorvaneAudioProcessorEditor::updateMappingVisualizer()
{
    // Source stays a list ID (2 is Chord) while correction becomes a choice index, matching the
    // constants each one is compared with.
    const auto source = sourceCombo.getSelectedId();
    const auto correction = correctionCombo.getSelectedId() - 1;
    const auto root = readRootIndex();
    const auto cls = readScaleClassIndex();

    mappingVisualizer.setHighlightColour (rootColourFor());
    mappingVisualizer.setSpellingScaleName (ScaleSpellings::buildScaleName (root, ScaleUtils::classKeyFor ((ScaleUtils::ScaleClass) cls)));
    mappingVisualizer.setFilterMode (correction == filterCorrection);
    mappingVisualizer.setStackWhiteMode (correction == stackWhiteCorrection);
    // Default stack count; Stack (White) sets its own further down.
    mappingVisualizer.setStackNoteCount ((int) MappingVisualizer::WHITE_KEYS.size());

    const auto* record = getSharedRecord();
    // Chord mappings apply only when Source is Chord, a record exists and its mask holds at least
    // one note; otherwise the scale's own mask is used.
    const auto chordInUse = source == chordSourceId && record != nullptr && record->chordMask != 0;
    const auto scaleMappings = ScaleUtils::findScale (root, (ScaleUtils::ScaleClass) cls, scalesJson);

    auto mask = chordInUse ? record->chordMask : (juce::uint16) 0;

    if (mask == 0)
        mask = maskOfPitchMap (scaleMappings);

    // Cleared first so that modes which set no highlight show none left over from an earlier mode.
    mappingVisualizer.setHighlightMask (0);

    const auto active = ascendingPitchClasses (mask);
    const auto len = (int) active.size();
    // At least 1, so the modulo below never divides by zero when the mask is empty.
    const auto stackLength = juce::jmax (1, len);
    std::array<int, numPitchClasses> mappings {};

    if (correction == filterCorrection)
    {
        // Filter: members map to themselves and every other key maps to -1, which is silent. With
        // bits 0, 4 and 7, key 2 maps to -1 and key 4 maps to 4.
        for (int k = 0; k < numPitchClasses; ++k)
            mappings[(size_t) k] = ((mask >> k) & 1) != 0 ? k : -1;

        mappingVisualizer.setHighlightMask (mask);
        mappingVisualizer.setMappings (toVar (mappings));
    }
    else if (correction == stackChromCorrection)
    {
        // Stack (Chrom): key k plays the (k mod length)-th active pitch class. With {0, 4, 7},
        // keys 0, 1 and 2 play 0, 4 and 7, and key 3 starts over at 0; an empty list leaves every
        // key on itself.
        for (int k = 0; k < numPitchClasses; ++k)
            mappings[(size_t) k] = active.empty() ? k : active[(size_t) (k % stackLength)];

        mappingVisualizer.setMappings (toVar (mappings));
        // Highlights the first stackLength keys, one pass through the list: length 3 gives bits 0
        // to 2.
        mappingVisualizer.setHighlightMask ((juce::uint16) ((1u << juce::jmin (stackLength, numPitchClasses)) - 1u));
    }
    else if (correction == stackWhiteCorrection)
    {
        mappings.fill (-1);   // black keys are silent

        // White keys take the active pitch classes in turn, in WHITE_KEYS order. With {0, 4, 7},
        // the first three white keys play 0, 4 and 7, and the fourth starts over.
        for (size_t w = 0; w < MappingVisualizer::WHITE_KEYS.size(); ++w)
        {
            const auto key = MappingVisualizer::WHITE_KEYS[w];
            mappings[(size_t) key] = active.empty() ? key : active[w % (size_t) stackLength];
        }

        // The keys that play the first pass through the list, C always among them.
        const auto highlightedKeys = juce::jlimit (1, (int) MappingVisualizer::WHITE_KEYS.size(), len);
        juce::uint16 highlight = 0;

        for (int w = 0; w < highlightedKeys; ++w)
            highlight = (juce::uint16) (highlight | (1u << MappingVisualizer::WHITE_KEYS[(size_t) w]));

        // Here the stack count is the number of active pitch classes (at least 1) rather than the
        // number of white keys.
        mappingVisualizer.setStackNoteCount (stackLength);
        mappingVisualizer.setMappings (toVar (mappings));
        mappingVisualizer.setHighlightMask (highlight);
    }
    else if (source == chordSourceId && mask != 0)
    {
        // Corrective with a chord: each key goes to its nearest chord tone, as in the processor's
        // chord rules.
        for (int k = 0; k < numPitchClasses; ++k)
            mappings[(size_t) k] = PitchClassSet::nearest (mask, k);

        mappingVisualizer.setMappings (toVar (mappings));
    }
    else
    {
        // With debug logging on, the scale map's entries are written to the log before they are
        // shown.
        if (MappingVisualizer::isDebugLogEnabled)
        {
            MappingVisualizer::appendDebugLog ("ELSE BRANCH HIT - calling setMappings with scaleMappings\n");

            if (const auto* entries = scaleMappings.getArray())
            {
                juce::String line ("setMappings data: ");

                for (int k = 0; k < juce::jmin (numPitchClasses, entries->size()); ++k)
                    line << (int) entries->getReference (k) << " ";

                MappingVisualizer::appendDebugLog (line + "\n");
            }
        }

        // Corrective with the scale source shows the scale's own pitch map unchanged.
        mappingVisualizer.setMappings (scaleMappings);
    }
}

//==============================================================================
void CorvaneAudioProcessorEditor::refresh()
{
    // Does not recolour the captions; applyRootColour runs on the timer's next full update once
    // root or class has changed.
    updateMappingVisualizer();
    updateDisplayLabels();
}

juce::Colour CorvaneAudioProcessorEditor::rootColourFor() const
{
    // The colour index depends on both root and scale class, so changing either one can recolour
    // the window.
    const auto index = ScaleUtils::rootColourIndex (readRootIndex(), readScaleClassIndex());
    return juce::Colour (ScaleUtils::ROOT_COLOURS[(size_t) index]);
}

void CorvaneAudioProcessorEditor::applyRootColour()
{
    const auto colour = rootColourFor();

    // Only the four list captions and the toggle's tick take the root colour; all other text keeps
    // its fixed colours.
    for (auto* caption : { &sourceLabel, &correctionLabel, &rootLabel, &scaleClassLabel })
        caption->setColour (juce::Label::textColourId, colour);

    interruptButton.setColour (juce::ToggleButton::tickColourId, colour);
}

int CorvaneAudioProcessorEditor::readRootIndex() const
{
    // The normalised value times the highest index, rounded, gives the choice index: the inverse
    // of the division in onScaleSelected.
    return juce::roundToInt (audioProcessor.parameters.getParameter ("ROOT")->getValue() * highestRoot);
}

int CorvaneAudioProcessorEditor::readScaleClassIndex() const
{
    return juce::roundToInt (audioProcessor.parameters.getParameter ("SCALE_CLASS")->getValue() * highestScaleClass);
}

SharedScaleData* CorvaneAudioProcessorEditor::getSharedRecord() const noexcept
{
    // While withheld, every caller sees null as if no record existed; otherwise it returns the
    // shared state's data pointer, which may itself be null.
    return sharedRecordWithheld ? nullptr : SharedScaleState::getInstance().data;
}

juce::String CorvaneAudioProcessorEditor::describeScaleSource() const
{
    const auto* record = getSharedRecord();

    // The acquire load orders the reads of root and class after the read of the sequence. There is
    // no caption when the sequence is 0 or when the record's root or class differ from the
    // parameters, so it shows only while the window's scale is the record's scale.
    if (record == nullptr || __atomic_load_n (&record->sequence, __ATOMIC_ACQUIRE) == 0
        || record->root != readRootIndex() || record->scaleClass != readScaleClassIndex())
        return {};

    // A publisher with a known name is named; any other gets the generic wording.
    if (const auto* name = publisherName (RecordProvenance::of (*record).publisher))
        return juce::String ("Scale from ") + name;

    return "Scale from a publisher";
}
