#include "ChordDisplay.h"
#include "ChordLookup.h"
#include "HeldChordNames.h"
#include "ScaleUtils.h"

#include <benchmark/benchmark.h>

// What the first chord display costs: decoding and parsing the embedded catalogue and
// filing its 1,368 entries.
static void ChordLookup_BuildIndex (benchmark::State& state)
{
    for (auto _ : state)
    {
        const ChordLookup lookup;
        benchmark::DoNotOptimize (lookup.chordsByKey.size());
    }
}
BENCHMARK (ChordLookup_BuildIndex)->Unit (benchmark::kMillisecond);

// What the first Conductor adds to that, on the message thread: a name for every set of
// held pitch classes over every bass, from the catalogue's index and the Conductor's own
// table. Read it as a ratio to ChordLookup_BuildIndex.
static void HeldChordNames_Build (benchmark::State& state)
{
    const auto& catalogue = ChordLookup::getInstance();

    for (auto _ : state)
    {
        const HeldChordNames names (catalogue);
        benchmark::DoNotOptimize (names.choose (0x091, 0));
    }
}
BENCHMARK (HeldChordNames_Build)->Unit (benchmark::kMillisecond);

// One naming as both windows do it, ChordDisplay::nameFor: the scale's spelling of the
// root, the catalogue's index searched by the chord's pitch classes, the entry on the
// chord's root chosen. C E♭ F♯ A (a diminished seventh, one of the three longest lists
// of the index, 20 entries) over G♯, whose only entry (a 7♭9 without its root) is the
// last; and the same chord published with its chord type, as a Conductor does, which
// skips the search.
static void ChordDisplay_NameFromTheCatalogue (benchmark::State& state)
{
    ChordDisplay::nameFor (0x249, 8, {}, 0, ScaleUtils::Diatonic);     // the catalogue, built once

    for (auto _ : state)
        benchmark::DoNotOptimize (ChordDisplay::nameFor (0x249, 8, {}, 0, ScaleUtils::Diatonic));
}
BENCHMARK (ChordDisplay_NameFromTheCatalogue);

static void ChordDisplay_NameFromAPublishedType (benchmark::State& state)
{
    const auto type = juce::String::fromUTF8 ("_7\xe2\x99\xad" "9-107");
    ChordDisplay::nameFor (0x249, 8, type, 0, ScaleUtils::Diatonic);

    for (auto _ : state)
        benchmark::DoNotOptimize (ChordDisplay::nameFor (0x249, 8, type, 0, ScaleUtils::Diatonic));
}
BENCHMARK (ChordDisplay_NameFromAPublishedType);
