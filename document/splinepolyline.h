#pragma once

// A spline flattened into a polyline of straight segments at a chord
// tolerance, carrying every attribute of the spline (layer, cut order,
// group, mark name, craft): the automatic conversion on opening a drawing and
// the editor's command both use it.

#include "document/kentity.h"

// tolerance: mm. Null for an entity that gives fewer than two points.
KEntityPtr splineAsPolyline(const KEntity &spline, double tolerance);
