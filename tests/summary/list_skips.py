#!/usr/bin/env python3
"""Prints one line per skipped test found in test reports, for ./test.sh to count:

    SKIPPED: <test>: <reason>

Reads CTest's JUnit reports (ctest --output-junit FILE) and GoogleTest's XML reports
(--gtest_output=xml:FILE); a report that does not exist (its suite never got as far)
is passed over. The reason is the message the test gave with its skip."""

import re
import sys
import xml.etree.ElementTree as ElementTree

# GoogleTest prints "FILE:LINE: Skipped" and then the message on the next lines.
GTEST_SKIP_OUTPUT = re.compile(r"^[^\n]*: Skipped\n(?P<reason>[^\n]*)", re.MULTILINE)


def reason_of(testcase):
    skipped = testcase.find("skipped")
    message = skipped.get("message", "") if skipped is not None else ""
    output = testcase.findtext("system-out") or ""
    found = GTEST_SKIP_OUTPUT.search(output) or GTEST_SKIP_OUTPUT.search(message + "\n")
    if found and found.group("reason").strip():
        return found.group("reason").strip()
    # GoogleTest's own report: "FILE:LINE\nREASON".
    lines = [line for line in message.splitlines() if line.strip()]
    return lines[-1].strip() if lines else "no reason given"


def is_skipped(testcase):
    return (testcase.find("skipped") is not None
            or testcase.get("result") == "skipped"
            or testcase.get("status") in ("notrun", "disabled"))


def name_of(testcase):
    name, suite = testcase.get("name", "?"), testcase.get("classname", "")
    return name if not suite or suite == name or name.startswith(suite + ".") else f"{suite}.{name}"


def main(reports):
    for report in reports:
        try:
            root = ElementTree.parse(report).getroot()
        except (OSError, ElementTree.ParseError):
            continue
        for testcase in root.iter("testcase"):
            if is_skipped(testcase):
                print(f"SKIPPED: {name_of(testcase)}: {reason_of(testcase)}")


if __name__ == "__main__":
    main(sys.argv[1:])
