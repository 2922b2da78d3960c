#!/usr/bin/env python3
"""Writes a large, realistic GIS export file of a river model, for benchmarks.

    bench/generate_sdf.py SIZE OUTPUT [--seed N] [--profiles N]

SIZE is the approximate size of the file: a number of bytes or a number with
the suffix K, M or G (powers of 1024), from 1M to 1G for the conversion
benchmarks; sizes down to 16K make the small documents of the job benchmark. The same size and seed
always give the same bytes. Lines end with CR LF.

Every section is there: a header with the profiles, the stream network with
its reaches, the cross sections (cut lines, surface lines, reach lengths,
bank positions, water elevations, water surface extents, velocities per
profile, n values, levee and ineffective positions), bounds per profile,
levees, ineffective areas, storage areas and bridges. The cross sections take
about 94 % of the file; the other sections grow with the size too.
"""

import argparse
import random
import re
import sys

CRLF = "\r\n"
PROFILE_NAMES = ["PF 1", "PF 2", "2 yr", "5 yr", "10 yr", "25 yr", "50 yr",
                 "100 yr", "500 yr", "Max WS - 1000yr", "PMF", "Low flow"]
STREAMS = ["Salt Creek", "Bear River", "North Fork", "Mill Race", "Cedar Run"]


def parse_size(text):
    match = re.fullmatch(r"(\d+(?:\.\d+)?)([KMG]?)B?", text.strip().upper())
    if not match:
        raise argparse.ArgumentTypeError(f"not a size: {text}")
    scale = {"": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30}[match.group(2)]
    size = int(float(match.group(1)) * scale)
    if not (16 << 10) <= size <= (1 << 30):
        raise argparse.ArgumentTypeError("the size must lie between 16K and 1G")
    return size


class Writer:
    """Collects lines and writes them in large pieces, counting bytes."""

    def __init__(self, stream):
        self.stream = stream
        self.lines = []
        self.size = 0

    def line(self, text):
        self.lines.append(text)
        if len(self.lines) >= 20000:
            self.flush()

    def flush(self):
        if self.lines:
            data = (CRLF.join(self.lines) + CRLF).encode("ascii")
            self.stream.write(data)
            self.size += len(data)
            self.lines = []


def xy(x, y):
    return f"{x:.2f}, {y:.2f}"


def write_header(out, profiles, reaches, cross_sections):
    out.line("GIS export of a river model, written for benchmarks")
    out.line("")
    out.line("BEGIN HEADER:")
    out.line("  UNITS: US Customary")
    out.line("  DTM TYPE: GRID")
    out.line(r"  DTM: C:\Projects\River\Terrain\dem_2ft")
    out.line(r"  STREAM LAYER: C:\Projects\River\GIS\river_centerline.shp")
    out.line(r"  CROSS-SECTION LAYER: C:\Projects\River\GIS\xs_cut_lines.shp")
    out.line(f"  NUMBER OF REACHES: {reaches}")
    out.line(f"  NUMBER OF CROSS-SECTIONS: {cross_sections}")
    out.line("  MAP PROJECTION: STATEPLANE")
    out.line("  PROJECTION ZONE: 4202")
    out.line("  DATUM: NAD83")
    out.line("  VERTICAL DATUM: NAVD88")
    out.line("  BEGIN SPATIAL EXTENT:")
    out.line("    XMIN: 2034512.25")
    out.line("    YMIN: 13456010.75")
    out.line("    XMAX: 2098450.50")
    out.line("    YMAX: 13512870.00")
    out.line("  END SPATIAL EXTENT:")
    out.line(f"  NUMBER OF PROFILES: {len(profiles)}")
    out.line("  PROFILE NAMES:")
    for name in profiles:
        out.line(f"    {name}")
    out.line("END HEADER:")
    out.line("")


def reach_name(index):
    return f"Reach {index + 1}"


def write_stream_network(out, rng, reaches):
    out.line("BEGIN STREAM NETWORK:")
    for point in range(reaches + 1):
        x = 2040000 + point * 5200 + rng.uniform(-300, 300)
        y = 13460000 + point * 4100 + rng.uniform(-300, 300)
        out.line(f"  ENDPOINT: {xy(x, y)}, 0, {point + 1}")
    for reach in range(reaches):
        out.line("")
        out.line("  REACH:")
        out.line(f"    STREAM ID: {STREAMS[reach % len(STREAMS)]}")
        out.line(f"    REACH ID: {reach_name(reach)}")
        out.line(f"    FROM POINT: {reach + 1}")
        out.line(f"    TO POINT: {reach + 2}")
        out.line("    CENTERLINE:")
        x = 2040000 + reach * 5200
        y = 13460000 + reach * 4100
        points = 40 + rng.randrange(40)
        for i in range(points):
            station = (points - 1 - i) * 165.25
            out.line(f"      {xy(x + i * 130.0, y + i * 102.5)}, 0, {station:.2f}")
        out.line("  END:")
    out.line("END STREAM NETWORK:")
    out.line("")


def write_cross_section(out, rng, profiles, stream, reach, station):
    x0 = rng.uniform(2040000, 2090000)
    y0 = rng.uniform(13460000, 13510000)
    bed = rng.uniform(4980, 5320)
    width = rng.uniform(300, 1500)
    out.line("  CROSS-SECTION:")
    out.line(f"    STREAM ID: {stream}")
    out.line(f"    REACH ID: {reach}")
    star = "*" if rng.random() < 0.1 else ""
    out.line(f"    STATION: {station:.2f}{star}")
    out.line("    NODE NAME: ")
    left, right = sorted((rng.uniform(0.2, 0.45), rng.uniform(0.55, 0.8)))
    out.line(f"    BANK POSITIONS: {left:.4f}, {right:.4f}")
    lengths = [rng.uniform(80, 400) for _ in range(3)]
    out.line("    REACH LENGTHS: " + ", ".join(f"{v:.2f}" for v in lengths))
    out.line("    CUT LINE:")
    for i in range(2 + rng.randrange(4)):
        out.line(f"      {xy(x0 + i * width / 3, y0 + i * width / 4)}")
    out.line("    SURFACE LINE:")
    for i in range(60 + rng.randrange(120)):
        z = bed + abs(i - 60) * 0.35 + rng.uniform(0, 1.5)
        out.line(f"      {xy(x0 + i * 4.5, y0 + i * 3.6)}, {z:.2f}")
    levels = sorted(bed + 6 + rng.uniform(0, 18) for _ in profiles)
    out.line("    WATER ELEVATION: " + ", ".join(f"{z:.2f}" for z in levels))
    out.line("    WATER SURFACE EXTENTS:")
    for level in levels:
        spread = (level - bed) * 12
        out.line(f"      {xy(x0 + 270 - spread, y0 + 216 - spread)}, "
                 f"{xy(x0 + 270 + spread, y0 + 216 + spread)}")
    for name in profiles:
        out.line(f"    PROFILE ID: {name}")
        out.line("    VELOCITIES:")
        count = 15 + rng.randrange(25)
        for i in range(count):
            out.line(f"      {i / count:.4f}, {rng.uniform(0.1, 9.5):.3f}")
    out.line("    N VALUES:")
    for fraction in (0.0, left, right):
        out.line(f"      {fraction:.4f}, {rng.choice((0.035, 0.045, 0.06, 0.08))}")
    out.line("    LEVEE POSITIONS:")
    out.line(f"      L{rng.randrange(1, 40)}, {left - 0.05:.4f}, {bed + 25:.2f}")
    out.line("    INEFFECTIVE POSITIONS:")
    out.line(f"      I{rng.randrange(1, 90)}, 0.0000, {left / 2:.4f}, {bed + 12:.2f}")
    out.line("  END:")
    out.line("")


def write_polygon(out, rng, indent, count, z=None):
    x0 = rng.uniform(2040000, 2090000)
    y0 = rng.uniform(13460000, 13510000)
    for i in range(count):
        tail = "" if z is None else f", {z + rng.uniform(-2, 2):.2f}"
        out.line(f"{indent}{xy(x0 + i * 37.5, y0 + (i % 7) * 41.25)}{tail}")


def write_bounds(out, rng, profiles, points):
    out.line("BEGIN BOUNDS:")
    for name in profiles:
        out.line("  PROFILE LIMITS:")
        out.line(f"    PROFILE ID: {name}")
        out.line("    POLYGON:")
        write_polygon(out, rng, "      ", points)
        out.line("  END:")
    out.line("END BOUNDS:")
    out.line("")


def write_levees(out, rng, count):
    out.line("BEGIN LEVEES:")
    for levee in range(count):
        out.line(f"  LEVEE ID: L{levee + 1}")
        out.line("  SURFACE LINE:")
        write_polygon(out, rng, "    ", 50 + rng.randrange(100), z=5320.0)
        out.line("  END:")
    out.line("END LEVEES:")
    out.line("")


def write_ineffective_areas(out, rng, count):
    out.line("BEGIN INEFFECTIVE AREAS:")
    for area in range(count):
        out.line(f"  INEFFECTIVE ID: {area + 1}")
        out.line("  POLYGON:")
        write_polygon(out, rng, "    ", 6 + rng.randrange(30))
        out.line("  END:")
    out.line("END INEFFECTIVE AREAS:")
    out.line("")


def write_storage_areas(out, rng, count):
    out.line("BEGIN STORAGE AREAS:")
    for area in range(count):
        out.line(f"  SA ID: {area + 1}")
        out.line("  POLYGON:")
        write_polygon(out, rng, "    ", 10 + rng.randrange(30))
        out.line("  END:")
        out.line("")
        out.line("  ELEVATION VOLUME:")
        for step in range(12):
            out.line(f"    {5100 + step * 0.5:.2f}, {step * step * 212.75:.2f}")
        out.line("  END:")
        out.line("  TERRAIN:")
        write_polygon(out, rng, "    ", 20 + rng.randrange(40), z=5101.0)
        out.line("  END:")
    out.line("END STORAGE AREAS:")
    out.line("")


def write_bridges(out, rng, count):
    out.line("BEGIN BRIDGES:")
    for bridge in range(count):
        out.line(f"  BRIDGE ID: {bridge + 1}")
        out.line(f"    DECK: {rng.uniform(5300, 5360):.2f}")
    out.line("END BRIDGES:")


def generate(size, stream, seed, profile_count):
    rng = random.Random(seed)
    profiles = PROFILE_NAMES[:profile_count]
    mib = size / (1 << 20)

    def scaled(per_mib):
        return max(1, int(per_mib * mib))

    reaches = 2 + scaled(1 / 8)
    # The size of an average cross section, from a sample on its own generator.
    sample = Writer(None)
    sample.flush = lambda: None
    sample_rng = random.Random(seed + 1)
    for _ in range(40):
        write_cross_section(sample, sample_rng, profiles, "S", "R", 1000.0)
    average = sum(len(line) + 2 for line in sample.lines) / 40
    cross_sections = max(1, int(size * 0.94 / average))

    out = Writer(stream)
    write_header(out, profiles, reaches, cross_sections)
    write_stream_network(out, rng, reaches)
    out.line("BEGIN CROSS-SECTIONS:")
    per_reach = -(-cross_sections // reaches)
    for index in range(cross_sections):
        reach = index // per_reach
        station = (per_reach - index % per_reach) * 215.5
        write_cross_section(out, rng, profiles, STREAMS[reach % len(STREAMS)],
                            reach_name(reach), station)
    out.line("END CROSS-SECTIONS:")
    out.line("")
    write_bounds(out, rng, profiles, scaled(50))
    write_levees(out, rng, scaled(4))
    write_ineffective_areas(out, rng, scaled(8))
    write_storage_areas(out, rng, scaled(2))
    write_bridges(out, rng, scaled(4))
    out.flush()
    return out.size


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("size", type=parse_size, help="about how large: 16K to 1G")
    parser.add_argument("output", help="the export file to write")
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--profiles", type=int, default=10,
                        choices=range(1, len(PROFILE_NAMES) + 1), metavar="1-12")
    args = parser.parse_args()
    with open(args.output, "wb") as stream:
        written = generate(args.size, stream, args.seed, args.profiles)
    print(f"{args.output}: {written} bytes", file=sys.stderr)


if __name__ == "__main__":
    main()
