#!/usr/bin/env python3
"""Drives the Python module `quillmere` as a user's script would.

Usage: quillmere_test.py
  PYTHONPATH names the folder that holds the module; QUILLCORE_LIBRARY the
  library to load (unset: the one of the module's own tree, else the installed
  one, found by its soname); QUILLCORE_SONAME, when set, the soname the built
  library carries; QUILLCORE_EXPECTED, when set, the file the module must load.
"""
import io
import os
import pathlib
import sys
import tempfile
import unittest

import quillmere

TEXT_STYLESHEET = b"""<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="text"/>
<xsl:template match="/"><xsl:for-each select="//item"><xsl:value-of select="."/>;</xsl:for-each>
</xsl:template>
</xsl:stylesheet>
"""
LATIN1_STYLESHEET = b"""<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="text" encoding="ISO-8859-1"/>
<xsl:template match="/">caf\xc3\xa9</xsl:template>
</xsl:stylesheet>
"""
DOCUMENT_STYLESHEET = b"""<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="xml" indent="no"/>
<xsl:template match="/"><count><xsl:value-of select="count(//item)"/></count></xsl:template>
</xsl:stylesheet>
"""
PARAM_STYLESHEET = b"""<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="text"/>
<xsl:param name="title" select="'none'"/>
<xsl:param name="rows" select="0"/>
<xsl:template match="/"><xsl:value-of select="concat($title, '/', $rows)"/></xsl:template>
</xsl:stylesheet>
"""
WHITESPACE_STYLESHEET = b"""<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="text"/>
<xsl:template match="/"><xsl:value-of select="count(/list/node())"/></xsl:template>
</xsl:stylesheet>
"""
SOURCE = "<list>\n  <item>a</item>\n  <item>\u00e9</item>\n</list>\n".encode()
CONTROL = b"""<XSLTControl><Controls>
<Job XMLIN="s.xml" XSLT="t.xsl" XMLOUT="out.txt"/>
<Job XMLIN="s.xml" XSLT="missing.xsl" XMLOUT="failed.txt"/>
</Controls></XSLTControl>
"""
GOOD_CONTROL = b"""<XSLTControl><Controls>
<Job XMLIN="s.xml" XSLT="t.xsl" XMLOUT="out.txt"/>
</Controls></XSLTControl>
"""
FILES = {
    "s.xml": SOURCE, "t.xsl": TEXT_STYLESHEET, "latin1.xsl": LATIN1_STYLESHEET,
    "doc.xsl": DOCUMENT_STYLESHEET, "jobs.xml": CONTROL, "good.xml": GOOD_CONTROL,
    "broken.xml": b"<XSLTControl>\n<Controls>\n</XSLTControl>\n",
}


class Module(unittest.TestCase):
    def test_soname_matches_the_library(self):
        expected = os.environ.get("QUILLCORE_SONAME")
        if not expected:
            self.skipTest("QUILLCORE_SONAME not set")
        self.assertEqual(quillmere.SONAME, expected)

    def test_loads_the_library_of_its_own_tree(self):
        expected = os.environ.get("QUILLCORE_EXPECTED")
        if not expected:
            self.skipTest("QUILLCORE_EXPECTED not set")
        self.assertEqual(os.path.realpath(quillmere._load_library()._name),
                         os.path.realpath(expected))

    def test_documented(self):
        for item in (quillmere, quillmere.Engine, quillmere.Engine.transform_job,
                     quillmere.Engine.run_control_file, quillmere.Engine.show,
                     quillmere.JobFailed, quillmere.ControlFileError):
            self.assertTrue(item.__doc__, item)


class EngineRuns(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.old = os.getcwd()
        os.chdir(self.folder.name)
        for name, data in FILES.items():
            pathlib.Path(name).write_bytes(data)
        self.engine = quillmere.Engine()

    def tearDown(self):
        self.engine.close()
        os.chdir(self.old)
        self.folder.cleanup()

    def test_one_job(self):
        cases = [
            # source, stylesheet, target, result, bytes of the target
            ("s.xml", "t.xsl", "o.txt", "a;\u00e9;", "a;\u00e9;\r\n".encode()),
            (pathlib.Path("s.xml"), b"t.xsl", None, "a;\u00e9;", None),
            ("s.xml", "t.xsl", "", "a;\u00e9;", None),
            ("s.xml", "doc.xsl", "count.xml", '<?xml version="1.0"?>\n<count>2</count>',
             b'<?xml version="1.0"?>\n<count>2</count>'),
            # The stylesheet's own encoding comes through byte for byte.
            ("s.xml", "latin1.xsl", "l.txt", "caf\udce9", b"caf\xe9\r\n"),
        ]
        for source, stylesheet, target, result, written in cases:
            with self.subTest(stylesheet=stylesheet, target=target):
                self.assertEqual(self.engine.transform_job(source, stylesheet, target), result)
                if written is not None:
                    self.assertEqual(pathlib.Path(target).read_bytes(), written)

    def test_a_failed_job_raises_and_the_next_starts_clean(self):
        with self.assertRaises(quillmere.JobFailed):
            self.engine.transform_job("s.xml", "missing.xsl", "o.txt")
        self.assertFalse(os.path.exists("o.txt"))
        with self.assertRaises(quillmere.JobFailed):
            self.engine.transform_job("missing.xml", "t.xsl", "o.txt")
        self.assertEqual(self.engine.transform_job("s.xml", "t.xsl", "o.txt"), "a;\u00e9;")

    def test_control_file(self):
        log = self.engine.run_control_file("good.xml")
        self.assertEqual(log, "*****out.txt*****\r\na;\u00e9;")
        self.assertEqual(pathlib.Path("out.txt").read_bytes(), "a;\u00e9;\r\n".encode())

    def test_control_file_with_a_failed_job(self):
        with self.assertRaises(quillmere.JobFailed) as caught:
            self.engine.run_control_file("jobs.xml")
        self.assertEqual(caught.exception.log,
                         "*****out.txt*****\r\na;\u00e9;\r\n*****failed.txt*****\r\n")
        self.assertFalse(os.path.exists("failed.txt"))
        self.assertEqual(pathlib.Path("failed.txt.partial").read_bytes(), b"\r\n")

    def test_unreadable_control_files(self):
        for name, reason in (("none.xml", "File not found: 'none.xml'"),
                             ("broken.xml", "broken.xml")):
            with self.subTest(name=name):
                with self.assertRaises(quillmere.ControlFileError) as caught:
                    self.engine.run_control_file(name)
                self.assertIn(reason, str(caught.exception))
        self.assertEqual(self.engine.run_control_file("good.xml"), "*****out.txt*****\r\na;\u00e9;")

    def test_show_flag(self):
        self.assertEqual(self.engine.show, 0)
        self.engine.show = 1
        self.assertEqual(self.engine.show, 1)
        for value, error in ((40000, ValueError), (-32769, ValueError), (1.5, TypeError),
                             (True, TypeError)):
            with self.subTest(value=value):
                with self.assertRaises(error):
                    self.engine.show = value
        self.assertEqual(self.engine.show, 1)
        # The flag stays after a failure.
        with self.assertRaises(quillmere.JobFailed):
            self.engine.transform_job("missing.xml", "t.xsl")
        self.assertEqual(self.engine.show, 1)
        self.assertEqual(quillmere.Engine(show=-32768).show, -32768)

    def test_parameters_and_options(self):
        pathlib.Path("p.xsl").write_bytes(PARAM_STYLESHEET)
        pathlib.Path("ws.xsl").write_bytes(WHITESPACE_STYLESHEET)
        self.assertEqual(self.engine.transform_job("s.xml", "p.xsl"), "none/0")
        self.engine.add_string_param("title", "it's \"quoted\"")
        self.engine.add_param("rows", "count(//item)")
        self.assertEqual(self.engine.transform_job("s.xml", "p.xsl"), "it's \"quoted\"/2")
        self.engine.clear_params()
        self.assertEqual(self.engine.transform_job("s.xml", "p.xsl"), "none/0")
        with self.assertRaises(ValueError):
            self.engine.add_param("", "1")
        # Whitespace-only text is dropped unless asked for.
        self.assertEqual(self.engine.transform_job("s.xml", "ws.xsl"), "2")
        self.engine.keep_whitespace = True
        self.assertTrue(self.engine.keep_whitespace)
        self.assertEqual(self.engine.transform_job("s.xml", "ws.xsl"), "5")

    def test_closed_engine(self):
        with quillmere.Engine() as engine:
            self.assertEqual(engine.transform_job("s.xml", "t.xsl"), "a;\u00e9;")
        with self.assertRaises(ValueError):
            engine.transform_job("s.xml", "t.xsl")
        engine.close()


if __name__ == "__main__":
    unittest.main()
