#!/usr/bin/env python3
"""Writes examples/river.sdf, the bundled sample export file.

A made-up model of Cedar Creek: two reaches joined at a junction, cross
sections every few hundred feet with three profiles, the bounds of each
profile, two levees, ineffective areas, a storage area and a bridge. The
output is deterministic (fixed seed) and uses CR LF line ends, as the
model's export files do. Usage: make_sample_export.py [OUTPUT]
"""
import math
import random
import sys

RNG = random.Random(1907)
PROFILES = [("PF 1", 4.2), ("Max WS - 100yr", 9.6), ("Flood - 500 yr", 12.1)]
X0, Y0 = 2151840.0, 478320.0  # upstream end of the upper reach (state plane, ft)


def f(value, digits=2):
    return f"{value:.{digits}f}"


class Reach:
    def __init__(self, stream, reach, start, heading, length, bed_top, slope, width):
        self.stream, self.reach = stream, reach
        self.start, self.heading, self.length = start, heading, length
        self.bed_top, self.slope, self.width = bed_top, slope, width

    def point(self, s):
        """Plan position and direction at distance s from the upstream end."""
        h = self.heading + 0.35 * math.sin(s / 1450.0)
        # Integrate the meandering heading in 50 ft steps (deterministic).
        x, y, t = self.start[0], self.start[1], 0.0
        while t < s:
            step = min(50.0, s - t)
            a = self.heading + 0.35 * math.sin((t + step / 2) / 1450.0)
            x += step * math.cos(a)
            y += step * math.sin(a)
            t += step
        return x, y, h

    def bed(self, s):
        return self.bed_top - self.slope * s

    def station(self, s):
        """River stations count upstream from the downstream end."""
        return self.length - s


def ground(offset, half_width, bed, bank_height):
    """Ground elevation at a lateral offset (ft) from the channel center."""
    a = abs(offset)
    channel = half_width * 0.16
    if a <= channel:
        return bed + bank_height * (a / channel) ** 2
    return bed + bank_height + 0.012 * (a - channel) + 2.2e-5 * (a - channel) ** 2


def cross_section(reach, s, interpolated, levee, ineffective, last):
    x, y, h = reach.point(s)
    nx, ny = -math.sin(h), math.cos(h)  # to the left bank looking downstream
    half = reach.width / 2 + RNG.uniform(-40, 40)
    bed = reach.bed(s) + RNG.uniform(-0.3, 0.3)
    bank = 7.5 + RNG.uniform(-0.8, 0.8)
    left = (x + nx * half, y + ny * half)
    right = (x - nx * half, y - ny * half)
    count = 41
    offsets = [half - i * (2 * half) / (count - 1) for i in range(count)]
    surface = [(x + nx * o, y + ny * o, ground(o, half, bed, bank)) for o in offsets]
    station = reach.station(s)
    lines = ["CROSS-SECTION:",
             f"  STREAM ID: {reach.stream}",
             f"  REACH ID: {reach.reach}",
             f"  STATION: {f(station, 0)}{'*' if interpolated else ''}",
             f"  NODE NAME: XS {f(station, 0)}"]
    lb, rb = 0.5 - 0.08, 0.5 + 0.08
    if not interpolated:
        lines.append(f"  BANK POSITIONS: {f(lb, 4)}, {f(rb, 4)}")
    spacing = 0.0 if last else 500.0
    lines.append(f"  REACH LENGTHS: {f(spacing * 1.04)}, {f(spacing)}, {f(spacing * 0.97)}")
    lines += ["  NVALUES:", f"    0.0000, 0.080", f"    {f(lb, 4)}, 0.035",
              f"    {f(rb, 4)}, 0.080"]
    if levee:
        lines += ["  LEVEE POSITIONS:", f"    L1, 0.1800, {f(bed + bank + 5.5)}",
                  f"    L2, 0.8300, {f(bed + bank + 5.2)}"]
    if ineffective:
        lines += ["  INEFFECTIVE POSITIONS:", f"    IA{ineffective}, 0.0000, 0.2500, {f(bed + bank + 3.0)}"]
    ws = [bed + depth + RNG.uniform(-0.15, 0.15) for _, depth in PROFILES]
    lines.append("  WATER ELEVATION: " + ", ".join(f(w) for w in ws))
    lines.append("  CUT LINE:")
    lines += [f"    {f(left[0], 3)}, {f(left[1], 3)}", f"    {f(right[0], 3)}, {f(right[1], 3)}"]
    lines.append("  SURFACE LINE:")
    lines += [f"    {f(px, 3)}, {f(py, 3)}, {f(pz)}" for px, py, pz in surface]
    extents = []
    lines.append("  WATER SURFACE EXTENTS:")
    for w in ws:
        wet = [o for o in offsets if ground(o, half, bed, bank) <= w]
        a, b = max(wet), min(wet)
        pa = (x + nx * a, y + ny * a)
        pb = (x + nx * b, y + ny * b)
        extents.append((pa, pb))
        lines.append(f"    {f(pa[0], 3)}, {f(pa[1], 3)}, {f(pb[0], 3)}, {f(pb[1], 3)}")
    for (name, _), w in zip(PROFILES, ws):
        lines += [f"  PROFILE ID: {name}", "  VELOCITIES:"]
        for frac in (0.30, 0.42, 0.46, 0.50, 0.54, 0.58, 0.70):
            o = half - frac * 2 * half
            d = max(w - ground(o, half, bed, bank), 0.0)
            v = 0.55 * d ** 0.66 if d > 0 else 0.0
            lines.append(f"    {f(frac, 4)}, {f(v)}")
    lines.append("END:")
    return lines, extents


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "examples/river.sdf"
    upper = Reach("Cedar Creek", "Upper", (X0, Y0), -0.55, 10500.0, 712.0, 0.0021, 620.0)
    jx, jy, _ = upper.point(upper.length)
    lower = Reach("Cedar Creek", "Lower", (jx, jy), -0.40, 9500.0, upper.bed(upper.length),
                  0.0016, 760.0)
    ox, oy, _ = lower.point(lower.length)

    sections, bounds = [], {name: ([], []) for name, _ in PROFILES}
    count = 0
    for reach in (upper, lower):
        s = 0.0
        index = 0
        while s <= reach.length:
            levee = reach is lower and 2000.0 <= s <= 6000.0
            ineffective = 3 if (reach is upper and 4000.0 <= s <= 5500.0) else None
            last = s + 500.0 > reach.length
            lines, extents = cross_section(reach, s, index % 7 == 5 and not last, levee,
                                           ineffective, last)
            sections += lines
            for (name, _), (pa, pb) in zip(PROFILES, extents):
                bounds[name][0].append(pa)
                bounds[name][1].append(pb)
            count += 1
            index += 1
            s += 500.0

    out_lines = ["Cedar Creek flood study: GIS export, plan 'Existing Conditions'", ""]
    header = ["BEGIN HEADER:",
              "PROJECT TITLE: Cedar Creek Flood Study",
              "UNITS: US CUSTOMARY",
              "DTM TYPE: GRID",
              r"DTM: C:\Projects\CedarCreek\Terrain\dem_2ft",
              r"STREAM LAYER: C:\Projects\CedarCreek\GIS\river_centerline.shp",
              r"CROSS-SECTION LAYER: C:\Projects\CedarCreek\GIS\xs_cutlines.shp",
              "NUMBER OF REACHES: 2",
              f"NUMBER OF CROSS-SECTIONS: {count}",
              "MAP PROJECTION: STATEPLANE",
              "PROJECTION ZONE: 3702",
              "DATUM: NAD83",
              "VERTICAL DATUM: NAVD88",
              "BEGIN SPATIAL EXTENT:",
              f"XMIN: {f(min(X0, ox) - 600)}",
              f"YMIN: {f(min(Y0, oy) - 600)}",
              f"XMAX: {f(max(X0, ox) + 600)}",
              f"YMAX: {f(max(Y0, oy) + 600)}",
              "END SPATIAL EXTENT:",
              f"NUMBER OF PROFILES: {len(PROFILES)}",
              "PROFILE NAMES:"] + [name for name, _ in PROFILES] + ["END HEADER:", ""]
    out_lines += header

    network = ["BEGIN STREAM NETWORK:",
               f"  ENDPOINT: {f(X0, 3)}, {f(Y0, 3)}, 0, 1",
               f"  ENDPOINT: {f(jx, 3)}, {f(jy, 3)}, 0, 2",
               f"  ENDPOINT: {f(ox, 3)}, {f(oy, 3)}, 0, 3"]
    for reach, ends in ((upper, (1, 2)), (lower, (2, 3))):
        network += ["  REACH:", f"    STREAM ID: {reach.stream}", f"    REACH ID: {reach.reach}",
                    f"    FROM POINT: {ends[0]}", f"    TO POINT: {ends[1]}", "    CENTERLINE:"]
        s = 0.0
        while s <= reach.length:
            x, y, _ = reach.point(s)
            network.append(f"      {f(x, 3)}, {f(y, 3)}, 0, {f(reach.station(s), 1)}")
            s += 250.0
        network.append("  END:")
    out_lines += network + ["END STREAM NETWORK:", ""]

    out_lines += ["BEGIN CROSS-SECTIONS:", ""] + sections + ["", "END CROSS-SECTIONS:", ""]

    out_lines.append("BEGIN BOUNDS:")
    for name, _ in PROFILES:
        left, right = bounds[name]
        ring = left + right[::-1] + left[:1]
        out_lines += ["  PROFILE LIMITS:", f"    PROFILE ID: {name}", "    POLYGON:"]
        out_lines += [f"      {f(px, 3)}, {f(py, 3)}" for px, py in ring]
        out_lines.append("  END:")
    out_lines += ["END BOUNDS:", ""]

    out_lines += ["BEGIN BRIDGES:", "  BRIDGE ID: Mill Road", "  STREAM ID: Cedar Creek",
                  "  REACH ID: Lower", "  STATION: 6250", "  DECK ELEVATION: 708.40",
                  "END BRIDGES:", ""]

    out_lines.append("BEGIN LEVEES:")
    for levee_id, side in (("L1", 1.0), ("L2", -1.0)):
        out_lines += [f"  LEVEE ID: {levee_id}", "  SURFACE LINE:"]
        s = 2000.0
        while s <= 6000.0:
            x, y, h = lower.point(s)
            off = side * lower.width * 0.32
            z = lower.bed(s) + 13.0 - (0.3 if side < 0 else 0.0)
            out_lines.append(f"    {f(x - math.sin(h) * off, 3)}, {f(y + math.cos(h) * off, 3)}, {f(z)}")
            s += 500.0
        out_lines.append("  END:")
    out_lines += ["END LEVEES:", ""]

    out_lines.append("BEGIN INEFFECTIVE AREAS:")
    out_lines += ["  INEFFECTIVE ID: IA3", "  POLYGON:"]
    ring = []
    for s in (4000.0, 4500.0, 5000.0, 5500.0):
        x, y, h = upper.point(s)
        ring.append((x - math.sin(h) * 310, y + math.cos(h) * 310))
    for s in (5500.0, 5000.0, 4500.0, 4000.0):
        x, y, h = upper.point(s)
        ring.append((x - math.sin(h) * 160, y + math.cos(h) * 160))
    ring.append(ring[0])
    out_lines += [f"    {f(px, 3)}, {f(py, 3)}" for px, py in ring]
    out_lines += ["  END:", "END INEFFECTIVE AREAS:", ""]

    cx, cy, h = lower.point(7200.0)
    cx, cy = cx + math.sin(h) * 900, cy - math.cos(h) * 900
    out_lines += ["BEGIN STORAGE AREAS:", "  SA ID: Beaver Pond", "  POLYGON:"]
    for k in range(9):
        a = 2 * math.pi * (k % 8) / 8
        r = 380 + 60 * math.cos(3 * a)
        out_lines.append(f"    {f(cx + r * math.cos(a), 3)}, {f(cy + 0.7 * r * math.sin(a), 3)}")
    out_lines += ["  END:", "  ELEVATION VOLUME:"]
    base = lower.bed(7200.0) + 1.5
    for k in range(8):
        out_lines.append(f"    {f(base + k)}, {f(0.0 if k == 0 else 1.9 * k ** 1.6, 3)}")
    out_lines += ["  END:", "  TERRAIN:"]
    for k in range(12):
        a = 2 * math.pi * k / 12
        r = 150 + 90 * (k % 3)
        z = base + 0.4 * (k % 3) + 0.05 * k
        out_lines.append(f"    {f(cx + r * math.cos(a), 3)}, {f(cy + 0.7 * r * math.sin(a), 3)}, {f(z)}")
    out_lines += ["  END:", "END STORAGE AREAS:"]

    with open(out, "wb") as handle:
        handle.write("".join(line + "\r\n" for line in out_lines).encode("ascii"))


if __name__ == "__main__":
    main()
