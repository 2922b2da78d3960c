#!/usr/bin/python3
"""One model's flood map held against its reference, as one CSV row.

    compare.py VADREL_MAP MODEL_ID REFERENCE FLOOD_DIR PROFILE OUT.csv [THREADS]

Runs `vadrel-map compare REFERENCE DEPTH --csv` on the depth grid of PROFILE (its
alias, description or ID in FLOOD_DIR/summary.csv; the first profile when empty),
with `--profile-a DESCRIPTION` when the reference is a floodplain layer of several
profiles (as `inundation` writes floodplain.gpkg), and writes its header and row to OUT.csv with model_id and profile_id in front,
through a scratch file and a rename. THREADS (default 1) is the job's: the
comparison's --threads.
"""

import csv
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import floodmaps  # noqa: E402


def main():
    if len(sys.argv) not in (7, 8):
        sys.exit(__doc__)
    vadrel_map, model_id, reference, flood, profile, out = sys.argv[1:7]
    threads = sys.argv[7] if len(sys.argv) == 8 else "1"
    if "compare" not in floodmaps.subcommands(vadrel_map):
        sys.exit(f"compare.py: {vadrel_map} has no compare command: the reference of model "
                 f"{model_id} cannot be compared")
    with open(os.path.join(flood, "summary.csv"), encoding="utf-8", newline="") as stream:
        rows = list(csv.DictReader(stream))
    chosen = [row for row in rows if not profile or profile in
              (row["profile_id"], row["alias"], row["description"])]
    if not chosen:
        sys.exit(f"compare.py: model {model_id} has no profile '{profile}' "
                 f"(it has {', '.join(row['description'] or row['profile_id'] for row in rows)})")
    row = chosen[0]
    command = [vadrel_map, "compare", reference, os.path.join(flood, row["depth_file"]), "--csv",
               "--threads", threads]
    if _profiles_in(reference) > 1:
        command += ["--profile-a", row["description"] or row["profile_id"]]
    result = subprocess.run(command,
                            capture_output=True, text=True, check=False)
    sys.stderr.write(result.stderr)
    if result.returncode != 0:
        sys.exit(result.returncode)
    lines = [line for line in result.stdout.splitlines() if line.strip()]
    if len(lines) != 2:
        sys.exit(f"compare.py: vadrel-map compare printed {len(lines)} lines, not a header "
                 "and one row")
    header, values = next(csv.reader([lines[0]])), next(csv.reader([lines[1]]))
    text = _csv_line(["model_id", "profile_id", *header]) + \
        _csv_line([model_id, row["profile_id"], *values])
    floodmaps.write_atomically(out, text)


def _profiles_in(reference):
    """How many profiles the reference's floodplain layer holds (0: it is no such
    layer: a grid, or polygons without a profile_id column)."""
    from osgeo import gdal, ogr
    gdal.UseExceptions()
    try:
        source = gdal.OpenEx(reference, gdal.OF_VECTOR | gdal.OF_READONLY)
    except RuntimeError:
        return 0
    spatial = [source.GetLayer(i) for i in range(source.GetLayerCount())
               if source.GetLayer(i).GetGeomType() != ogr.wkbNone]
    if len(spatial) != 1 or spatial[0].GetLayerDefn().GetFieldIndex("profile_id") < 0:
        return 0
    return len({feature.GetField("profile_id") for feature in spatial[0]})


def _csv_line(fields):
    from io import StringIO
    buffer = StringIO()
    csv.writer(buffer, lineterminator="\n").writerow(fields)
    return buffer.getvalue()


if __name__ == "__main__":
    main()
