"""The region's mosaics: one grid of each kind from the models' grids of it.

Each kind of grid is one row of KINDS. Where two or more models hold a value,
the value comes from the model whose water is deeper there (its depth grid of
the same profile), for depth, water surface, velocity and hazard class alike;
the annual chances (pac, pct30) take the higher chance. Ties go to the model
listed first in the manifest.

A VRT shows the last of its sources where they overlap (and GDAL 3.6 has no
pixel function that chooses by another grid; its Python pixel functions stay
off), so the values of the overlaps are computed here, window by window with
numpy, into a sparse patch that the VRT lists after the models' grids: the VRT
and its cloud-optimised GeoTIFF hold the same values.

Class grids (hazard) stay bytes with no data 0 and keep their colour table and
class names (band metadata CLASSES and CLASS_n), in warped copies and patches
too; they are warped by nearest neighbour.
"""

import os
from dataclasses import dataclass

import numpy
from osgeo import gdal

NODATA = -9999.0
WINDOW = 512
# GDAL's threads for the warps and the compression of the grids (use_threads).
THREADS = 1


def use_threads(count):
    """GDAL warps and compresses on `count` threads (the job's)."""
    global THREADS
    THREADS = max(1, int(count))
    gdal.SetConfigOption("GDAL_NUM_THREADS", str(THREADS))

TILED = ["TILED=YES", "BLOCKXSIZE=512", "BLOCKYSIZE=512", "COMPRESS=DEFLATE",
         "BIGTIFF=IF_SAFER"]


class MosaicError(Exception):
    """A mosaic that cannot be made; the message says why."""


@dataclass(frozen=True)
class Kind:
    name: str
    per_profile: bool  # NAME_PROFILE.tif, one mosaic per profile key; else NAME.tif
    higher: bool       # the higher value wins (chances); else the deeper model's
    classes: bool      # bytes of classes, 0 no data, a colour table and class names
    resampling: str    # gdalwarp's method for a grid off the common grid
    overviews: str

    @property
    def nodata(self):
        return 0 if self.classes else NODATA

    def file(self, profile=""):
        return f"{self.name}_{profile}.tif" if self.per_profile else f"{self.name}.tif"

    def mosaic(self, key=""):
        return f"{self.name}_{key}" if self.per_profile else self.name


KINDS = (
    Kind("depth", True, False, False, "bilinear", "AVERAGE"),
    Kind("wse", True, False, False, "bilinear", "AVERAGE"),
    Kind("velocity", True, False, False, "bilinear", "AVERAGE"),
    Kind("hazard", True, False, True, "near", "NEAREST"),
    Kind("pac", False, True, False, "bilinear", "AVERAGE"),
    Kind("pct30", False, True, False, "bilinear", "AVERAGE"),
)
DEPTH = KINDS[0]


@dataclass
class Source:
    model_id: str
    value: str       # the grid on the common grid
    depth: str = ""  # the depth grid of its profile on the common grid (deeper kinds)


def class_metadata(band):
    """What a class grid's classes are: names and colours, for comparing models."""
    names = {k: v for k, v in (band.GetMetadata() or {}).items() if k.startswith("CLASS")}
    table = band.GetColorTable()
    colours = () if table is None else tuple(table.GetColorEntry(i)
                                              for i in range(table.GetCount()))
    return names, colours


def copy_classes(source, target):
    """Gives a class grid's band the colour table and class names of another."""
    table = source.GetColorTable()
    if table is not None:
        target.SetColorTable(table)
        target.SetColorInterpretation(gdal.GCI_PaletteIndex)
    for key, value in (source.GetMetadata() or {}).items():
        if key.startswith("CLASS"):
            target.SetMetadataItem(key, value)


def creation_options(data_type):
    """Tiled, DEFLATE, with the predictor that fits the type (3 for floating
    point only; GeoTIFF refuses it on bytes)."""
    floating = data_type in (gdal.GDT_Float32, gdal.GDT_Float64)
    return TILED + [f"PREDICTOR={3 if floating else 2}", f"NUM_THREADS={THREADS}"]


class Grid:
    """The common lattice: a system (or None), an origin and a square cell size."""

    def __init__(self, srs, x0, y0, res):
        self.srs, self.x0, self.y0, self.res = srs, x0, y0, res

    def holds(self, dataset):
        x0, dx, rx, y0, ry, dy = dataset.GetGeoTransform()
        srs = dataset.GetSpatialRef()
        same_srs = (srs is None and self.srs is None) or (
            srs is not None and self.srs is not None and srs.IsSame(self.srs))
        if not same_srs or rx or ry or abs(dx - self.res) > 1e-9 * self.res or \
                abs(-dy - self.res) > 1e-9 * self.res:
            return False
        return all(abs(v - round(v)) < 1e-6 for v in ((x0 - self.x0) / self.res,
                                                      (self.y0 - y0) / self.res))

    def cells(self, dataset):
        """(col, row, width, height) of a dataset on the lattice."""
        x0, _, _, y0, _, _ = dataset.GetGeoTransform()
        return (round((x0 - self.x0) / self.res), round((self.y0 - y0) / self.res),
                dataset.RasterXSize, dataset.RasterYSize)

    def outward(self, dataset):
        """The extent of a dataset grown outwards to whole cells of the lattice."""
        px0, pdx, _, py0, _, pdy = dataset.GetGeoTransform()
        r = self.res
        minx = self.x0 + numpy.floor((px0 - self.x0) / r + 1e-9) * r
        maxy = self.y0 - numpy.floor((self.y0 - py0) / r + 1e-9) * r
        maxx = self.x0 + numpy.ceil((px0 + pdx * dataset.RasterXSize - self.x0) / r - 1e-9) * r
        miny = self.y0 - numpy.ceil((self.y0 - (py0 + pdy * dataset.RasterYSize)) / r - 1e-9) * r
        return (float(minx), float(miny), float(maxx), float(maxy))


class Warper:
    """The models' grids on the common grid: a grid already on it as it is, any
    other warped once into FOLDER/ID/ (bilinear, or `resampling`, for
    continuous grids; nearest for classes)."""

    def __init__(self, grid, folder, resampling=""):
        self.grid, self.folder, self.resampling = grid, folder, resampling
        self.done = {}

    def on_grid(self, model_id, path, kind):
        if (model_id, path) not in self.done:
            self.done[(model_id, path)] = self.warp(model_id, path, kind)
        return self.done[(model_id, path)]

    def warp(self, model_id, path, kind):
        dataset = gdal.Open(path)
        if self.grid.holds(dataset):
            return path
        folder = os.path.join(self.folder, model_id)
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, os.path.basename(path))
        method = "near" if kind.classes else (self.resampling or kind.resampling)
        options = dict(dstNodata=kind.nodata, resampleAlg=method, xRes=self.grid.res,
                       yRes=self.grid.res,
                       warpOptions=[f"NUM_THREADS={THREADS}"])
        if self.grid.srs is not None and dataset.GetSpatialRef() is not None:
            options["dstSRS"] = self.grid.srs.ExportToWkt()
        probe = gdal.Warp("", dataset, format="VRT", **options)
        warped = gdal.Warp("", dataset, format="VRT", outputBounds=self.grid.outward(probe),
                           **options)
        probe = None
        band, source_band = warped.GetRasterBand(1), dataset.GetRasterBand(1)
        band.SetUnitType(source_band.GetUnitType())
        band.SetDescription(source_band.GetDescription())
        if kind.classes:
            copy_classes(source_band, band)
        scratch = target + ".part"
        written = gdal.Translate(scratch, warped, format="GTiff",
                                 creationOptions=creation_options(source_band.DataType))
        del written  # closing it writes it
        warped = None
        os.replace(scratch, target)
        return target


def write_mosaic(grid, kind, name, sources, folder):
    """Writes FOLDER/NAME.vrt, FOLDER/NAME.tif and, where models overlap,
    FOLDER/overlaps/NAME.tif from the sources (in manifest order, on the grid);
    returns the number of cells where two or more models hold a value. Raises
    MosaicError when the sources cannot meet in one grid."""
    check_sources(kind, sources)
    boxes = [grid.cells(gdal.Open(s.value)) for s in sources]
    col0, row0 = min(b[0] for b in boxes), min(b[1] for b in boxes)
    col1 = max(b[0] + b[2] for b in boxes)
    row1 = max(b[1] + b[3] for b in boxes)
    transform = (grid.x0 + col0 * grid.res, grid.res, 0.0, grid.y0 - row0 * grid.res, 0.0,
                 -grid.res)
    paths = [s.value for s in sources]
    first = gdal.Open(sources[0].value)
    first_band = first.GetRasterBand(1)
    overlap_cells = 0
    if any(overlap(a, b) for i, a in enumerate(boxes) for b in boxes[i + 1:]):
        patch = os.path.join(folder, "overlaps", f"{name}.tif")
        os.makedirs(os.path.dirname(patch), exist_ok=True)
        overlap_cells = write_overlaps(grid, patch, kind, sources, boxes, transform,
                                       (col1 - col0, row1 - row0), first_band)
        if overlap_cells:
            paths.append(patch)
        else:
            os.remove(patch)
    vrt_path = os.path.join(folder, f"{name}.vrt")
    bounds = (transform[0], transform[3] - (row1 - row0) * grid.res,
              transform[0] + (col1 - col0) * grid.res, transform[3])
    with Warnings() as warnings:
        vrt = gdal.BuildVRT(vrt_path, paths, srcNodata=kind.nodata, VRTNodata=kind.nodata,
                            outputBounds=bounds, resolution="user", xRes=grid.res,
                            yRes=grid.res)
    skipped = [w for w in warnings if "skipping" in w.lower()]
    if vrt is None or skipped:
        raise MosaicError(f"GDAL's VRT builder left out a grid: {'; '.join(skipped)}")
    band = vrt.GetRasterBand(1)
    if kind.classes:
        copy_classes(first_band, band)
    band.SetUnitType(first_band.GetUnitType())
    models = ", ".join(s.model_id for s in sources)
    rule = "the higher of" if kind.higher else "the deeper of"
    label = f"{name[len(kind.name) + 1:]}, " if kind.per_profile else ""
    band.SetDescription(f"{kind.name}: {label}{rule} {len(sources)} models ({models})")
    vrt = None
    first = None
    relative_sources(vrt_path)
    cog = gdal.Translate(os.path.join(folder, f"{name}.tif"), vrt_path, format="COG",
                         creationOptions=["COMPRESS=DEFLATE", "PREDICTOR=YES", "BLOCKSIZE=512",
                                          "BIGTIFF=IF_SAFER", f"NUM_THREADS={THREADS}",
                                          f"OVERVIEW_RESAMPLING={kind.overviews}"])
    del cog  # closing it writes it
    return overlap_cells


def check_sources(kind, sources):
    """The sources meet in one grid: the same units (and depth units, which pick
    the deeper model), the same classes."""
    def units(paths):
        return {of_band(p, lambda band: band.GetUnitType()) for p in paths}

    for what, paths in (("grids", [s.value for s in sources]),
                        ("depth grids", [s.depth for s in sources if s.depth])):
        found = units(paths)
        if len(found) > 1:
            raise MosaicError(f"its models' {what} are in different units "
                              f"({', '.join(sorted(u or 'none' for u in found))})")
    if kind.classes:
        classes = [of_band(s.value, class_metadata) for s in sources]
        differ = [s.model_id for s, c in zip(sources, classes) if c != classes[0]]
        if differ:
            raise MosaicError(f"the classes of {', '.join(differ)} are not those of "
                              f"{sources[0].model_id} (another hazard scheme)")


def of_band(path, read):
    """What `read` takes from the first band of the grid at path. (The dataset
    stays open meanwhile: GDAL 3.6's Python bands do not keep it alive.)"""
    dataset = gdal.Open(path)
    return read(dataset.GetRasterBand(1))


def overlap(a, b):
    return (max(a[0], b[0]) < min(a[0] + a[2], b[0] + b[2]) and
            max(a[1], b[1]) < min(a[1] + a[3], b[1] + b[3]))


def write_overlaps(grid, patch, kind, sources, boxes, transform, size, like):
    """Writes the values of the cells where two or more sources hold a value,
    window by window over the mosaic (each window once, reading only the
    sources that reach into it); returns the number of such cells. `like` is
    the band whose type, classes and unit the patch takes."""
    out = gdal.GetDriverByName("GTiff").Create(
        patch, size[0], size[1], 1, like.DataType,
        creation_options(like.DataType) + ["SPARSE_OK=TRUE"])
    out.SetGeoTransform(transform)
    if grid.srs is not None:
        out.SetSpatialRef(grid.srs)
    band = out.GetRasterBand(1)
    band.SetNoDataValue(kind.nodata)
    band.SetUnitType(like.GetUnitType())
    if kind.classes:
        copy_classes(like, band)
    col0 = round((transform[0] - grid.x0) / grid.res)
    row0 = round((grid.y0 - transform[3]) / grid.res)
    # The datasets stay open while their bands are read (GDAL 3.6's Python
    # bands do not keep their dataset alive).
    datasets = [(gdal.Open(s.value), gdal.Open(s.depth) if s.depth else None) for s in sources]
    bands = [(v.GetRasterBand(1), d.GetRasterBand(1) if d else None) for v, d in datasets]
    cells = 0
    for wr in range(row0, row0 + size[1], WINDOW):
        for wc in range(col0, col0 + size[0], WINDOW):
            w, h = min(WINDOW, col0 + size[0] - wc), min(WINDOW, row0 + size[1] - wr)
            reaching = [i for i, (c, r, bw, bh) in enumerate(boxes)
                        if c < wc + w and wc < c + bw and r < wr + h and wr < r + bh]
            if len(reaching) < 2:
                continue
            values, count = choose(kind, [bands[i] for i in reaching],
                                   [boxes[i] for i in reaching], wc, wr, w, h)
            if (count >= 2).any():
                band.WriteArray(numpy.where(count >= 2, values, kind.nodata), wc - col0, wr - row0)
                cells += int((count >= 2).sum())
    out = None
    return cells


def choose(kind, bands, boxes, wc, wr, w, h):
    """The window's value at each cell by the kind's rule over the sources that
    hold one there, and how many hold one. Deeper kinds: the value of the source
    with the deepest water (its depth grid; a source with a value but no depth
    counts as the shallowest), the first listed on a tie; chances: the highest."""
    nodata = kind.nodata
    value = numpy.full((h, w), nodata, dtype=numpy.float64)
    best = numpy.full((h, w), -numpy.inf)
    count = numpy.zeros((h, w), dtype=numpy.int32)
    for (band, depth_band), (c, r, bw, bh) in zip(bands, boxes):
        x0, y0 = max(wc, c), max(wr, r)
        x1, y1 = min(wc + w, c + bw), min(wr + h, r + bh)
        if x0 >= x1 or y0 >= y1:
            continue
        v = band.ReadAsArray(x0 - c, y0 - r, x1 - x0, y1 - y0).astype(numpy.float64)
        held = (v != nodata) & numpy.isfinite(v)
        if kind.higher:
            rank = numpy.where(held, v, -numpy.inf)
        else:
            d = v if depth_band is None else \
                depth_band.ReadAsArray(x0 - c, y0 - r, x1 - x0, y1 - y0).astype(numpy.float64)
            rank = numpy.where((d != NODATA) & numpy.isfinite(d), d, -numpy.inf)
        window = (slice(y0 - wr, y1 - wr), slice(x0 - wc, x1 - wc))
        take = held & ((count[window] == 0) | (rank > best[window]))
        best[window] = numpy.where(take, rank, best[window])
        value[window] = numpy.where(take, v, value[window])
        count[window] += held
    return value, count


class Warnings:
    """Collects GDAL's warnings while it is open (and keeps them off stderr)."""

    def __init__(self):
        self.messages = []

    def __enter__(self):
        def handler(level, _number, message):
            if level == gdal.CE_Warning:
                self.messages.append(message)
        gdal.PushErrorHandler(handler)
        return self.messages

    def __exit__(self, *_):
        gdal.PopErrorHandler()
        return False


def relative_sources(vrt_path):
    """The VRT's sources as paths relative to it, so the output folder can move."""
    import xml.etree.ElementTree as ElementTree
    tree = ElementTree.parse(vrt_path)
    folder = os.path.dirname(os.path.abspath(vrt_path))
    for element in tree.iter("SourceFilename"):
        if element.get("relativeToVRT") == "1":
            continue
        element.text = os.path.relpath(element.text, folder)
        element.set("relativeToVRT", "1")
    tree.write(vrt_path, encoding="unicode")
