// Plays tonal pieces with known keys through the Conductor's listening and following
// code, block by block as a host would, from the Conductor's default scale, and
// reports how well a follower that corrects with the published scale would keep the
// music's own notes. A measurement, not a test: it prints figures and passes no
// judgement.
//
// Over the whole set, pooled: moved% is the share of note-ons whose pitch class the
// scale published before their block lacks; held% the same for the piece's key held
// throughout (a minor key in whichever of its natural, harmonic and melodic forms
// moves the fewest); inside% the share of sounding time
// inside the published scale; home% the share of beats on the home scale (a major
// key's diatonic; a minor key's relative major diatonic, harmonic or melodic minor);
// heard% the share of beats on which the follower's own sense of home is that scale;
// chg/min the scale changes a minute. "publish" is the beats from the first note that
// the start scale lacks to the first move (0 when the move came first), over the
// pieces whose home is not the start scale, "home at" the beats from the first note to
// the first time on the home scale (0 when the start scale is home), each as the mean
// over the pieces (the first also as the median) and the largest; "homed" counts the pieces that reached home.
//
//     aurelin-follow-eval [--pieces FOLDER] [--each] [--trace PIECE] [--memory BEATS]

#include "ListeningMemory.h"
#include "ScaleFollower.h"
#include "ScaleMap.h"
#include "ScaleUtils.h"
#include "Vocabulary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numPitchClasses = 12;
    constexpr int numKeys = 128;

    struct Note
    {
        double start = 0.0, length = 0.0;     // quarter notes
        int key = 0;
    };

    struct Piece
    {
        std::string name;
        int tonic = 0;
        bool minor = false;
        double beatsPerMinute = 100.0;
        std::vector<Note> notes;
    };

    int pitchClassOf (int key)      { return ((key % numPitchClasses) + numPitchClasses) % numPitchClasses; }

    std::uint16_t maskOf (std::initializer_list<int> steps, int root)
    {
        std::uint16_t mask = 0;

        for (const auto step : steps)
            mask = (std::uint16_t) (mask | (1u << pitchClassOf (root + step)));

        return mask;
    }

    std::uint16_t diatonic (int root)         { return maskOf ({ 0, 2, 4, 5, 7, 9, 11 }, root); }
    std::uint16_t harmonicMinor (int root)    { return maskOf ({ 0, 2, 3, 5, 7, 8, 11 }, root); }
    std::uint16_t melodicMinor (int root)     { return maskOf ({ 0, 2, 3, 5, 7, 9, 11 }, root); }

    bool readPiece (const std::filesystem::path& file, Piece& piece)
    {
        static const char* const noteNames[] { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
        static const char* const otherNames[] { "B#", "Db", "D", "D#", "Fb", "E#", "Gb", "G", "G#", "A", "A#", "Cb" };

        std::ifstream in (file);
        std::string line;
        piece.name = file.stem().string();

        while (std::getline (in, line))
        {
            if (line.empty() || line[0] == '#')
                continue;

            std::istringstream fields (line);

            if (line.rfind ("key ", 0) == 0)
            {
                std::string word, tonic, mode;
                fields >> word >> tonic >> mode;
                piece.minor = mode == "minor";
                piece.tonic = -1;

                for (int k = 0; k < numPitchClasses; ++k)
                    if (tonic == noteNames[k] || tonic == otherNames[k])
                        piece.tonic = k;

                if (piece.tonic < 0)
                    return false;
            }
            else if (line.rfind ("tempo ", 0) == 0)
            {
                std::string word;
                fields >> word >> piece.beatsPerMinute;
            }
            else
            {
                Note note;

                if (fields >> note.start >> note.length >> note.key)
                    piece.notes.push_back (note);
            }
        }

        return ! piece.notes.empty() && piece.beatsPerMinute > 0.0;
    }

    /** What one piece, or a whole set, came to. */
    struct Figures
    {
        long noteOns = 0, moved = 0, movedByHeldKey = 0;
        double soundingBeats = 0.0, soundingInside = 0.0;
        long beats = 0, beatsHome = 0, beatsHeardHome = 0;
        long changes = 0;
        double minutes = 0.0;
        std::vector<double> firstPublish, firstHome;

        void add (const Figures& other)
        {
            noteOns += other.noteOns;
            moved += other.moved;
            movedByHeldKey += other.movedByHeldKey;
            soundingBeats += other.soundingBeats;
            soundingInside += other.soundingInside;
            beats += other.beats;
            beatsHome += other.beatsHome;
            beatsHeardHome += other.beatsHeardHome;
            changes += other.changes;
            minutes += other.minutes;
            firstPublish.insert (firstPublish.end(), other.firstPublish.begin(), other.firstPublish.end());
            firstHome.insert (firstHome.end(), other.firstHome.begin(), other.firstHome.end());
        }
    };

    std::string pitchClassNames (std::uint16_t mask)
    {
        std::string names;

        for (int k = 0; k < numPitchClasses; ++k)
            if (((mask >> k) & 1u) != 0)
                names += std::string (names.empty() ? "" : " ") + Vocabulary::rootNames[(size_t) k];

        return "{" + names + "}";
    }

    std::string scaleName (const ScaleMap& map, int index)
    {
        const auto& scale = map.getScale (index);
        return std::string (Vocabulary::rootNames[(size_t) scale.root]) + " " + Vocabulary::scaleClassNames[(size_t) scale.scaleClass];
    }

    /** Plays a piece through a listener and a follower as a host's blocks would. */
    Figures play (const ScaleMap& map, const Piece& piece, double memoryBeats, bool trace)
    {
        struct Event
        {
            long sample;
            bool on;
            int key;
        };

        const auto samplesPerBeat = sampleRate * 60.0 / piece.beatsPerMinute;
        const auto beatsPerSample = 1.0 / samplesPerBeat;
        std::vector<Event> events;

        for (const auto& note : piece.notes)
        {
            events.push_back ({ std::lround (note.start * samplesPerBeat), true, note.key });
            events.push_back ({ std::lround ((note.start + note.length) * samplesPerBeat), false, note.key });
        }

        // At one sample a key let go goes before one pressed.
        std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b)
        {
            return a.sample != b.sample ? a.sample < b.sample : (! a.on && b.on);
        });

        std::vector<std::uint16_t> homeScales { piece.minor ? diatonic (piece.tonic + 3) : diatonic (piece.tonic) };

        if (piece.minor)
        {
            homeScales.push_back (harmonicMinor (piece.tonic));
            homeScales.push_back (melodicMinor (piece.tonic));
        }

        // A minor key held throughout is held in whichever of its three forms moves
        // the fewest of the piece's notes: the figure to beat is the best a fixed
        // scale could do.
        std::array<long, 3> movedByForm {};

        for (const auto& note : piece.notes)
            for (size_t form = 0; form < homeScales.size(); ++form)
                movedByForm[form] += (((unsigned) homeScales[form] >> pitchClassOf (note.key)) & 1u) == 0 ? 1 : 0;

        const auto bestForm = (size_t) (std::min_element (movedByForm.begin(), movedByForm.begin() + (long) homeScales.size()) - movedByForm.begin());
        const auto heldKey = homeScales[bestForm];

        const auto isHome = [&] (int scale)
        {
            return std::find (homeScales.begin(), homeScales.end(), map.getScale (scale).mask) != homeScales.end();
        };

        ListeningMemory listening;
        listening.setLength (memoryBeats);
        ScaleFollower follower (map);
        const auto startScale = map.indexOf (Vocabulary::defaultRoot, Vocabulary::defaultScaleClass);
        follower.startFrom (startScale);

        std::array<int, numKeys> keysDown {};
        std::array<int, numPitchClasses> keysOnPitchClass {};
        auto published = startScale;
        Figures figures;
        const auto firstSample = events.front().sample;
        const auto endSample = events.back().sample;
        auto position = firstSample;
        auto nextBeat = firstSample;
        auto firstHomeFound = isHome (published);
        auto firstMoveFound = isHome (startScale);      // a piece in C major needs no first move
        auto firstOutside = -1.0;     // beat of the first note the start scale lacks

        if (firstHomeFound)
            figures.firstHome.push_back (0.0);

        const auto soundingMask = [&]
        {
            std::uint16_t mask = 0;

            for (int k = 0; k < numPitchClasses; ++k)
                if (keysOnPitchClass[(size_t) k] > 0)
                    mask = (std::uint16_t) (mask | (1u << k));

            return mask;
        };

        const auto advanceTo = [&] (long sample)
        {
            const auto beats = (double) (sample - position) * beatsPerSample;

            for (int k = 0; k < numPitchClasses; ++k)
            {
                const auto keys = keysOnPitchClass[(size_t) k];
                figures.soundingBeats += keys * beats;

                if (((map.getScale (published).mask >> k) & 1u) != 0)
                    figures.soundingInside += keys * beats;
            }

            listening.advance (beats);
            position = sample;
        };

        size_t next = 0;

        for (auto blockStart = firstSample; blockStart <= endSample; blockStart += blockSize)
        {
            const auto blockEnd = blockStart + blockSize;

            // The beats of this block sound with the scale published before it.
            for (; nextBeat < blockEnd; nextBeat += std::lround (samplesPerBeat))
            {
                ++figures.beats;

                if (isHome (published))
                    ++figures.beatsHome;

                if (isHome (follower.getHome()))
                    ++figures.beatsHeardHome;
            }

            for (; next < events.size() && events[next].sample < blockEnd; ++next)
            {
                const auto& event = events[next];
                advanceTo (event.sample);
                const auto pitchClass = pitchClassOf (event.key);
                auto& down = keysDown[(size_t) event.key];

                if (event.on)
                {
                    ++figures.noteOns;

                    if (firstOutside < 0.0 && ((map.getScale (startScale).mask >> pitchClass) & 1u) == 0)
                        firstOutside = (double) (event.sample - firstSample) * beatsPerSample;

                    figures.moved += ((map.getScale (published).mask >> pitchClass) & 1u) == 0 ? 1 : 0;
                    figures.movedByHeldKey += ((heldKey >> pitchClass) & 1u) == 0 ? 1 : 0;
                    ++down;
                    ++keysOnPitchClass[(size_t) pitchClass];
                }
                else if (down > 0)
                {
                    --down;
                    --keysOnPitchClass[(size_t) pitchClass];
                }

                listening.setSounding (soundingMask());
            }

            advanceTo (blockEnd);
            const auto sounded = listening.takeSounded();
            const auto homeBefore = follower.getHome();
            const auto now = follower.follow (listening, sounded, blockSize * beatsPerSample);

            if (trace && follower.getHome() != homeBefore)
                std::printf ("  beat %8.2f  home %s\n", (double) (blockEnd - firstSample) * beatsPerSample,
                             scaleName (map, follower.getHome()).c_str());

            if (now != published)
            {
                const auto beat = (double) (blockEnd - firstSample) * beatsPerSample;

                if (trace)
                    std::printf ("  beat %8.2f  %-20s -> %-20s sounding %-22s played %s\n", beat,
                                 scaleName (map, published).c_str(), scaleName (map, now).c_str(),
                                 pitchClassNames (sounded).c_str(), pitchClassNames (listening.getPlayed()).c_str());

                ++figures.changes;
                published = now;

                // A first move that came before any note the start scale lacks was in time.
                if (! firstMoveFound)
                {
                    figures.firstPublish.push_back (firstOutside >= 0.0 ? beat - firstOutside : 0.0);
                    firstMoveFound = true;
                }

                if (! firstHomeFound && isHome (published))
                {
                    figures.firstHome.push_back (beat);
                    firstHomeFound = true;
                }
            }
        }

        figures.minutes = (double) (endSample - firstSample) / sampleRate / 60.0;
        return figures;
    }

    double percent (double part, double whole)     { return whole > 0.0 ? 100.0 * part / whole : 0.0; }

    double mean (const std::vector<double>& values)
    {
        double sum = 0.0;

        for (const auto value : values)
            sum += value;

        return values.empty() ? 0.0 : sum / (double) values.size();
    }

    double median (std::vector<double> values)
    {
        if (values.empty())
            return 0.0;

        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    double largest (const std::vector<double>& values)
    {
        return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
    }

    void printRow (const std::string& what, const Figures& f, size_t numPieces)
    {
        std::printf ("%-34s %7.2f %7.2f %7.2f %7.1f %7.1f %7.2f %8.2f %6.2f %6.2f %8.2f %6.2f %4zu/%zu\n", what.c_str(),
                     percent ((double) f.moved, (double) f.noteOns), percent ((double) f.movedByHeldKey, (double) f.noteOns),
                     percent (f.soundingInside, f.soundingBeats), percent ((double) f.beatsHome, (double) f.beats),
                     percent ((double) f.beatsHeardHome, (double) f.beats),
                     f.minutes > 0.0 ? (double) f.changes / f.minutes : 0.0,
                     mean (f.firstPublish), median (f.firstPublish), largest (f.firstPublish), mean (f.firstHome), largest (f.firstHome),
                     f.firstHome.size(), numPieces);
    }
}

int main (int argc, char** argv)
{
    std::filesystem::path folder = AURELIN_FOLLOW_PIECES;
    std::string tracePiece;
    auto eachPiece = false;
    std::vector<double> memories { Vocabulary::defaultMemoryBeats / 2.0, Vocabulary::defaultMemoryBeats, Vocabulary::defaultMemoryBeats * 2.0 };

    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];

        if (i + 1 < argc && option == "--pieces")
            folder = argv[++i];
        else if (i + 1 < argc && option == "--trace")
            tracePiece = argv[++i];
        else if (option == "--each")
            eachPiece = true;
        else if (i + 1 < argc && option == "--memory")
            memories = { std::stod (argv[++i]) };
        else
        {
            std::fprintf (stderr, "usage: aurelin-follow-eval [--pieces FOLDER] [--each] [--trace PIECE] [--memory BEATS]\n");
            return 2;
        }
    }

    std::vector<Piece> pieces;
    std::vector<std::filesystem::path> files;

    for (const auto& entry : std::filesystem::directory_iterator (folder))
        if (entry.path().extension() == ".notes")
            files.push_back (entry.path());

    std::sort (files.begin(), files.end());

    for (const auto& file : files)
    {
        Piece piece;

        if (! readPiece (file, piece))
        {
            std::fprintf (stderr, "aurelin-follow-eval: cannot read %s\n", file.string().c_str());
            return 1;
        }

        pieces.push_back (std::move (piece));
    }

    const auto& map = ScaleMap::getInstance();
    std::printf ("%zu pieces from %s; blocks of %d samples at %g Hz\n\n", pieces.size(), folder.string().c_str(), blockSize, sampleRate);
    std::printf ("%-34s %7s %7s %7s %7s %7s %7s %8s %6s %6s %8s %6s %6s\n", "", "moved%", "held%", "inside%", "home%", "heard%",
                 "chg/min", "publish", "median", "max", "home at", "max", "homed");

    for (const auto memory : memories)
    {
        Figures all;

        for (const auto& piece : pieces)
        {
            const auto trace = piece.name == tracePiece;

            if (trace)
                std::printf ("%s, Memory %g beats:\n", piece.name.c_str(), memory);

            const auto figures = play (map, piece, memory, trace);

            if (trace || eachPiece)
                printRow (piece.name, figures, 1);

            all.add (figures);
        }

        printRow ("all, Memory " + std::to_string (memory).substr (0, 4) + " beats", all, pieces.size());
    }

    return 0;
}
