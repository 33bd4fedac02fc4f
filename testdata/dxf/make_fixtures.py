"""Writes DXF fixtures with an independent writer, and beside each one the
drawing as that writer's own library sees it: every curve exploded out of its
blocks and arrays, flattened to points in world coordinates.

usage: make_fixtures.py <folder>
"""
import json
import math
import os
import sys

import ezdxf
from ezdxf import path as ezpath
from ezdxf.math import rational_bspline_from_arc

out = sys.argv[1]


def explode(entity):
    if entity.dxftype() == 'INSERT':
        for placed in entity.multi_insert():
            for inner in placed.virtual_entities():
                yield from explode(inner)
    else:
        yield entity


def basis(i, p, knots, u):
    """Cox-de Boor recursion over half-open spans."""
    if p == 0:
        return 1.0 if knots[i] <= u < knots[i + 1] else 0.0
    left = right = 0.0
    if knots[i + p] > knots[i]:
        left = (u - knots[i]) / (knots[i + p] - knots[i]) * basis(i, p - 1, knots, u)
    if knots[i + p + 1] > knots[i + 1]:
        right = (knots[i + p + 1] - u) / (knots[i + p + 1] - knots[i + 1]) * basis(i + 1, p - 1, knots, u)
    return left + right


def spline_points(entity):
    # ezdxf evaluates unclamped knot vectors outside their domain, so the
    # curve is evaluated here over [knots[p], knots[n]] from its definition.
    p = entity.dxf.degree
    knots = list(entity.knots)
    ctrl = list(entity.control_points)
    n = len(ctrl)
    a, b = knots[p], knots[n]
    out = []
    steps = 400
    for k in range(steps + 1):
        u = a + (b - a) * min(k / steps, 1 - 1e-12)  # the domain's end from the left
        x = y = 0.0
        for i in range(n):
            w = basis(i, p, knots, u)
            x += w * ctrl[i][0]
            y += w * ctrl[i][1]
        out.append([x, y])
    return out


def points_of(entity):
    kind = entity.dxftype()
    if kind == 'POINT':
        p = entity.dxf.location
        return [[p.x, p.y]]
    if kind == 'SPLINE' and len(entity.weights):
        # Rational: the library's own evaluation (clamped knots only here).
        return [[v.x, v.y] for v in entity.construction_tool().approximate(2000)]
    if kind == 'SPLINE':
        return spline_points(entity)
    return [[v.x, v.y] for v in ezpath.make_path(entity).flattening(0.0005)]


def save(doc, name):
    doc.saveas(os.path.join(out, name + '.dxf'))
    curves = []
    for e in doc.modelspace():
        for piece in explode(e):
            if piece.dxftype() in ('POINT', 'LINE', 'ARC', 'CIRCLE', 'ELLIPSE', 'LWPOLYLINE', 'SPLINE'):
                curves.append({'type': piece.dxftype(), 'points': points_of(piece)})
    with open(os.path.join(out, name + '.json'), 'w') as f:
        json.dump(curves, f)


def new():
    doc = ezdxf.new('R2010')
    return doc, doc.modelspace()


MINUS_Z = {'extrusion': (0, 0, -1)}

# Curves drawn against -Z: x mirrored, turning the other way.
doc, msp = new()
msp.add_arc((3, 1), 5, 350, 10, dxfattribs=MINUS_Z)
msp.add_arc((3, 1), 5, 30, 120, dxfattribs=MINUS_Z)
msp.add_circle((7, 4), 2, dxfattribs=MINUS_Z)
msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (10, 0, 0, 0, 0), (10, 5, 0, 0, -1), (4, 9)], dxfattribs=MINUS_Z)
msp.add_ellipse((2, 3), major_axis=(4, 1), ratio=0.5, start_param=0.3, end_param=2.5, dxfattribs=MINUS_Z)
msp.add_ellipse((2, 3), major_axis=(4, 1), ratio=0.5, start_param=5.5, end_param=1.0)
msp.add_arc((3, 1), 5, 350, 10)
save(doc, 'minusz')

# Blocks: a base point, scale and rotation, arrays (also turned), nesting,
# blocks used before their definition, one block placed twice.
doc, msp = new()
b1 = doc.blocks.new('B1', base_point=(0.5, 0.5))
b1.add_line((0.5, 0.5), (2.5, 0.5))
b1.add_point((1.5, 1.5))
b1.add_arc((1, 1), 1, 0, 90)
outer = doc.blocks.new('OUTER', base_point=(0, 0))
outer.add_blockref('LATER', (50, 0))
outer.add_blockref('B1', (0, 20), dxfattribs={'xscale': 2, 'yscale': 3, 'rotation': 30})
later = doc.blocks.new('LATER', base_point=(1, 1))
later.add_circle((1, 1), 3)
later.add_open_spline([(0, 0), (2, 4), (6, 4), (8, 0), (10, 3)], degree=3)
msp.add_blockref('B1', (10, 10))
msp.add_blockref('B1', (10, 10))
msp.add_blockref('B1', (0, 0), dxfattribs={'xscale': 2, 'yscale': 2, 'rotation': 90})
grid = msp.add_blockref('B1', (100, 0))
grid.dxf.column_count = 3
grid.dxf.row_count = 2
grid.dxf.column_spacing = 5
grid.dxf.row_spacing = 7
turned = msp.add_blockref('B1', (200, 0), dxfattribs={'rotation': 30})
turned.dxf.column_count = 2
turned.dxf.row_count = 2
turned.dxf.column_spacing = 4
turned.dxf.row_spacing = 6
msp.add_blockref('OUTER', (0, 100), dxfattribs={'rotation': 45})
msp.add_blockref('OUTER', (300, 100), dxfattribs=MINUS_Z)
msp.add_blockref('B1', (400, 0), dxfattribs={'xscale': -1})
save(doc, 'blocks')

# Splines with given knots: clamped, unclamped, quadratic, with an inner
# double knot, and one whose knot vector does not fit its control points.
doc, msp = new()
cubic = [(0, 0), (1, 3), (3, 4), (5, 1), (7, 0), (8, 3), (10, 5)]
msp.add_open_spline(cubic, degree=3, knots=[0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4])
msp.add_open_spline(cubic, degree=3, knots=[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10])
msp.add_open_spline(cubic[:5], degree=2, knots=[0, 0, 0, 1, 1.5, 3, 3, 3])
msp.add_open_spline(cubic, degree=3, knots=[0, 0, 0, 0, 1, 1, 3, 4, 4, 4, 4])
save(doc, 'splines')
doc, msp = new()
bad = msp.add_open_spline(cubic, degree=3, knots=[0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4])
bad.knots = [0, 0, 0, 1, 2, 3, 3, 3]  # too few for seven control points
msp.add_open_spline(cubic[:3], degree=1)
msp.add_line((0, 0), (1, 1))
doc.saveas(os.path.join(out, 'badsplines.dxf'))

# Rational splines: a quarter circle as a rational quadratic, circle arcs as
# the library builds them, and a weighted free cubic; one with equal weights
# other than 1 (the curve of no weights).
doc, msp = new()
msp.add_rational_spline([(10, 0), (10, 10), (0, 10)], [1, math.sqrt(0.5), 1], degree=2)
for center, radius, a, b in (((5, 5), 20, 10, 300), ((-40, 7), 3, 200, 250), ((0, 0), 150, 0, 360)):
    arc = msp.add_spline()
    arc.apply_construction_tool(rational_bspline_from_arc(center=center, radius=radius,
                                                          start_angle=a, end_angle=b))
msp.add_rational_spline([(0, 0), (10, 30), (30, 40), (50, 0), (70, 10), (80, 40)],
                        [1, 5, 0.2, 3, 0.5, 1], degree=3,
                        knots=[0, 0, 0, 0, 1, 2.5, 4, 4, 4, 4])
msp.add_rational_spline([(0, 50), (10, 80), (30, 90), (50, 50)], [3, 3, 3, 3], degree=3)
save(doc, 'rational')

# Splines given only by fit points, among other curves.
doc, msp = new()
msp.add_open_spline([(0, 0), (1, 3), (3, 4), (5, 1)], degree=3)
msp.add_spline([(0, 0), (1, 2), (3, 1), (5, 4)])
msp.add_line((0, 0), (1, 1))
msp.add_spline([(10, 0), (11, 2), (13, 1)])
msp.add_circle((0, 0), 5)
doc.saveas(os.path.join(out, 'fitpoints.dxf'))

# Blocks that place themselves, directly or in a cycle, beside a sound one.
doc, msp = new()
selfish = doc.blocks.new('SELF')
selfish.add_line((0, 0), (1, 0))
selfish.add_blockref('SELF', (5, 0))
c1 = doc.blocks.new('C1')
c1.add_circle((0, 0), 1)
c1.add_blockref('C2', (3, 0))
c2 = doc.blocks.new('C2')
c2.add_point((0, 0))
c2.add_blockref('C1', (0, 3))
sound = doc.blocks.new('SOUND')
sound.add_line((0, 0), (0, 1))
msp.add_blockref('SELF', (0, 0))
msp.add_blockref('C1', (0, 10))
msp.add_blockref('SOUND', (0, 20))
doc.saveas(os.path.join(out, 'selfinsert.dxf'))

# Blocks nested far deeper than anything drawn by hand.
doc, msp = new()
prev = doc.blocks.new('D0')
prev.add_line((0, 0), (1, 0))
for i in range(1, 200):
    blk = doc.blocks.new('D%d' % i)
    blk.add_blockref('D%d' % (i - 1), (0, 0))
msp.add_blockref('D199', (0, 0))
msp.add_blockref('D10', (0, 0))
doc.saveas(os.path.join(out, 'deepblocks.dxf'))

# Layers: in file order B, A, 0; and twenty layers of one line each.
doc, msp = new()
for name in ('B', 'A', '0'):
    msp.add_line((0, 0), (1, 1), dxfattribs={'layer': name})
    msp.add_line((0, 0), (2, 1), dxfattribs={'layer': name})
doc.saveas(os.path.join(out, 'layers.dxf'))
doc, msp = new()
for i in range(20):
    msp.add_line((0, i), (1, i), dxfattribs={'layer': 'L%02d' % i})
doc.saveas(os.path.join(out, 'manylayers.dxf'))

# Degenerate pieces.
doc, msp = new()
msp.add_line((1, 1), (1.0000005, 1))
msp.add_line((1, 1), (2, 1))
msp.add_lwpolyline([(0, 0), (10, 0), (10, 10), (0, 10)], close=True)
msp.add_lwpolyline([(3, 3), (3, 3)])
msp.add_lwpolyline([(5, 5)])
msp.add_polyline2d([(0, 0), (4, 0), (4, 4)], close=True)
doc.saveas(os.path.join(out, 'pieces.dxf'))
print('fixtures written')
