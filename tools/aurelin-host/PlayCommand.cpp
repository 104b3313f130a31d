/*
 * Runs the play command: opens one plug-in per track and drives each block by block with a
 * constant input level, scheduled MIDI and timed parameter settings, printing every MIDI event in
 * and out and every bypass and parameter change. runPlayCommand builds a Track for the main
 * options and each entry of otherTracks, gives all of them one tempo through their own Transport
 * play heads, and sizes the run from the length and the last event. Within a block the tracks play
 * in order through playBlock, which applies due settings, switches bypass, fills the buffers,
 * processes and reads back the output. After the last block finishTrack prints a summary per
 * track, releases resources and saves state when asked. With showRecord set, the shared scale
 * record's sequence is compared after each block and the record is printed when it moves.
 */
#include "HostCommands.h"
#include "PluginSession.h"
#include "RecordDescription.h"
#include "SharedRecordReader.h"
#include "SharedScaleState.h"
#include "Vocabulary.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <map>

namespace
{
    /** A level on every input channel, so that a plug-in that should silence its
        audio shows whether it does. */
    constexpr float inputLevel = 0.5f;

    //==========================================================================
    juce::String describeMessage (const juce::MidiMessage& message)
    {
        // The channel number is padded to three characters so later columns line up for channels 1
        // to 16.
        const auto channel = "ch " + juce::String (message.getChannel()).paddedRight (' ', 3);

        // The true and false arguments show a note-on of velocity 0 as the note-on it is, with vel
        // 0, not as a note-off.
        if (message.isNoteOn (true) || message.isNoteOff (false))
            return juce::String (message.isNoteOn (true) ? "note-on " : "note-off") + "  " + channel
                   + "note " + juce::String (message.getNoteNumber()).paddedRight (' ', 4)
                   + "vel " + juce::String (message.getVelocity());

        if (message.isController())
            return "cc        " + channel + "#" + juce::String (message.getControllerNumber()) + " = "
                   + juce::String (message.getControllerValue());

        if (message.isPitchWheel())
            return "pitch     " + channel + "value " + juce::String (message.getPitchWheelValue());

        if (message.isAftertouch())
            return "poly-at   " + channel + "note " + juce::String (message.getNoteNumber()).paddedRight (' ', 4)
                   + "value " + juce::String (message.getAfterTouchValue());

        if (message.isChannelPressure())
            return "pressure  " + channel + "value " + juce::String (message.getChannelPressureValue());

        if (message.isProgramChange())
            return "program   " + channel + "#" + juce::String (message.getProgramChangeNumber());

        // Anything else, system messages included, uses the framework's own description.
        return message.getDescription();
    }

    /** One event per line, in columns: direction, block, position in the block,
        sample from the start, and the event. */
    juce::String eventLine (const char* direction, int block, int position, juce::int64 sample, const juce::MidiMessage& message)
    {
        // Each column is padded on the right to its width: "block 3" is 7 characters and gets four
        // spaces.
        constexpr int directionWidth = 5, blockWidth = 11, positionWidth = 10, sampleWidth = 16;

        return juce::String (direction).paddedRight (' ', directionWidth)
               + ("block " + juce::String (block)).paddedRight (' ', blockWidth)
               + ("pos " + juce::String (position)).paddedRight (' ', positionWidth)
               + ("sample " + juce::String (sample)).paddedRight (' ', sampleWidth)
               + describeMessage (message);
    }

    //==========================================================================
    /** Counts sounding notes per channel and note number, the way a synth at the end
        of the chain would hear them. */
    class SoundingNotes final
    {
    public:
        SoundingNotes() = default;

        // A note-on of velocity 0 is not counted up but counts down as a note-off; an off with no
        // count left is ignored, so counts never go below zero, and two ons on one key without an
        // off give a count of 2.
        void handle (const juce::MidiMessage& message)
        {
            const auto key = std::make_pair (message.getChannel(), message.getNoteNumber());

            if (message.isNoteOn (false))
                ++counts[key];
            else if (message.isNoteOff (true) && counts[key] > 0)
                --counts[key];
        }

        // Keys come out in map order, by channel then note, as "ch 1 note 60 (x2), ch 2 note 64";
        // entries counted back to zero are skipped.
        juce::String describe() const
        {
            juce::StringArray notes;

            for (const auto& [key, count] : counts)
                if (count > 0)
                    notes.add ("ch " + juce::String (key.first) + " note " + juce::String (key.second)
                               + (count > 1 ? " (x" + juce::String (count) + ")" : juce::String()));

            return notes.isEmpty() ? juce::String ("none") : notes.joinIntoString (", ");
        }

    private:
        std::map<std::pair<int, int>, int> counts;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundingNotes)
    };

    //==========================================================================
    juce::Result readMidiFile (const juce::File& file, double sampleRate, std::vector<TimedMidiEvent>& events)
    {
        juce::FileInputStream stream (file);

        // A missing file and a stream that did not open give the same failure.
        if (! file.existsAsFile() || ! stream.openedOk())
            return juce::Result::fail ("cannot read MIDI file " + file.getFullPathName());

        juce::MidiFile midiFile;

        // The true argument asks the framework to add note-offs for note-ons that have none.
        if (! midiFile.readFrom (stream, true))
            return juce::Result::fail ("cannot read MIDI file " + file.getFullPathName() + ": not a standard MIDI file");

        // Uses the file's tempo map, and 120 beats per minute where it has none.
        midiFile.convertTimestampTicksToSeconds();

        // Every track is merged into one list with meta events dropped; seconds become samples by
        // rounding, so 0.5 s at 48000 Hz is sample 24000. The list is left unsorted here.
        for (int track = 0; track < midiFile.getNumTracks(); ++track)
            for (const auto* holder : *midiFile.getTrack (track))
                if (! holder->message.isMetaEvent())
                    events.push_back ({ (juce::int64) std::llround (holder->message.getTimeStamp() * sampleRate), holder->message });

        return juce::Result::ok();
    }

    /** The first tempo of a MIDI file, if it has one. */
    std::optional<double> readMidiFileTempo (const juce::File& file)
    {
        juce::FileInputStream stream (file);
        juce::MidiFile midiFile;

        // Any read failure means no tempo, and the caller keeps its own value.
        if (! stream.openedOk() || ! midiFile.readFrom (stream, true))
            return {};

        juce::MidiMessageSequence tempos;
        midiFile.findAllTempoEvents (tempos);

        if (tempos.getNumEvents() == 0)
            return {};

        constexpr double secondsPerMinute = 60.0;
        // A tempo of 0.5 seconds per quarter note gives 60 / 0.5 = 120 beats per minute.
        return secondsPerMinute / tempos.getEventPointer (0)->message.getTempoSecondsPerQuarterNote();
    }

    //==========================================================================
    /** The host's transport: rolling from the first block, at one tempo. */
    class Transport final : public juce::AudioPlayHead
    {
    public:
        // Tempo and sample rate stay fixed for the run; only the position moves, set by moveTo
        // before each block.
        Transport (double beatsPerMinuteToUse, double sampleRateToUse)
            : beatsPerMinute (beatsPerMinuteToUse), sampleRate (sampleRateToUse) {}

        void moveTo (juce::int64 sample) noexcept     { position = sample; }

        // Always reports playing, at the start of the block about to be processed; quarter notes
        // follow from seconds, so sample 96000 at 48000 Hz and 120 beats per minute is 2 s and 4
        // quarter notes.
        juce::Optional<PositionInfo> getPosition() const override
        {
            constexpr double secondsPerMinute = 60.0;
            PositionInfo info;
            info.setBpm (beatsPerMinute);
            info.setIsPlaying (true);
            info.setTimeInSamples (position);
            info.setTimeInSeconds ((double) position / sampleRate);
            info.setPpqPosition ((double) position / sampleRate * beatsPerMinute / secondsPerMinute);
            return info;
        }

        const double beatsPerMinute;

    private:
        const double sampleRate;
        juce::int64 position = 0;
    };

    // A whole-run bypass wins; a range applies only when at least one end is given, a missing
    // start meaning 0 and a missing end meaning no end. The range is half-open and tested at the
    // block start, so with a start of 1000 and blocks of 512 the block at 1024 is the first
    // bypassed.
    bool isBlockBypassed (const HostOptions& options, juce::int64 blockStart)
    {
        if (options.bypassed)
            return true;

        if (! options.bypassFrom.has_value() && ! options.bypassUntil.has_value())
            return false;

        return blockStart >= options.bypassFrom.value_or (0)
            && blockStart < options.bypassUntil.value_or (std::numeric_limits<juce::int64>::max());
    }

    //==========================================================================
    /** One plug-in on a track of its own: its MIDI to send, and what it has sent. */
    struct Track
    {
        // options is held by reference and must outlive the Track; events starts as a copy of the
        // command-line events, to which a MIDI file's events are added.
        Track (const HostOptions& o, double beatsPerMinute) : options (o), events (o.events), transport (beatsPerMinute, o.sampleRate) {}

        const HostOptions& options;
        std::unique_ptr<PluginSession> session;
        std::vector<TimedMidiEvent> events;
        // The labels get the track number appended, and prefix is set, only when more than one
        // track plays.
        juce::String inLabel { "in" }, outLabel { "out" }, prefix;
        juce::AudioBuffer<float> audio;
        juce::MidiBuffer midi;
        Transport transport;
        // keysDown counts what was sent in, sounding what the plug-in sent out.
        SoundingNotes keysDown, sounding;
        juce::String lastValues;
        // Index of the first event not yet sent; the events must be sorted by sample so playBlock
        // sends each once, in its block.
        size_t nextEvent = 0;
        // One flag per entry of timedSettings, so each setting is applied once.
        std::vector<bool> settingApplied;
        // Starts false, so a bypass from block 0 is reported and switched like any later change.
        bool wasBypassed = false;
        float outputPeak = 0.0f;
    };

    juce::Result openTrack (const HostOptions& options, int number, int numTracks, double beatsPerMinute, std::unique_ptr<Track>& track)
    {
        // The MIDI file is read and sorted before the plug-in opens, so a bad file fails without
        // loading it.
        track = std::make_unique<Track> (options, beatsPerMinute);

        if (options.midiFile.has_value())
        {
            if (auto read = readMidiFile (*options.midiFile, options.sampleRate, track->events); read.failed())
                return read;

            // File events follow the command-line ones in the vector, so sorting here merges both
            // into one time order.
            sortTimedEvents (track->events);
        }

        juce::String error;
        track->session = PluginSession::open (options, error);

        if (track->session == nullptr)
            return juce::Result::fail (error);

        if (numTracks > 1)
        {
            track->inLabel << number;
            track->outLabel << number;
            track->prefix = "track " + juce::String (number) + " ";
        }

        auto& instance = track->session->getInstance();
        // Presents the run as real-time playback rather than an offline render.
        instance.setNonRealtime (false);
        // The play head is set before prepareToPlay, so the plug-in can read it from the first
        // block.
        instance.setPlayHead (&track->transport);
        instance.prepareToPlay (options.sampleRate, options.blockSize);
        // One buffer serves input and output, so it is as wide as the larger side and at least one
        // channel: 0 inputs and 2 outputs give 2 channels.
        track->audio.setSize (juce::jmax (1, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), options.blockSize);
        // lastValues is both the text printed at the start and the baseline playBlock compares
        // against.
        track->lastValues = track->session->describeParameterValues();
        return juce::Result::ok();
    }

    /** The --set-at settings due before this block, as a host's automation between blocks. */
    juce::Result applyTimedSettings (Track& track, int block, juce::int64 blockEnd)
    {
        const auto& timed = track.options.timedSettings;
        // Sized on every call, which only changes it the first time, so the flags carry over
        // between blocks.
        track.settingApplied.resize (timed.size());

        for (size_t i = 0; i < timed.size(); ++i)
        {
            // A setting is due once its sample is before this block's end: at sample 600 with
            // blocks of 512 it applies before block 1, which ends at 1024.
            if (track.settingApplied[i] || timed[i].sample >= blockEnd)
                continue;

            // Marked before it is applied, so a failing setting is not tried again; its failure
            // still ends play.
            track.settingApplied[i] = true;

            if (auto applied = track.session->applySetting (timed[i].setting); applied.failed())
                return applied;

            std::cout << track.prefix << "set " << timed[i].setting.parameter << " = " << timed[i].setting.value
                      << " before block " << block << "\n";
        }

        return juce::Result::ok();
    }

    juce::Result playBlock (Track& track, int block, int numBlocks, bool checkEveryBlock)
    {
        auto& instance = track.session->getInstance();
        const auto blockSize = track.options.blockSize;
        // Computed in 64 bits so that block times block size can pass the range of int.
        const auto blockStart = (juce::int64) block * blockSize;

        if (auto applied = applyTimedSettings (track, block, blockStart + blockSize); applied.failed())
            return applied;

        const auto bypassed = isBlockBypassed (track.options, blockStart);

        // The bypass parameter is touched only when the state changes, not on every block.
        if (bypassed != track.wasBypassed)
        {
            std::cout << track.prefix << "bypass " << (bypassed ? "on" : "off") << " from block " << block << "\n";

            // A host's bypass switch is the plug-in's bypass parameter too: the
            // framework's LV2 hosting goes by it (the plug-in's "enabled" port).
            if (auto* bypass = instance.getBypassParameter())
                bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
        }

        track.wasBypassed = bypassed;
        track.transport.moveTo (blockStart);
        track.midi.clear();

        // The whole buffer is cleared because the previous block's output is still in it; then
        // only input channels are filled, so output-only channels start silent.
        for (int channel = 0; channel < track.audio.getNumChannels(); ++channel)
            track.audio.clear (channel, 0, blockSize);

        for (int channel = 0; channel < instance.getTotalNumInputChannels(); ++channel)
            juce::FloatVectorOperations::fill (track.audio.getWritePointer (channel), inputLevel, blockSize);

        // Sends every remaining event before the block's end, at its offset from the block start.
        for (; track.nextEvent < track.events.size() && track.events[track.nextEvent].sample < blockStart + blockSize; ++track.nextEvent)
        {
            const auto& event = track.events[track.nextEvent];
            const auto position = (int) (event.sample - blockStart);
            track.midi.addEvent (event.message, position);
            track.keysDown.handle (event.message);
            std::cout << eventLine (track.inLabel.toRawUTF8(), block, position, event.sample, event.message) << "\n";
        }

        // The midi buffer carries the events sent in, and after the call it holds what the plug-in
        // put out.
        if (bypassed)
            instance.processBlockBypassed (track.audio, track.midi);
        else
            instance.processBlock (track.audio, track.midi);

        // The peak is kept over the whole run and over output channels only.
        for (int channel = 0; channel < instance.getTotalNumOutputChannels(); ++channel)
            track.outputPeak = juce::jmax (track.outputPeak, track.audio.getMagnitude (channel, 0, blockSize));

        // Each event put out is counted toward the sounding notes and printed with its sample from
        // the start of play.
        for (const auto metadata : track.midi)
        {
            const auto message = metadata.getMessage();
            track.sounding.handle (message);
            std::cout << eventLine (track.outLabel.toRawUTF8(), block, metadata.samplePosition, blockStart + metadata.samplePosition, message) << "\n";
        }

        // Reading the values back costs a full save of the state, so they are checked
        // after the first block (where a published scale is taken over), after the
        // last and, when asked, after every block.
        const auto checkValues = block == 0 || block == numBlocks - 1 || checkEveryBlock;

        // Between checks the last text is reused, so nothing is reported; a change found at a
        // check is printed once and becomes the new baseline.
        if (auto values = checkValues ? track.session->describeParameterValues() : track.lastValues; values != track.lastValues)
        {
            std::cout << track.prefix << "after block " << block << ", parameters: " << values << "\n";
            track.lastValues = values;
        }

        return juce::Result::ok();
    }

    juce::Result finishTrack (Track& track)
    {
        // The summary is printed before resources are released, reading the values from the
        // instance as play left it.
        std::cout << track.prefix << "parameters at the end: " << track.session->describeParameterValues() << "\n"
                  << track.prefix << "audio out: " << (track.outputPeak == 0.0f ? juce::String ("silent") : "peak " + juce::String (track.outputPeak))
                  << " (input level " << inputLevel << ")\n"
                  << track.prefix << "keys down at the end: " << track.keysDown.describe() << "\n"
                  << track.prefix << "sounding at the end: " << track.sounding.describe() << std::endl;

        track.session->getInstance().releaseResources();

        // The state is saved after releaseResources; a failed save ends the command with that
        // failure.
        if (track.options.stateToSave.has_value())
        {
            if (auto saved = track.session->saveState (*track.options.stateToSave); saved.failed())
                return saved;

            std::cout << track.prefix << "state saved to " << track.options.stateToSave->getFullPathName() << std::endl;
        }

        return juce::Result::ok();
    }
}

//==============================================================================
juce::Result runPlayCommand (const HostOptions& options)
{
    // The main options are track 1 and each entry of otherTracks follows; the pointers stay valid
    // for the whole command.
    std::vector<const HostOptions*> trackOptions { &options };

    for (const auto& other : options.otherTracks)
        trackOptions.push_back (&other);

    const auto numTracks = (int) trackOptions.size();
    std::vector<std::unique_ptr<Track>> tracks;
    juce::int64 lastEvent = 0;

    // Tempo comes from the tempo option, else the first tempo in the main track's MIDI file, else
    // Vocabulary::fallbackBeatsPerMinute; every track plays at this one tempo.
    auto beatsPerMinute = options.tempo.value_or (Vocabulary::fallbackBeatsPerMinute);

    if (! options.tempo.has_value() && options.midiFile.has_value())
        beatsPerMinute = readMidiFileTempo (*options.midiFile).value_or (beatsPerMinute);

    for (int i = 0; i < numTracks; ++i)
    {
        // The slot is added first so openTrack fills it in place; on a failure, tracks already
        // opened are destroyed with the vector.
        tracks.emplace_back();

        if (auto opened = openTrack (*trackOptions[(size_t) i], i + 1, numTracks, beatsPerMinute, tracks.back()); opened.failed())
            return opened;

        // Events were sorted in openTrack, so the last one holds the latest sample.
        if (! tracks.back()->events.empty())
            lastEvent = juce::jmax (lastEvent, tracks.back()->events.back().sample);
    }

    const auto blockSize = options.blockSize;
    // The run reaches at least one sample past the last event: with no length and a last event at
    // 1000, the total is 1001, and blocks of 512 give 2 blocks by rounding up; with neither, one
    // block plays.
    const auto totalSamples = juce::jmax (options.length.value_or (1), lastEvent + 1);
    const auto numBlocks = (int) ((totalSamples + blockSize - 1) / blockSize);

    for (const auto& track : tracks)
    {
        const auto& description = track->session->getDescription();
        std::cout << track->prefix << description.name << (description.version.isNotEmpty() ? " " + description.version : juce::String()) << " by " << description.manufacturerName << ": "
                  << options.sampleRate << " Hz, blocks of " << blockSize << " samples, " << numBlocks << " blocks, "
                  << juce::String (beatsPerMinute, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") << " beats per minute\n"
                  << track->prefix << "parameters: " << track->lastValues << "\n";
    }

    // The record is read only when asked; data is null when there is no shared record on this
    // machine.
    const auto* record = options.showRecord ? SharedScaleState::getInstance().data : nullptr;
    std::uint64_t recordSequence = record != nullptr ? SharedRecordReader::readSequence (*record) : 0;

    if (options.showRecord)
        std::cout << "record at the start: " << (record != nullptr ? describeRecord (*record) : juce::String ("none on this machine")) << "\n";

    for (int block = 0; block < numBlocks; ++block)
    {
        // As a DAW runs two tracks: one after the other within the same block.
        for (auto& track : tracks)
            if (auto played = playBlock (*track, block, numBlocks, options.waitMs.has_value()); played.failed())
                return played;

        // A changed sequence number counts as a changed record; beat is the time at the end of
        // this block, so block 1 with blocks of 512 at 48000 Hz and 120 beats per minute gives
        // 1024 samples, about 0.04 beats.
        if (record != nullptr && SharedRecordReader::readSequence (*record) != recordSequence)
        {
            recordSequence = SharedRecordReader::readSequence (*record);
            constexpr double secondsPerMinute = 60.0;
            const auto beat = (double) (block + 1) * blockSize / options.sampleRate * beatsPerMinute / secondsPerMinute;
            std::cout << "after block " << block << " (beat " << juce::String (beat, 2) << "), record: " << describeRecord (*record) << "\n";
        }

        // Flushed each block so the output appears as play goes, most of all when waiting between
        // blocks.
        std::cout << std::flush;

        // A wait of 0 sleeps not at all but still checks values after every block.
        if (options.waitMs.has_value() && *options.waitMs > 0)
            juce::Thread::sleep (*options.waitMs);
    }

    // Tracks finish in order, and the first failure to save stops the rest.
    for (auto& track : tracks)
        if (auto finished = finishTrack (*track); finished.failed())
            return finished;

    return juce::Result::ok();
}
