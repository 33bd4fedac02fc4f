"""Writes a drawing as an imported one often comes, in DXF R12 and R2000:
squares of loose lines (some reversed), one of them in short pieces,
duplicated lines, tiny stray pieces, arcs, circles, a polyline with bulges,
a spline (R2000 only) and rows of points. Then reads each file back and
counts the contours a cleaned-up drawing has, by this library's own reading:
pieces meeting end to end form one contour, duplicates count once, a
contour no wider and no higher than the tiny size goes, and each row of
points becomes one line.

usage: optim_drawing.py <folder> <tiny size mm>
prints one JSON object: file name -> contour count
"""
import json
import math
import os
import sys

import ezdxf

out = sys.argv[1]
tiny = float(sys.argv[2])


def square(msp, x, y, side, reversed_sides=()):
    corners = [(x, y), (x + side, y), (x + side, y + side), (x, y + side)]
    for i in range(4):
        a, b = corners[i], corners[(i + 1) % 4]
        if i in reversed_sides:
            a, b = b, a
        msp.add_line(a, b)


def write(version, name):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    square(msp, 0, 0, 20)
    square(msp, 40, 0, 20, reversed_sides=(1, 3))
    square(msp, 80, 0, 20, reversed_sides=(0,))
    # Duplicates: two copies on top of square 1, one of them reversed.
    msp.add_line((0, 0), (20, 0))
    msp.add_line((20, 20), (20, 0))
    # A 2 mm square in 0.5 mm pieces: tiny pieces, but not once joined.
    for i in range(4):
        msp.add_line((120 + i * 0.5, 0), (120 + (i + 1) * 0.5, 0))
        msp.add_line((122, i * 0.5), (122, (i + 1) * 0.5))
        msp.add_line((122 - i * 0.5, 2), (122 - (i + 1) * 0.5, 2))
        msp.add_line((120, 2 - i * 0.5), (120, 2 - (i + 1) * 0.5))
    # Tiny stray pieces, far from everything.
    msp.add_line((300, 300), (300.2, 300.1))
    msp.add_line((310, 300), (310.1, 300.3))
    # Arcs: a half circle closed by a line, and a lone quarter.
    msp.add_arc((0, 60), 10, 0, 180)
    msp.add_line((-10, 60), (10, 60))
    msp.add_arc((40, 60), 10, 0, 90)
    msp.add_circle((80, 60), 8)
    msp.add_circle((110, 60), 5)
    # A slot: a closed polyline with two half-circle ends.
    slot = [(150, 50, 0), (170, 50, 1), (170, 60, 0), (150, 60, 1)]
    if version == 'R12':
        msp.add_polyline2d([(x, y) for x, y, _ in slot], format='xy', close=True)
        pl = msp.query('POLYLINE')[0]
        for v, (_, _, b) in zip(pl.vertices, slot):
            v.dxf.bulge = b
    else:
        msp.add_lwpolyline(slot, format='xyb', close=True)
        msp.add_open_spline([(0, 100), (10, 110), (20, 100), (30, 110)], degree=3)
    # Two rows of evenly spaced points.
    for row in range(2):
        for i in range(6):
            msp.add_point((200 + i * 2.5, 10 + row * 20))
    path = os.path.join(out, name)
    doc.saveas(path)
    return path


def key(p):
    return (round(p[0], 6), round(p[1], 6))


def pieces(doc):
    """(start, end, points) of every open piece; circles and points apart."""
    found, circles, points = [], [], []
    for e in doc.modelspace():
        kind = e.dxftype()
        if kind == 'LINE':
            s, t = e.dxf.start, e.dxf.end
            found.append((key(s), key(t), [s, t]))
        elif kind == 'ARC':
            c, r = e.dxf.center, e.dxf.radius
            a, b = math.radians(e.dxf.start_angle), math.radians(e.dxf.end_angle)
            s = (c[0] + r * math.cos(a), c[1] + r * math.sin(a))
            t = (c[0] + r * math.cos(b), c[1] + r * math.sin(b))
            found.append((key(s), key(t), [s, t, (c[0] - r, c[1] - r), (c[0] + r, c[1] + r)]))
        elif kind in ('LWPOLYLINE', 'POLYLINE'):
            pts = [(p[0], p[1]) for p in (e.get_points('xy') if kind == 'LWPOLYLINE' else
                                          [v.dxf.location for v in e.vertices])]
            found.append((key(pts[0]), key(pts[0]), pts))  # closed: its own contour
        elif kind == 'SPLINE':
            pts = [(p[0], p[1]) for p in e.control_points]
            found.append((key(pts[0]), key(pts[-1]), pts))
        elif kind == 'CIRCLE':
            c, r = e.dxf.center, e.dxf.radius
            circles.append(((c[0] - r, c[1] - r), (c[0] + r, c[1] + r)))
        elif kind == 'POINT':
            points.append((e.dxf.location[0], e.dxf.location[1]))
    return found, circles, points


def contours(path):
    found, circles, points = pieces(ezdxf.readfile(path))
    unique, seen = [], set()
    for s, t, pts in found:
        k = (min(s, t), max(s, t), len(pts))
        if k not in seen:
            seen.add(k)
            unique.append((s, t, pts))
    parent = {}

    def find(a):
        while parent.setdefault(a, a) != a:
            a = parent[a]
        return a

    for s, t, _ in unique:
        parent[find(s)] = find(t)
    boxes = {}
    for s, _, pts in unique:
        root = find(s)
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        lo, hi = boxes.get(root, ((math.inf, math.inf), (-math.inf, -math.inf)))
        boxes[root] = ((min(lo[0], *xs), min(lo[1], *ys)), (max(hi[0], *xs), max(hi[1], *ys)))
    boxes = list(boxes.values()) + circles
    kept = sum(1 for lo, hi in boxes if hi[0] - lo[0] > tiny or hi[1] - lo[1] > tiny)
    rows = len({round(p[1], 6) for p in points})
    return kept + rows


result = {}
for version, name in (('R12', 'optim_r12.dxf'), ('R2000', 'optim_r2000.dxf')):
    result[name] = contours(write(version, name))
print(json.dumps(result))
