#!/usr/bin/python3
"""Writes the seed corpus of the dem fuzz target into fuzz/corpus/dem/.

    /usr/bin/python3 fuzz/make_dem_corpus.py

Small terrain models over the target's valley (x 1000..1400, y 2000..2400):
GeoTIFFs of several kinds and VRTs that need no file beside them, or that
reach for what a terrain model may not (a URL, a raw file, a huge grid).
"""

import os

import numpy
from osgeo import gdal, osr

gdal.UseExceptions()
HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "dem")


def valley(size):
    x = 1000 + (numpy.arange(size) + 0.5) * 400 / size
    y = 2400 - (numpy.arange(size) + 0.5) * 400 / size
    xx, yy = numpy.meshgrid(x, y)
    return 96 + (yy - 2100) / 100 + numpy.abs(xx - 1200) * 0.1


def geotiff(name, size, kind, values, nodata=None, options=(), crs=True):
    tmp = "/vsimem/" + name
    dataset = gdal.GetDriverByName("GTiff").Create(tmp, size, size, 1, kind, list(options))
    dataset.SetGeoTransform([1000, 400 / size, 0, 2400, 0, -400 / size])
    if crs:
        srs = osr.SpatialReference()
        srs.ImportFromEPSG(32615)
        dataset.SetSpatialRef(srs)
    band = dataset.GetRasterBand(1)
    if nodata is not None:
        band.SetNoDataValue(nodata)
    band.WriteArray(values)
    dataset = None
    data = gdal.VSIFOpenL(tmp, "rb")
    gdal.VSIFSeekL(data, 0, 2)
    length = gdal.VSIFTellL(data)
    gdal.VSIFSeekL(data, 0, 0)
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(gdal.VSIFReadL(1, length, data))
    gdal.VSIFCloseL(data)
    gdal.Unlink(tmp)


def vrt(name, text):
    with open(os.path.join(HERE, name), "w", encoding="utf-8") as out:
        out.write(text)


def main():
    os.makedirs(HERE, exist_ok=True)
    ground = valley(16)
    geotiff("float32.tif", 16, gdal.GDT_Float32, ground)
    holes = ground.copy()
    holes[4:6, 6:10] = -9999
    geotiff("float32_nodata.tif", 16, gdal.GDT_Float32, holes, nodata=-9999)
    gap = ground.copy()
    gap[8:10, :] = -3.4e38
    geotiff("float32_gap.tif", 16, gdal.GDT_Float32, gap, crs=False)
    geotiff("int16.tif", 16, gdal.GDT_Int16, ground.astype(numpy.int16), nodata=-32768)
    geotiff("tiled_deflate.tif", 32, gdal.GDT_Float32, valley(32),
            options=["TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", "COMPRESS=DEFLATE"])
    geotiff("byte_1x1.tif", 1, gdal.GDT_Byte, numpy.array([[100]]))

    header = ('<VRTDataset rasterXSize="{w}" rasterYSize="{h}">\n'
              '  <GeoTransform>1000, {dx}, 0, 2400, 0, {dy}</GeoTransform>\n')
    small = header.format(w=16, h=16, dx=25, dy=-25)
    vrt("no_source.vrt", small + (
        '  <VRTRasterBand dataType="Float32" band="1">\n'
        '    <NoDataValue>-9999</NoDataValue>\n'
        '  </VRTRasterBand>\n</VRTDataset>\n'))
    vrt("curl_source.vrt", small + (
        '  <VRTRasterBand dataType="Float32" band="1">\n'
        '    <SimpleSource><SourceFilename>/vsicurl/http://127.0.0.1:9/dem.tif</SourceFilename>'
        '<SourceBand>1</SourceBand></SimpleSource>\n'
        '  </VRTRasterBand>\n</VRTDataset>\n'))
    vrt("raw_band.vrt", small + (
        '  <VRTRasterBand dataType="Byte" band="1" subClass="VRTRawRasterBand">\n'
        '    <SourceFilename relativetoVRT="0">/etc/passwd</SourceFilename>\n'
        '    <ImageOffset>0</ImageOffset><PixelOffset>1</PixelOffset><LineOffset>16</LineOffset>\n'
        '  </VRTRasterBand>\n</VRTDataset>\n'))
    vrt("self_source.vrt", small + (
        '  <VRTRasterBand dataType="Float32" band="1">\n'
        '    <SimpleSource><SourceFilename relativeToVRT="1">dem</SourceFilename>'
        '<SourceBand>1</SourceBand></SimpleSource>\n'
        '  </VRTRasterBand>\n</VRTDataset>\n'))
    vrt("huge.vrt", header.format(w=2000000000, h=2000000000, dx=0.0000002, dy=-0.0000002) + (
        '  <VRTRasterBand dataType="Float32" band="1"/>\n</VRTDataset>\n'))
    vrt("derived.vrt", small + (
        '  <VRTRasterBand dataType="Float32" band="1" subClass="VRTDerivedRasterBand">\n'
        '    <PixelFunctionType>sqrt</PixelFunctionType>\n'
        '    <ComplexSource><SourceFilename relativeToVRT="1">model.xml</SourceFilename>'
        '<SourceBand>1</SourceBand><ScaleOffset>100</ScaleOffset></ComplexSource>\n'
        '  </VRTRasterBand>\n</VRTDataset>\n'))


if __name__ == "__main__":
    main()
