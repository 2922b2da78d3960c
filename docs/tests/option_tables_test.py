#!/usr/bin/env python3
"""The manuals' tables of options against the programs: a table whose first
column is headed "option" stands under a line `<!-- option table: PROGRAM
ARGS... -->` naming the help text it follows (`Quillmere --help`), and lists
exactly the options of that text, each spelling with its value's name; the
end of the options (`--`), `--help` and `--version` are no rows of it. The
OPTIONS of the manual pages of Vadrel and Quillmere list exactly the options of
their help, `--help` and `--version` too. So a list that a program's options
leave behind, or that misses a new one, fails here, as the manual page of
vadrel-map fails its own check.

Usage: option_tables_test.py REPOSITORY PROGRAM_FOLDER
"""

import glob
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import markdown  # noqa: E402

TABLE_MARK = re.compile(r"^\s*<!--\s*option table:\s*(.*?)\s*-->\s*$")
# An option line of a help text: two blanks, the option's forms and values, two
# blanks or the line's end (its continuation lines are indented further).
HELP_OPTION = re.compile(r"^  (-\S.*?)(?:\s{2,}|$)")
STANDARD = {"--", "-h", "--help", "-V", "--version"}
# The manual pages whose OPTIONS section lists a program's options, and the
# help text it follows.
MANUAL_PAGES = {
    "docs/man/vadrel.1.md": "Vadrel --help",
    "docs/man/quillmere.1.md": "Quillmere --help",
}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def spellings(text):
    """{spelling: value names} of one option's forms: '-o, --output TARGET' or
    '`-o TARGET`, `--output TARGET`' (values given once apply to every form)."""
    forms = [form.strip().strip("`").strip() for form in re.split(r",\s+", text)]
    forms = [form for form in forms if form.startswith("-")]
    words = [form.split() for form in forms]
    shared = next((w[1:] for w in reversed(words) if len(w) > 1), [])
    return {w[0]: " ".join(w[1:] or shared) for w in words}


def plain(markdown_text):
    """A term of a manual page without its markup: **-o** *TARGET* -> -o TARGET."""
    text = re.sub(r"\\(.)", r"\1", markdown_text.rstrip("\\"))
    return text.replace("**", "").replace("*", "")


def manual_options(text):
    """{spelling: value names} of the terms of a manual page's OPTIONS section."""
    lines, found, inside = text.split("\n"), {}, False
    for line, following in zip(lines, lines[1:] + [""]):
        if line.startswith("# "):
            inside = line.strip() == "# OPTIONS"
        elif inside and line.startswith("**") and following.startswith(":   "):
            found.update(spellings(plain(line)))
    return found


def compare(where, what, found, expected, mark):
    for name in sorted(set(expected) - set(found)):
        fail(f"{where}: {what} does not list {name} ({mark} does)")
    for name in sorted(set(found) - set(expected)):
        fail(f"{where}: {what} lists {name}, which {mark} does not")
    for name in sorted(set(found) & set(expected)):
        if found[name] != expected[name]:
            fail(f"{where}: {what} shows {name} {found[name]!r}, {mark} {expected[name]!r}")


def help_options(command, program_folder, standard=STANDARD):
    program = os.path.join(program_folder, command[0])
    result = subprocess.run([program] + command[1:], capture_output=True, text=True,
                            check=False, env=dict(os.environ, VADREL_UI="console",
                                                  QUILLMERE_UI="console"))
    if result.returncode != 0:
        fail(f"{' '.join(command)}: exit status {result.returncode}")
    options = {}
    for line in result.stdout.splitlines():
        match = HELP_OPTION.match(line)
        if match:
            options.update(spellings(match.group(1)))
    return {name: value for name, value in options.items() if name not in standard}


def tables(prose):
    """(line of the header, mark or None, {spelling: value names}) of each
    table headed "option"."""
    found, i = [], 0
    while i < len(prose):
        number, line = prose[i]
        cells = [cell.strip().strip("`").lower() for cell in line.strip().strip("|").split("|")]
        if line.lstrip().startswith("|") and cells and cells[0] == "option":
            previous = next((text for _, text in reversed(prose[:i]) if text.strip()), "")
            mark = TABLE_MARK.match(previous)
            rows, i = {}, i + 2
            while i < len(prose) and prose[i][1].lstrip().startswith("|"):
                rows.update(spellings(prose[i][1].strip().strip("|").split("|")[0]))
                i += 1
            found.append((number, mark.group(1) if mark else None, rows))
            continue
        i += 1
    return found


def main():
    repository, program_folder = sys.argv[1], sys.argv[2]
    pages = ["README.md"] + sorted(glob.glob("docs/**/*.md", root_dir=repository, recursive=True))
    checked = 0
    for page in pages:
        with open(os.path.join(repository, page), encoding="utf-8") as stream:
            _, prose, _ = markdown.parse(stream.read())
        for number, mark, rows in tables(prose):
            where = f"{page}:{number}"
            if mark is None:
                fail(f"{where}: a table of options without '<!-- option table: PROGRAM --help -->' "
                     "above it, so nothing checks it against the program")
                continue
            expected = help_options(mark.split(), program_folder)
            compare(where, "the table", rows, expected, mark)
            checked += 1
    for page, mark in MANUAL_PAGES.items():
        with open(os.path.join(repository, page), encoding="utf-8") as stream:
            found = manual_options(stream.read())
        compare(page, "OPTIONS", found, help_options(mark.split(), program_folder, {"--"}), mark)
        checked += 1
    if failures:
        return 1
    print(f"option tables: {checked} checked against the programs' help")
    return 0


if __name__ == "__main__":
    sys.exit(main())
