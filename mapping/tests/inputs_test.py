#!/usr/bin/python3
"""What vadrel-map reads through GDAL, through the program: hostile inputs refused, no
connection made without --allow-remote, real terrain models read as before.

    inputs_test.py VADREL_MAP SAMPLE_EXPORT MAKE_SAMPLE_DEM

A TCP listener on 127.0.0.1 records every connection made to it. VRTs on the sample's
DEM grid whose sources reach it (a PostgreSQL connection string, a web map service
file, a warped VRT of a database, a curl URL) are given to inundation, to compare and,
as a depth grid in a folder, to project: each run fails naming the file, and the
listener sees no connection. With --allow-remote the same URL reaches the listener, so
the test would notice a connection. The sample's DEM as a GeoTIFF, as a VRT of GeoTIFF
tiles in another folder (gdalbuildvrt, as the workflow makes them), as a cloud-optimised
GeoTIFF and as an ESRI header-labelled float grid gives the same depth grid. Needs
Debian's python3-gdal and python3-numpy (run it with /usr/bin/python3); installs nothing.
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

import numpy
from osgeo import gdal

gdal.UseExceptions()

VADREL_MAP, SAMPLE, MAKE_DEM = sys.argv[1], sys.argv[2], sys.argv[3]


class Listener:
    """Accepts and closes connections on 127.0.0.1, counting them."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(16)
        self.port = self.socket.getsockname()[1]
        self.connections = 0
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.connections += 1
            connection.close()

    def close(self):
        self.socket.close()


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False, timeout=120)


def ok(*command):
    result = run(*command)
    assert result.returncode == 0, f"{command}: {result.stderr}"
    return result


class InputsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.work = cls.folder.name
        cls.listener = Listener()
        layers = cls.file("river.gpkg")
        cls.dem = cls.file("dem.tif")
        ok(VADREL_MAP, "layers", SAMPLE, layers)
        ok("/usr/bin/python3", MAKE_DEM, layers, cls.dem)
        ok(VADREL_MAP, "inundation", SAMPLE, cls.dem, cls.file("flood"), "-q", "--no-preview")
        dem = gdal.Open(cls.dem)
        cls.size = dem.RasterXSize, dem.RasterYSize
        cls.transform = dem.GetGeoTransform()
        port = cls.listener.port
        cls.hostile = {
            "database.vrt": cls.vrt(cls.simple(f"PG:host=127.0.0.1 port={port} dbname=dem")),
            "web.vrt": cls.vrt(cls.simple(cls.file("web.xml"))),
            "warped.vrt": cls.warped(f"PG:host=127.0.0.1 port={port} dbname=dem"),
            "url.vrt": cls.vrt(cls.simple(f"/vsicurl/http://127.0.0.1:{port}/dem.tif")),
        }
        with open(cls.file("web.xml"), "w", encoding="utf-8") as out:
            out.write(f"<GDAL_WMS><Service name=\"WMS\"><ServerUrl>http://127.0.0.1:{port}/wms?"
                      "</ServerUrl><Layers>dem</Layers></Service><DataWindow><UpperLeftX>-180"
                      "</UpperLeftX><UpperLeftY>90</UpperLeftY><LowerRightX>180</LowerRightX>"
                      f"<LowerRightY>-90</LowerRightY><SizeX>{cls.size[0]}</SizeX><SizeY>"
                      f"{cls.size[1]}</SizeY></DataWindow><BandsCount>1</BandsCount></GDAL_WMS>\n")
        for name, text in cls.hostile.items():
            with open(cls.file(name), "w", encoding="utf-8") as out:
                out.write(text)

    @classmethod
    def tearDownClass(cls):
        cls.listener.close()
        cls.folder.cleanup()

    @classmethod
    def file(cls, name):
        return os.path.join(cls.work, name)

    @classmethod
    def header(cls, attributes=""):
        t = cls.transform
        return (f'<VRTDataset rasterXSize="{cls.size[0]}" rasterYSize="{cls.size[1]}"{attributes}>'
                f"<GeoTransform>{t[0]!r},{t[1]!r},0,{t[3]!r},0,{t[5]!r}</GeoTransform>")

    @classmethod
    def simple(cls, source):
        return (f'<VRTRasterBand dataType="Float32" band="1"><SimpleSource><SourceFilename>'
                f"{source}</SourceFilename><SourceBand>1</SourceBand></SimpleSource>"
                "</VRTRasterBand>")

    @classmethod
    def vrt(cls, band):
        return cls.header() + band + "</VRTDataset>\n"

    @classmethod
    def warped(cls, source):
        return (cls.header(' subClass="VRTWarpedDataset"') +
                '<VRTRasterBand dataType="Float32" band="1" subClass="VRTWarpedRasterBand"/>'
                f"<GDALWarpOptions><SourceDataset>{source}</SourceDataset><BandList>"
                '<BandMapping src="1" dst="1"/></BandList></GDALWarpOptions></VRTDataset>\n')

    def refused_without_connecting(self, command, named):
        before = self.listener.connections
        result = run(*command)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(named, result.stderr)
        self.assertEqual(self.listener.connections, before, result.stderr)

    def test_inundation_compare_and_project_connect_nowhere(self):
        depth = self.file("flood/depth_PF_1.tif")
        for name in self.hostile:
            with self.subTest(name):
                vrt = self.file(name)
                self.refused_without_connecting(
                    [VADREL_MAP, "inundation", SAMPLE, vrt, self.file("out"), "-q"], vrt)
                self.refused_without_connecting([VADREL_MAP, "compare", depth, vrt], vrt)
                folder = self.file("project-" + name)
                os.makedirs(folder)
                shutil.copy(vrt, os.path.join(folder, "depth_PF_1.tif"))
                self.refused_without_connecting([VADREL_MAP, "project", folder], "depth_PF_1.tif")
                self.assertFalse(os.path.exists(self.file("out")))
                self.assertFalse(os.path.exists(os.path.join(folder, "flood.qgz")))
        url = f"/vsicurl/http://127.0.0.1:{self.listener.port}/dem.tif"
        self.refused_without_connecting(
            [VADREL_MAP, "inundation", SAMPLE, url, self.file("out")], url)
        self.refused_without_connecting([VADREL_MAP, "compare", depth, url], url)

    def test_allow_remote_reaches_the_listener(self):
        url = f"/vsicurl/http://127.0.0.1:{self.listener.port}/dem.tif"
        for command in ([VADREL_MAP, "inundation", SAMPLE, url, self.file("out"),
                         "--allow-remote"],
                        [VADREL_MAP, "compare", self.file("flood/depth_PF_1.tif"), url,
                         "--allow-remote"]):
            with self.subTest(command[1]):
                before = self.listener.connections
                result = run(*command)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertGreater(self.listener.connections, before, result.stderr)

    def test_real_terrain_models_give_the_same_depths(self):
        tiles = self.file("tiles")
        os.makedirs(tiles)
        width, height = self.size
        names = []
        for row, col in ((0, 0), (0, 1), (1, 0), (1, 1)):
            x0, y0 = col * (width // 2), row * (height // 2)
            names.append(os.path.join(tiles, f"tile_{row}_{col}.tif"))
            gdal.Translate(names[-1], self.dem,
                           srcWin=[x0, y0, width // 2 if col == 0 else width - width // 2,
                                   height // 2 if row == 0 else height - height // 2],
                           creationOptions=["TILED=YES", "COMPRESS=DEFLATE"])
        # The tiles named from the VRT's folder, and by absolute paths.
        os.makedirs(self.file("mosaic"))
        subprocess.run(["gdalbuildvrt", "-q", "dem.vrt"] +
                       [os.path.relpath(name, self.file("mosaic")) for name in names],
                       cwd=self.file("mosaic"), check=True)
        with open(self.file("mosaic/dem.vrt"), encoding="utf-8") as text:
            self.assertIn('relativeToVRT="1">../tiles/tile_0_0.tif<', text.read())
        gdal.BuildVRT(self.file("mosaic/absolute.vrt"), names)
        gdal.Translate(self.file("cog.tif"), self.dem, format="COG")
        gdal.Translate(self.file("grid.flt"), self.dem, format="EHdr")
        reference = gdal.Open(self.file("flood/depth_PF_1.tif"))
        expected = reference.GetRasterBand(1).ReadAsArray()
        for dem in ("mosaic/dem.vrt", "mosaic/absolute.vrt", "cog.tif", "grid.flt"):
            with self.subTest(dem):
                out = self.file("flood-" + dem.replace("/", "-"))
                ok(VADREL_MAP, "inundation", SAMPLE, self.file(dem), out, "-q", "--no-preview")
                depth = gdal.Open(os.path.join(out, "depth_PF_1.tif"))
                numpy.testing.assert_array_equal(depth.GetRasterBand(1).ReadAsArray(), expected)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
