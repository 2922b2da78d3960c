#!/usr/bin/env python3
"""Drives quillcore through its C interface, as an outside program would.

Usage: c_api_test.py PATH/TO/libquillcore.so
"""
import ctypes
import os
import sys
import tempfile
import unittest

LIBRARY = sys.argv.pop(1) if len(sys.argv) > 1 else None

STYLESHEET = b"""<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="text"/>
<xsl:template match="/"><xsl:for-each select="//item"><xsl:value-of select="."/>;</xsl:for-each>
</xsl:template>
</xsl:stylesheet>
"""
SOURCE = b"<list>\n  <item>a</item>\n  <item>b</item>\n</list>\n"
PARAMS = b"""<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="text"/>
<xsl:param name="a" select="'none'"/><xsl:param name="b" select="'none'"/>
<xsl:template match="/"><xsl:value-of select="concat($a, '|', $b)"/></xsl:template>
</xsl:stylesheet>
"""
CONTROL = b"""<XSLTControl><Controls>
<Job XMLIN="s.xml" XSLT="t.xsl" XMLOUT="out.txt"/>
</Controls></XSLTControl>
"""


def load():
    lib = ctypes.CDLL(LIBRARY)
    core = ctypes.c_void_p
    text = ctypes.POINTER(ctypes.c_char)  # freed by quill_free_string, so not c_char_p
    lib.quill_create.restype = core
    lib.quill_free.argtypes = [core]
    lib.quill_get_show.argtypes = [core]
    lib.quill_set_show.argtypes = [core, ctypes.c_int]
    lib.quill_transform_control_file.argtypes = [core, ctypes.c_char_p]
    lib.quill_transform_control_file.restype = text
    lib.quill_transform_job.argtypes = [core, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]
    lib.quill_transform_job.restype = text
    lib.quill_failure_reported.argtypes = [core]
    lib.quill_control_file_error.argtypes = [core]
    lib.quill_control_file_error.restype = text
    lib.quill_free_string.argtypes = [text]
    lib.quill_add_param.argtypes = [core, ctypes.c_char_p, ctypes.c_char_p]
    lib.quill_add_string_param.argtypes = [core, ctypes.c_char_p, ctypes.c_char_p]
    lib.quill_clear_params.argtypes = [core]
    lib.quill_clear_params.restype = None
    lib.quill_set_load_dtd.argtypes = [core, ctypes.c_int]
    lib.quill_set_load_dtd.restype = None
    lib.quill_set_keep_whitespace.argtypes = [core, ctypes.c_int]
    lib.quill_set_keep_whitespace.restype = None
    return lib


class CInterface(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = load()

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.old = os.getcwd()
        os.chdir(self.folder.name)
        for name, data in (("s.xml", SOURCE), ("t.xsl", STYLESHEET), ("ctrl.xml", CONTROL),
                           ("p.xsl", PARAMS)):
            with open(name, "wb") as f:
                f.write(data)
        self.core = self.lib.quill_create()
        self.assertTrue(self.core)

    def tearDown(self):
        self.lib.quill_free(self.core)
        os.chdir(self.old)
        self.folder.cleanup()

    def take(self, pointer):
        """The text behind `pointer`, freed by the library."""
        self.assertTrue(pointer)
        value = ctypes.cast(pointer, ctypes.c_char_p).value
        self.lib.quill_free_string(pointer)
        return value

    def read(self, name):
        with open(name, "rb") as f:
            return f.read()

    def test_show_flag(self):
        self.assertEqual(self.lib.quill_get_show(self.core), 0)
        self.assertEqual(self.lib.quill_set_show(self.core, 2), 0)
        self.assertEqual(self.lib.quill_get_show(self.core), 2)
        self.assertEqual(self.lib.quill_set_show(self.core, 40000), -1)
        self.assertEqual(self.lib.quill_get_show(self.core), 2)

    def test_one_job(self):
        result = self.take(self.lib.quill_transform_job(self.core, b"s.xml", b"t.xsl", b"o.txt"))
        self.assertEqual(result, b"a;b;")
        self.assertEqual(self.read("o.txt"), b"a;b;\r\n")
        self.assertEqual(self.lib.quill_failure_reported(self.core), 0)
        result = self.take(self.lib.quill_transform_job(self.core, b"s.xml", b"t.xsl", None))
        self.assertEqual(result, b"a;b;")

    def test_missing_stylesheet_is_a_failure(self):
        result = self.take(self.lib.quill_transform_job(self.core, b"s.xml", b"no.xsl", b"o.txt"))
        self.assertEqual(result, b"")
        self.assertEqual(self.lib.quill_failure_reported(self.core), 1)
        self.assertFalse(os.path.exists("o.txt"))

    def test_control_file(self):
        log = self.take(self.lib.quill_transform_control_file(self.core, b"ctrl.xml"))
        self.assertEqual(log, b"*****out.txt*****\r\na;b;")
        self.assertEqual(self.read("out.txt"), b"a;b;\r\n")
        self.assertEqual(self.take(self.lib.quill_control_file_error(self.core)), b"")

    def test_control_files_that_run_nothing_are_failures(self):
        with open("nojobs.xml", "wb") as f:
            f.write(b"<Jobs/>")
        for name, reason in ((b"none.xml", b"File not found: 'none.xml'"),
                             (b"nojobs.xml",
                              b"nojobs.xml has no element Controls inside an element XSLTControl"),
                             (b"  ", b"No control file specified.")):
            core = self.lib.quill_create()
            try:
                log = self.take(self.lib.quill_transform_control_file(core, name))
                self.assertEqual(log, b"")
                self.assertEqual(self.take(self.lib.quill_control_file_error(core)), reason)
                self.assertEqual(self.lib.quill_failure_reported(core), 1, name)
            finally:
                self.lib.quill_free(core)

    def test_parameters(self):
        def run():
            return self.take(self.lib.quill_transform_job(self.core, b"s.xml", b"p.xsl", None))
        self.assertEqual(run(), b"none|none")
        self.assertEqual(self.lib.quill_add_param(self.core, b"a", b"count(//item)"), 0)
        self.assertEqual(self.lib.quill_add_string_param(self.core, b"b", b"it's \"x\""), 0)
        self.assertEqual(run(), b"2|it's \"x\"")
        self.assertEqual(self.lib.quill_add_param(self.core, b"", b"1"), -1)
        self.assertEqual(self.lib.quill_add_param(self.core, b"a", None), -1)
        self.lib.quill_clear_params(self.core)
        self.assertEqual(run(), b"none|none")
        self.assertEqual(self.lib.quill_failure_reported(self.core), 0)

    def test_load_dtd_and_keep_whitespace(self):
        with open("d.dtd", "wb") as f:
            f.write(b'<!ENTITY river "Cedar Creek">')
        with open("d.xml", "wb") as f:
            f.write(b'<!DOCTYPE list SYSTEM "d.dtd">\n<list>\n  <item>&river;</item>\n</list>\n')
        job = (self.core, b"d.xml", b"t.xsl", None)
        self.assertEqual(self.take(self.lib.quill_transform_job(*job)), b"")
        self.assertEqual(self.lib.quill_failure_reported(self.core), 1)
        self.lib.quill_set_load_dtd(self.core, 1)
        self.assertEqual(self.take(self.lib.quill_transform_job(*job)), b"Cedar Creek;")
        with open("w.xsl", "wb") as f:
            f.write(b'<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/'
                    b'Transform"><xsl:output method="text"/><xsl:template match="/">'
                    b'<xsl:value-of select="count(list/node())"/></xsl:template>'
                    b'</xsl:stylesheet>')
        count = (self.core, b"s.xml", b"w.xsl", None)
        self.assertEqual(self.take(self.lib.quill_transform_job(*count)), b"2")
        self.lib.quill_set_keep_whitespace(self.core, 1)
        self.assertEqual(self.take(self.lib.quill_transform_job(*count)), b"5")


if __name__ == "__main__":
    if not LIBRARY:
        sys.exit(__doc__)
    unittest.main()
