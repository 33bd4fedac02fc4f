#pragma once

// Intersections of lines, circles and bulge segments (mm).

#include "bulgepolyline.h"

struct KQuadraticRoots
{
    double t0 = 0;
    double t1 = 0;
};
// Both roots of qa t^2 + qb t + qc without cancellation.
KQuadraticRoots quadraticRoots(double qa, double qb, double qc, double discriminant);

enum class KCircleIntersectKind { None, One, Two, Coincident };
struct KCircleIntersect
{
    KCircleIntersectKind kind = KCircleIntersectKind::None;
    KVec2 point1;
    KVec2 point2;
};
KCircleIntersect intersectCircles(double r1, KVec2 c1, double r2, KVec2 c2);

struct KLineCircleIntersect
{
    int count = 0;
    double t0 = 0; // parameters along p -> q
    double t1 = 0;
};
KLineCircleIntersect intersectLineSegmentCircle(KVec2 p, KVec2 q, double r, KVec2 c);

// False: the lines cross outside one of the segments (t0, t1 still tell where).
enum class KLineIntersectKind { None, True, Coincident, False };
struct KLineIntersect
{
    KLineIntersectKind kind = KLineIntersectKind::None;
    double t0 = 0; // along p1 -> p2
    double t1 = 0; // along q1 -> q2
    KVec2 point;
};
KLineIntersect intersectLineSegments(KVec2 p1, KVec2 p2, KVec2 q1, KVec2 q2);

enum class KSegmentIntersectKind { None, One, Two, SegmentOverlap, ArcOverlap };
struct KSegmentIntersectResult
{
    KSegmentIntersectKind kind = KSegmentIntersectKind::None;
    KVec2 point1;
    KVec2 point2;
};
// Segment a -> b against segment c -> d.
KSegmentIntersectResult intersectSegments(const KBulgeVertex &a, const KBulgeVertex &b, const KBulgeVertex &c,
                                          const KBulgeVertex &d);
