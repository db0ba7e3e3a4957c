#!/usr/bin/env python3
"""How near the positions tws-find resolve writes into a family tree lie to
the tree's own.

    bench/tree_accuracy.py TREE.ged DATA_DIR [tws-find options...]

Every MAP under a PLAC is taken out of a copy of the tree, the copy is given
to `tws-find resolve --gedcom-out`, and each place the tool wrote a position
for is measured against the tree's own position (great circle, km). A place
the tree puts abroad (outside a box around the states and Alaska) that gets a
position is listed. TWS_FIND names the program (default build/tws-find).
"""
import math
import os
import re
import subprocess
import sys
import tempfile


def lines_of(data):
    return re.split(r'\r\n|\r|\n', data.decode('utf-8', 'replace'))


def degrees(value, negative):
    value = value.strip()
    if value and value[0].upper() in 'NSEW':
        sign = -1 if value[0].upper() == negative else 1
        return sign * float(value[1:])
    return float(value)


def places(lines):
    """(text, latitude, longitude) of each PLAC, its MAP's position or None."""
    out = []
    for i, line in enumerate(lines):
        m = re.match(r'^\s*(\d+)\s+PLAC\s?(.*)$', line)
        if not m:
            continue
        level, text, lat, lon = int(m.group(1)), m.group(2).strip(), None, None
        for below in lines[i + 1:]:
            mm = re.match(r'^\s*(\d+)\s+(\S+)\s?(.*)$', below)
            if not mm or int(mm.group(1)) <= level:
                break
            try:
                if mm.group(2) in ('LATI', '_LATI') and mm.group(3).strip():
                    lat = degrees(mm.group(3), 'S')
                if mm.group(2) in ('LONG', '_LONG') and mm.group(3).strip():
                    lon = degrees(mm.group(3), 'W')
            except ValueError:
                pass
        out.append((text, lat, lon))
    return out


def without_maps(lines):
    out, skip = [], None
    for line in lines:
        m = re.match(r'^\s*(\d+)\s+(\S+)', line)
        if skip is not None and m and int(m.group(1)) > skip:
            continue
        skip = None
        if m and m.group(2) == 'MAP':
            skip = int(m.group(1))
            continue
        out.append(line)
    return out


def km(lat1, lon1, lat2, lon2):
    p1, p2 = math.radians(lat1), math.radians(lat2)
    h = (math.sin((p2 - p1) / 2) ** 2 +
         math.cos(p1) * math.cos(p2) * math.sin(math.radians(lon2 - lon1) / 2) ** 2)
    return 2 * 6371 * math.asin(math.sqrt(h))


def main():
    tree, data, extra = sys.argv[1], sys.argv[2], sys.argv[3:]
    program = os.environ.get('TWS_FIND', 'build/tws-find')
    lines = lines_of(open(tree, 'rb').read())
    truth = {}
    for text, lat, lon in places(lines):
        if lat is not None and lon is not None:
            truth.setdefault(text, (lat, lon))
    with tempfile.TemporaryDirectory() as tmp:
        stripped, copy = os.path.join(tmp, 'in.ged'), os.path.join(tmp, 'out.ged')
        open(stripped, 'w').write('\n'.join(without_maps(lines)) + '\n')
        subprocess.run([program, '-d', data, *extra, '--gedcom-out', copy, 'resolve', stripped],
                       stdout=subprocess.DEVNULL, check=False)
        written = {}
        for text, lat, lon in places(lines_of(open(copy, 'rb').read())):
            if lat is not None:
                written.setdefault(text, (lat, lon))
    us = within = 0
    far = []
    for text, (lat, lon) in truth.items():
        if not (18 < lat < 72 and -180 < lon < -65):
            if text in written:
                far.append((text, 'abroad, written at', written[text]))
            continue
        us += 1
        if text in written:
            d = km(lat, lon, *written[text])
            within += d <= 25
            if d > 50:
                far.append((text, round(d), written[text]))
    print(f'{tree}: {us} US places with a position, {sum(t in written for t in truth)} written, '
          f'{within} within 25 km ({100 * within / max(1, us):.0f}%), {len(far)} more than 50 km')
    for f in far:
        print('   ', *f)


if __name__ == '__main__':
    main()
