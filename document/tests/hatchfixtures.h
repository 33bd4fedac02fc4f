/*
 * Builds simple test entities and, for the checks afterwards, opens nested groups into a flat list
 * whose polylines can be measured one at a time.
 */
#pragma once

// Outlines for the hatch, text and barcode tests.

#include "document/kcircleentity.h"
#include "document/kgroupentity.h"
#include "document/kpolylineentity.h"

#include <cmath>

namespace hatchfixtures {

// A closed square polyline from (x0, y0), counter-clockwise unless asked.
inline KEntityPtr square(double x0, double y0, double side, bool clockwise = false)
{
    QList<KPolylineVertex> v {
        {x0, y0, 0}, {x0 + side, y0, 0}, {x0 + side, y0 + side, 0}, {x0, y0 + side, 0}, {x0, y0, 0}};
    // Reversing the five vertices leaves (x0, y0) at both ends, so only the direction changes.
    if (clockwise)
        std::reverse(v.begin(), v.end());
    return KEntityPtr(new KEntityPolyline(v));
}

inline KEntityPtr circle(double cx, double cy, double r, bool clockwise = false)
{
    return KEntityPtr(new KEntityCircle(cx, cy, r, 0, clockwise));
}

// Sums straight distances and ignores the third vertex value: a square of side 10 gives 40. An
// entity that is no polyline gives 0.
inline double polylineLength(const KEntityPtr &e)
{
    const auto *pl = dynamic_cast<const KEntityPolyline *>(e.data());
    if (!pl)
        return 0;
    const QList<KPolylineVertex> v = pl->vertices();
    double sum = 0;
    for (int i = 1; i < v.size(); ++i)
        sum += std::hypot(v[i].x - v[i - 1].x, v[i].y - v[i - 1].y);
    return sum;
}

// Polylines of the pieces, groups opened.
inline KEntityList flatPieces(const KEntityList &pieces)
{
    KEntityList out;
    for (const KEntityPtr &p : pieces) {
        // Recursion opens groups within groups; the order is kept and an empty group adds nothing.
        if (const auto *g = dynamic_cast<const KEntityGroup *>(p.data()))
            out += flatPieces(g->members());
        else
            out.append(p);
    }
    return out;
}

} // namespace hatchfixtures
