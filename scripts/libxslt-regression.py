#!/usr/bin/env python3
"""Runs libxslt's regression tests through Quillmere and compares every
output with xsltproc's on the same machine.

Usage: scripts/libxslt-regression.py TESTS [--quillmere PATH] [--drop-whitespace]
                                           [--keep-going] [--verbose]

TESTS is the tests folder of libxslt's sources (the tag the system's libxslt
was built from); the groups REC, general (with docs) and exslt are run as
libxslt's own makefiles pair them: REC/NAME.xsl with REC/NAME.xml,
general/DOC*.xsl with docs/DOC.xml, exslt/*/NAME.xsl with NAME.xml.

Quillmere runs each case as one job, "--load-dtd --keep-whitespace
0,NAME.xml,NAME.xsl,OUT" in the case's folder, as xsltproc loads documents.
Two documented differences are normalised: the CR LF after a text result, and
(with --drop-whitespace, which runs Quillmere's default loading) the
whitespace-only text that Quillmere drops, by comparing without any
whitespace. Cases whose outputs are expected to differ are listed, each with
its reason, in scripts/libxslt-regression.expected.

Exit status 0 when no case crashed or hung and every difference is expected.
Needs xsltproc (installed with scripts/install-packages.sh when missing).
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
EXPECTED = os.path.join(HERE, "libxslt-regression.expected")
TIMEOUT = 60


def cases(tests):
    """(group/name, folder, source, stylesheet) of every case."""
    found = []
    rec = os.path.join(tests, "REC")
    for name in sorted(os.listdir(rec)):
        stem, ext = os.path.splitext(name)
        if ext == ".xsl" and os.path.isfile(os.path.join(rec, stem + ".xml")):
            found.append(("REC/" + stem, rec, stem + ".xml", name))
    general = os.path.join(tests, "general")
    docs = os.path.join(tests, "docs")
    for doc in sorted(os.listdir(docs)):
        stem, ext = os.path.splitext(doc)
        if ext != ".xml" or not os.path.isfile(os.path.join(docs, doc)):
            continue
        for name in sorted(os.listdir(general)):
            if name.startswith(stem) and name.endswith(".xsl"):
                found.append(("general/" + name[:-4], general, os.path.join("..", "docs", doc),
                              name))
    exslt = os.path.join(tests, "exslt")
    for module in sorted(os.listdir(exslt)):
        folder = os.path.join(exslt, module)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            stem, ext = os.path.splitext(name)
            if ext == ".xsl" and os.path.isfile(os.path.join(folder, stem + ".xml")):
                found.append(("exslt/%s/%s" % (module, stem), folder, stem + ".xml", name))
    return found


def run(command, folder):
    try:
        done = subprocess.run(command, cwd=folder, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=TIMEOUT)
        return done.returncode, done.stdout, done.stderr
    except subprocess.TimeoutExpired:
        return "hang", b"", b""


def crashed(status):
    # A signal (negative from subprocess, or 128+ from a shell) or a sanitizer abort.
    return status == "hang" or status < 0 or status >= 128


def read_expected(drop_whitespace):
    """The listed differences: "CASE REASON" in every mode, "drop-whitespace:CASE
    REASON" only when Quillmere drops whitespace-only text."""
    expected = {}
    if os.path.exists(EXPECTED):
        with open(EXPECTED, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                name, _, reason = line.partition(" ")
                mode, colon, case = name.rpartition(":")
                if colon and (mode != "drop-whitespace" or not drop_whitespace):
                    continue
                expected[case] = reason.strip()
    return expected


def normalised(output, drop_whitespace):
    if output.endswith(b"\r\n"):
        output = output[:-2]
    if drop_whitespace:
        output = re.sub(rb"\s+", b"", output)
    return output


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tests")
    parser.add_argument("--quillmere", default=os.path.join(ROOT, "build", "bin", "Quillmere"))
    parser.add_argument("--drop-whitespace", action="store_true")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    subprocess.run([os.path.join(HERE, "install-packages.sh"), "xsltproc"], check=True)
    if not os.access(args.quillmere, os.X_OK):
        subprocess.run([os.path.join(HERE, "setup.sh"), "build"], check=True)
    quillmere = os.path.abspath(args.quillmere)
    options = [] if args.drop_whitespace else ["--keep-whitespace"]
    expected = read_expected(args.drop_whitespace)
    os.environ["QUILLMERE_UI"] = "console"

    counts = {"ran": 0, "matched": 0, "both_failed": 0, "expected": 0, "unexpected": 0,
              "crashed": 0}
    unexpected, crashes, stale = [], [], []
    with tempfile.TemporaryDirectory() as scratch:
        for index, (name, folder, source, stylesheet) in enumerate(cases(args.tests)):
            out = os.path.join(scratch, "out%d" % index)
            xsltproc = run(["xsltproc", stylesheet, source], folder)
            quill = run([quillmere, "--load-dtd"] + options +
                        ["0,%s,%s,%s" % (source, stylesheet, out)], folder)
            counts["ran"] += 1
            if crashed(quill[0]):
                counts["crashed"] += 1
                crashes.append("%s: %s" % (name, quill[0] if quill[0] == "hang" else
                                           "status %s" % quill[0]))
                continue
            if os.path.exists(out):
                with open(out, "rb") as f:
                    got = f.read()
            else:
                got = b""
            both_failed = xsltproc[0] != 0 and quill[0] != 0
            same = both_failed or (
                xsltproc[0] == quill[0] and
                normalised(got, args.drop_whitespace) ==
                normalised(xsltproc[1], args.drop_whitespace))
            if same:
                counts["matched"] += 1
                if both_failed:
                    counts["both_failed"] += 1
                    if args.verbose:
                        print("both failed %s" % name)
                if name in expected:
                    stale.append(name)
            elif name in expected:
                counts["expected"] += 1
                if args.verbose:
                    print("expected difference %s: %s" % (name, expected[name]))
            else:
                counts["unexpected"] += 1
                unexpected.append("%s (xsltproc %s, Quillmere %s) %s" % (
                    name, xsltproc[0], quill[0],
                    quill[2].decode("utf-8", "replace").strip().replace("\n", " | ")[:300]))

    for line in crashes:
        print("CRASH OR HANG " + line)
    for line in unexpected:
        print("UNEXPECTED DIFFERENCE " + line)
    for name in stale:
        print("now matches, listed as a difference: " + name)
    print("cases run: %(ran)d, matched: %(matched)d (of which both failed: %(both_failed)d), "
          "expected differences: %(expected)d, "
          "unexpected differences: %(unexpected)d, crashes or hangs: %(crashed)d" % counts)
    return 1 if counts["unexpected"] or counts["crashed"] else 0


if __name__ == "__main__":
    sys.exit(main())
