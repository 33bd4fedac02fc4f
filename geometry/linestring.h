#pragma once

// Point lists as Boost.Geometry linestrings, for the relate and intersection
// queries of segments and paths.

#include <QPointF>
#include <QVector>

#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>

#include <cmath>

using BgPoint = boost::geometry::model::d2::point_xy<double>;
using BgLinestring = boost::geometry::model::linestring<BgPoint>;

// False, with line left partly filled, when there are fewer than two points
// or a coordinate is not finite: the library has no defined answer for those.
inline bool toLinestring(const QVector<QPointF> &points, BgLinestring &line)
{
    if (points.size() < 2)
        return false;
    line.reserve(points.size());
    for (const QPointF &p : points) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return false;
        line.push_back(BgPoint(p.x(), p.y()));
    }
    return true;
}
