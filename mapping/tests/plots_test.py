#!/usr/bin/python3
"""The plots as their readers see them: PDFs read with poppler's tools, SVGs
parsed as XML and drawn by librsvg.

    plots_test.py VADREL_MAP SAMPLE_EXPORT NAMES_EXPORT

NAMES_EXPORT is a small model whose river, project and profiles are named
beyond ASCII ("Crue centennale – Q100 (été)"): pdffonts shows DejaVu Sans
embedded in every PDF, pdftotext reads the names back, the SVGs hold them as
text, and the text over the glyphs is invisible when librsvg draws the page.
The sample's plots come out byte for byte the same from two runs.
"""

import filecmp
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

VADREL_MAP, SAMPLE, NAMES = sys.argv[1], sys.argv[2], sys.argv[3]
SVG = "{http://www.w3.org/2000/svg}"
Q100 = "Crue centennale \u2013 Q100 (\u00e9t\u00e9)"
TOOLS = ["pdffonts", "pdftotext", "pdfinfo", "rsvg-convert"]


def run(*command, status=0):
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    assert result.returncode == status, f"{command}: {result.returncode} {result.stderr}"
    return result


def texts_of(svg_path):
    root = ET.parse(svg_path).getroot()
    title = root.find(SVG + "title")
    return (title.text if title is not None else None,
            ["".join(t.itertext()) for t in root.iter(SVG + "text")])


class NamesBeyondAscii(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [tool for tool in TOOLS if shutil.which(tool) is None]
        assert not missing, f"{missing} missing (Debian: poppler-utils, librsvg2-bin)"
        cls.folder = tempfile.mkdtemp(prefix="vadrel-map-plots-")
        cls.out = os.path.join(cls.folder, "plots")
        run(VADREL_MAP, "plots", NAMES, cls.out, "--format", "pdf,svg,png", "-q")
        cls.stem = "La_Rivi_re_Aval"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def path(self, name):
        return os.path.join(self.out, name)

    def test_every_pdf_embeds_dejavu_sans(self):
        for name in [f"profile_{self.stem}.pdf", f"sections_{self.stem}.pdf"]:
            rows = run("pdffonts", self.path(name)).stdout.splitlines()[2:]
            self.assertTrue(rows, name)
            for row in rows:
                # name, type..., encoding, emb, sub, uni, object, generation
                fields = row.split()
                self.assertRegex(fields[0], r"^[A-Z]{6}\+DejaVuSans(-Bold)?$", row)
                self.assertEqual(fields[-5:-2], ["yes", "yes", "yes"], f"{name}: {row}")

    def test_pdftotext_reads_the_names_back(self):
        text = run("pdftotext", self.path(f"profile_{self.stem}.pdf"), "-").stdout
        for wanted in ["La Rivi\u00e8re / Aval: water-surface profiles",
                       "\u00c9tude d'inondation \u2013 Saint-R\u00e9mi, 2 cross sections",
                       f"{Q100} (P001)", "Crue d\u00e9cennale (P002)", "River station (m)",
                       "Elevation (m)", "\u2190 flow"]:
            self.assertIn(wanted, text)
        sections = self.path(f"sections_{self.stem}.pdf")
        self.assertIn("Pages:           2\n", run("pdfinfo", sections).stdout)
        for page, station, wse in [(1, "200", "52.4"), (2, "0", "51.9")]:
            text = run("pdftotext", "-f", str(page), "-l", str(page), sections, "-").stdout
            self.assertIn(f"La Rivi\u00e8re / Aval: cross section at river station {station}", text)
            self.assertIn(f"{Q100} (P001): {wse} m", text)

    def test_svgs_hold_the_names_as_text(self):
        title, texts = texts_of(self.path(f"profile_{self.stem}.svg"))
        self.assertEqual(title, "La Rivi\u00e8re / Aval: water-surface profiles")
        self.assertIn(f"{Q100} (P001)", texts)
        self.assertIn("\u00c9tude d'inondation \u2013 Saint-R\u00e9mi, 2 cross sections", texts)
        title, texts = texts_of(self.path(f"section_{self.stem}_200.svg"))
        self.assertEqual(title, "La Rivi\u00e8re / Aval: cross section at river station 200")
        self.assertIn(f"{Q100} (P001): 52.4 m", texts)

    def test_the_text_over_the_glyphs_is_invisible(self):
        svg = self.path(f"section_{self.stem}_200.svg")
        with open(svg, encoding="utf-8") as f:
            document = f.read()
        layer = re.search(r'<g font-family="DejaVu Sans"[^>]*>\n(<text .*\n)+</g>\n', document)
        self.assertTrue(layer, "no text layer")
        bare = os.path.join(self.folder, "bare.svg")
        with open(bare, "w", encoding="utf-8") as f:
            f.write(document.replace(layer.group(0), ""))
        pictures = []
        for source in [svg, bare]:
            png = source + ".png"
            run("rsvg-convert", "-d", "72", "-p", "72", "-b", "white", source, "-o", png)
            with open(png, "rb") as f:
                pictures.append(f.read())
        self.assertGreater(len(pictures[0]), 10000)
        self.assertTrue(pictures[0] == pictures[1], "the text layer shows")


class TheSampleTwice(unittest.TestCase):
    def test_the_same_export_gives_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as folder:
            outs = [os.path.join(folder, name) for name in ["one", "two"]]
            for out in outs:
                run(VADREL_MAP, "plots", SAMPLE, out, "--format", "pdf,svg,png", "-q")
            names = sorted(os.listdir(outs[0]))
            self.assertEqual(names, sorted(os.listdir(outs[1])))
            self.assertEqual(len(names), 2 * 3 + 2 + 2 * 42 + 1)
            match, mismatch, errors = filecmp.cmpfiles(outs[0], outs[1], names, shallow=False)
            self.assertEqual((mismatch, errors), ([], []))
            info = run("pdfinfo", os.path.join(outs[0], "profile_Cedar_Creek_Upper.pdf")).stdout
            self.assertNotIn("CreationDate", info)
            self.assertIn("Title:           Cedar Creek / Upper: water-surface profiles\n", info)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
