"""Reads a DXF file written by the program with an independent reader,
audits it and prints what it holds as JSON: the audit's errors and fixes,
and every entity with its type, layer, colour and points flattened in world
coordinates.

usage: read_export.py <file.dxf>
"""
import json
import sys

import ezdxf
from ezdxf import path as ezpath

doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
entities = []
for e in doc.modelspace():
    item = {'type': e.dxftype(), 'layer': e.dxf.layer, 'color': e.dxf.color}
    if e.dxftype() == 'POINT':
        item['points'] = [[e.dxf.location.x, e.dxf.location.y]]
    else:
        item['points'] = [[v.x, v.y] for v in ezpath.make_path(e).flattening(0.0005)]
    entities.append(item)
print(json.dumps({
    'errors': [str(x.message) for x in auditor.errors],
    'fixes': [str(x.message) for x in auditor.fixes],
    'entities': entities,
}))
