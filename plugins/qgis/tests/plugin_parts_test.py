#!/usr/bin/python3
"""The plug-in's parts, each over small fixtures: the manual's Markdown as HTML, the
parameters made of each kind of entry, the command line made of their values, the sorting of
the program's stderr lines, the cache of descriptions, a run that ignores SIGTERM, and a
description with a command and an option that this plug-in has never seen.

    plugin_parts_test.py VADREL_MAP

VADREL_MAP's own --describe is the fixture of the parameters it takes; the others are
programs written by the test. Run with /usr/bin/python3 (python3-qgis); skipped without it.
"""

import json
import os
import stat
import sys
import tempfile
import textwrap
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qgis_session  # noqa: E402  (sets up the environment before QGIS is imported)

qgis_session.start()

from qgis.core import (  # noqa: E402
    NULL,
    QgsApplication,
    QgsProcessingContext,
    QgsProcessingException,
    QgsProcessingFeedback,
    QgsProcessingOutputLayerDefinition,
    QgsProcessingParameterNumber,
    QgsProject,
    QgsVectorLayer,
)

VADREL_MAP = os.path.abspath(sys.argv[1])
sys.path.insert(0, os.path.normpath(os.path.join(os.path.dirname(__file__), os.pardir)))
from vadrel import description, manual, outputs, parameters, runner  # noqa: E402
from vadrel.algorithm import VadrelAlgorithm  # noqa: E402


class Feedback(QgsProcessingFeedback):
    """Records what a run reports; cancels once `cancel_at` progress lines came."""

    def __init__(self, cancel_at=None):
        super().__init__()
        self.events = []
        self.cancel_at = cancel_at
        self.progress_lines = 0

    def setProgress(self, value):  # noqa: N802
        self.progress_lines += 1
        self.events.append(("progress", value))
        if self.cancel_at is not None and self.progress_lines >= self.cancel_at:
            self.cancel()

    def pushInfo(self, text):  # noqa: N802
        self.events.append(("info", text))

    def pushWarning(self, text):  # noqa: N802
        self.events.append(("warning", text))

    def reportError(self, text, fatal=False):  # noqa: N802
        self.events.append(("error", text))


def write_program(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as stream:
        stream.write("#!/usr/bin/python3\n" + textwrap.dedent(body))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


class ManualTest(unittest.TestCase):
    def test_each_construct(self):
        cases = [
            ("## layers\n", "<h3>layers</h3>"),
            ("A *DEM* and **--crs**\non two lines.\n", "<p>A <i>DEM</i> and <b>--crs</b> on two lines.</p>"),
            # Escapes stay literal; HTML's own characters are escaped.
            (r"**\-\-hazard** \[*SCHEME*\] a<b & *\_x*" + "\n",
             "<p><b>--hazard</b> [<i>SCHEME</i>] a&lt;b &amp; <i>_x</i></p>"),
            ("*H*/(*H*+*M*)\n", "<p><i>H</i>/(<i>H</i>+<i>M</i>)</p>"),
            ("**--wse**\n:   With it: the water\n    surface.\n\n    A second paragraph.\n",
             "<dl><dt><b>--wse</b></dt><dd><p>With it: the water surface.</p>"
             "<p>A second paragraph.</p></dd></dl>"),
            ("- one\n  more\n- two\n", "<ul><li>one more</li><li>two</li></ul>"),
            ("| a | b |\n|---|---|\n| 1 | *2* |\n",
             '<table border="1" cellspacing="0" cellpadding="3"><tr><th>a</th><th>b</th></tr>'
             "<tr><td>1</td><td><i>2</i></td></tr></table>"),
            ("plain:\n\n    vadrel-map: a <line>\n    two\n\nafter\n",
             "<p>plain:</p>\n<pre>vadrel-map: a &lt;line&gt;\ntwo</pre>\n<p>after</p>"),
        ]
        for markdown, html in cases:
            self.assertEqual(manual.to_html(markdown), html, markdown)

    def test_every_manual_section_of_the_program(self):
        # Nothing of the program's own manual is left as Markdown.
        document = description.read_description(VADREL_MAP)
        for command in document.commands:
            page = manual.to_html(command.manual)
            self.assertTrue(page.startswith(f"<h3>{command.name}</h3>"), command.name)
            for left in ("**", "\\-", "\n:   "):
                self.assertNotIn(left, page, command.name)


def entry(kind, names=None, **members):
    """An option's entry as --describe writes it; a positional's when `names` is None."""
    item = {"kind": kind, "help": members.pop("help", "the thing; more")}
    if names is None:
        item["name"] = members.pop("name", "THING")
        item["required"] = True
    else:
        item["names"] = names
        item["repeatable"] = members.pop("repeatable", False)
        item["value"] = "none" if kind == "flag" else "required"
    item.update(members)
    return item


class ParameterTest(unittest.TestCase):
    def test_names_and_labels(self):
        cases = [
            (entry("number", ["--z-factor"], help="the DEM's elevations times F; more"),
             "Z_FACTOR", "The DEM's elevations times F [--z-factor]"),
            (entry("pairs", ["-co"], help="a creation option (GDAL's COG driver), e.g. X=Y"),
             "CO", "A creation option (GDAL's COG driver) [-co]"),
            (entry("crs", ["--crs"], help="the system: EPSG:2272, WKT"),
             "CRS", "The system [--crs]"),
            (entry("file", name="EXPORT", help="the export (.sdf); - reads stdin"),
             "EXPORT", "The export (.sdf) [EXPORT]"),
            # Long: without its remarks in brackets, then cut at a word (the whole text is the
            # parameter's tooltip).
            (entry("string", ["--profile"], help="map only this profile (its alias, description or ID); may"),
             "PROFILE", "Map only this profile (its alias, description or ID) [--profile]"),
            (entry("flag", ["--layers"], help="add the model's layers (from --layers) from a file of layers"),
             "LAYERS", "Add the model's layers from a file of layers [--layers]"),
            (entry("flag", ["--overwrite"], help="remove the outputs of an earlier run in OUTDIR that this "
                   "run does not write (without it such an OUTDIR is refused)"),
             "OVERWRITE", "Remove the outputs of an earlier run in OUTDIR that… [--overwrite]"),
        ]
        for item, name, label in cases:
            argument = parameters.Argument(item, "names" not in item)
            self.assertEqual((argument.name, argument.label()), (name, label))

    def test_each_kind_as_its_parameter(self):
        formats = {"--formats": ["GPKG", "GeoJSON"]}
        cases = [
            # entry, parameter type, default, optional
            (entry("flag", ["--wse"]), "boolean", False, True),
            (entry("string", ["--profile"]), "string", None, True),
            (entry("string", ["--out"], default="flood.qgz"), "string", "flood.qgz", True),
            (entry("string", ["--format"], default="GPKG", choices_from="--formats"), "enum", "GPKG", True),
            (entry("enum", ["--hazard"], choices=["aidr", "uk"]), "enum", None, True),
            (entry("number", ["--z-factor"], default=1, minimum=0, exclusive_minimum=True), "number", 1, True),
            # A default beyond what QGIS's spin boxes take (999999999) is left to the program.
            (entry("integer", ["--max-cells"], default=10000000000, minimum=1), "number", None, True),
            (entry("crs", ["--crs"]), "crs", None, True),
            (entry("file", role="input", filters=["*.sdf"]), "file", None, False),
            (entry("file", ["--layers"], role="input", filters=["*.gpkg"]), "file", None, True),
            (entry("folder", role="input"), "file", None, False),
            (entry("file", role="input", data=["raster"]), "raster", None, False),
            (entry("file", role="input", data=["vector"]), "vector", None, False),
            (entry("file", role="input", data=["raster", "vector"]), "layer", None, False),
            (entry("file", role="output", filters=["*.gpkg"], data=["vector"]), "fileDestination", None, False),
            (entry("file", ["--out"], role="output", filters=["*.tif"]), "fileDestination", None, True),
            (entry("folder", role="output"), "folderDestination", None, False),
            (entry("pairs", ["--chance"], metavar="NAME=PERCENT", repeatable=True), "matrix", None, True),
            (entry("pairs", ["--config"], metavar="KEY VALUE", repeatable=True, words=2), "matrix", None, True),
            (entry("string", ["--profile"], repeatable=True, metavar="NAME"), "matrix", None, True),
        ]
        for item, kind, default, optional in cases:
            parameter = parameters.Argument(item, "names" not in item, formats).parameter()
            self.assertEqual(parameter.type(), kind, item)
            self.assertEqual(parameter.defaultValue(), default, item)
            self.assertEqual(bool(parameter.flags() & parameter.FlagOptional), optional, item)

    def test_details_of_parameters(self):
        make = lambda item: parameters.Argument(item, "names" not in item, {"--formats": ["GPKG", "CSV"]}).parameter()  # noqa: E731
        self.assertEqual(make(entry("string", ["--format"], choices_from="--formats")).options(), ["GPKG", "CSV"])
        small = make(entry("integer", ["--n"], default=5, minimum=1))
        self.assertEqual((small.dataType(), small.minimum(), small.defaultValue()),
                         (QgsProcessingParameterNumber.Integer, 1, 5))
        large = make(entry("integer", ["--max-cells"], default=10000000000, minimum=1, help="refuse more"))
        self.assertEqual((large.dataType(), large.defaultValue(), large.description(), large.help()),
                         (QgsProcessingParameterNumber.Integer, None, "Refuse more [--max-cells]",
                          "refuse more (left empty: 10000000000)"))
        self.assertEqual(make(entry("pairs", ["-co"], metavar="NAME=VALUE", repeatable=True)).headers(), ["NAME", "VALUE"])
        self.assertEqual(make(entry("pairs", ["--config"], metavar="KEY VALUE", repeatable=True)).headers(), ["KEY", "VALUE"])
        self.assertEqual(make(entry("file", role="input", filters=["*.sdf", "*.xml"])).fileFilter(),
                         "Files (*.sdf *.xml);;All files (*)")
        out = make(entry("file", ["--out"], role="output", filters=["*.tif"]))
        self.assertEqual((out.defaultFileExtension(), out.createByDefault()), ("tif", False))
        self.assertTrue(make(entry("folder", role="output")).createByDefault())


class FakeDescription:
    def __init__(self, document):
        self.program = "/opt/vm/bin/vadrel-map"
        self.document = document
        self.choices = {}
        self.global_options = document["global_options"]


class Command:
    def __init__(self, positionals, options):
        self.name, self.summary, self.manual, self.about = "try", "a test", "", ""
        self.positionals, self.options = positionals, options


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.gpkg = os.path.join(self.folder.name, "two.gpkg")
        for name in ("first", "second"):
            layer = QgsVectorLayer("Polygon?crs=EPSG:2272", name, "memory")
            from qgis.core import QgsVectorFileWriter

            options = QgsVectorFileWriter.SaveVectorOptions()
            options.layerName = name
            if os.path.exists(self.gpkg):
                options.actionOnExistingFile = QgsVectorFileWriter.CreateOrOverwriteLayer
            QgsVectorFileWriter.writeAsVectorFormatV3(layer, self.gpkg, QgsProject.instance().transformContext(), options)
        positionals = [
            entry("file", name="A", role="input", data=["raster", "vector"], layer_option="--layer-a"),
            entry("folder", name="OUT", role="output"),
        ]
        options = [
            entry("flag", ["--wse"]),
            entry("number", ["--z-factor"], default=1, minimum=0, exclusive_minimum=True),
            entry("integer", ["--max-cells"], default=10000000000, minimum=1),
            entry("enum", ["--hazard"], choices=["aidr", "uk"]),
            entry("crs", ["--crs"]),
            entry("string", ["--layer-a"]),
            entry("string", ["--profile"], repeatable=True, metavar="NAME"),
            entry("pairs", ["--chance"], metavar="NAME=PERCENT", repeatable=True),
            entry("flag", ["--describe"], for_programs=True),
        ]
        document = {"global_options": [entry("pairs", ["--config"], metavar="KEY VALUE", repeatable=True, words=2),
                                       entry("flag", ["-q"])]}
        self.algorithm = VadrelAlgorithm(FakeDescription(document), Command(positionals, options))
        self.algorithm.initAlgorithm()
        self.context = QgsProcessingContext()
        self.context.setProject(QgsProject.instance())

    def words(self, values):
        given = {"A": os.path.join(self.folder.name, "-dem.tif"), "OUT": "/data/out"}
        given.update(values)
        argv, _ = self.algorithm.command_line(given, self.context, Feedback())
        self.assertEqual(argv[:2], ["/opt/vm/bin/vadrel-map", "try"])
        return argv[2:]

    def test_values_as_words(self):
        dem = os.path.join(self.folder.name, "-dem.tif")
        open(dem, "w").close()
        end = ["--", dem, "/data/out"]
        cases = [
            ({}, end),
            # Defaults are left to the program; a file starting with '-' stays a positional.
            ({"Z_FACTOR": 1, "MAX_CELLS": 10000000000, "WSE": False}, end),
            ({"Z_FACTOR": 3.28084, "MAX_CELLS": 500, "WSE": True},
             ["--wse", "--z-factor=3.28084", "--max-cells=500"] + end),
            ({"HAZARD": "uk", "CRS": "EPSG:2272"}, ["--hazard=uk", "--crs=EPSG:2272"] + end),
            ({"PROFILE": ["PF 1", "-x", ""], "CHANCE": ["Q100", "1", "Q500", "0.2"]},
             ["--profile=PF 1", "--profile=-x", "--chance=Q100=1", "--chance=Q500=0.2"] + end),
            ({"CONFIG": ["GDAL_CACHEMAX", "64"]}, ["--config=GDAL_CACHEMAX=64"] + end),
            # Empty cells as the batch dialog gives them (NULL): nothing.
            ({"PROFILE": [NULL], "CHANCE": [NULL, NULL], "Z_FACTOR": NULL, "HAZARD": NULL, "CRS": NULL}, end),
            # A layer picked in a file of several is named by the command's option for it ...
            ({"A": self.gpkg + "|layername=second"}, ["--layer-a=second", "--", self.gpkg, "/data/out"]),
            # ... unless that option is given.
            ({"A": self.gpkg + "|layername=second", "LAYER_A": "first"},
             ["--layer-a=first", "--", self.gpkg, "/data/out"]),
        ]
        for values, words in cases:
            self.assertEqual(self.words(values), words, values)

    def test_a_layer_of_the_project(self):
        layer = QgsVectorLayer(self.gpkg + "|layername=first", "first", "ogr")
        QgsProject.instance().addMapLayer(layer)
        self.addCleanup(QgsProject.instance().removeMapLayer, layer.id())
        self.assertEqual(self.words({"A": layer.id()}), ["--layer-a=first", "--", self.gpkg, "/data/out"])
        # A filtered layer goes as its features, written to a GeoPackage of their own.
        layer.setSubsetString("fid > 0")
        words = self.words({"A": layer.id()})
        self.assertEqual((words[0], words[2]), ("--", "/data/out"))
        self.assertTrue(words[1].endswith(".gpkg") and words[1] != self.gpkg, words)

    def test_checks_before_a_run(self):
        cases = [
            ({"Z_FACTOR": 0}, "--z-factor needs a number greater than 0"),
            ({"MAX_CELLS": 2.5}, "--max-cells needs a whole number, not 2.5"),
            ({"Z_FACTOR": 0.5, "MAX_CELLS": 3}, ""),
        ]
        for values, message in cases:
            given = {"A": self.gpkg, "OUT": "/data/out", **values}
            self.assertEqual(self.algorithm.checkParameterValues(given, self.context), (not message, message))

    def test_parameters_and_outputs(self):
        names = [p.name() for p in self.algorithm.parameterDefinitions()]
        # --describe (for programs) and -q (for a terminal) are no parameters.
        self.assertEqual(names, ["A", "OUT", "WSE", "Z_FACTOR", "MAX_CELLS", "HAZARD", "CRS", "LAYER_A",
                                 "PROFILE", "CHANCE", "CONFIG"])
        config = self.algorithm.parameterDefinition("CONFIG")
        self.assertTrue(config.flags() & config.FlagAdvanced)
        self.assertEqual([o.name() for o in self.algorithm.outputDefinitions()], ["OUT", "STDOUT"])


class LoadTargetTest(unittest.TestCase):
    def test_where_outputs_are_loaded(self):
        context = QgsProcessingContext()
        project = QgsProject()
        context.setProject(project)
        from qgis.core import QgsProcessingUtils

        made = os.path.join(QgsProcessingUtils.tempFolder(), "abc", "OUTDIR")
        cases = [
            ("/data/flood", project),  # a folder named outright
            ("TEMPORARY_OUTPUT", project),  # the user's own choice of a temporary folder
            (made, None),  # what a model makes for an intermediate step
            (QgsProcessingOutputLayerDefinition("/data/flood", project), project),
            (QgsProcessingOutputLayerDefinition("/data/flood"), None),  # "do not open"
            (None, None),
        ]
        for value, expected in cases:
            self.assertIs(parameters.load_target(value, context), expected, value)

    def test_products_of_a_folder(self):
        with tempfile.TemporaryDirectory() as folder:
            for name in ("depth_b.tif", "depth_a.tif", "floodplain.gpkg", "depth_.tif", "other.qgz"):
                open(os.path.join(folder, name), "w").close()
            products = [{"name": "depth", "file": "depth_*.tif"}, {"name": "floodplain", "file": "floodplain.gpkg"},
                        {"name": "pac", "file": "pac.tif"}, {"name": "project", "file": "flood.qgz", "named_by": "--out"}]
            # Without a manifest: the files found, by name.
            found = outputs.find_products(folder, products, {"--out": "other.qgz"})
            path = lambda name: os.path.join(folder, name)  # noqa: E731
            self.assertEqual(found, {"depth": [path("depth_a.tif"), path("depth_b.tif")],
                                     "floodplain": path("floodplain.gpkg"), "pac": None,
                                     "project": path("other.qgz")})
            # With one: the files of many in its order (the profiles'), and only those it lists.
            with open(path(outputs.MANIFEST), "w") as stream:
                stream.write("# made by a test\ndepth_b.tif\ndepth_a.tif\ndepth_c.tif\n")
            found = outputs.find_products(folder, products[:2])
            self.assertEqual(found, {"depth": [path("depth_b.tif"), path("depth_a.tif")],
                                     "floodplain": path("floodplain.gpkg")})


class LineSorterTest(unittest.TestCase):
    def test_lines_of_a_run(self):
        now = [0.0]
        feedback = Feedback()
        sorter = runner.LineSorter(feedback, "vadrel-map", clock=lambda: now[0])
        for at, line in [(0.0, "PROGRESS 0.00 reading dem.tif\n"), (0.5, "PROGRESS 0.10 depth of PF_1"),
                         (1.0, "PROGRESS 0.20 depth of PF_2"), (2.5, "PROGRESS 0.30 depth of PF_3"),
                         (2.6, "vadrel-map: warning: 3 cells: no ground"), (2.7, "vadrel-map: annual chance of A: 1 %"),
                         (5.0, "PROGRESS 1.00 done"), (5.1, "")]:
            now[0] = at
            sorter.line(line)
        self.assertEqual(feedback.events, [
            ("progress", 0.0), ("info", "reading dem.tif"), ("progress", 10.0), ("progress", 20.0),
            ("progress", 30.0), ("info", "depth of PF_3"),
            ("warning", "vadrel-map: warning: 3 cells: no ground"), ("progress", 100.0)])
        self.assertEqual(sorter.messages, ["vadrel-map: annual chance of A: 1 %"])


class RunnerTest(unittest.TestCase):
    def test_a_program_that_ignores_sigterm_is_killed_after_the_grace(self):
        with tempfile.TemporaryDirectory() as folder:
            program = write_program(folder, "stubborn", """
                import signal, sys, time
                signal.signal(signal.SIGTERM, signal.SIG_IGN)
                print("PROGRESS 0.10 working", file=sys.stderr, flush=True)
                time.sleep(60)
            """)
            started = time.monotonic()
            outcome = runner.run([program], Feedback(cancel_at=1), grace=0.5)
            self.assertLess(time.monotonic() - started, 30)
            self.assertEqual((outcome.status, outcome.cancelled), (-9, True))

    def test_outcome_of_a_failure(self):
        with tempfile.TemporaryDirectory() as folder:
            program = write_program(folder, "failing", """
                import os, sys
                print("partial", flush=True)
                print("PROGRESS 0.50 half " + os.environ["VADREL_MAP_PROGRESS"], file=sys.stderr)
                print("vadrel-map: river.sdf: line 3: bad", file=sys.stderr)
                sys.exit(1)
            """)
            feedback = Feedback()
            outcome = runner.run([program], feedback)
            self.assertEqual((outcome.status, outcome.stdout, outcome.messages, outcome.cancelled),
                             (1, "partial\n", ["vadrel-map: river.sdf: line 3: bad"], False))
            self.assertIn(("info", "half machine"), feedback.events)
        with self.assertRaises(QgsProcessingException):
            runner.run(["/nonexistent/vadrel-map"], Feedback())


DESCRIBE_PROGRAM = """
    import json, os, sys
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "runs"), "a") as log:
        log.write(" ".join(sys.argv[1:]) + "\\n")
    if sys.argv[1] == "--formats":
        print("GPKG: GeoPackage\\nCSV: Comma Separated Value")
    else:
        sys.stdout.write(open(os.path.join(here, "describe.json")).read())
"""


class CacheTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.program = write_program(self.folder.name, "vadrel-map", DESCRIBE_PROGRAM)
        self.write_description({"format": 1, "version": "1.0.0", "global_options": [], "commands": [
            {"name": "layers", "positionals": [], "options": [
                {"names": ["--format"], "kind": "string", "choices_from": "--formats"}]}]})
        self.cache_folder = os.path.join(self.folder.name, "cache")

    def write_description(self, document):
        with open(os.path.join(self.folder.name, "describe.json"), "w") as stream:
            json.dump(document, stream)

    def runs(self):
        with open(os.path.join(self.folder.name, "runs")) as stream:
            return stream.read().splitlines()

    def test_asked_once_per_program_file(self):
        cache = description.DescriptionCache(self.cache_folder)
        first = cache.load(self.program)
        self.assertEqual((first.version, first.choices), ("1.0.0", {"--formats": ["GPKG", "CSV"]}))
        self.assertIs(cache.load(self.program), first)
        # Another session reads the cache folder: the program is not run.
        self.assertEqual(description.DescriptionCache(self.cache_folder).load(self.program).version, "1.0.0")
        self.assertEqual(self.runs(), ["--describe", "--formats"])
        # A new program file (another size and time) is asked again.
        self.write_description({"format": 1, "version": "1.1.0", "global_options": [], "commands": []})
        with open(self.program, "a") as stream:
            stream.write("# another build\n")
        os.utime(self.program, ns=(time.time_ns(), time.time_ns() + 10**9))
        self.assertEqual(cache.load(self.program).version, "1.1.0")
        self.assertEqual(len(self.runs()), 3)
        # A damaged cache file is only a cache that misses.
        for name in os.listdir(self.cache_folder):
            with open(os.path.join(self.cache_folder, name), "w") as stream:
                stream.write("{not json")
        self.assertEqual(description.DescriptionCache(self.cache_folder).load(self.program).version, "1.1.0")
        self.assertEqual(len(self.runs()), 4)

    def test_errors_name_the_cause(self):
        cases = [
            ({"format": 2, "commands": []}, "format 2, this plug-in reads format 1"),
            ("not json", "--describe: not JSON"),
        ]
        for document, message in cases:
            with open(os.path.join(self.folder.name, "describe.json"), "w") as stream:
                stream.write(document if isinstance(document, str) else json.dumps(document))
            with self.assertRaises(description.DescriptionError) as caught:
                description.read_description(self.program)
            self.assertIn(message, str(caught.exception))
        with self.assertRaises(description.DescriptionError) as caught:
            description.find_program(os.path.join(self.folder.name, "missing"))
        self.assertIn("missing: no such program", str(caught.exception))
        with self.assertRaises(description.DescriptionError) as caught:
            description.find_program("no-such-vadrel-map")
        self.assertIn("no-such-vadrel-map is not on PATH", str(caught.exception))
        self.assertEqual(description.find_program(self.program), os.path.realpath(self.program))


class LaterCommandsTest(unittest.TestCase):
    """A program with a command and options the plug-in was not written for."""

    def test_taken_up_from_the_description(self):
        document = json.loads(description._run(VADREL_MAP, "--describe"))
        document["global_options"].append(
            {"names": ["--threads"], "metavar": "N", "kind": "integer", "help": "use N threads",
             "repeatable": False, "value": "required", "minimum": 1, "exclusive_minimum": False})
        document["commands"].append(
            {"name": "appendix", "summary": "an appendix of a run", "manual": "## report\n\nWrites.\n",
             "positionals": [{"name": "DIR", "kind": "folder", "role": "input", "required": True, "help": "a run",
                              "products": [{"name": "appendix", "file": "appendix.pdf", "data": "file", "help": "the appendix"}]}],
             "options": [{"names": ["--zones"], "kind": "file", "role": "input", "data": ["vector"],
                          "help": "zones to report on", "repeatable": False, "value": "required"}]})
        with tempfile.TemporaryDirectory() as folder:
            program = write_program(folder, "vadrel-map", DESCRIBE_PROGRAM.replace(
                'print("GPKG: GeoPackage\\\\nCSV: Comma Separated Value")',
                'print("GPKG: GeoPackage")'))
            with open(os.path.join(folder, "describe.json"), "w") as stream:
                json.dump(document, stream)
            provider = qgis_session.add_provider(program, os.path.join(folder, "cache"))
            try:
                ids = sorted(a.id() for a in provider.algorithms())
                # Every command the program describes, and the invented one.
                self.assertEqual(ids, sorted(["vadrel:" + c["name"] for c in document["commands"]]))
                self.assertIn("vadrel:appendix", ids)
                report = QgsApplication.processingRegistry().algorithmById("vadrel:appendix")
                self.assertEqual([p.type() for p in report.parameterDefinitions()], ["file", "vector", "matrix", "number"])
                self.assertEqual([o.name() for o in report.outputDefinitions()], ["DIR_APPENDIX", "STDOUT"])
                self.assertEqual(report.shortHelpString(), "<p>Writes.</p>")
                inundation = QgsApplication.processingRegistry().algorithmById("vadrel:inundation")
                self.assertIsNotNone(inundation.parameterDefinition("THREADS"))
            finally:
                QgsApplication.processingRegistry().removeProvider(provider)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
