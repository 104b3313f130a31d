#!/usr/bin/env python3
"""Mends two faults in the dsp.ttl that the framework writes for an LV2 plug-in.

- A stepped parameter's range is written in plain values (a choice runs from 0 to
  the number of choices less one) but each scale point's rdf:value as a normalised
  value from 0 to 1, so a host that shows the points by value names every choice
  wrongly. Step i of n becomes minimum + i * (maximum - minimum) / (n - 1), the
  plain value that the plug-in reads back as that step.
- A vendor without a web site or e-mail address gets `foaf:homepage <>` and
  `foaf:mbox <>`: empty references, which hosts resolve to the file itself. They
  are left out.

Running it twice changes nothing.
"""

import re
import sys

NUMBER = r"(-?[0-9.eE+-]+)"


def plain(value):
    return str(int(value)) if float(value).is_integer() else repr(value)


def fix_scale_points(block):
    if "a lv2:Parameter" not in block or "lv2:scalePoint" not in block:
        return block

    minimum = float(re.search(r"lv2:minimum " + NUMBER, block).group(1))
    maximum = float(re.search(r"lv2:maximum " + NUMBER, block).group(1))
    count = len(re.findall(r"rdf:value " + NUMBER, block))

    if count < 2:
        return block

    values = iter(minimum + i * (maximum - minimum) / (count - 1) for i in range(count))
    return re.sub(r"rdf:value " + NUMBER, lambda _: "rdf:value " + plain(next(values)), block)


def drop_empty_references(text):
    return re.sub(r"\n[ \t]*foaf:(homepage|mbox) <> ;", "", text)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: tidy_lv2_description.py DSP_TTL")

    path = sys.argv[1]

    with open(path, encoding="utf-8") as stream:
        text = stream.read()

    fixed = drop_empty_references("\n\n".join(fix_scale_points(block) for block in text.split("\n\n")))

    if fixed != text:
        with open(path, "w", encoding="utf-8") as stream:
            stream.write(fixed)


if __name__ == "__main__":
    main()
