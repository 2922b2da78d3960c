#!/usr/bin/env python3
"""The manuals' examples run: every fenced ```sh block of the README and of the
pages under docs/ (not docs/man/), in the page's order, in one shell per page,
from the root of a scratch copy of the repository in which scripts/run.sh's
steps have made build/sample, with the build's programs first on PATH. A block
that cannot run here (a cluster, the build itself, an install into the system)
stands under `<!-- not run: REASON -->` and is only read.

A failing command fails the test with the page, the line and the command, its
exit status and the end of what the page's examples printed. Each page starts
from its own copy of the sample, so it needs nothing another page made.

Usage: examples_test.py REPOSITORY BUILD [--preload LIBS] [PAGE...]
  REPOSITORY  the source tree; PAGE is relative to it (default: README.md and
              docs/*.md, docs/*/*.md but man/ and tests/)
  BUILD       the build tree whose bin/ and lib/ the examples run
  --preload   libraries to preload into every process (a sanitizer build's
              runtimes, which the system's interpreters do not link)
"""

import argparse
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import markdown  # noqa: E402

# What the examples call besides the build's programs; without one of them the
# test is skipped (status 77), as the suite's other tests of outside tools are.
TOOLS = ["ogrinfo", "ogr2ogr", "gdal_calc.py", "pdftotext", "snakemake"]
# The build's folders the examples use (build/bin on PATH, the Python module
# in build/lib, the manual pages, the plug-in's zip).
BUILD_FOLDERS = ["bin", "lib", "packaging", "plugins"]
SHELL_INFOS = {"sh", "bash", "shell"}
PAGE_TIMEOUT = 300
FAILED = "__EXAMPLE_FAILED__"


def default_pages(repository):
    found = ["README.md"] + glob.glob("docs/*.md", root_dir=repository)
    found += [page for page in glob.glob("docs/*/*.md", root_dir=repository)
              if not page.startswith(("docs/man/", "docs/tests/"))]
    return ["README.md"] + sorted(set(found) - {"README.md"})


def commands(block):
    """The block's commands as (first line, last line, text): a command goes on
    over lines that end with a backslash and over the lines of its here-document."""
    found, start, text, terminator = [], None, [], None
    for number, line in block.body:
        if start is None:
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            start, text = number, []
        text.append(line)
        if terminator is not None:
            if line.strip() == terminator:
                terminator = None
        else:
            heredoc = re.search(r"(?<!<)<<(?!<)-?\s*(['\"]?)([A-Za-z_]\w*)\1", line)
            if heredoc:
                terminator = heredoc.group(2)
        if terminator is None and not line.endswith("\\"):
            found.append((start, number, "\n".join(text)))
            start = None
    if start is not None:
        found.append((start, block.body[-1][0], "\n".join(text)))
    return found


def page_blocks(repository, page):
    """(runnable blocks, problems) of a page."""
    with open(os.path.join(repository, page), encoding="utf-8") as stream:
        blocks, _, problems = markdown.parse(stream.read())
    runnable = []
    for block in blocks:
        if block.not_run is not None:
            if block.info not in SHELL_INFOS:
                problems.append((block.marker_line, f"a 'not run' marker before a ```{block.info} "
                                 "block, which is never run anyway"))
            continue
        if block.info in SHELL_INFOS:
            runnable.append(block)
    return runnable, problems


def copy_repository(repository, into):
    """The source tree without its git folder and build trees."""
    def ignore(folder, names):
        if os.path.abspath(folder) == repository:
            return [n for n in names if n == ".git" or n.startswith("build")]
        return [n for n in names if n == "__pycache__"]
    shutil.copytree(repository, into, symlinks=True, ignore=ignore)


def environment(scratch, base, preload):
    env = dict(os.environ)
    env["PATH"] = os.path.join(base, "build", "bin") + os.pathsep + env.get("PATH", "")
    env["HOME"] = os.path.join(scratch, "home")
    env.pop("XDG_CACHE_HOME", None)
    env.pop("XDG_CONFIG_HOME", None)
    env["VADREL_UI"] = env["QUILLMERE_UI"] = "console"
    env["QT_QPA_PLATFORM"] = "offscreen"
    env.pop("DISPLAY", None)
    if preload:
        # The interpreters and GDAL's tools are not instrumented: the runtimes
        # come first, and their own allocations are not leaks of ours.
        env["LD_PRELOAD"] = preload
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    return env


def make_sample(repository, build, base, env):
    """scripts/run.sh's steps after its build, run in the copy at base."""
    with open(os.path.join(repository, "scripts", "run.sh"), encoding="utf-8") as stream:
        lines = stream.read().split("\n")
    build_line = next((i for i, line in enumerate(lines)
                       if line.startswith("scripts/setup.sh build")), None)
    if build_line is None:
        print("FAIL: scripts/run.sh: no line 'scripts/setup.sh build ...' to start after")
        return False
    os.makedirs(os.path.join(base, "build"))
    for folder in BUILD_FOLDERS:
        if os.path.isdir(os.path.join(build, folder)):
            os.symlink(os.path.join(build, folder), os.path.join(base, "build", folder))
    steps = "set -euo pipefail\n" + "\n".join(lines[build_line + 1:])
    result = subprocess.run(["bash", "-c", steps], cwd=base, env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=PAGE_TIMEOUT, check=False)
    if result.returncode != 0:
        print(f"FAIL: scripts/run.sh's steps (from line {build_line + 2}) failed with status "
              f"{result.returncode}:\n{tail(result.stdout + result.stderr)}")
        return False
    return True


def tail(output, lines=40):
    kept = output.rstrip("\n").split("\n")[-lines:]
    return "\n".join("    " + line for line in kept)


def run_page(page, blocks, folder, env, scratch):
    """Runs the page's blocks in one shell; returns a failure's message or None."""
    failure_file = os.path.join(scratch, "failure-" + page.replace("/", "_"))
    script, origin = [f"exec 9>{shlex.quote(failure_file)}", "set -E",
                      f"trap '__status=$?; echo \"{FAILED} $LINENO $__status\" >&9; "
                      "exit $__status' ERR"], {}
    for block in blocks:
        for number, line in block.body:
            script.append(line)
            origin[len(script)] = number
    try:
        result = subprocess.run(["bash", "-c", "\n".join(script) + "\n", page], cwd=folder,
                                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, errors="replace",
                                timeout=PAGE_TIMEOUT, check=False)
    except subprocess.TimeoutExpired as timeout:
        output = timeout.stdout or ""
        if isinstance(output, bytes):
            output = output.decode("utf-8", "replace")
        return f"{page}: its examples did not end within {PAGE_TIMEOUT} s:\n{tail(output)}"
    with open(failure_file) as report:
        first = report.readline().split()
    if result.returncode == 0 and not first:
        return None
    if len(first) == 3 and first[0] == FAILED:
        line = origin.get(int(first[1]))
        for block in blocks:
            for start, end, text in commands(block):
                if line is not None and start <= line <= end:
                    return (f"{page}:{start}: exit status {first[2]}:\n"
                            + "\n".join("    $ " + part for part in text.split("\n"))
                            + f"\n  what the page's examples printed, at the end:\n"
                            + tail(result.stdout))
        return f"{page}:{line}: exit status {first[2]}:\n{tail(result.stdout)}"
    return f"{page}: its examples stopped with status {result.returncode}:\n{tail(result.stdout)}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("repository")
    parser.add_argument("build")
    parser.add_argument("--preload", default="")
    parser.add_argument("pages", nargs="*")
    args = parser.parse_args()
    repository, build = os.path.abspath(args.repository), os.path.abspath(args.build)
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print("SKIP: the examples call " + ", ".join(missing) + ", which is not installed")
        return 77

    failures, pages = [], args.pages or default_pages(repository)
    runnable = {}
    for page in pages:
        blocks, problems = page_blocks(repository, page)
        failures += [f"{page}:{line}: {message}" for line, message in problems]
        if blocks:
            runnable[page] = blocks
    scratch = tempfile.mkdtemp(prefix="docs-examples-")
    try:
        base = os.path.join(scratch, "sample")
        copy_repository(repository, base)
        env = environment(scratch, base, args.preload)
        os.makedirs(env["HOME"])
        if not make_sample(repository, build, base, env):
            return 1
        for page, blocks in runnable.items():
            folder = os.path.join(scratch, page.replace("/", "_"))
            shutil.copytree(base, folder, symlinks=True)
            page_env = dict(env, PATH=env["PATH"].replace(base, folder, 1),
                            HOME=os.path.join(folder, ".home"))
            os.makedirs(page_env["HOME"])
            failure = run_page(page, blocks, folder, page_env, scratch)
            if failure:
                failures.append(failure)
            shutil.rmtree(folder, ignore_errors=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    count = sum(len(commands(block)) for blocks in runnable.values() for block in blocks)
    print(f"examples: the {count} commands of {len(runnable)} pages ran")
    return 0


if __name__ == "__main__":
    sys.exit(main())
