"""vadrel-map's arguments as Processing parameters, and the parameters' values as its command line.

Each positional argument or option of a command (an entry of `--describe`) becomes one
parameter of QGIS's own type, chosen by the entry's kind, file role and what the file holds:

    flag                      boolean
    string, integer, number   text, or number with its minimum and default
    enum, or a choices list   enum of the choices (their names as values)
    crs                       CRS selector (passed as its authority code, else its WKT)
    file / folder, input      raster layer, vector layer or any map layer ("data"), else file
                              (with the patterns) or folder
    file / folder, output     file destination (with the patterns) or folder destination
    repeatable, pairs         a matrix, one row a value (NAME=VALUE: two columns)

and gives back the words of the command line for the value it holds. Options go as one word,
--name=value, so no value (a file name starting with '-') is taken for an option.
"""

import os
import re

from qgis.PyQt.QtCore import QVariant
from qgis.core import (
    QgsCoordinateReferenceSystem,
    QgsProcessing,
    QgsProcessingException,
    QgsProcessingOutputLayerDefinition,
    QgsProcessingParameterBoolean,
    QgsProcessingParameterCrs,
    QgsProcessingParameterDefinition,
    QgsProcessingParameterEnum,
    QgsProcessingParameterFile,
    QgsProcessingParameterFileDestination,
    QgsProcessingParameterFolderDestination,
    QgsProcessingParameterMapLayer,
    QgsProcessingParameterMatrix,
    QgsProcessingParameterNumber,
    QgsProcessingParameterRasterLayer,
    QgsProcessingParameterString,
    QgsProcessingParameterVectorLayer,
    QgsProcessingUtils,
    QgsProviderRegistry,
    QgsVectorFileWriter,
)

# The largest number QGIS's spin boxes take (in the dialog, the batch dialog and the
# modeller): a larger default is left to the program, and said in the help text.
WIDGET_LIMIT = 999999999

# What a layer parameter accepts, by the entry's "data".
_LAYER_TYPES = {
    ("raster",): "raster",
    ("vector",): "vector",
    ("raster", "vector"): "layer",
}


def unset(value):
    """Whether a parameter's value is left empty: None, "", or QGIS's NULL (what the batch
    dialog gives for an empty cell), also as the only cell of a list."""
    if isinstance(value, (list, tuple)):
        return all(unset(item) for item in value)
    return value is None or value == "" or (isinstance(value, QVariant) and value.isNull())


def parameter_name(entry, positional):
    """EXPORT, Z_FACTOR (--z-factor), CO (-co): the option's main spelling in capitals."""
    base = entry["name"] if positional else entry["names"][0]
    return re.sub(r"[^A-Za-z0-9]+", "_", base).strip("_").upper()


# A label longer than this makes the dialog scroll sideways; the whole help text is in the
# parameter's tooltip and in the help panel.
LABEL_LENGTH = 56


def first_clause(text):
    """The help text up to its first ';', ':' or ',' outside brackets that a space follows."""
    depth = 0
    for i, c in enumerate(text):
        if c in "([":
            depth += 1
        elif c in ")]":
            depth = max(0, depth - 1)
        elif depth == 0 and c in ";:," and (i + 1 == len(text) or text[i + 1] == " "):
            return text[:i].strip()
    return text.strip()


def short_text(text, length=LABEL_LENGTH):
    """`text` when it is short; else without its remarks in brackets; else cut at a word,
    with an ellipsis."""
    if len(text) <= length:
        return text
    plain = re.sub(r"\s+", " ", re.sub(r"\s*\([^()]*\)", "", text)).strip()
    if len(plain) <= length:
        return plain
    return plain[: plain.rfind(" ", 0, length - 1)].rstrip(",;:") + "…"


def _number_text(value, integer):
    if integer:
        return str(int(value))
    text = repr(float(value))
    return text[:-2] if text.endswith(".0") else text


def _filter(patterns):
    """A file dialog's filter from the entry's patterns: "Files (*.sdf *.xml);;All files (*)"."""
    if not patterns:
        return "All files (*)"
    return f"Files ({' '.join(patterns)});;All files (*)"


def is_temporary(value):
    """Whether a destination's value is a temporary one that Processing made (a model's
    intermediate output), rather than one the user chose."""
    folder = QgsProcessingUtils.tempFolder()
    path = os.path.abspath(value)
    return path == folder or path.startswith(folder.rstrip(os.sep) + os.sep)


class Argument:
    """One positional argument or option of a command, as a Processing parameter."""

    def __init__(self, entry, positional, choices=None, advanced=False):
        self.entry = entry
        self.positional = positional
        self.name = parameter_name(entry, positional)
        self.spelling = entry["name"] if positional else entry["names"][0]
        self.kind = entry.get("kind", "string")
        self.role = entry.get("role")
        self.help = entry.get("help", "")
        self.repeatable = bool(entry.get("repeatable"))
        self.default = entry.get("default")
        self.minimum = entry.get("minimum")
        self.exclusive_minimum = bool(entry.get("exclusive_minimum"))
        self.layer_option = entry.get("layer_option", "")
        self.products = list(entry.get("products", []))
        # The parameter's tooltip: the help text, and a default that no widget can show.
        self.tooltip = self.help
        if isinstance(self.default, (int, float)) and abs(self.default) > WIDGET_LIMIT:
            self.tooltip += f" (left empty: {_number_text(self.default, self.kind == 'integer')})"
        self.advanced = advanced
        self.choices = list(entry.get("choices") or [])
        if not self.choices and entry.get("choices_from"):
            self.choices = list((choices or {}).get(entry["choices_from"], []))
        self.form = self._form(tuple(sorted(entry.get("data") or [])))

    def _form(self, data):
        if self.kind == "flag":
            return "boolean"
        if self.kind in ("file", "folder") and self.role == "output":
            return self.kind + "_destination"
        if self.repeatable or (self.kind == "pairs" and not self.positional):
            return "matrix" if self.repeatable else "string"
        if self.kind == "file" and data in _LAYER_TYPES:
            return _LAYER_TYPES[data]
        if self.kind in ("enum", "string") and self.choices:
            return "enum"
        if self.kind in ("file", "folder", "crs", "integer", "number"):
            return self.kind
        return "string"

    @property
    def is_destination(self):
        return self.form in ("file_destination", "folder_destination")

    @property
    def columns(self):
        """A matrix's headers: the parts of the metavar (NAME=VALUE, KEY VALUE), else NAME."""
        metavar = self.entry.get("metavar") or self.spelling
        if self.kind == "pairs":
            parts = [part for part in re.split(r"[= ]", metavar, maxsplit=1) if part]
            if len(parts) == 2:
                return parts
            return ["NAME", "VALUE"]
        return [metavar]

    def label(self):
        """What the dialog shows above the parameter: the first clause of the help text, short,
        and the option it sets ("The terrain model [DEM]", "Also write the water surface
        [--wse]")."""
        clause = short_text(first_clause(self.help)) or self.spelling
        return f"{clause[:1].upper()}{clause[1:]} [{self.spelling}]"

    # --- The parameter.

    def parameter(self):
        optional = not self.positional
        label = self.label()
        make = getattr(self, "_make_" + self.form)
        parameter = make(label, optional)
        parameter.setHelp(self.tooltip)
        flags = parameter.flags()
        if optional:
            flags |= QgsProcessingParameterDefinition.FlagOptional
        if self.advanced:
            flags |= QgsProcessingParameterDefinition.FlagAdvanced
        parameter.setFlags(flags)
        return parameter

    def _make_boolean(self, label, optional):
        return QgsProcessingParameterBoolean(self.name, label, False, optional)

    def _make_string(self, label, optional):
        default = self.default if isinstance(self.default, str) else None
        return QgsProcessingParameterString(self.name, label, default, False, optional)

    def _make_enum(self, label, optional):
        default = self.default if self.default in self.choices else None
        return QgsProcessingParameterEnum(
            self.name, label, self.choices, False, default, optional, usesStaticStrings=True
        )

    def _make_number(self, label, optional, integer=False):
        default = self.default if isinstance(self.default, (int, float)) else None
        minimum = self.minimum if isinstance(self.minimum, (int, float)) else None
        kind = QgsProcessingParameterNumber.Integer if integer else QgsProcessingParameterNumber.Double
        if default is not None and abs(default) > WIDGET_LIMIT:
            default = None  # left to the program (see the help text)
        parameter = QgsProcessingParameterNumber(self.name, label, kind, default, optional)
        if minimum is not None:
            parameter.setMinimum(minimum)
        return parameter

    def _make_integer(self, label, optional):
        return self._make_number(label, optional, integer=True)

    def _make_crs(self, label, optional):
        return QgsProcessingParameterCrs(self.name, label, None, optional)

    def _make_file(self, label, optional):
        return QgsProcessingParameterFile(
            self.name,
            label,
            QgsProcessingParameterFile.File,
            "",
            None,
            optional,
            _filter(self.entry.get("filters")),
        )

    def _make_folder(self, label, optional):
        return QgsProcessingParameterFile(
            self.name, label, QgsProcessingParameterFile.Folder, "", None, optional
        )

    def _make_raster(self, label, optional):
        return QgsProcessingParameterRasterLayer(self.name, label, None, optional)

    def _make_vector(self, label, optional):
        return QgsProcessingParameterVectorLayer(
            self.name, label, [QgsProcessing.TypeVectorAnyGeometry], None, optional
        )

    def _make_layer(self, label, optional):
        return QgsProcessingParameterMapLayer(
            self.name,
            label,
            None,
            optional,
            [QgsProcessing.TypeRaster, QgsProcessing.TypeVectorAnyGeometry],
        )

    def _make_file_destination(self, label, optional):
        return QgsProcessingParameterFileDestination(
            self.name,
            label,
            _filter(self.entry.get("filters")),
            None,
            optional,
            not optional,  # an output option is written only when asked for
        )

    def _make_folder_destination(self, label, optional):
        return QgsProcessingParameterFolderDestination(
            self.name, label, None, optional, not optional
        )

    def _make_matrix(self, label, optional):
        return QgsProcessingParameterMatrix(
            self.name, label, 0, False, self.columns, None, optional
        )

    # --- Checks before a run, in the words a command line would get.

    def check(self, algorithm, parameters, context):
        """An error message for a value the program would refuse, else None."""
        if self.form not in ("number", "integer") or unset(parameters.get(self.name)):
            return None
        value = algorithm.parameterAsDouble(parameters, self.name, context)
        if self.form == "integer" and value != int(value):
            return f"{self.spelling} needs a whole number, not {value}"
        if self.minimum is not None and self.exclusive_minimum and not value > self.minimum:
            return f"{self.spelling} needs a number greater than {_number_text(self.minimum, False)}"
        return None

    # --- The command line.

    def _option(self, value):
        return [value] if self.positional else [f"{self.spelling}={value}"]

    def words(self, algorithm, parameters, context, feedback):
        """The words this argument adds to the command line ([] when it is left out), and the
        layer that a map layer's value names within its file (or None)."""
        read = getattr(self, "_words_" + self.form)
        return read(algorithm, parameters, context, feedback)

    def _words_boolean(self, algorithm, parameters, context, feedback):
        given = algorithm.parameterAsBoolean(parameters, self.name, context)
        return ([self.spelling] if given else []), None

    def _plain(self, value):
        if value in (None, "") or (not self.positional and value == self.default):
            return []
        return self._option(value)

    def _words_string(self, algorithm, parameters, context, feedback):
        if unset(parameters.get(self.name)):
            return [], None
        return self._plain(algorithm.parameterAsString(parameters, self.name, context)), None

    def _words_enum(self, algorithm, parameters, context, feedback):
        if unset(parameters.get(self.name)):
            return [], None
        return self._plain(algorithm.parameterAsEnumString(parameters, self.name, context)), None

    def _words_number(self, algorithm, parameters, context, feedback, integer=False):
        if unset(parameters.get(self.name)):
            return [], None
        value = algorithm.parameterAsDouble(parameters, self.name, context)
        if isinstance(self.default, (int, float)) and not self.positional and value == self.default:
            return [], None
        return self._option(_number_text(value, integer)), None

    def _words_integer(self, algorithm, parameters, context, feedback):
        return self._words_number(algorithm, parameters, context, feedback, integer=True)

    def _words_crs(self, algorithm, parameters, context, feedback):
        if unset(parameters.get(self.name)):
            return [], None
        crs = algorithm.parameterAsCrs(parameters, self.name, context)
        if not crs.isValid():
            return [], None
        authid = crs.authid()
        # GDAL takes an authority's code (EPSG:2272, ESRI:..., IGNF:...); a system of the
        # user's own (USER:100001) only as its WKT.
        if authid and not authid.upper().startswith("USER:"):
            return self._option(authid), None
        return self._option(crs.toWkt(QgsCoordinateReferenceSystem.WKT_PREFERRED)), None

    def _words_file(self, algorithm, parameters, context, feedback):
        if unset(parameters.get(self.name)):
            return [], None
        return self._plain(algorithm.parameterAsFile(parameters, self.name, context)), None

    _words_folder = _words_file

    def _words_file_destination(self, algorithm, parameters, context, feedback):
        return self._plain(algorithm.parameterAsFileOutput(parameters, self.name, context)), None

    _words_folder_destination = _words_file_destination

    def _words_matrix(self, algorithm, parameters, context, feedback):
        if unset(parameters.get(self.name)):
            return [], None
        cells = algorithm.parameterAsMatrix(parameters, self.name, context)
        cells = ["" if unset(cell) else str(cell) for cell in cells]
        width = len(self.columns)
        words = []
        for start in range(0, len(cells), width):
            row = cells[start : start + width]
            if not any(cell.strip() for cell in row):
                continue
            words += self._option("=".join(row) if self.kind == "pairs" else row[0])
        return words, None

    def _words_raster(self, algorithm, parameters, context, feedback):
        return self._map_words(algorithm, parameters, context, feedback)

    _words_vector = _words_raster
    _words_layer = _words_raster

    def _map_words(self, algorithm, parameters, context, feedback):
        raw = parameters.get(self.name)
        if unset(raw):
            return [], None
        # A file named outright (as a model's previous step gives it) goes as it is.
        if isinstance(raw, str) and os.path.exists(raw.split("|", 1)[0]):
            if "|" not in raw:
                return self._option(raw), None
            parts = QgsProviderRegistry.instance().decodeUri("ogr", raw)
            if not parts.get("subset"):
                return self._option(parts["path"]), parts.get("layerName") or None
        layer = QgsProcessingUtils.mapLayerFromString(raw, context) if isinstance(raw, str) else None
        if layer is None:
            layer = algorithm.parameterAsLayer(parameters, self.name, context)
        if layer is None:
            raise QgsProcessingException(f"{self.spelling}: no layer or file {raw!r}")
        provider = layer.providerType()
        if provider == "gdal":
            return self._option(layer.source()), None
        if provider == "ogr":
            parts = QgsProviderRegistry.instance().decodeUri("ogr", layer.source())
            if not parts.get("subset"):
                return self._option(parts["path"]), parts.get("layerName") or None
        if layer.type() == layer.VectorLayer:
            return self._option(self._exported(layer, context, feedback)), None
        raise QgsProcessingException(
            f"{self.spelling}: the layer {layer.name()} is not a file GDAL reads "
            f"(its data provider is {provider})"
        )

    def _exported(self, layer, context, feedback):
        """A vector layer that is no plain file layer (a filter, a memory or database layer),
        written to a temporary GeoPackage for the program."""
        path = QgsProcessingUtils.generateTempFilename(f"{self.name.lower()}.gpkg")
        options = QgsVectorFileWriter.SaveVectorOptions()
        options.driverName = "GPKG"
        options.layerName = "layer"
        error = QgsVectorFileWriter.writeAsVectorFormatV3(
            layer, path, context.transformContext(), options
        )
        if error[0] != QgsVectorFileWriter.NoError:
            raise QgsProcessingException(f"{self.spelling}: cannot write {layer.name()}: {error[1]}")
        feedback.pushInfo(f"{self.spelling}: the features of {layer.name()} written to {path}")
        return path


def load_target(value, context):
    """The project that a destination's value asks the outputs to be loaded into, or None:
    a layer definition's own project (the dialog's "Open output file after running"), else
    the context's project for a file named outright or an explicit temporary output, and none
    for a temporary destination that Processing made (a model's intermediate step)."""
    if isinstance(value, QgsProcessingOutputLayerDefinition):
        return value.destinationProject
    if isinstance(value, str) and value and (
        value == QgsProcessing.TEMPORARY_OUTPUT or not is_temporary(value)
    ):
        return context.project()
    return None
