"""One vadrel-map command as a Processing algorithm (vadrel:layers, vadrel:inundation, ...).

Its parameters come from the command's entries of `--describe` (see parameters.py), its
outputs from the destinations among them, the files their folders hold after a run
("products": OUTDIR_FLOODPLAIN, OUTDIR_DEPTH, ...) and what the command prints (STDOUT), so
a model can take any of them into its next step. A run builds the command line, runs the
program (runner.py) and, in the main thread once it has ended, loads the outputs that were
asked for into their project (outputs.py).
"""

import os
import shlex
import signal

from qgis.core import (
    QgsProcessing,
    QgsProcessingAlgorithm,
    QgsProcessingException,
    QgsProcessingOutputFile,
    QgsProcessingOutputFolder,
    QgsProcessingOutputMultipleLayers,
    QgsProcessingOutputRasterLayer,
    QgsProcessingOutputString,
    QgsProcessingOutputVectorLayer,
)
from qgis.PyQt.QtCore import QUrl

from . import manual, outputs, runner
from .parameters import Argument, is_temporary, load_target

STDOUT = "STDOUT"


def _title(name):
    return name[:1].upper() + name[1:]


def product_output(argument, product):
    """The output that holds a product of a folder argument: OUTDIR_FLOODPLAIN."""
    return f"{argument.name}_{product['name'].upper()}"


class VadrelAlgorithm(QgsProcessingAlgorithm):
    def __init__(self, description, command, help_folder=None):
        super().__init__()
        self._description = description
        self._command = command
        self._help_folder = help_folder
        self._arguments = self._make_arguments()
        self._loads = []

    def _make_arguments(self):
        choices = self._description.choices
        arguments = [Argument(entry, True, choices) for entry in self._command.positionals]
        arguments += [
            Argument(entry, False, choices)
            for entry in self._command.options
            if not entry.get("for_programs")
        ]
        # What every command takes (GDAL's --config), among the advanced parameters; -q is for
        # a terminal, not for a dialog that shows the progress and the printed report.
        arguments += [
            Argument(entry, False, choices, advanced=True)
            for entry in self._description.global_options
            if entry.get("kind") != "flag" and not entry.get("for_programs")
        ]
        taken = {STDOUT}
        for argument in arguments:
            name, number = argument.name, 2
            while argument.name in taken:
                argument.name = f"{name}_{number}"
                number += 1
            taken.add(argument.name)
        return arguments

    # --- What QGIS shows.

    def createInstance(self):  # noqa: N802
        return VadrelAlgorithm(self._description, self._command, self._help_folder)

    def name(self):
        return self._command.name

    def displayName(self):  # noqa: N802
        return _title(self._command.name)

    def shortDescription(self):  # noqa: N802
        return _title(self._command.summary)

    def tags(self):
        words = self._command.summary.replace(",", " ").replace(":", " ").split()
        return ["vadrel-map", self._command.name] + [w for w in words if len(w) > 3]

    def shortHelpString(self):  # noqa: N802
        # The panel has the algorithm's name as its title already: the section's own
        # heading ("## inundation") is left out.
        text = self._command.manual
        if text.startswith("## "):
            text = text.split("\n", 1)[1] if "\n" in text else ""
        return manual.to_html(text) or self._command.about

    def helpUrl(self):  # noqa: N802
        if self._help_folder is None:
            return ""
        path = os.path.join(self._help_folder, f"{self._command.name}.html")
        return QUrl.fromLocalFile(path).toString() if os.path.exists(path) else ""

    def canExecute(self):  # noqa: N802
        if not os.access(self._description.program, os.X_OK):
            return False, f"{self._description.program} is gone: check the Vadrel provider's setting"
        return True, ""

    # --- Parameters and outputs.

    def product_outputs(self):
        """(output name, argument, product) for each file a folder argument holds after a run."""
        found = []
        for argument in self._arguments:
            for product in argument.products:
                found.append((product_output(argument, product), argument, product))
        return found

    def initAlgorithm(self, config=None):  # noqa: N802
        for argument in self._arguments:
            self.addParameter(argument.parameter(), False)
            if argument.is_destination:
                self.addOutput(self._destination_output(argument))
        for name, argument, product in self.product_outputs():
            self.addOutput(self._product_output(name, product))
        self.addOutput(QgsProcessingOutputString(STDOUT, f"What {self._command.name} printed"))

    @staticmethod
    def _destination_output(argument):
        label = argument.label()
        if argument.form == "folder_destination":
            return QgsProcessingOutputFolder(argument.name, label)
        if argument.entry.get("data") == ["raster"]:
            return QgsProcessingOutputRasterLayer(argument.name, label)
        return QgsProcessingOutputFile(argument.name, label)

    @staticmethod
    def _product_output(name, product):
        label = product.get("help") or product["name"]
        label = label[:1].upper() + label[1:] + f" ({product['file']})"
        if "*" in product["file"] and product["data"] in ("raster", "vector"):
            return QgsProcessingOutputMultipleLayers(name, label)
        if product["data"] == "raster":
            return QgsProcessingOutputRasterLayer(name, label)
        if product["data"] == "vector":
            return QgsProcessingOutputVectorLayer(name, label, QgsProcessing.TypeVectorAnyGeometry)
        return QgsProcessingOutputFile(name, label)

    def checkParameterValues(self, parameters, context):  # noqa: N802
        ok, message = super().checkParameterValues(parameters, context)
        if not ok:
            return ok, message
        for argument in self._arguments:
            problem = argument.check(self, parameters, context)
            if problem:
                return False, problem
        return True, ""

    # --- A run.

    def command_line(self, parameters, context, feedback):
        """The program's words for these values, and {argument name: the path it was given}."""
        options, positionals, given, layers, paths = [], [], set(), {}, {}
        for argument in self._arguments:
            words, layer = argument.words(self, parameters, context, feedback)
            if argument.positional:
                positionals += words
            else:
                options += words
                if words:
                    given.add(argument.spelling)
            if words and argument.kind in ("file", "folder"):
                value = words[-1]
                paths[argument.name] = value if argument.positional else value.split("=", 1)[1]
            if layer and argument.layer_option:
                layers[argument.layer_option] = layer
        # A layer picked in a file of several (river.gpkg|layername=levees) is named by the
        # option the command has for it, unless that option was given.
        for option, layer in layers.items():
            if option not in given:
                options.append(f"{option}={layer}")
        program = self._description.program
        return [program, self._command.name] + options + ["--"] + positionals, paths

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        argv, paths = self.command_line(parameters, context, feedback)
        feedback.pushCommandInfo(shlex.join([os.path.basename(argv[0])] + argv[1:]))
        outcome = runner.run(argv, feedback)
        said = "\n".join(outcome.messages)
        if outcome.status != 0:
            if outcome.cancelled:
                raise QgsProcessingException(self._cancelled(outcome))
            raise QgsProcessingException(
                said or f"{os.path.basename(argv[0])} ended with exit status {outcome.status}"
            )
        if said:
            feedback.pushInfo(said)
        if outcome.stdout.strip():
            feedback.pushConsoleInfo(outcome.stdout.rstrip("\n"))
        return self._results(parameters, context, paths, outcome.stdout)

    def _cancelled(self, outcome):
        name = self._description.document.get("program", "vadrel-map")
        said = "".join(f"\n{line}" for line in outcome.messages)
        if outcome.status == -getattr(signal, "SIGKILL", 9):
            return (
                f"Cancelled: {name} did not end within {runner.GRACE_SECONDS:g} s of SIGTERM "
                f"and was killed; its unfinished files may be left beside the outputs{said}"
            )
        return f"Cancelled: {name} stopped and left the outputs as they were before the run{said}"

    def _results(self, parameters, context, paths, stdout):
        results = {STDOUT: stdout}
        self._loads = []
        named = {}
        # The values of the options that name a product's file (project's --out).
        for argument in self._arguments:
            if argument.positional:
                continue
            if argument.name in paths:
                named[argument.spelling] = paths[argument.name]
            elif argument.form == "string" and parameters.get(argument.name) is not None:
                named[argument.spelling] = self.parameterAsString(parameters, argument.name, context)
        for argument in self._arguments:
            path = paths.get(argument.name)
            if argument.is_destination:
                results[argument.name] = path
            if not path:
                continue
            if argument.is_destination:
                project = load_target(parameters.get(argument.name), context)
            else:
                project = context.project() if not is_temporary(path) else None
            load = self._load(argument, path, project, parameters, named, results)
            if load is not None:
                self._loads.append(load)
        return results

    def _load(self, argument, path, project, parameters, named, results):
        """Fills the results of the argument's products; the Load of its outputs, or None."""
        group = os.path.basename(os.path.normpath(path))
        if parameters.get(argument.name) == QgsProcessing.TEMPORARY_OUTPUT:
            group = self._command.name
        if argument.products:
            found = outputs.find_products(path, argument.products, named)
            for product in argument.products:
                results[product_output(argument, product)] = found[product["name"]]
            items = [dict(product, found=found[product["name"]]) for product in argument.products]
            if project is None:
                return None
            return outputs.Load("folder", path, project, group, items)
        if project is None or not argument.is_destination:
            return None
        data = argument.entry.get("data") or []
        if data == ["raster"]:
            return outputs.Load("raster", path, project, os.path.splitext(group)[0])
        if data == ["vector"]:
            return outputs.Load("vector", path, project, os.path.splitext(group)[0])
        return None

    def postProcessAlgorithm(self, context, feedback):  # noqa: N802
        outputs.load_outputs(self._loads, feedback)
        self._loads = []
        return {}
