#!/usr/bin/env python3
"""Turns a one-tune ABC file into the note list the following evaluation plays (as
convert_musicxml.py does for scores): start and length in quarter notes and the MIDI
key of every note, after a header with the tune's key and tempo.

    convert_abc.py TUNE.abc --source TEXT > tune.notes

Enough ABC for dance tunes: the key signature and its mode, accidentals that last to
the bar line, octave marks, lengths, broken rhythm, triplets, ties and chords in
brackets. Chord symbols, decorations and grace notes are left out; repeats and
endings are played as written once."""

import argparse
import re
import sys
from fractions import Fraction

from notes_file import write_notes

STEPS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
SHARP_ORDER = "FCGDAEB"
MODE_SHIFT = {"": 0, "maj": 0, "ion": 0, "m": -3, "min": -3, "aeo": -3, "dor": -2, "mix": -1, "lyd": 1, "phr": -4, "loc": -5}
MAJOR_FIFTHS = {"C": 0, "G": 1, "D": 2, "A": 3, "E": 4, "B": 5, "F#": 6, "C#": 7,
                "F": -1, "Bb": -2, "Eb": -3, "Ab": -4, "Db": -5, "Gb": -6, "Cb": -7}
DEFAULT_TEMPO = 100.0

NOTE = re.compile(r"(\^\^|\^|__|_|=)?([A-Ga-g])([',]*)(\d*)(/*)(\d*)")


def key_signature(field):
    """The accidentals of a K: field by letter, the tonic's pitch class and the mode."""
    match = re.match(r"\s*([A-G][#b]?)\s*([A-Za-z]*)", field)
    tonic, mode = match.group(1), match.group(2).lower()[:3]
    if mode == "m" or match.group(2).lower() in ("m", "min", "minor"):
        mode = "m"
    fifths = MAJOR_FIFTHS[tonic] + MODE_SHIFT.get(mode, 0)
    accidentals = {}
    for letter in (SHARP_ORDER[:fifths] if fifths > 0 else SHARP_ORDER[::-1][:-fifths]):
        accidentals[letter] = 1 if fifths > 0 else -1
    pitch_class = (STEPS[tonic[0]] + (1 if "#" in tonic else -1 if "b" in tonic[1:] else 0)) % 12
    return accidentals, pitch_class, ("minor" if mode in ("m", "aeo") else "major" if mode in ("", "maj", "ion") else mode)


def length_of(match, unit):
    numerator = int(match.group(4)) if match.group(4) else 1
    slashes = len(match.group(5))
    denominator = int(match.group(6)) if match.group(6) else (2 ** slashes if slashes else 1)
    return unit * numerator / denominator


def parse(text):
    fields = {}
    body = []

    for line in text.splitlines():
        line = line.split("%", 1)[0].rstrip()
        if re.match(r"^[A-Za-z]:", line) and not body or re.match(r"^[A-Za-z]:", line) and line[0] in "KLMQ":
            fields[line[0]] = line[2:].strip()
            if line[0] == "K" and body == [] and "K" in fields:
                body.append("")
        elif "K" in fields:
            body.append(line)

    signature, tonic, mode = key_signature(fields["K"])
    unit = Fraction(fields.get("L", "1/8")) * 4       # quarter notes
    tempo = DEFAULT_TEMPO
    if "Q" in fields and re.search(r"=\s*(\d+)", fields["Q"]):
        tempo = float(re.search(r"=\s*(\d+)", fields["Q"]).group(1))

    music = " ".join(body)
    music = re.sub(r'"[^"]*"', " ", music)          # chord symbols and annotations
    music = re.sub(r"![^!]*!", " ", music)          # decorations
    music = re.sub(r"\{[^}]*\}", " ", music)        # grace notes
    music = re.sub(r"\[[A-Za-z]:[^\]]*\]", " ", music)

    notes = []          # [start, length, key]
    time = Fraction(0)
    bar_accidentals = {}
    tie_from = {}
    broken = None       # the factor the next note's length takes from broken rhythm
    tuplet = None       # [notes left, factor]
    i = 0

    def add(key, start, length, tied):
        if key in tie_from and tie_from[key][0] + tie_from[key][1] == start:
            notes[tie_from[key][2]][1] += length
            index = tie_from[key][2]
        else:
            notes.append([start, length, key])
            index = len(notes) - 1
        if tied:
            tie_from[key] = (notes[index][0], notes[index][1], index)
        else:
            tie_from.pop(key, None)

    def key_of(match):
        accidental, letter, octaves = match.group(1), match.group(2), match.group(3)
        upper = letter.upper()
        octave = 5 if letter.islower() else 4
        octave += octaves.count("'") - octaves.count(",")
        if accidental:
            bar_accidentals[(upper, octave)] = {"^": 1, "^^": 2, "_": -1, "__": -2, "=": 0}[accidental]
        alter = bar_accidentals.get((upper, octave), signature.get(upper, 0))
        return 12 * (octave + 1) + STEPS[upper] + alter

    while i < len(music):
        c = music[i]

        if c == "|" or c == ":":
            bar_accidentals.clear()
            i += 1
            while i < len(music) and music[i] in "|:[]123456789,":
                i += 1
            continue

        if c == "(" and i + 1 < len(music) and music[i + 1].isdigit():
            count = int(music[i + 1])
            tuplet = [count, Fraction({2: 3, 3: 2, 4: 3, 6: 2}.get(count, 2), count)]
            i += 2
            continue

        if c in "<>":
            # The note before has its length changed already in the list; the next one takes the rest.
            dots = 1
            while i + dots < len(music) and music[i + dots] == c:
                dots += 1
            last = notes[-1] if notes else None
            share = Fraction(2 ** dots - 1, 2 ** dots)
            if last is not None:
                old = last[1]
                new = old * (1 + share) if c == ">" else old * (1 - share)
                time += new - old
                last[1] = new
                broken = (1 - share) if c == ">" else (1 + share)
            i += dots
            continue

        chord = c == "["
        if chord:
            end = music.find("]", i)
            group = music[i + 1:end]
            after = re.match(r"(\d*)(/*)(\d*)", music[end + 1:])
            i = end + 1 + len(after.group(0))
            members = list(NOTE.finditer(group))
            if not members:
                continue
            length = length_of(members[0], unit)
            tied = music[i:i + 1] == "-"
        else:
            match = NOTE.match(music, i)
            rest = re.match(r"[zx](\d*)(/*)(\d*)", music[i:])
            if match:
                members = [match]
                length = length_of(match, unit)
                i = match.end()
                tied = music[i:i + 1] == "-"
            elif rest:
                length = length_of(re.match(r"()()()(\d*)(/*)(\d*)", rest.group(0)[1:]), unit)
                members = []
                i += len(rest.group(0))
                tied = False
            else:
                i += 1
                continue

        if broken is not None:
            length *= broken
            broken = None
        if tuplet is not None:
            length *= tuplet[1]
            tuplet[0] -= 1
            if tuplet[0] == 0:
                tuplet = None

        for member in members:
            add(key_of(member), time, length, tied)
        time += length

    return tonic, mode, tempo, sorted(notes, key=lambda n: (n[0], n[2]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tune")
    parser.add_argument("--source", required=True)
    args = parser.parse_args()

    with open(args.tune, encoding="utf-8", errors="replace") as file:
        tonic, mode, tempo, notes = parse(file.read())

    if mode not in ("major", "minor"):
        sys.exit(f"{args.tune}: a modal tune ({mode}) has no major or minor key")

    names = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]
    write_notes(sys.stdout, args.source, f"{names[tonic]} {mode}", tempo, notes)


if __name__ == "__main__":
    main()
