"""What the vadrel-map in use takes: its `--describe` document, read once per program file.

`vadrel-map --describe` prints its commands, their arguments and options as JSON (format 1);
the plug-in builds one Processing algorithm per command from it, so a command or option added
to the program appears in QGIS without a change here. Choices that the program lists with an
option of its own ("choices_from": "--formats") are read with that option at the same time.

The document is kept in memory and in a cache folder (the QGIS profile's), keyed by the
program's resolved path and the file's size and modification time, so QGIS starts without
running the program while it is unchanged; the version it reported is kept with it.
"""

import hashlib
import json
import os
import shutil
import subprocess
import tempfile

FORMAT = 1
PROGRAM_NAME = "vadrel-map"
# The program answers --describe at once; a program that does not is not vadrel-map.
TIMEOUT_SECONDS = 60


class DescriptionError(Exception):
    """The program cannot be found, run or read; the message says which and why."""


class Command:
    """One command: its texts, its positional arguments and its options (entries of the JSON)."""

    def __init__(self, entry):
        self.name = entry["name"]
        self.summary = entry.get("summary", "")
        self.about = entry.get("about", "")
        self.usage = entry.get("usage", "")
        self.manual = entry.get("manual", "")
        self.positionals = list(entry.get("positionals", []))
        self.options = list(entry.get("options", []))


class Description:
    """The program's document: its version, progress form, global options and commands."""

    def __init__(self, program, document, choices):
        if not isinstance(document, dict) or document.get("format") != FORMAT:
            found = document.get("format") if isinstance(document, dict) else None
            raise DescriptionError(
                f"{program} --describe: format {found}, this plug-in reads format {FORMAT}; "
                "install the plug-in that comes with this vadrel-map"
            )
        self.program = program
        self.document = document
        self.version = document.get("version", "")
        self.progress = document.get("progress", {})
        self.global_options = list(document.get("global_options", []))
        self.commands = [Command(entry) for entry in document.get("commands", [])]
        # "--formats" -> ["GPKG", "GeoJSON", ...]
        self.choices = choices

    def command(self, name):
        for command in self.commands:
            if command.name == name:
                return command
        raise KeyError(name)


def find_program(setting=""):
    """The program to run, as an absolute path with links resolved.

    `setting` is the plug-in's setting: empty for vadrel-map on PATH, a name found on PATH,
    or a path. Raises DescriptionError naming what was looked for.
    """
    wanted = (setting or "").strip() or PROGRAM_NAME
    if os.sep in wanted or (os.altsep and os.altsep in wanted):
        path = os.path.expanduser(wanted)
        if not os.path.isfile(path):
            raise DescriptionError(f"{wanted}: no such program (the Vadrel provider's setting)")
        if not os.access(path, os.X_OK):
            raise DescriptionError(f"{wanted}: not executable (the Vadrel provider's setting)")
    else:
        path = shutil.which(wanted)
        if path is None:
            raise DescriptionError(
                f"{wanted} is not on PATH: install the package vadrel-map, or set the program's "
                "path in Processing's options (Providers, Vadrel)"
            )
    return os.path.realpath(path)


def _run(program, option):
    try:
        result = subprocess.run(
            [program, option],
            stdin=subprocess.DEVNULL,
            capture_output=True,
            timeout=TIMEOUT_SECONDS,
            check=False,
        )
    except (OSError, subprocess.SubprocessError) as error:
        raise DescriptionError(f"{program} {option}: {error}") from error
    if result.returncode != 0:
        said = result.stderr.decode("utf-8", "replace").strip()
        raise DescriptionError(
            f"{program} {option}: exit status {result.returncode}" + (f": {said}" if said else "")
        )
    return result.stdout.decode("utf-8", "replace")


def _choices_options(document):
    """The program options that list the choices of some option ("--formats")."""
    wanted = set()
    entries = list(document.get("global_options", []))
    for command in document.get("commands", []):
        entries += command.get("options", []) + command.get("positionals", [])
    for entry in entries:
        if entry.get("choices_from"):
            wanted.add(entry["choices_from"])
    return sorted(wanted)


def _choice_lines(text):
    """The first word of each line "NAME: long name" (the form of --formats)."""
    choices = []
    for line in text.splitlines():
        name = line.split(":", 1)[0].strip()
        if name:
            choices.append(name)
    return choices


def read_description(program):
    """Runs `program --describe` (and the options that list choices) and reads the answer."""
    text = _run(program, "--describe")
    try:
        document = json.loads(text)
    except ValueError as error:
        raise DescriptionError(f"{program} --describe: not JSON ({error})") from error
    choices = {}
    if isinstance(document, dict):
        for option in _choices_options(document):
            choices[option] = _choice_lines(_run(program, option))
    return Description(program, document, choices)


def default_cache_folder():
    from qgis.core import QgsApplication

    return os.path.join(QgsApplication.qgisSettingsDirPath(), "cache", "vadrel")


class DescriptionCache:
    """Descriptions by program file, in memory and in `folder` (None: memory only)."""

    def __init__(self, folder=None):
        self.folder = folder
        self._memory = {}
        self.runs = 0  # how often a program was asked (for the tests)

    @staticmethod
    def _key(program):
        status = os.stat(program)
        return [program, status.st_size, status.st_mtime_ns]

    def _file(self, program):
        digest = hashlib.sha1(program.encode("utf-8", "surrogateescape")).hexdigest()[:16]
        return os.path.join(self.folder, f"describe-{digest}.json")

    def load(self, program):
        key = self._key(program)
        held = self._memory.get(program)
        if held is not None and held[0] == key:
            return held[1]
        description = self._read_file(program, key)
        if description is None:
            self.runs += 1
            description = read_description(program)
            self._write_file(program, key, description)
        self._memory[program] = (key, description)
        return description

    def _read_file(self, program, key):
        if self.folder is None:
            return None
        try:
            with open(self._file(program), encoding="utf-8") as stream:
                stored = json.load(stream)
            if stored.get("key") != key:
                return None
            return Description(program, stored["describe"], stored.get("choices", {}))
        except (OSError, ValueError, KeyError, TypeError, DescriptionError):
            return None  # missing, stale or damaged: asked again

    def _write_file(self, program, key, description):
        if self.folder is None:
            return
        stored = {
            "key": key,
            "version": description.version,
            "describe": description.document,
            "choices": description.choices,
        }
        scratch = None
        try:
            os.makedirs(self.folder, exist_ok=True)
            handle, scratch = tempfile.mkstemp(dir=self.folder, prefix=".describe-", suffix=".json")
            with os.fdopen(handle, "w", encoding="utf-8") as stream:
                json.dump(stored, stream)
            os.replace(scratch, self._file(program))
        except OSError:
            # A cache that cannot be written only costs a run next time.
            if scratch is not None and os.path.exists(scratch):
                os.remove(scratch)
