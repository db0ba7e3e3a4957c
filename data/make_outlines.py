#!/usr/bin/env python3
"""Makes state-outlines.txt, the small outline file the maps draw, from the
us-atlas package's states-10m.json (TopoJSON of the Census Bureau's
cartographic boundaries, ISC licence).

    npm pack us-atlas && tar xzf us-atlas-*.tgz
    python3 data/make_outlines.py package/states-10m.json > data/state-outlines.txt
    python3 data/make_outlines.py --counties package/counties-10m.json > data/county-outlines.txt

With --counties it writes the counties' outlines in the same form, each ring
under its state's abbreviation (the maps draw them as borders inside a state,
so a county's name is not kept).

The shared borders are simplified once, as the arcs the states share, so two
neighbours keep the same border; islands too small to show at the sizes the
maps draw are left out, but every state keeps its largest ring.
"""
import json
import os
import re
import sys

# FIPS code to postal abbreviation, for the states, DC and the territories:
# read from the rows of the programs' table of states (common/states.h).
def state_codes():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "common", "states.h"), encoding="utf-8") as table:
        rows = re.findall(r'\n    \{"[^"\n]+", "([A-Z]{2})", "([0-9]{2})",', table.read())
    return {fips: postal for postal, fips in rows}


FIPS = state_codes()

TOLERANCE = 0.025    # degrees: about a tenth of a dot of the screen's lower 48
SMALLEST_RING = 0.12  # degrees across: smaller islands are left out
# The territories and Hawaii are drawn in their own larger insets: their
# islands are all kept.
KEEP_ISLANDS = {"HI", "PR", "VI", "GU", "MP", "AS", "DC", "RI"}


def decode_arcs(topology):
    sx, sy = topology["transform"]["scale"]
    tx, ty = topology["transform"]["translate"]
    arcs = []
    for arc in topology["arcs"]:
        x = y = 0
        points = []
        for dx, dy in arc:
            x += dx
            y += dy
            points.append((x * sx + tx, y * sy + ty))
        arcs.append(points)
    return arcs


def simplify(points, tolerance):
    """Douglas-Peucker, the ends kept."""
    if len(points) < 3:
        return points
    keep = [False] * len(points)
    keep[0] = keep[-1] = True
    stack = [(0, len(points) - 1)]
    while stack:
        first, last = stack.pop()
        (x1, y1), (x2, y2) = points[first], points[last]
        dx, dy = x2 - x1, y2 - y1
        length = (dx * dx + dy * dy) ** 0.5
        best, index = 0.0, -1
        for i in range(first + 1, last):
            px, py = points[i]
            if length == 0:
                d = ((px - x1) ** 2 + (py - y1) ** 2) ** 0.5
            else:
                d = abs(dy * px - dx * py + x2 * y1 - y2 * x1) / length
            if d > best:
                best, index = d, i
        if best > tolerance and index > 0:
            keep[index] = True
            stack.append((first, index))
            stack.append((index, last))
    return [p for p, k in zip(points, keep) if k]


def ring_points(ring, arcs):
    out = []
    for index in ring:
        arc = arcs[index] if index >= 0 else list(reversed(arcs[~index]))
        out.extend(arc if not out else arc[1:])
    return out


def extent(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return max(max(xs) - min(xs), max(ys) - min(ys))


COUNTY_TOLERANCE = 0.01  # degrees: the county borders are drawn on zoomed maps only


def counties(path):
    topology = json.load(open(path, encoding="utf-8"))
    arcs = [simplify(a, COUNTY_TOLERANCE) for a in decode_arcs(topology)]
    print("# Townscope Explorer county outlines, format 1")
    print("# From us-atlas 3.0.1 counties-10m.json (U.S. Census Bureau cartographic")
    print("# boundaries; ISC licence, Copyright 2013-2019 Michael Bostock), simplified")
    print("# by data/make_outlines.py --counties. One ring a line: the state's")
    print("# abbreviation, then longitude and latitude pairs in hundredths of a degree.")
    geometries = [g for g in topology["objects"]["counties"]["geometries"] if g["id"][:2] in FIPS]
    for geometry in sorted(geometries, key=lambda g: (FIPS[g["id"][:2]], g["id"])):
        abbreviation = FIPS[geometry["id"][:2]]
        polygons = geometry["arcs"] if geometry["type"] == "MultiPolygon" else [geometry["arcs"]]
        for polygon in polygons:
            cells = hundredths(ring_points(polygon[0], arcs))
            if len(cells) >= 4:
                print(abbreviation, " ".join(f"{x} {y}" for x, y in cells))


def main():
    if sys.argv[1] == "--counties":
        counties(sys.argv[2])
        return
    topology = json.load(open(sys.argv[1], encoding="utf-8"))
    arcs = [simplify(a, TOLERANCE) for a in decode_arcs(topology)]
    full = decode_arcs(topology)
    print("# Townscope Explorer state outlines, format 1")
    print("# From us-atlas 3.0.1 states-10m.json (U.S. Census Bureau cartographic")
    print("# boundaries; ISC licence, Copyright 2013-2019 Michael Bostock), simplified")
    print("# by data/make_outlines.py. One ring a line: the abbreviation, then longitude")
    print("# and latitude pairs in hundredths of a degree (east and north positive).")
    states = topology["objects"]["states"]["geometries"]
    for geometry in sorted(states, key=lambda g: FIPS[g["id"]]):
        abbreviation = FIPS[geometry["id"]]
        polygons = geometry["arcs"] if geometry["type"] == "MultiPolygon" else [geometry["arcs"]]
        rings = [(ring_points(r, arcs), ring_points(r, full)) for p in polygons for r in p]
        largest = max(extent(whole) for _, whole in rings)
        for points, whole in rings:
            size = extent(whole)
            if size < largest and size < SMALLEST_RING and abbreviation not in KEEP_ISLANDS:
                continue
            cells = hundredths(points)
            # A small island simplified to a line keeps its full outline.
            if len(cells) < 4:
                cells = hundredths(whole)
            if len(cells) >= 4:
                print(abbreviation, " ".join(f"{x} {y}" for x, y in cells))


def hundredths(points):
    cells = []
    for x, y in points:
        cell = (round(x * 100), round(y * 100))
        if not cells or cells[-1] != cell:
            cells.append(cell)
    return cells


if __name__ == "__main__":
    main()
