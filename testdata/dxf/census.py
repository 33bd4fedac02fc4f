"""Counts, per DXF file, the curves the program imports, as an independent
reader sees them: points, lines, polylines, splines, arcs, circles and
ellipses of model space and the active paper space, with every INSERT
exploded (arrays and nested blocks included), after the same drops of
degenerate pieces the import makes.

usage: census.py <file>...   prints one JSON object: file -> {type code: count}
or {"error": text} when this reader cannot take the file.
"""
import json
import math
import sys

import ezdxf
from ezdxf import recover

CODES = {'POINT': 0, 'LINE': 1, 'LWPOLYLINE': 2, 'POLYLINE': 2, 'SPLINE': 3, 'ARC': 4, 'CIRCLE': 5,
         'ELLIPSE': 6}
MESH = 16 | 64
MAX_DEPTH = 32


def coincide(a, b):
    return abs(a[0] - b[0]) < 1e-6 and abs(a[1] - b[1]) < 1e-6


def polyline_kept(points, closed):
    if len(points) < 2:
        return False
    if closed:
        points = points + [points[0]]
    return not (len(points) == 2 and coincide(points[0], points[1]))


def spline_kept(e):
    p = e.dxf.degree
    knots = list(e.knots)
    ctrl = list(e.control_points)
    if not knots or p not in (2, 3):
        return False
    n = len(ctrl)
    if n < p + 1 or len(knots) != n + p + 1 or len(knots) > 100000:
        return False
    if not all(math.isfinite(k) for k in knots):
        return False
    run = 0
    for i, k in enumerate(knots):
        if i and k < knots[i - 1]:
            return False
        run = run + 1 if i and k == knots[i - 1] else 1
        if run > p + 1:
            return False
    return knots[p] < knots[n]


def kept(e):
    kind = e.dxftype()
    if kind == 'LINE':
        return not coincide(e.dxf.start, e.dxf.end)
    if kind == 'LWPOLYLINE':
        return polyline_kept([(v[0], v[1]) for v in e.get_points()], e.closed)
    if kind == 'POLYLINE':
        if e.dxf.flags & MESH:
            return False
        return polyline_kept([(v.dxf.location.x, v.dxf.location.y) for v in e.vertices], e.is_closed)
    if kind == 'SPLINE':
        return spline_kept(e)
    return True


def count(e, counts, depth):
    kind = e.dxftype()
    if kind == 'INSERT':
        if depth > MAX_DEPTH or e.dxf.xscale == 0 or e.dxf.yscale == 0:
            return
        for placed in e.multi_insert():
            for inner in placed.virtual_entities():
                count(inner, counts, depth + 1)
        return
    if kind in CODES and kept(e):
        code = CODES[kind]
        counts[code] = counts.get(code, 0) + 1


result = {}
for name in sys.argv[1:]:
    try:
        doc, auditor = recover.readfile(name)
        counts = {}
        entities = list(doc.modelspace())
        paper = doc.layouts.active_layout()
        entities += list(paper)
        for e in entities:
            count(e, counts, 1)
        result[name] = counts
    except Exception as error:  # noqa: BLE001 - any failure of this reader
        result[name] = {'error': '%s: %s' % (type(error).__name__, error)}
print(json.dumps(result))
