#!/usr/bin/env python3
"""Turns a compressed MusicXML score (.mxl) into the note list the following
evaluation plays: every note of every part as its start and length in quarter notes
and its MIDI key, after a header with the piece's key and tempo.

    convert_musicxml.py SCORE.mxl --key "G major" --source TEXT > piece.notes

Tied notes become one note; grace and cue notes are left out; repeats are played as
written once. Only the standard library is used."""

import argparse
import sys
import xml.etree.ElementTree as ElementTree
import zipfile
from fractions import Fraction

from notes_file import write_notes

STEPS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
DEFAULT_TEMPO = 100.0


def read_score(path):
    with zipfile.ZipFile(path) as archive:
        # The container names the score; the archive may hold other files beside it.
        container = ElementTree.fromstring(archive.read("META-INF/container.xml"))
        score = next(e.get("full-path") for e in container.iter() if e.tag.endswith("rootfile"))
        root = ElementTree.fromstring(archive.read(score))

    # Namespaced or not, the tags are read by their local names.
    for element in root.iter():
        if "}" in element.tag:
            element.tag = element.tag.split("}", 1)[1]

    return root


def midi_key(pitch):
    octave = int(pitch.findtext("octave"))
    alter = round(float(pitch.findtext("alter", "0")))
    return 12 * (octave + 1) + STEPS[pitch.findtext("step")] + alter


def notes_of_part(part, tempos):
    notes = []              # [start, length, key] in quarter notes
    sounding_ties = {}      # key -> index of the note a tie continues
    measure_start = Fraction(0)
    divisions = 1

    for measure in part.findall("measure"):
        position = Fraction(0)
        furthest = Fraction(0)
        last_start = Fraction(0)

        for element in measure:
            if element.tag == "attributes" and element.findtext("divisions"):
                divisions = int(element.findtext("divisions"))
            elif element.tag == "backup":
                position -= Fraction(int(element.findtext("duration")), divisions)
            elif element.tag == "forward":
                position += Fraction(int(element.findtext("duration")), divisions)
            elif element.tag in ("direction", "sound"):
                sound = element if element.tag == "sound" else element.find("sound")
                if sound is not None and sound.get("tempo"):
                    tempos.append(float(sound.get("tempo")))
            elif element.tag == "note":
                if element.find("grace") is not None or element.find("cue") is not None:
                    continue

                length = Fraction(int(element.findtext("duration", "0")), divisions)
                start = last_start if element.find("chord") is not None else position

                if element.find("chord") is None:
                    position += length

                last_start = start
                furthest = max(furthest, position)
                pitch = element.find("pitch")

                if pitch is None or length <= 0:
                    continue

                key = midi_key(pitch)
                ties = {tie.get("type") for tie in element.findall("tie")}
                begin = measure_start + start

                if "stop" in ties and key in sounding_ties:
                    note = notes[sounding_ties[key]]
                    note[1] = begin + length - note[0]
                else:
                    notes.append([begin, length, key])
                    sounding_ties[key] = len(notes) - 1

                if "start" not in ties:
                    sounding_ties.pop(key, None)

        measure_start += furthest

    return notes


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("score")
    parser.add_argument("--key", required=True, help='the piece\'s key, e.g. "G major" or "E minor"')
    parser.add_argument("--source", required=True, help="where the score came from, for the header")
    args = parser.parse_args()

    root = read_score(args.score)
    tempos = []
    notes = []

    for part in root.findall("part"):
        notes.extend(notes_of_part(part, tempos))

    notes.sort(key=lambda n: (n[0], n[2]))
    tempo = tempos[0] if tempos else DEFAULT_TEMPO
    write_notes(sys.stdout, args.source, args.key, tempo, notes)


if __name__ == "__main__":
    main()
