#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into the folders beside this script.

The targets read their bytes through clang's FuzzedDataProvider, which takes numbers
from the end of the input and byte strings from its front; Seed below lays a seed out
the same way, so each seed is written as the steps the target takes (a phrase of
notes, a record, a change of settings) rather than as raw bytes.

    fuzz/corpus/make_seeds.py       (run it again after changing a target's reading)
"""

import hashlib
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent


class Seed:
    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()      # in the order the target takes it

    def integer(self, value, low, high):
        """A number in [low, high], as ConsumeIntegralInRange reads it."""
        span = high - low
        width = 0
        while width < 8 and (span >> (8 * width)) > 0:
            width += 1
        offset = value - low
        self.back += bytes((offset >> (8 * (width - 1 - i))) & 0xff for i in range(width))

    def boolean(self, value):
        self.integer(1 if value else 0, 0, 255)

    def byte(self, value):
        self.integer(value, 0, 255)

    def raw(self, data):
        """Bytes from the front, as ConsumeBytes reads them."""
        self.front += data

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


def write(folder, name, data):
    target = HERE / folder
    target.mkdir(exist_ok=True)
    (target / name).write_bytes(data)


# --- MIDI, as FuzzSupport::makeBlock reads it ------------------------------------------

ON, OFF_OR_ZERO, PANIC = 0, 2, 4


def block_length(seed, samples):
    lengths = [1, 2, 32, 64, 128, 256, 512, 4096]
    if samples in lengths:
        seed.boolean(False)
        seed.integer(lengths.index(samples), 0, len(lengths) - 1)
    else:
        seed.boolean(True)
        seed.integer(samples, 1, 1024)


def events(seed, samples, notes, max_events):
    """notes: (kind, channel, position, note, velocity or note-off flag)."""
    seed.integer(len(notes), 0, max_events)
    for kind, channel, position, note, extra in notes:
        seed.integer(channel, 1, 16)
        seed.integer(position, 0, samples - 1)
        seed.integer(kind, 0, 5)
        if kind == ON:
            seed.byte(note)
            seed.byte(extra)
        elif kind == OFF_OR_ZERO:
            seed.boolean(extra)
            seed.byte(note)
        elif kind == PANIC:
            seed.boolean(True)


def on(note, position=0, channel=1, velocity=100):
    return (ON, channel, position, note, velocity)


def off(note, position=0, channel=1):
    return (OFF_OR_ZERO, channel, position, note, True)


# A C major chord held over two blocks, a melody with a note pressed twice, and a panic.
PHRASES = {
    "chord": [[on(60), on(64, 10), on(67, 20)], [off(60, 5), off(64, 6), off(67, 7)]],
    "melody": [[on(61), off(61, 100), on(63, 120)], [on(63, 10), off(63, 40), off(63, 50), on(66, 60)], [off(66, 0)]],
    "panic": [[on(60), on(62, 1, 2), on(65, 2)], [(PANIC, 1, 0, 0, 0)], [off(60), off(65)]],
}


# --- fuzz_engine ------------------------------------------------------------------------

def engine_settings(seed, source, correction, interrupt, root, scale_class, chord_mask):
    seed.integer(source, 0, 1)
    seed.integer(correction, 0, 3)
    seed.boolean(interrupt)
    seed.integer(root, 0, 11)
    seed.integer(scale_class, 0, 6)
    seed.integer(chord_mask, 0, 0xffff)


def engine_seeds():
    for correction in range(4):
        for name, blocks in PHRASES.items():
            seed = Seed()
            engine_settings(seed, 0, correction, True, 0, 1, 0)
            for index, notes in enumerate(blocks):
                if index == 1:                              # the scale moves under held keys
                    seed.integer(0, 0, 3)
                    engine_settings(seed, index % 2, correction, True, 2, 3, 0b000010010001)
                seed.integer(2 if index != 2 else 1, 0, 3)  # the last block bypassed
                block_length(seed, 256)
                events(seed, 256, notes, 24)
            write("engine", f"{name}-correction{correction}", seed.bytes())


# --- fuzz_record ------------------------------------------------------------------------

def record(sequence, root, scale_class, chord_root=0, chord_mask=0, chord_name=b"", publisher=1, count=None):
    tail = struct.pack("<B3xQQ", publisher, count if count is not None else sequence, 0x1234)
    return struct.pack("<QiiiH34si", sequence, root, scale_class, chord_root, chord_mask, chord_name, 12000) + tail


def record_seeds():
    records = {
        "fresh": record(0, 0, 1, publisher=0),
        "d-diatonic": record(1, 2, 1),
        "chord-d-major-seventh": record(7, 2, 1, 2, 0b001000100100 | 1 << 6, b"_M7-0"),
        "out-of-range": record(3, 40, -2, 99, 0xffff, b"x" * 34),
    }
    for name, data in records.items():
        for object_size in (80, 79, 120):
            seed = Seed()
            seed.integer(object_size, 0, 160)
            seed.raw(data[:object_size].ljust(object_size, b"\0"))
            for notes in PHRASES["chord"]:
                seed.boolean(True)
                seed.raw(data)
                seed.boolean(False)
                block_length(seed, 512)
                events(seed, 512, notes, 16)
            write("record", f"{name}-object{object_size}", seed.bytes())


# --- fuzz_listening ---------------------------------------------------------------------

def listening_seeds():
    # Two bars of F sharp, B and D after C diatonic, at 44.1 kHz and the fallback tempo.
    for name, rate in (("b-minor-after-c", 0), ("b-minor-at-8k", 3)):
        seed = Seed()
        seed.integer(rate, 0, 3)
        for _ in range(16):
            seed.boolean(False)
            block_length(seed, 4096)
            events(seed, 4096, [on(66), on(71, 1), on(74, 2), off(66, 4000), off(71, 4001), off(74, 4002)], 24)
        write("listening", name, seed.bytes())

    # Memory changed between chords.
    seed = Seed()
    seed.integer(1, 0, 3)
    for memory in (0, 0x40000000, 0xffffffff):
        seed.boolean(True)
        seed.integer(1, 0, 3)
        seed.integer(memory, 0, 0xffffffff)
        block_length(seed, 4096)
        events(seed, 4096, [on(61), on(65, 1), on(68, 2)], 24)
    write("listening", "memory-changes", seed.bytes())


# --- fuzz_state -------------------------------------------------------------------------

def saved_state(xml):
    text = xml.encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(text)) + text + b"\0"


XML_HEAD = '<?xml version="1.0" encoding="UTF-8"?> '


def params(tag, values):
    return XML_HEAD + f"<{tag}>" + "".join(f'<PARAM id="{k}" value="{v}"/>' for k, v in values) + f"</{tag}>"


def state_seeds():
    states = {
        "aurelin-new": params("CorvaneParams", [("CORRECTION", "0.0"), ("INTERRUPT", "1.0"), ("ROOT", "0.0"),
                                                ("SCALE_CLASS", "1.0"), ("SOURCE", "0.0")]),
        "aurelin-changed": params("CorvaneParams", [("CORRECTION", "1.0"), ("INTERRUPT", "0.0"), ("ROOT", "2.0"),
                                                    ("SCALE_CLASS", "6.0"), ("SOURCE", "1.0")]),
        # Whole numbers without a decimal point and the tag in other letters, as older
        # saves and other tools write them.
        "aurelin-plain-numbers": params("corvaneparams", [("ROOT", "2"), ("SCALE_CLASS", "6"), ("SOURCE", "1"),
                                                         ("CORRECTION", "1"), ("INTERRUPT", "0")]),
        "aurelin-unknown-parameter": params("CorvaneParams", [("VOLUME", "3"), ("ROOT", "4")]),
        "conductor-new": params("ConductorParams", [("CHORD", "1.0"), ("MEMORY", "4.0"), ("PUBLISH", "1.0"),
                                                    ("ROOT", "0.0"), ("SCALE_CLASS", "1.0"), ("SCALE_SOURCE", "0.0")]),
        "conductor-following": params("ConductorParams", [("CHORD", "0.0"), ("MEMORY", "0.5"), ("PUBLISH", "1.0"),
                                                          ("ROOT", "9.0"), ("SCALE_CLASS", "4.0"), ("SCALE_SOURCE", "1.0")]),
    }
    for name, xml in states.items():
        write("state", name, saved_state(xml))


# --- fuzz_scale_files -------------------------------------------------------------------

def publisher_seeds():
    lines = {
        "scale": "scale\nD\ndiatonic",
        "scale-sharp": "scale\nC#\noctatonic",
        "chord": "chord\nC\nE\nG\n--root\nC\n--type\n_M7-0",
        "chord-clear": "chord\n--clear",
        "show": "show",
        "release": "release",
        "help": "--help",
        "flats-and-signs": "chord\nBb\nD\u266d\nF\u266f\u266f",
    }
    for name, line in lines.items():
        write("scale_files", name, line.encode("utf-8"))


if __name__ == "__main__":
    engine_seeds()
    record_seeds()
    listening_seeds()
    state_seeds()
    publisher_seeds()
