#pragma once

// The path the machine follows for one entity: its segments in cutting order
// and three flags copied from the entity. A pure value; copies are deep.
// Consecutive segments normally meet, but need not (ring cuts start elsewhere).

#include "geometry/kcutsegment.h"

#include <QLineF>
#include <QPointF>
#include <QVector>

#include <list>
#include <vector>

// The segments of a path: a list (cheap insertion anywhere, constant-time
// size) that also answers a contiguous copy when called, path.segments().
class KSegmentList : public std::list<KCutSegment>
{
public:
    using std::list<KCutSegment>::list;
    std::vector<KCutSegment> operator()() const { return std::vector<KCutSegment>(begin(), end()); }
};

// A lead piece of a path and its number: -1 the path's first segment, -2 its
// last, 0, 1, ... the others in path order.
struct KLeadPiece
{
    KCutSegment segment;
    int index = 0;
};

class KCutPath
{
public:
    KSegmentList segments;
    // The flags are set by whoever builds the path, never derived from it.
    bool clockwise = false; // the contour runs clockwise, y up
    bool closed = false;
    bool negative = false; // cut as negative

    KCutPath() = default;
    KCutPath(bool clockwise, bool closed, bool negative);
    KCutPath(const KCutPath &) = default;
    KCutPath &operator=(const KCutPath &) = default;
    KCutPath(KCutPath &&) = default; // leaves the other with no segments
    KCutPath &operator=(KCutPath &&) = default;

    // mm; summed on demand.
    double length() const;
    // Run the other way; clockwise inverted.
    KCutPath reversed() const;
    // Arcs replaced by chords within the tolerance (mm), losing their bits.
    KCutPath flattened(double tolerance) const;
    // As flattened, but the chords of a laser-off arc stay laser-off.
    KCutPath flattenedKeepingLaserOff(double tolerance) const;
    // The tangent of length len (mm) running into the start, and out of the end.
    // An empty path gives a null line.
    QLineF startTangentLine(double len) const;
    QLineF endTangentLine(double len) const;
    // The segment at length len (mm) and what is left of len on it; false
    // (index = segment count) beyond the end.
    bool segmentIndexAt(double len, int &index, double &rest) const;
    // p untouched when len lies beyond the end.
    bool pointAtLength(double len, QPointF &p) const;
    QVector<KLeadPiece> leadPieces() const;
    // Ratios 0..1 of the path length.
    double longestSegmentMidRatio() const;
    double firstLineStartRatio(bool &found) const;
    // Interiors cross (boundaryOnly false) or end points meet (true).
    bool intersectsSegment(const KCutSegment &seg, bool boundaryOnly) const;

    // The piece between the cursor (segment index, offset in mm inside it)
    // and the point delta mm further along (backwards when delta <= 0, the
    // piece then running backwards); the cursor moves there. A cursor beyond
    // the end gives an empty piece and stays.
    KCutPath subPathFromCursor(int &index, double &offset, double delta) const;
};

// Each segment replaced by its chords (arcs lose their bits, lines keep
// them); the flags of the result are left unset.
KCutPath flattenCutPath(const KCutPath &path, double tolerance);
// The start of every chord, then the end of the last one.
QVector<QPointF> pathToPoints(const KCutPath &path, double tolerance);
// The corner, in degrees, between a and the following b: 180 for a straight
// continuation, small for a sharp corner; 180 when either is shorter than 0.001 mm.
double cornerAngle(bool clockwise, bool negative, const KCutSegment &a, const KCutSegment &b);
