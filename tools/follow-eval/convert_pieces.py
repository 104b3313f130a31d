#!/usr/bin/env python3
"""Converts the evaluation's pieces from a checkout of the music21 repository's
corpus into pieces/*.notes: string quartets by Haydn, Mozart and Beethoven and one
piano sonata's exposition (compressed MusicXML), and dance tunes from Ryan's Mammoth
Collection of 1883 (ABC).

    convert_pieces.py /path/to/music21/corpus

The key of every movement is the one its title and the literature give it, and of
every tune the one its key field names; none is a guess from the notes."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

PIECES = [
    ("beethoven/opus18no1/movement1.mxl", "F major"),
    ("beethoven/opus18no1/movement2.mxl", "D minor"),
    ("beethoven/opus18no1/movement3.mxl", "F major"),
    ("beethoven/opus18no1/movement4.mxl", "F major"),
    ("beethoven/opus59no1/movement1.mxl", "F major"),
    ("beethoven/opus59no1/movement2.mxl", "Bb major"),
    ("beethoven/opus59no1/movement3.mxl", "F minor"),
    ("beethoven/opus59no1/movement4.mxl", "F major"),
    ("beethoven/opus59no2/movement1.mxl", "E minor"),
    ("beethoven/opus59no2/movement2.mxl", "E major"),
    ("beethoven/opus59no2/movement3.mxl", "E minor"),
    ("beethoven/opus59no2/movement4.mxl", "E minor"),
    ("beethoven/opus59no3/movement1.mxl", "C major"),
    ("beethoven/opus59no3/movement2.mxl", "A minor"),
    ("beethoven/opus59no3/movement3.mxl", "C major"),
    ("beethoven/opus59no3/movement4.mxl", "C major"),
    ("haydn/opus1no1/movement1.mxl", "Bb major"),
    ("haydn/opus1no1/movement2.mxl", "Bb major"),
    ("haydn/opus1no1/movement3.mxl", "Eb major"),
    ("haydn/opus1no1/movement4.mxl", "Bb major"),
    ("haydn/opus1no1/movement5.mxl", "Bb major"),
    ("haydn/opus74no1/movement1.mxl", "C major"),
    ("haydn/opus74no1/movement2.mxl", "G major"),
    ("haydn/opus74no1/movement3.mxl", "C major"),
    ("haydn/opus74no1/movement4.mxl", "C major"),
    ("mozart/k80/movement1.mxl", "G major"),
    ("mozart/k80/movement2.mxl", "G major"),
    ("mozart/k80/movement3.mxl", "G major"),
    ("mozart/k80/movement4.mxl", "G major"),
    ("mozart/k155/movement1.mxl", "D major"),
    ("mozart/k155/movement2.mxl", "A major"),
    ("mozart/k155/movement3.mxl", "D major"),
    ("mozart/k156/movement1.mxl", "G major"),
    ("mozart/k156/movement2.mxl", "E minor"),
    ("mozart/k156/movement3.mxl", "G major"),
    ("mozart/k156/movement4.mxl", "E minor"),
    ("mozart/k458/movement1.mxl", "Bb major"),
    ("mozart/k458/movement2.mxl", "Bb major"),
    ("mozart/k458/movement3.mxl", "Eb major"),
    ("mozart/k458/movement4.mxl", "Bb major"),
    ("mozart/k545/movement1_exposition.mxl", "C major"),
]

# Tunes whose key field names a major or minor key, in the file names' order.
TUNES = [
    "42dHighlandRegimentStrathspey", "BonnieLassieStrathspey", "DarsSugarInDeGourdJig",
    "7thRegimentReel", "AfterTheHareReel", "AlbemarleHornpipe",
    "AcaciaReel", "AdmiralsHornpipe", "AllTheWayToGalwayReel",
    "AcrobatsHornpipe", "AnnieHughesJig", "ArbanaReel",
    "AlhambraReel", "AllAboardReel", "AmericanHornpipe",
    "AlistairMaclalastairStrathspey", "ColMcBainsReel", "DemocraticHornpipe",
    "AllTheGoReel", "HumourOfGlenJig",
    "AroundTheWorldReel", "BelleOfClaremontHornpipe", "BlindNorrysReel",
    "AtlantaHornpipe", "BettyPringlesPigReel", "BlueBirdReel",
    "BarneysGoatJig", "BoyleOReillysReel", "EvergreenLassesReel",
    "EmpressClog", "KatysRamblesJig",
]


def convert(script, source_path, out_path, *options):
    notes = subprocess.run([sys.executable, os.path.join(HERE, script), source_path, *options],
                           check=True, capture_output=True, text=True).stdout

    with open(out_path, "w") as out:
        out.write(notes)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)

    corpus = sys.argv[1]
    out_folder = os.path.join(HERE, "pieces")
    os.makedirs(out_folder, exist_ok=True)

    for path, key in PIECES:
        name = path[: -len(".mxl")].replace("/", "-") + ".notes"
        source = f"music21 corpus (github.com/cuthbertLab/music21), music21/corpus/{path}"
        convert("convert_musicxml.py", os.path.join(corpus, path), os.path.join(out_folder, name), "--key", key, "--source", source)

    for tune in TUNES:
        path = f"ryansMammoth/{tune}.abc"
        source = f"music21 corpus (github.com/cuthbertLab/music21), music21/corpus/{path}"
        convert("convert_abc.py", os.path.join(corpus, path), os.path.join(out_folder, f"ryan-{tune}.notes"), "--source", source)


if __name__ == "__main__":
    main()
