"""What the flood-maps workflow shares between its Snakefile and its scripts: the
manifest, the commands the installed vadrel-map offers, writing a file
atomically, and the state of each model's outputs.
"""

import csv
import math
import os
import re
import subprocess
import tempfile
from dataclasses import dataclass, field

# A model id names folders and files: letters, digits, '_', '-' and '.', not
# starting with '.' or '-' (no hidden files, no options), at most 64 characters.
MODEL_ID = re.compile(r"[A-Za-z0-9_][A-Za-z0-9_.-]{0,63}")
# The numbers of the manifest and the config, as vadrel-map reads them: a
# decimal number with an optional sign, fraction and exponent ("2.5", "+.5",
# "1e-3"); not Python's extras ("1_0", "inf", "nan", "0x10", full-width digits).
NUMBER = re.compile(r"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
COLUMNS = ("model_id", "export", "terrain", "crs", "z_factor", "profiles", "chances",
           "reference", "reference_profile")
# The raster files GDAL reads that a folder of terrain tiles may hold.
TILE_EXTENSIONS = (".tif", ".tiff", ".img", ".vrt", ".asc", ".flt", ".bil", ".dem", ".nc")


class ManifestError(Exception):
    """A manifest that cannot be used; the message names the file and line."""


@dataclass
class Model:
    model_id: str
    line: int
    export: str
    terrain: str
    crs: str = ""
    z_factor: str = ""
    profiles: list = field(default_factory=list)
    chances: dict = field(default_factory=dict)  # profile name -> annual chance (0..1]
    reference: str = ""
    reference_profile: str = ""

    @property
    def tiled(self):
        return os.path.isdir(self.terrain)


def number(text):
    """The finite number that text holds in the NUMBER grammar (blanks at either
    end aside), or None."""
    text = text.strip()
    if not NUMBER.fullmatch(text):
        return None
    value = float(text)
    return value if math.isfinite(value) else None


def _split_list(text):
    return [item.strip() for item in text.split(";") if item.strip()]


def _parse_chance(text, where):
    """'0.01', '1%' or '1 %' -> 0.01."""
    value = text.strip()
    percent = value.endswith("%")
    parsed = number(value[:-1] if percent else value)
    if parsed is None:
        raise ManifestError(f"{where}: the chance '{text}' is not a number (write a "
                            "fraction, 0.01, or a percentage, 1%)")
    if percent:
        parsed /= 100
    if not 0 < parsed <= 1:
        raise ManifestError(f"{where}: the chance '{text}' is not an annual chance in (0, 1]"
                            " (write 0.01 or 1%)")
    return parsed


def chance_name(chance):
    """The name of a mosaic per annual chance: 0.01 -> '1pct', 0.002 -> '0.2pct'."""
    return f"{chance * 100:.6g}pct"


def chance_arguments(model):
    """vadrel-map inundation's --chance NAME=PERCENT for each of the model's chances.
    vadrel-map needs two or more: with a single chance, which names the profile's
    mosaic only, there are none."""
    if len(model.chances) < 2:
        return []
    arguments = []
    for name, chance in model.chances.items():
        arguments += ["--chance", f"{name}={chance * 100:.12g}"]
    return arguments


def read_manifest(path):
    """The models of a manifest CSV, in its order. Relative paths are taken from the
    manifest's folder. Raises ManifestError naming the file and line."""
    base = os.path.dirname(os.path.abspath(path))
    try:
        stream = open(path, encoding="utf-8-sig", newline="")
    except OSError as error:
        raise ManifestError(f"{path}: cannot read the manifest: {error.strerror}") from None
    models = {}
    with stream:
        reader = csv.DictReader(stream)
        header = reader.fieldnames or []
        unknown = [name for name in header if name not in COLUMNS]
        if unknown:
            raise ManifestError(f"{path}:1: unknown column '{unknown[0]}' (the columns are "
                                f"{', '.join(COLUMNS)})")
        for required in COLUMNS[:3]:
            if required not in header:
                raise ManifestError(f"{path}:1: no column '{required}' (the header must name "
                                    "model_id, export and terrain)")
        for row in reader:
            where = f"{path}:{reader.line_num}"
            if None in row:
                raise ManifestError(f"{where}: more fields than the header names")
            values = {key: (value or "").strip() for key, value in row.items()}
            if not any(values.values()):
                continue
            model_id = values["model_id"]
            if not MODEL_ID.fullmatch(model_id):
                raise ManifestError(
                    f"{where}: the model id '{model_id}' is not a safe name (1 to 64 letters, "
                    "digits, '_', '-' or '.', not starting with '.' or '-')")
            if model_id.lower() in RESERVED_IDS:
                raise ManifestError(
                    f"{where}: the model id '{model_id}' is a name the workflow uses for its "
                    f"own files ({', '.join(sorted(RESERVED_IDS))}): choose another")
            if model_id.lower() in (m.lower() for m in models):
                raise ManifestError(f"{where}: the model id '{model_id}' is listed twice")
            model = Model(model_id, reader.line_num, "", "")
            for name in ("export", "terrain", "reference"):
                if values.get(name):
                    resolved = os.path.normpath(os.path.join(base, values[name]))
                    if not os.path.exists(resolved):
                        raise ManifestError(f"{where}: the {name} '{values[name]}' does not exist"
                                            f" ({resolved})")
                    setattr(model, name, resolved)
                elif name != "reference":
                    raise ManifestError(f"{where}: model '{model_id}' has no {name}")
            model.crs = values.get("crs", "")
            model.z_factor = values.get("z_factor", "")
            if model.z_factor:
                factor = number(model.z_factor)
                if factor is None or not factor > 0:
                    raise ManifestError(f"{where}: the z_factor '{model.z_factor}' is not a "
                                        "number greater than 0 (a decimal number: 3.28084, "
                                        "0.3048, 1e-3)")
            model.profiles = _split_list(values.get("profiles", ""))
            for profile in model.profiles:
                if model.profiles.count(profile) > 1:
                    raise ManifestError(f"{where}: the profile '{profile}' is listed twice in "
                                        "profiles")
            _read_chances(model, values.get("chances", ""), where)
            model.reference_profile = values.get("reference_profile", "")
            if model.reference_profile and not model.reference:
                raise ManifestError(f"{where}: reference_profile without a reference")
            if model.tiled and not tiles_of(model.terrain):
                raise ManifestError(f"{where}: the terrain folder '{values['terrain']}' holds "
                                    f"no raster tile ({', '.join(TILE_EXTENSIONS)})")
            models[model_id] = model
    if not models:
        raise ManifestError(f"{path}: the manifest lists no model")
    return models


def _read_chances(model, text, where):
    """The model's chances, PROFILE=CHANCE separated by ';': one a profile, and
    one profile a chance (each names a mosaic, and vadrel-map takes one profile
    per chance)."""
    by_chance = {}
    for item in _split_list(text):
        name, equals, chance = item.rpartition("=")
        name = name.strip()
        if not equals or not name:
            raise ManifestError(f"{where}: '{item}' in chances is not PROFILE=CHANCE")
        if name in model.chances:
            raise ManifestError(f"{where}: the profile '{name}' has two chances in chances "
                                "(one a profile)")
        value = _parse_chance(chance, where)
        key = chance_name(value)
        if key in by_chance:
            raise ManifestError(f"{where}: the profiles '{by_chance[key]}' and '{name}' have "
                                f"the same chance ({key}) in chances: one profile a chance")
        by_chance[key] = name
        model.chances[name] = value


def tiles_of(folder):
    """The raster tiles of a terrain folder (not its subfolders), sorted by name."""
    return sorted(os.path.join(folder, name) for name in os.listdir(folder)
                  if name.lower().endswith(TILE_EXTENSIONS) and not name.startswith(".")
                  and os.path.isfile(os.path.join(folder, name)))


def subcommands(vadrel_map):
    """The commands `vadrel-map --help` lists (layers, inundation, ...); empty when
    the program cannot be run."""
    try:
        result = subprocess.run([vadrel_map, "--help"], capture_output=True, text=True,
                                check=False, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return set()
    found = set()
    for line in result.stdout.splitlines():
        match = re.match(r"(?:Usage:)?\s+([^\s\[]+)\s+([a-z][a-z-]+)(?:\s|$)", line)
        if match and os.path.basename(match.group(1)).lower().startswith("vadrel-map"):
            found.add(match.group(2))
    return found


def last_error(log):
    """The last line of a log after its command line (where the tools put their
    error), or ''."""
    try:
        with open(log, encoding="utf-8", errors="replace") as stream:
            lines = [line.strip() for line in stream if line.strip()]
    except OSError:
        return ""
    if lines and lines[0].startswith(COMMAND_PREFIX):
        lines = lines[1:]
    return lines[-1] if lines else ""


def write_atomically(path, text):
    """Writes text to path through a scratch file beside it and a rename."""
    folder = os.path.dirname(path) or "."
    os.makedirs(folder, exist_ok=True)
    handle, scratch = tempfile.mkstemp(prefix=f".{os.path.basename(path)}.", dir=folder)
    try:
        with os.fdopen(handle, "w", encoding="utf-8", newline="") as stream:
            stream.write(text)
        os.replace(scratch, path)
    except BaseException:
        if os.path.exists(scratch):
            os.remove(scratch)
        raise


# A step's log begins with its command line after this.
COMMAND_PREFIX = "$ "
# The names that the layout below gives its own files and folders beside the
# models' (logs/merge.log beside logs/ID, region/warped/ID, ...), letter case
# aside: no model id may take one.
RESERVED_IDS = frozenset({"models", "logs", "region", "merge.log", "project.log", "warped",
                          "overlaps"})


class Layout:
    """Where the workflow keeps each model's files under the output folder."""

    def __init__(self, output):
        self.output = os.path.abspath(output)
        self.region = os.path.join(self.output, "region")
        self.merge_log = os.path.join(self.output, "logs", "merge.log")
        self.project_log = os.path.join(self.output, "logs", "project.log")

    def model(self, model_id, *parts):
        return os.path.join(self.output, "models", model_id, *parts)

    def log(self, model_id, step):
        return os.path.join(self.output, "logs", model_id, f"{step}.log")

    def layers(self, model_id):
        return self.model(model_id, "layers.gpkg")

    def terrain(self, model):
        return self.model(model.model_id, "terrain.vrt") if model.tiled else model.terrain

    def flood(self, model_id):
        return self.model(model_id, "flood")

    def comparison(self, model_id):
        return self.model(model_id, "comparison.csv")


def model_state(model, layout):
    """('ok', '', '') when every output of the model is there and newer than what
    it was made from; else (status, step, error): 'failed' with the step's error
    when its log says it ran and failed, 'not run' when it has not run since its
    inputs changed."""
    steps = [("layers", layout.layers(model.model_id), [model.export])]
    if model.tiled:
        steps.append(("terrain", layout.terrain(model), [layout.layers(model.model_id)]))
    steps.append(("inundation", os.path.join(layout.flood(model.model_id), "summary.csv"),
                  [model.export, layout.terrain(model)]))
    if model.reference:
        steps.append(("compare", layout.comparison(model.model_id),
                      [os.path.join(layout.flood(model.model_id), "summary.csv"),
                       model.reference]))
    for step, output, inputs in steps:
        made = _mtime(output)
        if made is not None and all((_mtime(i) or 0) <= made for i in inputs):
            continue
        # The step ran since its inputs last changed when its log is newer than them.
        log = layout.log(model.model_id, step)
        ran = _mtime(log)
        if ran is not None and all((_mtime(i) or 0) <= ran for i in inputs):
            return "failed", step, last_error(log) or "failed (see its log)"
        return "not run", step, ""
    return "ok", "", ""


def _mtime(path):
    try:
        return os.stat(path).st_mtime
    except OSError:
        return None
