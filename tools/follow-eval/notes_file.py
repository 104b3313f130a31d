"""The .notes format the following evaluation reads, written once for both converters."""


def beats(value):
    """Quarter notes with at most four decimals, without trailing zeros."""
    return f"{float(value):.4f}".rstrip("0").rstrip(".")


def write_notes(out, source, key, tempo, notes):
    """A comment naming the source, the key ("G major"), the tempo in quarter notes a
    minute, then one line per note: start, length (quarter notes) and MIDI key."""
    out.write(f"# {source}\n")
    out.write(f"key {key}\n")
    out.write(f"tempo {tempo:g}\n")

    for start, length, key_number in notes:
        out.write(f"{beats(start)} {beats(length)} {key_number}\n")
