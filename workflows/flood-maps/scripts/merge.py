#!/usr/bin/python3
"""The maps of a region from the flood maps of its models.

    merge.py MANIFEST OUTPUT [--target-crs SRS] [--target-resolution R]
             [--resampling METHOD] [--partial] [--threads N]

Reads what the workflow wrote under OUTPUT/models and writes OUTPUT/region, all at
once (built in a hidden folder beside it, then swapped into place):

- per profile name, or per annual chance where the manifest gives one: a mosaic of
  the models' depth grids, and of their water surface, velocity and hazard grids
  where the models made them: KIND_KEY.vrt and the cloud-optimised GeoTIFF
  KIND_KEY.tif, holding the same values; pac and pct30 of the models that wrote
  their annual chances. Where models overlap, each value comes from the model whose
  water is deeper there; the chances take the higher chance (mosaic.py);
- floodplains.gpkg: layer floodplain, every model's polygons with model_id and
  mosaic; layer models, each model's footprint (the convex hull of its cut lines)
  with its status (ok, failed, not run), the step that failed and its error;
- summary.csv: every model's summary rows, model_id first, mosaic last;
- comparison.csv: the rows of the models compared with a reference;
- report.txt: what was merged, every model that failed with its error, and every
  part of the region that could not be made, with why;
- .complete (not with --partial, nor when a part failed): the models merged.

A part that fails (a model's grid that cannot be read or warped, a mosaic whose
models' grids cannot meet) leaves out that part alone: the rest of the region is
written, the report names the failure, and the exit status is 1.

The common grid is the first model's (in manifest order) unless --target-crs or
--target-resolution is given; grids on another system, resolution or alignment are
warped to it (bilinear, or --resampling, for continuous grids; nearest for class
grids) into region/warped. GDAL warps and compresses on --threads threads (default 1:
the job's, as the workflow declares them).
"""

import argparse
import csv
import io
import os
import shutil
import sys
import tempfile

from osgeo import gdal, ogr, osr

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import floodmaps  # noqa: E402
import mosaic  # noqa: E402

gdal.UseExceptions()
ogr.UseExceptions()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("manifest")
    parser.add_argument("output")
    parser.add_argument("--target-crs")
    parser.add_argument("--target-resolution", type=float)
    parser.add_argument("--resampling")
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--partial", action="store_true",
                        help="merge what is done after a failed run, without the .complete "
                        "mark, so that the workflow's next run merges again")
    args = parser.parse_args()
    if args.target_resolution is not None and not args.target_resolution > 0:
        parser.error("--target-resolution must be greater than 0")
    if args.threads < 1:
        parser.error("--threads must be 1 or more")
    mosaic.use_threads(args.threads)
    try:
        models = floodmaps.read_manifest(args.manifest)
    except floodmaps.ManifestError as error:
        sys.exit(f"merge.py: {error}")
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


def describe(error):
    """One line for the report: GDAL's or the system's message."""
    text = str(error).strip() or type(error).__name__
    return " ".join(text.split())


class Merge:
    def __init__(self, models, layout, scratch, args):
        self.models, self.layout, self.scratch, self.args = models, layout, scratch, args
        self.problems = []
        self.states = {m: floodmaps.model_state(model, layout) for m, model in models.items()}
        self.rows = {}
        for model_id in models:
            if self.states[model_id][0] == "ok":
                try:
                    self.rows[model_id] = self.summary_rows(model_id)
                except (OSError, ValueError, KeyError, csv.Error) as error:
                    self.states[model_id] = ("failed", "merge", f"its summary.csv cannot be "
                                             f"read: {describe(error)}")
                    self.problems.append(f"model {model_id} left out: {self.states[model_id][2]}")
        self.ok = [m for m in models if m in self.rows]
        self.grid = None
        self.mosaics = []  # (name, models, cells where two or more hold a value)

    def run(self):
        groups = self.groups()
        self.part("the common grid", self.find_grid)
        if self.grid is not None:
            warper = mosaic.Warper(self.grid, os.path.join(self.scratch, "warped"),
                                   self.args.resampling or "")
            for key in sorted(groups):
                for kind in (k for k in mosaic.KINDS if k.per_profile):
                    self.mosaic(warper, kind, kind.mosaic(key), [
                        (m, kind.file(name), mosaic.DEPTH.file(name)) for m, name in groups[key]])
            for kind in (k for k in mosaic.KINDS if not k.per_profile):
                self.mosaic(warper, kind, kind.mosaic(), [(m, kind.file(), "") for m in self.ok])
        self.part("floodplains.gpkg", self.write_floodplains)
        self.part("summary.csv", self.write_summary)
        self.part("comparison.csv", self.write_comparison)
        self.write_report()
        if not self.args.partial and not self.problems:
            self.write_text(".complete", "".join(f"{m}\n" for m in self.ok))
        return self.problems

    def part(self, name, write):
        """Runs one part of the merge; a failure is noted, and the rest goes on."""
        try:
            write()
        except Exception as error:  # noqa: BLE001 - any failure of a part is reported
            self.problems.append(f"{name}: not made: {describe(error)}")

    # -- what the models made ------------------------------------------------

    def flood(self, model_id, name=""):
        return os.path.join(self.layout.flood(model_id), name)

    def summary_rows(self, model_id):
        with open(self.flood(model_id, "summary.csv"), encoding="utf-8", newline="") as stream:
            rows = list(csv.DictReader(stream))
        for row in rows:
            for column in ("profile_id", "alias", "description", "depth_file"):
                if row.get(column) is None:
                    raise ValueError(f"no column {column}")
            if not (row["depth_file"].startswith("depth_") and row["depth_file"].endswith(".tif")):
                raise ValueError(f"the depth_file '{row['depth_file']}' is not depth_NAME.tif")
        return rows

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

    def find_grid(self):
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
                srs = gdal.Open(first).GetSpatialRef()
            # Cells aligned on multiples of the resolution, as gdalwarp -tap.
            self.grid = mosaic.Grid(srs, 0.0, 0.0, res or 1.0)
        elif first is not None:
            dataset = gdal.Open(first)
            x0, dx, _, y0, _, _ = dataset.GetGeoTransform()
            self.grid = mosaic.Grid(dataset.GetSpatialRef(), x0, y0, abs(dx))

    # -- mosaics -------------------------------------------------------------

    def mosaic(self, warper, kind, name, members):
        """The mosaic NAME of the members' grids (model, file, its depth file) that
        exist; a member whose grid cannot be used is left out, a mosaic that cannot
        be made is removed, and each is noted."""
        sources = []
        for model_id, file, depth in members:
            path = self.flood(model_id, file)
            if not os.path.exists(path):
                continue
            try:
                value = warper.on_grid(model_id, path, kind)
                depth_path = "" if kind is mosaic.DEPTH or not depth else \
                    warper.on_grid(model_id, self.flood(model_id, depth), mosaic.DEPTH)
            except Exception as error:  # noqa: BLE001 - GDAL's errors, the file system's
                self.problems.append(f"{name}: model {model_id} left out: {file}: "
                                     f"{describe(error)}")
                continue
            sources.append(mosaic.Source(model_id, value, depth_path))
        if not sources:
            return
        try:
            cells = mosaic.write_mosaic(self.grid, kind, name, sources, self.scratch)
        except Exception as error:  # noqa: BLE001 - as above, and MosaicError
            for path in (f"{name}.vrt", f"{name}.tif", os.path.join("overlaps", f"{name}.tif")):
                if os.path.exists(os.path.join(self.scratch, path)):
                    os.remove(os.path.join(self.scratch, path))
            self.problems.append(f"{name}: not made: {describe(error)}")
            return
        self.mosaics.append((name, [s.model_id for s in sources], cells))

    # -- vector and tables ---------------------------------------------------

    def write_floodplains(self):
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
            try:
                self.copy_floodplain(model_id, floodplain, srs)
            except Exception as error:  # noqa: BLE001 - one model's layer, not the others'
                self.problems.append(f"floodplains.gpkg: the floodplain of model {model_id} "
                                     f"left out: {describe(error)}")
        for model_id, model in self.models.items():
            status, step, error = self.states[model_id]
            feature = ogr.Feature(models.GetLayerDefn())
            for name, value in (("model_id", model_id), ("status", status), ("step", step),
                                ("error", error), ("export", model.export),
                                ("terrain", model.terrain)):
                feature[name] = value
            try:
                footprint = self.footprint(model_id, srs)
            except Exception:  # noqa: BLE001 - a layers file of a failed model
                footprint = None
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
            if model.reference and model_id in self.rows:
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
        for name, members, overlaps in self.mosaics:
            lines.append(f"  {name}.tif, {name}.vrt: {len(members)} "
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


if __name__ == "__main__":
    main()
