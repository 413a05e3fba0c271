#!/usr/bin/env python3
"""Lists what a ctest run in a build skipped, one line each, with the reason:

    skipped: <build> <test program> <case>: <reason>

from the reports of that run in REPORTS: ctest's JUnit report (ctest.xml, written by --output-junit) and
GoogleTest's report of each program (gtest/<program>.xml, see tp_add_gtest). A case that skipped is one that
called GTEST_SKIP; a test that ctest did not run (every case skipped, a fixture failed, disabled) is listed by
itself unless its cases are. A test that is no GoogleTest program and skipped through its skip pattern gives
its reason in its output, on a line "skipped: <reason>". Reports that are missing or unreadable are noted,
never fatal: whether the run passed is ctest's exit status, not this list.

usage: skipped-tests.py BUILD REPORTS
"""
import pathlib
import re
import sys
import xml.etree.ElementTree as ET

# The first line of GoogleTest's skip message is where GTEST_SKIP was called ("file:line").
LOCATION = re.compile(r"^.*:\d+$")
# What a test that is no GoogleTest program prints when it cannot run here, matched by its skip pattern.
PRINTED_REASON = re.compile(r"^skipped: (.+)$", re.MULTILINE)


def reason_of(skipped):
    """The reason given to GTEST_SKIP, on one line, without the place it was called from."""
    text = skipped.text or skipped.get("message") or ""
    lines = [line.strip() for line in text.strip().splitlines()]
    if lines and LOCATION.match(lines[0]):
        lines = lines[1:]
    return " ".join(line for line in lines if line) or "no reason given"


def main(build, reports):
    reports = pathlib.Path(reports)
    lines = []
    ran = None  # the tests ctest ran, by name; None when its report is missing
    not_run = []  # (test, reason) that ctest reports as not run
    try:
        ran = set()
        for case in ET.parse(reports / "ctest.xml").getroot().iter("testcase"):
            name = case.get("name")
            ran.add(name)
            skipped = case.find("skipped")
            if case.get("status") in ("notrun", "disabled") or skipped is not None:
                reason = skipped.get("message") if skipped is not None else case.get("status")
                if reason == "SKIP_REGULAR_EXPRESSION_MATCHED":
                    printed = PRINTED_REASON.findall(case.findtext("system-out") or "")
                    reason = printed[-1].strip() if printed else "every case skipped"
                not_run.append((name, reason or "not run"))
    except (OSError, ET.ParseError) as e:
        ran = None
        lines.append(f"run-tests: {build}: no ctest report ({e}); only GoogleTest's reports are listed")

    with_cases = set()
    for report in sorted(reports.glob("gtest/*.xml")):
        program = report.stem
        if ran is not None and program not in ran:
            continue
        try:
            root = ET.parse(report).getroot()
        except (OSError, ET.ParseError) as e:
            lines.append(f"run-tests: {build}: {report.name} could not be read ({e})")
            continue
        for case in root.iter("testcase"):
            skipped = case.find("skipped")
            if case.get("result") != "skipped" or skipped is None or case.find("failure") is not None:
                continue
            with_cases.add(program)
            lines.append(f"skipped: {build} {program} {case.get('classname')}.{case.get('name')}: {reason_of(skipped)}")

    for name, reason in not_run:
        if name not in with_cases:
            lines.append(f"skipped: {build} {name}: {reason}")
    for line in lines:
        print(line)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    sys.exit(main(sys.argv[1], sys.argv[2]))
