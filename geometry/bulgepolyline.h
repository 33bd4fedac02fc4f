#pragma once

// Polylines of straight and circular segments given by bulges, their exact
// segment primitives and measures. Coordinates in mm, y up; angles in rad,
// counter-clockwise from +x.

#include <cstddef>
#include <limits>
#include <vector>

// Fixed tolerances of the offset engine, all in mm.
namespace KBulgeTolerance {
constexpr double Threshold = 1e-8; // point equality, parameter bounds, zero determinants
constexpr double Precision = 1e-5; // line-or-arc test of a bulge, vertex collapsing, splitting
constexpr double Offset = 1e-4; // distance slack of the offset validity test, slice joining
} // namespace KBulgeTolerance

struct KVec2
{
    double x = 0;
    double y = 0;
};

inline KVec2 operator+(KVec2 a, KVec2 b)
{
    return {a.x + b.x, a.y + b.y};
}
inline KVec2 operator-(KVec2 a, KVec2 b)
{
    return {a.x - b.x, a.y - b.y};
}
inline KVec2 operator*(double s, KVec2 a)
{
    return {s * a.x, s * a.y};
}
inline double dot(KVec2 a, KVec2 b)
{
    return a.x * b.x + a.y * b.y;
}
inline double cross(KVec2 a, KVec2 b)
{
    return a.x * b.y - a.y * b.x;
}
double length(KVec2 v);
// v / |v|; the zero vector when |v| is 0.
KVec2 unitVector(KVec2 v);
inline double squaredDistance(KVec2 a, KVec2 b)
{
    return dot(a - b, a - b);
}
// Equal within eps per coordinate (strict), not by distance.
bool fuzzyEqual(KVec2 a, KVec2 b, double eps = KBulgeTolerance::Threshold);
// atan2 of the direction p -> q.
double angleOf(KVec2 p, KVec2 q);

// bulge = tan(sweep / 4) of the segment that starts at this vertex; positive
// runs counter-clockwise (centre left of the chord).
struct KBulgeVertex
{
    double x = 0;
    double y = 0;
    double bulge = 0;

    KVec2 pos() const { return {x, y}; }
    void setPos(KVec2 p)
    {
        x = p.x;
        y = p.y;
    }
};

// A segment is a line when |bulge| < Precision, never by bulge == 0.
inline bool isLineBulge(double bulge)
{
    return bulge < KBulgeTolerance::Precision && bulge > -KBulgeTolerance::Precision;
}

// A closed polyline does not repeat its first vertex; its closing segment
// uses the last vertex's bulge. The last bulge of an open one means nothing.
class KBulgePolyline
{
public:
    KBulgePolyline() = default;
    explicit KBulgePolyline(bool closed)
        : m_closed(closed)
    { }

    bool isClosed() const { return m_closed; }
    void setClosed(bool closed) { m_closed = closed; }

    std::size_t size() const { return m_vertices.size(); }
    bool empty() const { return m_vertices.empty(); }
    const KBulgeVertex &operator[](std::size_t i) const { return m_vertices[i]; }
    KBulgeVertex &operator[](std::size_t i) { return m_vertices[i]; }
    const KBulgeVertex &lastVertex() const { return m_vertices.back(); }
    KBulgeVertex &lastVertex() { return m_vertices.back(); }
    const std::vector<KBulgeVertex> &vertices() const { return m_vertices; }
    std::vector<KBulgeVertex> &vertices() { return m_vertices; }

    void pushVertex(double x, double y, double bulge) { m_vertices.push_back({x, y, bulge}); }
    void pushVertex(const KBulgeVertex &v) { m_vertices.push_back(v); }
    // Collapses repeated points while a polyline is built: a vertex equal to
    // the last one within eps only hands over its bulge.
    void addOrReplaceVertex(const KBulgeVertex &v, double eps = KBulgeTolerance::Precision);
    void popVertex() { m_vertices.pop_back(); }
    void clear() { m_vertices.clear(); }
    void reserve(std::size_t n) { m_vertices.reserve(n); }

    std::size_t nextWrappingIndex(std::size_t i) const { return i + 1 == m_vertices.size() ? 0 : i + 1; }
    std::size_t prevWrappingIndex(std::size_t i) const { return i == 0 ? m_vertices.size() - 1 : i - 1; }
    std::size_t segmentCount() const
    {
        const std::size_t n = m_vertices.size();
        return n < 2 ? 0 : (m_closed ? n : n - 1);
    }

    // Calls visitor(i, j) per segment, the closing segment (n - 1, 0) first;
    // the visitor returns false to stop.
    template<typename Visitor> void visitSegments(Visitor &&visitor) const
    {
        const std::size_t n = m_vertices.size();
        if (n < 2)
            return;
        std::size_t i = m_closed ? n - 1 : 0;
        std::size_t j = m_closed ? 0 : 1;
        while (j < n) {
            if (!visitor(i, j))
                return;
            i = j;
            ++j;
        }
    }

private:
    bool m_closed = false;
    std::vector<KBulgeVertex> m_vertices;
};

// An empty box is (+inf, +inf, -inf, -inf).
struct KBox
{
    double xMin = std::numeric_limits<double>::infinity();
    double yMin = std::numeric_limits<double>::infinity();
    double xMax = -std::numeric_limits<double>::infinity();
    double yMax = -std::numeric_limits<double>::infinity();

    bool isEmpty() const { return xMin > xMax || yMin > yMax; }
    void add(double x, double y);
    void add(const KBox &other);
};

// The same path traversed backwards; the closed flag does not change.
KBulgePolyline reverseBulgePolyline(KBulgePolyline polyline);
// Signed area, counter-clockwise positive; 0 when open.
double polylineArea(const KBulgePolyline &polyline);
// Adds twice the signed area to accumulator.
void accumulatePolylineArea(const KBulgePolyline &polyline, double &accumulator);
double polylinePathLength(const KBulgePolyline &polyline); // mm
KBox polylineExtents(const KBulgePolyline &polyline);
// Winding number of the closed polyline about point (0 outside a
// counter-clockwise loop, 1 inside); points on the path count either way.
int polylineWindingNumber(const KBulgePolyline &polyline, KVec2 point);

// Angles.
double normalizeRadians(double angle); // into [0, 2 pi]
double deltaAngle(double from, double to); // in (-pi, pi]
bool angleIsBetween(double start, double end, double test, double eps);
bool angleIsWithinSweep(double start, double sweep, double test, double eps);
bool isLeftOrCoincident(KVec2 p, KVec2 q, KVec2 t);
bool isRightOrCoincident(KVec2 p, KVec2 q, KVec2 t);
// Whether t lies in the angular sector of the arc from a to b about c; arcs
// of at most a half turn.
bool pointWithinArcSweep(KVec2 c, KVec2 a, KVec2 b, double bulge, KVec2 t);

// Segment primitives; a segment runs from vertex a (with its bulge) to b.
struct KArcGeometry
{
    double radius = 0; // mm
    KVec2 centre;
};
// Never for a line or coincident end points.
KArcGeometry arcRadiusAndCentre(const KBulgeVertex &a, const KBulgeVertex &b);
// Bulge of the arc about c from p to q, turning counter-clockwise when ccw.
double bulgeForConnection(KVec2 c, KVec2 p, KVec2 q, bool ccw);
KVec2 closestPointOnLineSegment(KVec2 p, KVec2 q, KVec2 t);
KVec2 closestPointOnSegment(const KBulgeVertex &a, const KBulgeVertex &b, KVec2 t);
// Cheap cover of the segment: an arc's chord and the chord moved by the sagitta.
KBox segmentApproxBox(const KBulgeVertex &a, const KBulgeVertex &b);
double segmentLength(const KBulgeVertex &a, const KBulgeVertex &b);
KVec2 segmentMidpoint(const KBulgeVertex &a, const KBulgeVertex &b);
// Direction of travel at t (not normalised).
KVec2 segmentTangent(const KBulgeVertex &a, const KBulgeVertex &b, KVec2 t);

struct KSplitResult
{
    KBulgeVertex updatedStart; // a with the bulge of the part up to the split point
    KBulgeVertex splitVertex; // the split point with the bulge of the rest
};
KSplitResult splitSegmentAtPoint(const KBulgeVertex &a, const KBulgeVertex &b, KVec2 t);
