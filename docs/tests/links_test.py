#!/usr/bin/env python3
"""The manuals' links: every relative link of the README and of the pages under
docs/ (and of the workflow's and the benchmarks' READMEs) names a file or
folder of the repository, and an anchor one of the headings of the page it
points to; the README links every manual, so each is one link away; and every
picture in docs/ is shown on some page. Links inside code are no links.

Usage: links_test.py REPOSITORY
"""

import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import markdown  # noqa: E402

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def pages(repository):
    """The pages whose links are checked, relative to the repository."""
    found = ["README.md", "workflows/flood-maps/README.md", "bench/README.md"]
    for folder, _, files in os.walk(os.path.join(repository, "docs")):
        found += [os.path.relpath(os.path.join(folder, name), repository)
                  for name in sorted(files) if name.endswith(".md")]
    return sorted(found)


def manuals(repository):
    """The pages the README must link: every page under docs/ but the tests',
    and the workflow's and the benchmarks' READMEs."""
    return [page for page in pages(repository)
            if page != "README.md" and not page.startswith("docs/tests/")]


def read(repository, page):
    with open(os.path.join(repository, page), encoding="utf-8") as stream:
        return stream.read()


def check_links(repository, page, text, anchor_cache):
    """Each relative link of the page; returns the pages and pictures it names."""
    _, prose, _ = markdown.parse(text)
    named = set()
    for number, target in markdown.links(prose):
        where = f"{page}:{number}"
        if "://" in target or target.startswith(("mailto:", "tel:")):
            continue
        path, _, anchor = urllib.parse.unquote(target).partition("#")
        if path:
            full = os.path.normpath(os.path.join(repository, os.path.dirname(page), path))
            if os.path.relpath(full, repository).startswith(".."):
                fail(f"{where}: {target} leads out of the repository")
                continue
            if not os.path.exists(full):
                fail(f"{where}: {target}: no such file or folder")
                continue
        else:
            full = os.path.join(repository, page)
        named.add(os.path.relpath(full, repository))
        if not anchor:
            continue
        if not full.endswith(".md") or not os.path.isfile(full):
            fail(f"{where}: {target}: an anchor into a file that is no Markdown page")
            continue
        if full not in anchor_cache:
            with open(full, encoding="utf-8") as stream:
                anchor_cache[full] = markdown.anchors(stream.read())
        if anchor not in anchor_cache[full]:
            fail(f"{where}: {target}: {os.path.relpath(full, repository)} has no heading "
                 f"with the anchor '{anchor}'")
    return named


def main():
    repository = os.path.abspath(sys.argv[1])
    anchor_cache, named_by = {}, {}
    for page in pages(repository):
        named_by[page] = check_links(repository, page, read(repository, page), anchor_cache)
    for manual in manuals(repository):
        if manual not in named_by["README.md"]:
            fail(f"README.md links no {manual}: every manual is one link from the README")
    shown = set().union(*named_by.values())
    for name in sorted(os.listdir(os.path.join(repository, "docs"))):
        if name.endswith((".png", ".svg", ".jpg")) and f"docs/{name}" not in shown:
            fail(f"docs/{name} is shown on no page")
    if failures:
        return 1
    print(f"links: every relative link of {len(named_by)} pages resolves")
    return 0


if __name__ == "__main__":
    sys.exit(main())
