/*
 * Turns the host's argument list into HostOptions: a command, a bundle path, then options, each
 * checked against the command and applied to the first track or, after --track, to a second one.
 * Note, controller, pressure and timed-setting texts become timed MIDI events or settings, with
 * every number read by the bounded digit-only parser. Any failure comes back as a juce::Result
 * holding one line of text. After the last argument, the second track takes the first's rate and
 * block size, the bypass options are checked together, and each event list is sorted by sample
 * with note-offs first on ties.
 */
#include "HostOptions.h"

#include <algorithm>

namespace
{
    // Upper bound for note numbers, velocities, controller numbers and their values alike.
    constexpr int maxMidiValue = 127;
    // Channels are counted from 1, so ch= accepts 1 to 16.
    constexpr int numMidiChannels = 16;
    // Velocity of a note-on when the note text has no vel= part.
    constexpr int defaultVelocity = 100;
    // Bounds for --rate; the text must also hold only digits and dots.
    constexpr double minSampleRate = 1000.0;
    constexpr double maxSampleRate = 768000.0;
    // Bounds for --tempo in beats per minute.
    constexpr double minTempo = 10.0, maxTempo = 999.0;
    // Largest --block, in samples; the smallest is 1.
    constexpr int maxBlockSize = 65536;
    // Largest --wait-ms, 600000 ms being ten minutes.
    constexpr int maxWaitMs = 600000;
    // Bound for every start, length and bypass position: 2 to the 40th, a 13-digit number of
    // samples.
    constexpr juce::int64 maxSamplePosition = (juce::int64) 1 << 40;
    // A 15-digit text stays below 10 to the 15th, far inside the int64 range that getLargeIntValue
    // fills, so the range check below sees the true value.
    constexpr int maxDigits = 15;   // enough for any position above, and safe from overflow

    //==========================================================================
    bool parseInteger (const juce::String& text, juce::int64 minimum, juce::int64 maximum, juce::int64& result)
    {
        // Surrounding spaces are dropped, then only plain decimal digits pass: " 42 " gives 42 and
        // "007" gives 7, while "", "-1", "+3", "4.5" and "0x10" all fail before any conversion.
        const auto trimmed = text.trim();

        if (trimmed.isEmpty() || trimmed.length() > maxDigits || ! trimmed.containsOnly ("0123456789"))
            return false;

        // The result is written before the range check, so on a false return this overload may
        // still have changed it; the int overload below writes only on success.
        result = trimmed.getLargeIntValue();
        return result >= minimum && result <= maximum;
    }

    // Reads through int64 so that a too-large number fails the range check instead of wrapping;
    // the cast on success cannot lose digits because the value lies within an int range.
    bool parseInteger (const juce::String& text, int minimum, int maximum, int& result)
    {
        juce::int64 value = 0;

        if (! parseInteger (text, (juce::int64) minimum, (juce::int64) maximum, value))
            return false;

        result = (int) value;
        return true;
    }

    juce::Result failWith (const juce::String& message)
    {
        return juce::Result::fail (message);
    }

    //==========================================================================
    /** The ",vel=V" and ",ch=C" parts that may follow a note or controller. */
    struct EventExtras
    {
        // Defaults hold when no vel= or ch= part is given.
        int velocity = defaultVelocity;
        int channel = 1;
    };

    // parts[0] is the head of the argument and is skipped; every later comma-separated part must
    // be KEY=VALUE. Keys are trimmed and lowercased, so "CH=2" works; the value is trimmed by
    // parseInteger. A part without "=" keeps its whole text as the key and an empty value, so "ch"
    // alone fails as a bad channel. A repeated key overwrites, e.g. "ch=2,ch=3" gives 3. The first
    // bad part stops parsing.
    juce::Result parseExtras (const juce::StringArray& parts, const juce::String& argument, bool allowVelocity, EventExtras& extras)
    {
        for (int i = 1; i < parts.size(); ++i)
        {
            const auto key = parts[i].upToFirstOccurrenceOf ("=", false, false).trim().toLowerCase();
            const auto value = parts[i].fromFirstOccurrenceOf ("=", false, false);

            if (key == "ch" || key == "channel")
            {
                if (! parseInteger (value, 1, numMidiChannels, extras.channel))
                    return failWith ("bad channel in \"" + argument + "\": give ch=1 to ch=16");
            }
            else if (allowVelocity && (key == "vel" || key == "velocity"))
            {
                // With allowVelocity false, a vel= part falls through to the unknown-part error
                // below.
                if (! parseInteger (value, 1, maxMidiValue, extras.velocity))
                    return failWith ("bad velocity in \"" + argument + "\": give vel=1 to vel=127");
            }
            else
            {
                return failWith ("unknown part \"" + parts[i] + "\" in \"" + argument + "\"");
            }
        }

        return juce::Result::ok();
    }

    /** NOTE@START[+LENGTH][,vel=V][,ch=C]: a key pressed at START and, with a length,
        released LENGTH samples later; without one it stays down to the end. */
    juce::Result parseNote (const juce::String& argument, std::vector<TimedMidiEvent>& events)
    {
        // Traced example: "64@100+200,vel=90,ch=2" splits into head "64@100+200" and extras; the
        // head gives note 64, start 100, length 200. An empty argument leaves parts empty, and
        // parts[0] then yields an empty string, which fails the "@" check.
        const auto syntax = juce::String (" (expected NOTE@START[+LENGTH][,vel=V][,ch=C], e.g. 61@0+4800)");
        const auto parts = juce::StringArray::fromTokens (argument, ",", "");
        const auto head = parts[0];

        if (! head.contains ("@"))
            return failWith ("bad note \"" + argument + "\"" + syntax);

        int note = 0;
        juce::int64 start = 0, length = 0;
        // Text after the first "@", e.g. "100+200"; a second "@" lands here and fails the
        // digit-only start check.
        const auto timing = head.fromFirstOccurrenceOf ("@", false, false);
        const auto hasLength = timing.contains ("+");

        // The note number is the text before "@".
        if (! parseInteger (head.upToFirstOccurrenceOf ("@", false, false), 0, maxMidiValue, note))
            return failWith ("bad note number in \"" + argument + "\": give 0 to 127" + syntax);

        if (! parseInteger (timing.upToFirstOccurrenceOf ("+", false, false), 0, maxSamplePosition, start))
            return failWith ("bad start sample in \"" + argument + "\"" + syntax);

        // A length of at least 1 puts the note-off after the note-on; "61@0+" leaves an empty
        // length and fails.
        if (hasLength && ! parseInteger (timing.fromFirstOccurrenceOf ("+", false, false), 1, maxSamplePosition, length))
            return failWith ("bad length in \"" + argument + "\": give a number of samples above 0" + syntax);

        EventExtras extras;

        // Extras are read after the note fields, so a bad note number is reported before a bad
        // vel= or ch= part.
        if (auto result = parseExtras (parts, argument, true, extras); result.failed())
            return result;

        // For the example above: a note-on at sample 100, velocity 90, channel 2.
        events.push_back ({ start, juce::MidiMessage::noteOn (extras.channel, note, (juce::uint8) extras.velocity) });

        // The note-off lands at start plus length (300 in the example) with velocity 0; without
        // +LENGTH no note-off is queued at all.
        if (hasLength)
            events.push_back ({ start + length, juce::MidiMessage::noteOff (extras.channel, note, (juce::uint8) 0) });

        return juce::Result::ok();
    }

    /** KEY=VALUE@START[,ch=C]: a channel message with two data bytes, made by
        `make` (channel, key, value); `what` and `example` name it in errors. */
    template <typename MakeMessage>
    juce::Result parseValueAt (const juce::String& argument, const juce::String& what, const juce::String& example,
                               MakeMessage&& make, std::vector<TimedMidiEvent>& events)
    {
        // Traced example: "64=127@0" gives assignment "64=127", key 64, value 127 and start 0. The
        // "=" must come before "@": "64@0=127" gives assignment "64", whose value part is empty
        // and fails.
        const auto syntax = " (expected " + example + ")";
        const auto parts = juce::StringArray::fromTokens (argument, ",", "");
        const auto head = parts[0];

        if (! head.contains ("=") || ! head.contains ("@"))
            return failWith ("bad " + what + " \"" + argument + "\"" + syntax);

        int key = 0, value = 0;
        juce::int64 start = 0;
        const auto assignment = head.upToFirstOccurrenceOf ("@", false, false);

        // Key and value are both 0 to 127 because each fills one data byte of the message.
        if (! parseInteger (assignment.upToFirstOccurrenceOf ("=", false, false), 0, maxMidiValue, key)
             || ! parseInteger (assignment.fromFirstOccurrenceOf ("=", false, false), 0, maxMidiValue, value))
            return failWith ("bad " + what + " \"" + argument + "\": number and value are 0 to 127" + syntax);

        if (! parseInteger (head.fromFirstOccurrenceOf ("@", false, false), 0, maxSamplePosition, start))
            return failWith ("bad start sample in \"" + argument + "\"" + syntax);

        EventExtras extras;

        // Velocity is not accepted here, so ",vel=..." is an unknown part.
        if (auto result = parseExtras (parts, argument, false, extras); result.failed())
            return result;

        // make receives the channel first, then the key and value from the head.
        events.push_back ({ start, make (extras.channel, key, value) });
        return juce::Result::ok();
    }

    /** NUMBER=VALUE@START[,ch=C]: a controller, e.g. 123=0@9600 for all notes off. */
    juce::Result parseController (const juce::String& argument, std::vector<TimedMidiEvent>& events)
    {
        // The lambda passes parseValueAt's (channel, number, value) straight to
        // juce::MidiMessage::controllerEvent.
        return parseValueAt (argument, "controller", "NUMBER=VALUE@START[,ch=C], e.g. 64=127@0",
                             [] (int channel, int number, int value) { return juce::MidiMessage::controllerEvent (channel, number, value); },
                             events);
    }

    /** NOTE=VALUE@START[,ch=C]: polyphonic pressure on a key, e.g. 61=40@100. */
    juce::Result parsePressure (const juce::String& argument, std::vector<TimedMidiEvent>& events)
    {
        // Same shape as a controller, built with juce::MidiMessage::aftertouchChange for one key.
        return parseValueAt (argument, "pressure", "NOTE=VALUE@START[,ch=C], e.g. 61=40@100",
                             [] (int channel, int note, int value) { return juce::MidiMessage::aftertouchChange (channel, note, value); },
                             events);
    }

    /** SAMPLE:ID=VALUE: a setting made before the block that holds SAMPLE. */
    juce::Result parseTimedSetting (const juce::String& argument, std::vector<TimedSetting>& settings)
    {
        // Traced example: "4800:CHANNEL=2" gives sample 4800, ID "CHANNEL" and value "2". The
        // split is at the first ":" and the first "=", so the value may itself hold either sign.
        const auto syntax = juce::String (" (expected SAMPLE:ID=VALUE, e.g. 4800:CHANNEL=2)");
        const auto assignment = argument.fromFirstOccurrenceOf (":", false, false);
        juce::int64 sample = 0;

        // The sample is checked first; without a ":" the assignment above is empty, but this check
        // fails before it is used.
        if (! argument.contains (":") || ! parseInteger (argument.upToFirstOccurrenceOf (":", false, false), 0, maxSamplePosition, sample))
            return failWith ("bad sample in \"" + argument + "\"" + syntax);

        // Only the ID must be non-empty; "4800:ROOT=" is kept with an empty value, and neither
        // part is checked against the plug-in here.
        if (! assignment.contains ("=") || assignment.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
            return failWith ("bad setting \"" + argument + "\"" + syntax);

        // The sample is stored with the trimmed ID and value pair, in command-line order.
        settings.push_back ({ sample, { assignment.upToFirstOccurrenceOf ("=", false, false).trim(),
                                        assignment.fromFirstOccurrenceOf ("=", false, false).trim() } });
        return juce::Result::ok();
    }

    //==========================================================================
    bool isOptionAllowed (const juce::String& command, const juce::String& option)
    {
        // --set and --state are accepted by every command; the other lists hold what each command
        // adds, --wait-ms being shared by play and window.
        static const juce::StringArray common { "--set", "--state" };
        static const juce::StringArray infoOnly { "--all-parameters" };
        static const juce::StringArray playOnly { "--note", "--cc", "--midi", "--rate", "--block", "--length", "--bypass",
                                                  "--bypass-from", "--bypass-until", "--save-state", "--wait-ms", "--track",
                                                  "--tempo", "--show-record", "--pressure", "--set-at" };
        static const juce::StringArray windowOnly { "--screenshot", "--wait-ms" };
        static const juce::StringArray valuesOnly { "--rate", "--block" };
        static const juce::StringArray reopenOnly { "--rate", "--block", "--bypass" };

        if (common.contains (option))
            return true;

        if (command == "info")
            return infoOnly.contains (option);

        if (command == "play")
            return playOnly.contains (option);

        if (command == "values")
            return valuesOnly.contains (option);

        if (command == "reopen")
            return reopenOnly.contains (option);

        // Reached only for window, because parseHostCommandLine rejects any other command before
        // options are checked.
        return windowOnly.contains (option);
    }

    // Three options are flags; every other name, --track included, needs a value. Unknown names
    // never get here, since isOptionAllowed runs first.
    bool optionTakesValue (const juce::String& option)
    {
        return option != "--bypass" && option != "--all-parameters" && option != "--show-record";
    }

    // Dispatches one already-allowed option to the track it belongs to. Options that appear more
    // than once either append (settings, events) or overwrite (files, numbers), the last one
    // winning.
    juce::Result applyOption (const juce::String& option, const juce::String& value, HostOptions& options)
    {
        if (option == "--set")
        {
            // The ID before the first "=" must be non-empty; the value keeps any later "=" and may
            // be empty.
            if (! value.contains ("=") || value.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                return failWith ("bad setting \"" + value + "\" (expected ID=VALUE, e.g. ROOT=D)");

            options.settings.push_back ({ value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                          value.fromFirstOccurrenceOf ("=", false, false).trim() });
            return juce::Result::ok();
        }

        // Events collect in command-line order and are sorted once all arguments are read.
        if (option == "--note")         return parseNote (value, options.events);
        if (option == "--cc")           return parseController (value, options.events);
        if (option == "--pressure")     return parsePressure (value, options.events);
        if (option == "--set-at")       return parseTimedSetting (value, options.timedSettings);
        // Paths are resolved against the working directory; an absolute path is kept as it is.
        // Nothing is checked for existence here.
        if (option == "--midi")         { options.midiFile = juce::File::getCurrentWorkingDirectory().getChildFile (value); return juce::Result::ok(); }
        if (option == "--state")        { options.stateToRestore = juce::File::getCurrentWorkingDirectory().getChildFile (value); return juce::Result::ok(); }
        if (option == "--save-state")   { options.stateToSave = juce::File::getCurrentWorkingDirectory().getChildFile (value); return juce::Result::ok(); }
        if (option == "--screenshot")   { options.screenshot = juce::File::getCurrentWorkingDirectory().getChildFile (value); return juce::Result::ok(); }
        // Flags are only ever set to true; repeating one changes nothing.
        if (option == "--bypass")       { options.bypassed = true; return juce::Result::ok(); }
        if (option == "--all-parameters") { options.listAllParameters = true; return juce::Result::ok(); }
        if (option == "--show-record")  { options.showRecord = true; return juce::Result::ok(); }

        if (option == "--tempo")
        {
            const auto bpm = value.trim().getDoubleValue();

            // Only digits and dots pass, so signs and exponents fail; an empty or non-numeric text
            // reads as 0 and fails the range, e.g. ".5" is 0.5, below 10.
            if (! value.trim().containsOnly ("0123456789.") || bpm < minTempo || bpm > maxTempo)
                return failWith ("bad tempo \"" + value + "\": give beats per minute from 10 to 999");

            options.tempo = bpm;
            return juce::Result::ok();
        }

        if (option == "--rate")
        {
            const auto rate = value.trim().getDoubleValue();

            // Same check as tempo: "44100" passes, "500" fails below 1000 Hz.
            if (! value.trim().containsOnly ("0123456789.") || rate < minSampleRate || rate > maxSampleRate)
                return failWith ("bad sample rate \"" + value + "\": give a number of Hz from 1000 to 768000");

            options.sampleRate = rate;
            return juce::Result::ok();
        }

        // Goes through the int overload, so blockSize changes only when the text is valid.
        if (option == "--block")
            return parseInteger (value, 1, maxBlockSize, options.blockSize)
                       ? juce::Result::ok()
                       : failWith ("bad block size \"" + value + "\": give 1 to " + juce::String (maxBlockSize) + " samples");

        if (option == "--wait-ms")
        {
            int ms = 0;

            if (! parseInteger (value, 0, maxWaitMs, ms))
                return failWith ("bad wait \"" + value + "\": give 0 to " + juce::String (maxWaitMs) + " milliseconds");

            options.waitMs = ms;
            return juce::Result::ok();
        }

        // By elimination over the allowed lists, only --length, --bypass-from and --bypass-until
        // reach this point; --track never gets to applyOption.
        juce::int64 samples = 0;

        // A length must be at least one sample, while a bypass position may be 0.
        if (! parseInteger (value, option == "--length" ? 1 : 0, maxSamplePosition, samples))
            return failWith ("bad number of samples \"" + value + "\" for " + option);

        // The final else serves --bypass-until.
        if (option == "--length")            options.length = samples;
        else if (option == "--bypass-from")  options.bypassFrom = samples;
        else                                 options.bypassUntil = samples;

        return juce::Result::ok();
    }
}

//==============================================================================
void sortTimedEvents (std::vector<TimedMidiEvent>& events)
{
    // Stable, so events at one sample keep their command-line order. At equal samples a note-off
    // sorts before anything else: 61@0+100 and 61@100 give the note-off at 100 ahead of the new
    // note-on, so the key is struck again rather than released at once.
    std::stable_sort (events.begin(), events.end(), [] (const TimedMidiEvent& a, const TimedMidiEvent& b)
    {
        if (a.sample != b.sample)
            return a.sample < b.sample;

        return a.message.isNoteOff() && ! b.message.isNoteOff();
    });
}

juce::String getHostUsage()
{
    // A raw string literal, so the quotes and parentheses in the text need no escaping.
    return R"usage(aurelin-host: loads a VST3 or LV2 bundle the way a DAW does, without a DAW.

Usage:
  aurelin-host info BUNDLE [--set ID=VALUE]... [--state FILE] [--all-parameters]
  aurelin-host play BUNDLE [--note KEY]... [--cc CONTROLLER]... [--pressure KEY]... [--midi FILE]
                           [--set ID=VALUE]... [--set-at SAMPLE:ID=VALUE]... [--rate HZ] [--block N] [--length SAMPLES]
                           [--bypass] [--bypass-from SAMPLE] [--bypass-until SAMPLE]
                           [--state FILE] [--save-state FILE] [--wait-ms N]
                           [--tempo BPM] [--show-record]
  aurelin-host play BUNDLE [options...] --track BUNDLE2 [options for BUNDLE2...]
  aurelin-host window BUNDLE --screenshot OUT.png [--set ID=VALUE]... [--state FILE] [--wait-ms N]
  aurelin-host values BUNDLE.lv2 [--set ID=VALUE]... [--state FILE] [--rate HZ] [--block N]
  aurelin-host reopen BUNDLE [--set ID=VALUE]... [--state FILE] [--bypass] [--rate HZ] [--block N]
  aurelin-host --help

Commands:
  info     What a host sees: name, vendor, version, category, buses, MIDI in/out,
           programs, parameters with default and current values and choices, the
           saved state; for a VST3 bundle also the factory and class information
           read straight from the module through the VST3 interfaces, and each
           parameter as the module's edit controller declares it (step count,
           flags such as list, the text of every step), for an LV2 bundle the
           plug-in's URI.
  play     Sends MIDI through the plug-in block by block and prints every event that
           goes in and every event that comes out, with its block, its position in
           the block and its sample from the start; at the end, the notes still
           sounding at the output. Parameter changes that the plug-in makes itself
           (following the shared scale record) are shown after the first and the
           last block, and after every block with --wait-ms.
           With --track, two plug-ins play in one block loop as two tracks of a
           DAW: in every block the first, then the second, each with its own MIDI;
           their lines read in1/out1 and in2/out2. E.g. a Conductor fed with chord
           notes and an Aurelin fed with a melody, both on the shared scale record.
  window   Opens the plug-in's own editor in a window, waits for it to paint, and
           writes a PNG of the window's area of the screen. Empty audio blocks run
           meanwhile, as behind a DAW's window, so the plug-in follows the shared
           scale record. Needs an X display.
  values   Drives an LV2 bundle's binary directly, as an LV2 host such as Ardour
           does, and prints the parameter values the plug-in reports in patch:Set
           messages: in answer to a patch:Get in the first block, of its own accord
           in the next, after a state is restored (with --state or --set: the state
           that an instance loaded with them saves), and after the plug-in is
           deactivated and activated again. Each value with its atom type.
  reopen   Replays what a DAW does when it opens a project that holds the plug-in,
           and prints the shared scale record after every step. LV2, as Ardour 7.3
           calls the binary: load; one block between activate and deactivate to read
           the latency (empty MIDI buffers); the saved state (with --state or --set:
           what an instance loaded with them saves) and the Enabled port, off with
           --bypass; the latency block again; then activate and run. VST3, through
           the framework's VST3 hosting: load with the state and the host's Bypass
           (with --bypass), one block between activation and deactivation, then
           activate and run. It runs 8 blocks; with --bypass 8 blocks switched off,
           then 8 switched on.

Options:
  --set ID=VALUE         Set a parameter once the plug-in is loaded (after --state).
                         ID is a parameter ID (SOURCE, CORRECTION, INTERRUPT, ROOT,
                         SCALE_CLASS, SNAP, LOWEST_KEY, HIGHEST_KEY, CHANNEL,
                         FOLLOW_PUBLISHER; the Conductor's ROOT, SCALE_CLASS, CHORD,
                         PUBLISH, SCALE_SOURCE, MEMORY), a host's numeric parameter ID or a parameter
                         name; VALUE is a value text as the plug-in shows it (any
                         letter case), a choice index, or a normalised value 0..1
                         for continuous parameters. E.g. --set ROOT=D,
                         --set CORRECTION="Stack (White)", --set INTERRUPT=off.
  --note KEY             A key: NOTE@START[+LENGTH][,vel=V][,ch=C]. NOTE 0..127,
                         START and LENGTH in samples; without +LENGTH the key stays
                         down to the end. Velocity 100 and channel 1 unless given.
                         E.g. --note 61@0+4800 --note 64@100+200,vel=90,ch=2.
  --cc CONTROLLER        A controller: NUMBER=VALUE@START[,ch=C], e.g. --cc 123=0@9600.
                         A VST3 plug-in gets controllers as parameter changes, which
                         this host delivers at the start of their block; an LV2
                         plug-in gets them as MIDI, where they were sent.
  --pressure KEY         Polyphonic pressure: NOTE=VALUE@START[,ch=C], e.g. --pressure 61=40@100.
  --set-at SAMPLE:ID=VALUE
                         play: set a parameter as --set does, between blocks, just
                         before the block that holds SAMPLE, e.g. --set-at 4800:CHANNEL=2.
  --midi FILE            A standard MIDI file, all tracks; its tempo map turns ticks
                         into samples (120 bpm when it has none).
  --tempo BPM            play: the tempo the plug-ins read from the host's transport
                         (default: the MIDI file's first tempo, else 120).
  --show-record          play: after every block that changed the shared scale
                         record, print it: its scale, its chord, its counter.
  --rate HZ              Sample rate (default 48000).
  --block N              Block size in samples (default 512).
  --length SAMPLES       Play at least this long (default: up to the last event).
  --bypass               Play every block bypassed, as a host's bypass switch does.
                         reopen: the project has the plug-in switched off.
  --bypass-from SAMPLE   Bypass the blocks that start at or after SAMPLE...
  --bypass-until SAMPLE  ...and before SAMPLE (either alone gives an open range).
  --state FILE           Restore a state written by --save-state, first of all.
  --save-state FILE      Write the plug-in's state after playing, as a host saves it.
  --wait-ms N            play: pause N ms after every block, so that a change of the
                         shared scale record made meanwhile is seen mid-play.
                         window: how long to let the editor paint (default 1000).
  --screenshot OUT.png   Where the window command writes its picture.
  --all-parameters       info: also list the hidden MIDI CC parameters.
  --track BUNDLE2        play: a second track. The options after it (--note, --cc,
                         --midi, --set, --state, --save-state, --bypass...) are the
                         second track's; --rate, --block, --length, --wait-ms,
                         --tempo and --show-record belong before it and hold for both.

Exit status: 0 on success, 1 when the bundle, a file or a value cannot be used,
2 for a malformed command line.
)usage";
}

juce::Result parseHostCommandLine (const juce::StringArray& args, HostOptions& options, bool& wantsHelp)
{
    // --help or -h anywhere wins before any other check, so "play --bogus -h" still returns ok
    // with wantsHelp set.
    wantsHelp = args.contains ("--help") || args.contains ("-h");

    if (wantsHelp)
        return juce::Result::ok();

    if (args.isEmpty())
        return failWith ("no command given");

    options.command = args[0];

    if (options.command != "info" && options.command != "play" && options.command != "window" && options.command != "values"
        && options.command != "reopen")
        return failWith ("unknown command \"" + options.command + "\"");

    // The second argument is the bundle and must not look like an option.
    if (args.size() < 2 || args[1].startsWith ("--"))
        return failWith ("the " + options.command + " command needs a bundle (a .vst3 or .lv2 folder)");

    options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
    // track may point into otherTracks; reserving room for its single element means emplace_back
    // never reallocates, so that pointer stays valid.
    options.otherTracks.reserve (1);
    // Starts on the first track; --track moves it to the second.
    auto* track = &options;   // the track the options apply to

    for (int i = 2; i < args.size(); ++i)
    {
        // "--set=ROOT=D" splits at the first "=" into "--set" and "ROOT=D". Without an inline
        // value, the next argument is taken as the value even when it starts with "--": "--note
        // --rate" hands "--rate" to the note parser, which fails.
        auto option = args[i];
        juce::String value;
        auto hasInlineValue = false;

        if (! option.startsWith ("--"))
            return failWith ("unexpected argument \"" + option + "\"");

        if (option.contains ("="))
        {
            value = option.fromFirstOccurrenceOf ("=", false, false);
            option = option.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        // Both tracks are checked against the one command given first.
        if (! isOptionAllowed (options.command, option))
            return failWith ("unknown option " + option + " for the " + options.command + " command");

        if (optionTakesValue (option) && ! hasInlineValue)
        {
            if (i + 1 >= args.size())
                return failWith ("option " + option + " needs a value");

            value = args[++i];
        }
        else if (! optionTakesValue (option) && hasInlineValue)
        {
            return failWith ("option " + option + " takes no value");
        }

        // Only one second track is allowed; it takes the main command and its own bundle, and
        // later options fill it.
        if (option == "--track")
        {
            if (! options.otherTracks.empty())
                return failWith ("--track may be given once: the host plays two tracks");

            options.otherTracks.emplace_back();
            track = &options.otherTracks.back();
            track->command = options.command;
            track->bundle = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            continue;
        }

        // These four apply to both tracks, so after --track they are rejected rather than stored
        // on the second one.
        if (track != &options && (option == "--rate" || option == "--block" || option == "--length" || option == "--wait-ms"))
            return failWith (option + " holds for both tracks: give it before --track");

        if (auto result = applyOption (option, value, *track); result.failed())
            return result;
    }

    // Runs after every argument so the second track gets the final rate and block size.
    for (auto& other : options.otherTracks)
    {
        // --bypass cannot be combined with a bypass range on the same track.
        if (other.bypassed && (other.bypassFrom.has_value() || other.bypassUntil.has_value()))
            return failWith ("--bypass plays everything bypassed; give it without --bypass-from and --bypass-until");

        other.sampleRate = options.sampleRate;
        other.blockSize = options.blockSize;
        sortTimedEvents (other.events);
    }

    // Checked after the loop, so --screenshot may appear anywhere on the line.
    if (options.command == "window" && ! options.screenshot.has_value())
        return failWith ("the window command needs --screenshot OUT.png");

    if (options.bypassed && (options.bypassFrom.has_value() || options.bypassUntil.has_value()))
        return failWith ("--bypass plays everything bypassed; give it without --bypass-from and --bypass-until");

    // The range must be non-empty: from 4800 until 4800 fails, while either bound alone is
    // allowed.
    if (options.bypassFrom.has_value() && options.bypassUntil.has_value() && *options.bypassUntil <= *options.bypassFrom)
        return failWith ("--bypass-until must come after --bypass-from");

    // The first track's events are sorted last, once every --note, --cc and --pressure is in.
    sortTimedEvents (options.events);
    return juce::Result::ok();
}
