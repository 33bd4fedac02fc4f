#pragma once

// Cut paths and polylines as Boost.Geometry polygons, for the few units that
// test rings against each other (hatch filling). Kept out of explode.h, which
// most of the editor includes.

#include "document/kentity.h"
#include "document/kpolylineentity.h"

#include <QPointF>

#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <vector>

// A polygon of which only the outer ring is filled; the inner rings stay empty.
using PointRing = boost::geometry::model::polygon<boost::geometry::model::d2::point_xy<double>>;

// The path's points, listed clockwise-first: from the end back when the path
// is not clockwise. Empty for an empty path.
PointRing cutPathOutline(const KCutPath &path);
PointRing copyPointsInOrder(const std::vector<QPointF> &points, bool forward);
PointRing polylineRing(const KEntityPolyline &polyline);
