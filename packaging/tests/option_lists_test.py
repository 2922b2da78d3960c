#!/usr/bin/env python3
"""The manual page and the bash completion of vadrel-map against its option
tables, as `vadrel-map --describe` gives them: each fails this test as soon as
it lists an option, a spelling or a value the tables do not have, or misses
one they have.

The manual (pandoc Markdown): its SYNOPSIS lines are the commands' synopses
and the program's line, word for word; each command's section (## NAME, up to
the next ## heading) lists each of the command's options as a term (**--crs**
*SRS*, ...) with its value's name, and no other; "Options of the program"
lists the options every command takes and the program's own. The completion
(as built, bash driven as it drives it): after a command, "-" offers exactly
its options and those of every command; after an option, its value is
completed by its kind (files, folders, choices, nothing); the positionals by
theirs.

Usage: option_lists_test.py VADREL_MAP MANUAL.md COMPLETION_FILE
"""

import json
import os
import re
import subprocess
import sys
import tempfile

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def plain(markdown):
    """A line of the manual without its markup: **-q** \\[*SCHEME*\\] -> -q [SCHEME]."""
    text = markdown.rstrip("\\").replace("\\ ", " ")
    text = re.sub(r"\\(.)", r"\1", text)
    return text.replace("**", "").replace("*", "")


def sections(lines):
    """The manual's sections by heading text: '## layers' -> 'layers'."""
    found, name = {}, None
    for line in lines:
        heading = re.match(r"(#+) (.*)", line)
        if heading and len(heading.group(1)) <= 2:
            name = heading.group(2)
            found[name] = []
        elif name is not None:
            found[name].append(line)
    return found


def option_terms(lines):
    """{spelling: value name} of the definition terms that name options."""
    terms = {}
    for line, following in zip(lines, lines[1:]):
        if not following.startswith(":   ") or not re.match(r"\*\*(\\?-)", line):
            continue
        for piece in plain(line).split(", "):
            name, _, value = piece.partition(" ")
            terms[name] = value
    return terms


def expected_terms(options):
    """{spelling: value name} as the manual shows them."""
    terms = {}
    for option in options:
        value = option.get("metavar", "")
        if option["value"] == "optional":
            value = "[" + value + "]"
        for name in option["names"]:
            terms[name] = value
    return terms


def compare_terms(where, found, expected):
    for name in sorted(set(expected) - set(found)):
        fail(f"{where}: the manual does not list {name}")
    for name in sorted(set(found) - set(expected)):
        fail(f"{where}: the manual lists {name}, which the tables do not have")
    for name in sorted(set(found) & set(expected)):
        if found[name] != expected[name]:
            fail(f"{where}: the manual shows {name} {found[name]!r}, the tables "
                 f"{expected[name]!r}")


def check_manual(description, manual):
    lines = manual.splitlines()
    parts = sections(lines)
    synopsis = [plain(line) for line in parts["SYNOPSIS"] if line.strip()]
    program = description["program"]
    actions = " | ".join(name for option in description["program_options"]
                         for name in option["names"])
    expected = [command["usage"] for command in description["commands"]]
    expected.append(f"{program} {actions}")
    for line in range(max(len(synopsis), len(expected))):
        found = synopsis[line] if line < len(synopsis) else "(none)"
        want = expected[line] if line < len(expected) else "(none)"
        if found != want:
            fail(f"SYNOPSIS line {line + 1}:\n  manual: {found}\n  tables: {want}")
    for command in description["commands"]:
        name = command["name"]
        if name not in parts:
            fail(f"the manual has no section '## {name}'")
            continue
        compare_terms(name, option_terms(parts[name]), expected_terms(command["options"]))
    compare_terms("Options of the program", option_terms(parts.get("Options of the program", [])),
                  expected_terms(description["global_options"] + description["program_options"]))


def complete(completion, folder, words):
    """What the completion offers for the last of `words`, sorted."""
    script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); '
              'COMPREPLY=(); _vadrel_map 2>/dev/null; printf "%s\\n" "${COMPREPLY[@]}"')
    result = subprocess.run(["bash", "-c", script, "bash", completion] + words, cwd=folder,
                            capture_output=True, text=True, check=False)
    return sorted(line for line in result.stdout.splitlines() if line)


def check_completion(description, completion):
    with tempfile.TemporaryDirectory(prefix="option-lists-") as folder:
        open(os.path.join(folder, "x.sdf"), "w").close()
        os.mkdir(os.path.join(folder, "xdir"))
        entries, folders = ["x.sdf", "xdir"], ["xdir"]
        everyone = [option for option in description["global_options"]]
        for command in description["commands"]:
            name = command["name"]
            options = command["options"] + everyone
            spellings = sorted(n for option in options for n in option["names"])
            got = complete(completion, folder, ["vadrel-map", name, "-"])
            if got != spellings:
                fail(f"{name} -: the completion offers {got}, the tables {spellings}")
            for option in options:
                if option["value"] == "none" or option.get("choices_from"):
                    continue  # drivers come from GDAL's tools
                spelling = option["names"][0]
                if option["kind"] == "enum":
                    want = sorted(option["choices"])
                    got = complete(completion, folder, ["vadrel-map", name, spelling, ""])
                elif option["kind"] in ("file", "folder"):
                    want = entries if option["kind"] == "file" else folders
                    got = complete(completion, folder, ["vadrel-map", name, spelling, "x"])
                else:
                    want = []
                    got = complete(completion, folder, ["vadrel-map", name, spelling, "x"])
                if got != want:
                    fail(f"{name} {spelling} x: the completion offers {got}, "
                         f"the tables' {option['kind']} {want}")
            positionals = command["positionals"]
            for position in range(len(positionals) + 1):
                kind = positionals[position]["kind"] if position < len(positionals) else None
                want = entries if kind == "file" else folders if kind == "folder" else []
                got = complete(completion, folder, ["vadrel-map", name] + ["a"] * position + ["x"])
                if got != want:
                    fail(f"{name}, positional {position + 1}: the completion offers {got}, "
                         f"the tables' {kind} {want}")


def main():
    program, manual_file, completion = sys.argv[1:4]
    result = subprocess.run([program, "--describe"], capture_output=True, text=True, check=True)
    description = json.loads(result.stdout)
    if description.get("format") != 1:
        fail(f"--describe: format {description.get('format')}, this test reads format 1")
        return 1
    with open(manual_file, encoding="utf-8") as stream:
        check_manual(description, stream.read())
    check_completion(description, os.path.abspath(completion))
    if failures:
        return 1
    print("manual and completion: every option as the tables declare it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
