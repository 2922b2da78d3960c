"""The settings of a flood-maps run: the config that Snakemake read from the
--configfile files and --config, checked before any job runs.

Every key is known, and every value of the form its key takes; an error names
the file and line the key came from (or --config) and what the key allows.
"""

import difflib
import math
import os
from dataclasses import dataclass, field

import floodmaps

# gdalwarp's resampling methods (-r).
RESAMPLING_METHODS = ("near", "bilinear", "cubic", "cubicspline", "lanczos", "average", "rms",
                      "mode", "max", "min", "med", "q1", "q3", "sum")
# Options of vadrel-map that the workflow sets per model from the manifest's
# columns: the same option in the flags would contradict them.
PER_MODEL = {"--crs": "crs", "--z-factor": "z_factor", "--profile": "profiles",
             "--chance": "chances"}
# Options the workflow sets from a key of its own.
BY_KEY = {"--threads": "inundation_threads"}
# key -> what it takes, for the messages.
KEYS = {
    "manifest": "the path of the models' CSV file",
    "output": "the folder everything is written under (default flood-maps)",
    "vadrel_map": "the program, a path or a name on PATH (default vadrel-map)",
    "target_crs": "a coordinate system GDAL takes (EPSG:26915, WKT, PROJ)",
    "target_resolution": "a cell size greater than 0",
    "resampling": f"one of gdalwarp's methods ({', '.join(RESAMPLING_METHODS)})",
    "layers_flags": "a list of arguments of vadrel-map layers, e.g. [\"-lco\", \"SPATIAL_INDEX=NO\"]",
    "inundation_flags": "a list of arguments of vadrel-map inundation, e.g. "
                        "[\"--no-preview\", \"--hazard\"]",
    "project": "true or false",
    "inundation_threads": "the threads of each vadrel-map inundation, a whole number from 1",
    "merge_threads": "the threads of the merge's warps and mosaics, a whole number from 1",
}
# The most threads a job may declare (what vadrel-map's --threads takes).
MAX_THREADS = 1024


class ConfigError(Exception):
    """A config that cannot be used; the message names the key and its place."""


@dataclass
class Settings:
    manifest: str
    output: str = "flood-maps"
    vadrel_map: str = "vadrel-map"
    target_crs: str = ""
    target_resolution: float = 0.0  # 0: the first model's
    resampling: str = ""
    layers_flags: list = field(default_factory=list)
    inundation_flags: list = field(default_factory=list)
    project: bool = True
    inundation_threads: int = 2
    merge_threads: int = 2

    def merge_flags(self):
        """The options of scripts/merge.py that these settings give."""
        flags = []
        if self.target_crs:
            flags.append(f"--target-crs={self.target_crs}")
        if self.target_resolution:
            flags.append(f"--target-resolution={self.target_resolution!r}")
        if self.resampling:
            flags.append(f"--resampling={self.resampling}")
        return flags


def key_places(configfiles):
    """key -> ('FILE:LINE', the value's text as written, or None when it is no
    scalar) of the top-level keys of the YAML (or JSON) config files; a later
    file's key replaces an earlier one's, as Snakemake merges them."""
    places = {}
    try:
        import yaml
    except ImportError:
        return places
    for path in configfiles or []:
        try:
            with open(path, encoding="utf-8") as stream:
                node = yaml.compose(stream)
        except (OSError, yaml.YAMLError, UnicodeDecodeError):
            continue
        if isinstance(node, yaml.MappingNode):
            for key, value in node.value:
                text = value.value if isinstance(value, yaml.ScalarNode) else None
                places[str(key.value)] = (f"{path}:{key.start_mark.line + 1}", text)
    return places


def read_settings(config, configfiles=()):
    """The Settings of a Snakemake config dict; raises ConfigError."""
    places = key_places(configfiles)

    def fail(key, problem):
        where = places.get(key, (f"--config {key}" if configfiles else "config",))[0]
        raise ConfigError(f"{where}: {problem}")

    for key in config:
        if key not in KEYS:
            # A shortened key first ("target_res"), then a misspelled one.
            close = [k for k in KEYS if k.startswith(str(key))] or \
                difflib.get_close_matches(str(key), KEYS, n=1)
            hint = f" (did you mean '{close[0]}'?)" if close else ""
            fail(key, f"unknown key '{key}'{hint}; the keys are {', '.join(KEYS)}")
    values = {key: value for key, value in config.items() if value is not None}
    if "manifest" not in values:
        raise ConfigError("config: no manifest given (manifest: PATH of the models' CSV; "
                          "see workflows/flood-maps/config.example.yaml)")
    settings = Settings(manifest="")
    for key in ("manifest", "output", "vadrel_map", "target_crs"):
        if key in values:
            value = values[key]
            if not isinstance(value, str) or not value.strip():
                fail(key, f"{key} must be {KEYS[key]}, not {value!r}")
            setattr(settings, key, value)
    if "target_resolution" in values:
        value = values["target_resolution"]
        parsed = None
        if isinstance(value, str):
            parsed = floodmaps.number(value)
        elif isinstance(value, (int, float)) and not isinstance(value, bool):
            parsed = float(value) if math.isfinite(value) else None
            # YAML reads 1_0 as 10 and .inf as infinity: the number as written
            # in its file (when the value is that file's) must be a plain one.
            written = places.get("target_resolution", (None, None))[1]
            if written is not None and floodmaps.number(written) is None and \
                    _yaml_value(written) == value:
                parsed = None
        if parsed is None or not parsed > 0:
            fail("target_resolution", f"target_resolution must be {KEYS['target_resolution']}"
                 f" (a decimal number: 2, 0.5, 1e1), not {value!r}")
        settings.target_resolution = parsed
    if "resampling" in values:
        if values["resampling"] not in RESAMPLING_METHODS:
            fail("resampling", f"resampling must be {KEYS['resampling']}, not "
                 f"{values['resampling']!r}")
        settings.resampling = values["resampling"]
    for key in ("layers_flags", "inundation_flags"):
        if key in values:
            setattr(settings, key, _flags(key, values[key], fail))
    if "project" in values:
        if not isinstance(values["project"], bool):
            fail("project", f"project must be true or false, not {values['project']!r}")
        settings.project = values["project"]
    for key in ("inundation_threads", "merge_threads"):
        if key in values:
            value = values[key]
            if isinstance(value, bool) or not isinstance(value, int) or \
                    not 1 <= value <= MAX_THREADS:
                fail(key, f"{key} must be {KEYS[key]} to {MAX_THREADS}, not {value!r}")
            setattr(settings, key, value)
    if settings.target_crs:
        _check_crs(settings.target_crs, fail)
    return settings


def _yaml_value(text):
    import yaml
    try:
        return yaml.safe_load(text)
    except yaml.YAMLError:
        return None


def _flags(key, value, fail):
    if not isinstance(value, list):
        fail(key, f"{key} must be {KEYS[key]}, not {value!r}")
    flags = []
    for item in value:
        if isinstance(item, bool) or not isinstance(item, (str, int, float)):
            fail(key, f"{key}: each item is one argument (a string), not {item!r}")
        flag = str(item)
        name = flag.split("=", 1)[0]
        if name in PER_MODEL:
            fail(key, f"{key}: {name} is given per model by the manifest's column "
                 f"{PER_MODEL[name]}")
        if name in BY_KEY:
            fail(key, f"{key}: {name} is given by the key {BY_KEY[name]}")
        flags.append(flag)
    return flags


def _check_crs(text, fail):
    try:
        from osgeo import osr
    except ImportError:
        return  # the merge names it then
    srs = osr.SpatialReference()
    try:
        known = srs.SetFromUserInput(text) == 0
    except RuntimeError:
        known = False
    if not known:
        fail("target_crs", f"target_crs {text!r} is not a coordinate system GDAL knows "
             "(EPSG:26915, WKT or a PROJ string)")


def config_files(workflow):
    """The config files of a Snakemake workflow object (--configfile), as paths."""
    return [os.fspath(path) for path in (getattr(workflow, "overwrite_configfiles", None) or [])]
