#!/usr/bin/python3
"""The maps of a region from the flood maps of its models.

    merge.py MANIFEST OUTPUT [--target-crs SRS] [--target-resolution R]
             [--resampling METHOD]

Reads what the workflow wrote under OUTPUT/models and writes OUTPUT/region, all or
nothing (built in a hidden folder beside it, then swapped into place):

- per profile name, or per annual chance where the manifest gives one: a mosaic of
  the models' depth grids (and velocity and hazard grids where the models made
  them), depth_KEY.vrt and the cloud-optimised GeoTIFF depth_KEY.tif, holding the
  same values; where models overlap, the deeper water wins (velocity and hazard
  take the value of the model whose water is deeper there);
- floodplains.gpkg: layer floodplain, every model's polygons with model_id and
  mosaic; layer models, each model's footprint (the convex hull of its cut lines)
  with its status (ok, failed, not run), the step that failed and its error;
- summary.csv: every model's summary rows, model_id first, mosaic last;
- comparison.csv: the rows of the models compared with a reference;
- report.txt: what was merged, and every model that failed with its error;
- .complete (not with --partial): the models merged, one a line.

The common grid is the first model's (in manifest order) unless --target-crs or
--target-resolution is given; grids on another system, resolution or alignment are
warped to it (gdalwarp; bilinear for depth and velocity, nearest for hazard, or
--resampling for all) into region/warped.

A VRT takes the last of its sources where they overlap, and GDAL 3.6 has no
pixel function for a maximum (its Python pixel functions stay off). So the deeper
values of the overlaps are computed here, window by window with numpy, into
region/overlaps/KIND_KEY.tif (sparse: only the overlaps are written), which the
VRT lists after the models' grids: the VRT and the GeoTIFF show the same values.
"""

import argparse
import csv
import io
import os
import shutil
import sys
import tempfile

import numpy
from osgeo import gdal, ogr, osr

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import floodmaps  # noqa: E402

gdal.UseExceptions()
ogr.UseExceptions()

NODATA = -9999.0
KINDS = ("depth", "velocity", "hazard")
RESAMPLING = {"depth": "bilinear", "velocity": "bilinear", "hazard": "near"}
# The no-data value of each kind of grid: hazard classes are bytes, 0 no class.
NODATA_OF = {"depth": NODATA, "velocity": NODATA, "hazard": 0}
OVERVIEWS = {"depth": "AVERAGE", "velocity": "AVERAGE", "hazard": "NEAREST"}
WINDOW = 512


def copy_classes(source, target):
    """Gives a class grid's band (hazard) the colour table and class names
    (CLASS_n metadata) of the grid it is made from."""
    table = source.GetColorTable()
    if table is not None:
        target.SetColorTable(table)
    for key, value in (source.GetMetadata() or {}).items():
        if key.startswith("CLASS_"):
            target.SetMetadataItem(key, value)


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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("manifest")
    parser.add_argument("output")
    parser.add_argument("--target-crs")
    parser.add_argument("--target-resolution", type=float)
    parser.add_argument("--resampling")
    parser.add_argument("--partial", action="store_true",
                        help="merge what is done after a failed run, without the .complete "
                        "mark, so that the workflow's next run merges again")
    args = parser.parse_args()
    if args.target_resolution is not None and not args.target_resolution > 0:
        parser.error("--target-resolution must be greater than 0")
    models = floodmaps.read_manifest(args.manifest)
    layout = floodmaps.Layout(args.output)
    os.makedirs(layout.output, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix=".region-", dir=layout.output)
    umask = os.umask(0)
    os.umask(umask)
    os.chmod(scratch, 0o777 & ~umask)  # a folder as any other, not mkdtemp's private one
    try:
        problems = Merge(models, layout, scratch, args).run()
        swap(scratch, layout.region)
    except BaseException:
        shutil.rmtree(scratch, ignore_errors=True)
        raise
    for problem in problems:
        print(f"merge.py: {problem}", file=sys.stderr)
    sys.exit(1 if problems else 0)


def swap(scratch, region):
    """Puts the new region folder in place of the old one."""
    old = None
    if os.path.exists(region):
        old = tempfile.mkdtemp(prefix=".region-old-", dir=os.path.dirname(region))
        os.rename(region, os.path.join(old, "region"))
    os.rename(scratch, region)
    if old:
        shutil.rmtree(old, ignore_errors=True)


class Merge:
    def __init__(self, models, layout, scratch, args):
        self.models, self.layout, self.scratch, self.args = models, layout, scratch, args
        self.states = {m: floodmaps.model_state(model, layout) for m, model in models.items()}
        self.ok = [m for m in models if self.states[m][0] == "ok"]
        self.rows = {m: self.summary_rows(m) for m in self.ok}
        self.grid = None
        self.problems = []
        self.mosaics = []  # (key, kind, models, cells where two or more are wet)

    def run(self):
        self.grid = self.common_grid()
        groups = self.groups()
        for key in sorted(groups):
            for kind in KINDS:
                self.mosaic(key, kind, groups[key])
        self.write_floodplains(groups)
        self.write_summary()
        self.write_comparison()
        self.write_report()
        if not self.args.partial:
            self.write_text(".complete", "".join(f"{m}\n" for m in self.ok))
        return self.problems

    # -- what the models made ------------------------------------------------

    def flood(self, model_id, name=""):
        return os.path.join(self.layout.flood(model_id), name)

    def summary_rows(self, model_id):
        with open(self.flood(model_id, "summary.csv"), encoding="utf-8", newline="") as stream:
            return list(csv.DictReader(stream))

    def mosaic_key(self, model_id, row):
        chances = self.models[model_id].chances
        for name in (row["description"], row["alias"], row["profile_id"]):
            if name in chances:
                return floodmaps.chance_name(chances[name])
        return row["depth_file"][len("depth_"):-len(".tif")]

    def groups(self):
        """key -> [(model_id, profile name)] in manifest order."""
        groups = {}
        for model_id in self.ok:
            for row in self.rows[model_id]:
                row["mosaic"] = self.mosaic_key(model_id, row)
                name = row["depth_file"][len("depth_"):-len(".tif")]
                groups.setdefault(row["mosaic"], []).append((model_id, name))
        return groups

    # -- the common grid -----------------------------------------------------

    def common_grid(self):
        first = next((self.flood(m, r["depth_file"]) for m in self.ok for r in self.rows[m]),
                     None)
        if self.args.target_crs or self.args.target_resolution:
            srs = None
            if self.args.target_crs:
                srs = osr.SpatialReference()
                srs.SetFromUserInput(self.args.target_crs)
                srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
            res = self.args.target_resolution
            if res is None and first is not None:
                probe = gdal.Warp("", first, format="VRT", dstSRS=srs.ExportToWkt())
                res = abs(probe.GetGeoTransform()[1])
            if srs is None and first is not None:
                first_dataset = gdal.Open(first)
                srs = first_dataset.GetSpatialRef()
            # Cells aligned on multiples of the resolution, as gdalwarp -tap.
            return Grid(srs, 0.0, 0.0, res or 1.0)
        if first is None:
            return None
        dataset = gdal.Open(first)
        x0, dx, _, y0, _, _ = dataset.GetGeoTransform()
        return Grid(dataset.GetSpatialRef(), x0, y0, abs(dx))

    def on_grid(self, model_id, name):
        """The path of a model's grid on the common grid: itself, or a warped copy."""
        source = self.flood(model_id, name)
        dataset = gdal.Open(source)
        if self.grid.holds(dataset):
            return source
        folder = os.path.join(self.scratch, "warped", model_id)
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, name)
        kind = name.split("_", 1)[0]
        options = dict(dstNodata=NODATA_OF[kind], resampleAlg=self.args.resampling or RESAMPLING[kind],
                       xRes=self.grid.res, yRes=self.grid.res)
        if self.grid.srs is not None and dataset.GetSpatialRef() is not None:
            options["dstSRS"] = self.grid.srs.ExportToWkt()
        probe = gdal.Warp("", dataset, format="VRT", **options)
        px0, pdx, _, py0, _, pdy = probe.GetGeoTransform()
        g, r = self.grid, self.grid.res
        # The warped extent grown outwards to whole cells of the common lattice.
        minx = g.x0 + numpy.floor((px0 - g.x0) / r + 1e-9) * r
        maxy = g.y0 - numpy.floor((g.y0 - py0) / r + 1e-9) * r
        maxx = g.x0 + numpy.ceil((px0 + pdx * probe.RasterXSize - g.x0) / r - 1e-9) * r
        miny = g.y0 - numpy.ceil((g.y0 - (py0 + pdy * probe.RasterYSize)) / r - 1e-9) * r
        warped = gdal.Warp(target, dataset, format="GTiff", outputBounds=(minx, miny, maxx, maxy),
                           creationOptions=["TILED=YES", "COMPRESS=DEFLATE", "PREDICTOR=3"],
                           **options)
        band, source_band = warped.GetRasterBand(1), dataset.GetRasterBand(1)
        band.SetUnitType(source_band.GetUnitType())
        band.SetDescription(source_band.GetDescription())
        copy_classes(source_band, band)
        warped = None
        return target

    # -- mosaics -------------------------------------------------------------

    def mosaic(self, key, kind, members):
        sources = []  # (model_id, dataset path on the grid, depth path on the grid)
        for model_id, name in members:
            if os.path.exists(self.flood(model_id, f"{kind}_{name}.tif")):
                depth = self.on_grid(model_id, f"depth_{name}.tif")
                path = depth if kind == "depth" else self.on_grid(model_id, f"{kind}_{name}.tif")
                sources.append((model_id, path, depth))
        if not sources:
            return
        units = {unit_type(path) for _, path, _ in sources}
        if len(units) > 1:
            self.problems.append(f"{kind}_{key}: not made, its models' grids are in different "
                                 f"units ({', '.join(sorted(u or 'none' for u in units))})")
            return
        boxes = [self.grid.cells(gdal.Open(path)) for _, path, _ in sources]
        col0 = min(b[0] for b in boxes)
        row0 = min(b[1] for b in boxes)
        col1 = max(b[0] + b[2] for b in boxes)
        row1 = max(b[1] + b[3] for b in boxes)
        overlapping = any(
            max(a[0], b[0]) < min(a[0] + a[2], b[0] + b[2]) and
            max(a[1], b[1]) < min(a[1] + a[3], b[1] + b[3])
            for i, a in enumerate(boxes) for b in boxes[i + 1:])
        g = self.grid
        transform = (g.x0 + col0 * g.res, g.res, 0.0, g.y0 - row0 * g.res, 0.0, -g.res)
        paths = [path for _, path, _ in sources]
        overlap_cells = 0
        if overlapping:
            patch = os.path.join(self.scratch, "overlaps", f"{kind}_{key}.tif")
            os.makedirs(os.path.dirname(patch), exist_ok=True)
            overlap_cells = self.write_overlaps(patch, kind, sources, boxes, transform,
                                                (col1 - col0, row1 - row0))
            paths.append(patch)
        vrt_path = os.path.join(self.scratch, f"{kind}_{key}.vrt")
        bounds = (transform[0], transform[3] - (row1 - row0) * g.res,
                  transform[0] + (col1 - col0) * g.res, transform[3])
        nodata = NODATA_OF[kind]
        vrt = gdal.BuildVRT(vrt_path, paths, srcNodata=nodata, VRTNodata=nodata,
                            outputBounds=bounds, resolution="user", xRes=g.res, yRes=g.res)
        band = vrt.GetRasterBand(1)
        first = gdal.Open(sources[0][1])
        copy_classes(first.GetRasterBand(1), band)
        first = None
        band.SetUnitType(units.pop())
        band.SetDescription(f"{kind}: {key}, the deeper of {len(sources)} models "
                            f"({', '.join(m for m, _, _ in sources)})")
        vrt = None
        relative_sources(vrt_path)
        cog = gdal.Translate(os.path.join(self.scratch, f"{kind}_{key}.tif"), vrt_path,
                             format="COG",
                             creationOptions=["COMPRESS=DEFLATE", "PREDICTOR=YES",
                                              "BLOCKSIZE=512", "BIGTIFF=IF_SAFER",
                                              f"OVERVIEW_RESAMPLING={OVERVIEWS[kind]}"])
        del cog  # closing it writes it
        self.mosaics.append((key, kind, [m for m, _, _ in sources], overlap_cells))

    def write_overlaps(self, patch, kind, sources, boxes, transform, size):
        """Writes the values of the cells where two or more models are wet, window
        by window over the mosaic (each window once, reading only the models that
        reach into it); returns the number of such cells."""
        srs = self.grid.srs
        classes = kind == "hazard"
        out = gdal.GetDriverByName("GTiff").Create(
            patch, size[0], size[1], 1, gdal.GDT_Byte if classes else gdal.GDT_Float32,
            ["TILED=YES", "BLOCKXSIZE=512", "BLOCKYSIZE=512", "COMPRESS=DEFLATE",
             "PREDICTOR=1" if classes else "PREDICTOR=3", "SPARSE_OK=TRUE", "BIGTIFF=IF_SAFER"])
        out.SetGeoTransform(transform)
        if srs is not None:
            out.SetSpatialRef(srs)
        band = out.GetRasterBand(1)
        band.SetNoDataValue(NODATA_OF[kind])
        col0, row0 = round((transform[0] - self.grid.x0) / self.grid.res), \
            round((self.grid.y0 - transform[3]) / self.grid.res)
        # The datasets stay open while their bands are read (GDAL 3.6's Python
        # bands do not keep their dataset alive).
        datasets = [(gdal.Open(path), gdal.Open(depth)) for _, path, depth in sources]
        opened = [(v.GetRasterBand(1), d.GetRasterBand(1)) for v, d in datasets]
        cells = 0
        for wr in range(row0, row0 + size[1], WINDOW):
            for wc in range(col0, col0 + size[0], WINDOW):
                w, h = min(WINDOW, col0 + size[0] - wc), min(WINDOW, row0 + size[1] - wr)
                reaching = [i for i, (c, r, bw, bh) in enumerate(boxes)
                            if c < wc + w and wc < c + bw and r < wr + h and wr < r + bh]
                if len(reaching) < 2:
                    continue
                values = self.deepest(kind, [opened[i] for i in reaching],
                                      [boxes[i] for i in reaching], wc, wr, w, h)
                if values is not None:
                    band.WriteArray(values, wc - col0, wr - row0)
                    cells += int((values != NODATA_OF[kind]).sum())
        out = None
        return cells

    @staticmethod
    def deepest(kind, opened, boxes, wc, wr, w, h):
        """The window's values where two or more sources are wet: the deepest
        source's (for depth, the maximum); None where fewer than two are."""
        depth = numpy.full((h, w), -numpy.inf)
        nodata = NODATA_OF[kind]
        value = numpy.full((h, w), nodata, dtype=numpy.float32)
        wet = numpy.zeros((h, w), dtype=numpy.int32)
        for (band, depth_band), (c, r, bw, bh) in zip(opened, boxes):
            x0, y0 = max(wc, c), max(wr, r)
            x1, y1 = min(wc + w, c + bw), min(wr + h, r + bh)
            if x0 >= x1 or y0 >= y1:
                continue
            d = depth_band.ReadAsArray(x0 - c, y0 - r, x1 - x0, y1 - y0).astype(numpy.float64)
            v = d if kind == "depth" else band.ReadAsArray(x0 - c, y0 - r, x1 - x0, y1 - y0)
            valid = (d != NODATA) & numpy.isfinite(d) & (v != nodata)
            window = (slice(y0 - wr, y1 - wr), slice(x0 - wc, x1 - wc))
            deeper = valid & (d > depth[window])
            depth[window] = numpy.where(deeper, d, depth[window])
            value[window] = numpy.where(deeper, v, value[window])
            wet[window] += valid
        if not (wet >= 2).any():
            return None
        return numpy.where(wet >= 2, value, nodata).astype(numpy.float32)

    # -- vector and tables ---------------------------------------------------

    def write_floodplains(self, groups):
        path = os.path.join(self.scratch, "floodplains.gpkg")
        target = ogr.GetDriverByName("GPKG").CreateDataSource(path)
        srs = self.grid.srs if self.grid else self.first_layers_srs()
        floodplain = target.CreateLayer("floodplain", srs, ogr.wkbMultiPolygon)
        floodplain.CreateField(ogr.FieldDefn("model_id", ogr.OFTString))
        floodplain.CreateField(ogr.FieldDefn("mosaic", ogr.OFTString))
        models = target.CreateLayer("models", srs, ogr.wkbPolygon)
        for name in ("model_id", "status", "step", "error", "export", "terrain"):
            models.CreateField(ogr.FieldDefn(name, ogr.OFTString))
        target.StartTransaction()
        for model_id in self.ok:
            self.copy_floodplain(model_id, floodplain, srs)
        for model_id, model in self.models.items():
            status, step, error = self.states[model_id]
            feature = ogr.Feature(models.GetLayerDefn())
            for name, value in (("model_id", model_id), ("status", status), ("step", step),
                                ("error", error), ("export", model.export),
                                ("terrain", model.terrain)):
                feature[name] = value
            footprint = self.footprint(model_id, srs)
            if footprint is not None:
                feature.SetGeometry(footprint)
            models.CreateFeature(feature)
        target.CommitTransaction()
        target = None

    def first_layers_srs(self):
        for model_id in self.models:
            if os.path.exists(self.layout.layers(model_id)):
                source = ogr.Open(self.layout.layers(model_id))
                layer = source.GetLayerByName("cross_sections")
                if layer is not None and layer.GetSpatialRef() is not None:
                    return layer.GetSpatialRef().Clone()
        return None

    @staticmethod
    def transform_to(srs, source_srs):
        if srs is None or source_srs is None or source_srs.IsSame(srs):
            return None
        source_srs = source_srs.Clone()
        for s in (source_srs, srs):
            s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        return osr.CoordinateTransformation(source_srs, srs)

    def copy_floodplain(self, model_id, target, srs):
        source = ogr.Open(self.flood(model_id, "floodplain.gpkg"))
        layer = source.GetLayerByName("floodplain")
        have = {target.GetLayerDefn().GetFieldDefn(i).GetName()
                for i in range(target.GetLayerDefn().GetFieldCount())}
        definition = layer.GetLayerDefn()
        for i in range(definition.GetFieldCount()):
            if definition.GetFieldDefn(i).GetName() not in have:
                target.CreateField(definition.GetFieldDefn(i))
        transform = self.transform_to(srs, layer.GetSpatialRef())
        keys = {row["profile_id"]: row["mosaic"] for row in self.rows[model_id]}
        for feature in layer:
            copy = ogr.Feature(target.GetLayerDefn())
            copy.SetFrom(feature)
            copy["model_id"] = model_id
            copy["mosaic"] = keys.get(feature["profile_id"], "")
            geometry = feature.GetGeometryRef()
            if geometry is not None and transform is not None:
                geometry = geometry.Clone()
                geometry.Transform(transform)
                copy.SetGeometry(geometry)
            target.CreateFeature(copy)

    def footprint(self, model_id, srs):
        path = self.layout.layers(model_id)
        if not os.path.exists(path):
            return None
        source = ogr.Open(path)
        layer = source.GetLayerByName("cross_sections")
        if layer is None:
            return None
        lines = ogr.Geometry(ogr.wkbGeometryCollection)
        for feature in layer:
            if feature.GetGeometryRef() is not None:
                lines.AddGeometry(feature.GetGeometryRef().Clone())
        if lines.GetGeometryCount() == 0:
            return None
        hull = lines.ConvexHull()
        if hull.GetGeometryType() != ogr.wkbPolygon:
            return None
        transform = self.transform_to(srs, layer.GetSpatialRef())
        if transform is not None:
            hull.Transform(transform)
        return hull

    def write_summary(self):
        columns = ["model_id"]
        for model_id in self.ok:
            for row in self.rows[model_id]:
                columns += [c for c in row if c not in columns and c != "mosaic"]
        columns.append("mosaic")
        buffer = io.StringIO()
        writer = csv.DictWriter(buffer, columns, lineterminator="\n", restval="")
        writer.writeheader()
        for model_id in self.ok:
            for row in self.rows[model_id]:
                writer.writerow({"model_id": model_id, **row})
        self.write_text("summary.csv", buffer.getvalue())

    def write_comparison(self):
        header, lines = None, []
        for model_id, model in self.models.items():
            path = self.layout.comparison(model_id)
            if model.reference and self.states[model_id][0] == "ok":
                with open(path, encoding="utf-8") as stream:
                    text = stream.read().splitlines()
                header = header or text[0]
                lines += text[1:]
        if header:
            self.write_text("comparison.csv", "\n".join([header] + lines) + "\n")

    def write_report(self):
        counts = {}
        for status, _, _ in self.states.values():
            counts[status] = counts.get(status, 0) + 1
        count = len(self.models)
        lines = [f"{count} model{'' if count == 1 else 's'}: " +
                 ", ".join(f"{n} {s}" for s, n in sorted(counts.items()))]
        if self.grid is not None:
            srs = self.grid.srs
            name = "no coordinate system" if srs is None else (
                f"{srs.GetAuthorityName(None)}:{srs.GetAuthorityCode(None)}"
                if srs.GetAuthorityCode(None) else srs.GetName())
            lines.append(f"grid: {name}, cells of {self.grid.res:g}, origin "
                         f"{self.grid.x0:.3f} {self.grid.y0:.3f}")
        lines.append("")
        lines.append("models:")
        for model_id in self.models:
            status, step, error = self.states[model_id]
            detail = f" in {step}" if status == "failed" else ""
            lines.append(f"  {model_id}: {status}{detail}" + (f": {error}" if error else ""))
        lines.append("")
        lines.append("mosaics:")
        for key, kind, members, overlaps in self.mosaics:
            lines.append(f"  {kind}_{key}.tif, {kind}_{key}.vrt: {len(members)} "
                         f"model{'' if len(members) == 1 else 's'} "
                         f"({', '.join(members)}), {overlaps} cells where models overlap")
        if not self.mosaics:
            lines.append("  none")
        for problem in self.problems:
            lines.append(f"error: {problem}")
        self.write_text("report.txt", "\n".join(lines) + "\n")

    def write_text(self, name, text):
        with open(os.path.join(self.scratch, name), "w", encoding="utf-8", newline="") as out:
            out.write(text)


def unit_type(path):
    dataset = gdal.Open(path)
    return dataset.GetRasterBand(1).GetUnitType()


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


if __name__ == "__main__":
    main()
