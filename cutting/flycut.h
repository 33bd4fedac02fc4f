#pragma once

// The flying cut's records: what each figure type turns into before a line
// is written. Pure functions of the entities and the settings handed in; the
// programs that stream them to the card live in flycut.cpp.
// Points are drawing mm; the programs map and scale them.

#include "document/kentity.h"
#include "geometry/kcutsegment.h"

#include <QList>
#include <QPointF>

#include <array>
#include <utility>

namespace flycut {

// Fly-cut types of the job controller's flyCutType.
enum Type { Rectangle = 0, Circle = 1, Runway = 2, StraightLine = 3 };

// Start corners of startCutIndex: 0 top left, 1 top right, 2 bottom left,
// 3 bottom right (largest y is the top).
bool validCorner(int startCutIndex);

// Orders two copies of one layer's entities by their start points: rows by y
// first, columns by x first, each direction from the start corner; the
// second key decides only between equal first keys (exactly equal: grouping
// with a tolerance is the caller's). A corner outside 0 .. 3 leaves both.
void sortFlyCutByStartCorner(KEntityList &columns, KEntityList &rows, int startCutIndex);

// One circle of a circle flying cut. The head enters at entry, runs the full
// circle in its own direction, goes on to exit and leaves along the common
// tangent to nextEntry on the next circle. exit == entry where no tangent is
// taken (the last circle, a gap, concentric circles).
struct CircleFlyRecord
{
    QPointF centre;
    QPointF entry;
    QPointF exit;
    QPointF nextEntry; // not used on the last circle of a group
    QPointF nextCentre; // (0, 0) on the last circle; kept, not used
    int layer = 0;
    bool clockwise = false;
    double entryAngle = 0; // rad, centre to entry; set on the first circle of a group
};
using CircleFlyGroup = QList<CircleFlyRecord>;

// The circles grouped by layer (ascending), in intake order within a layer.
// tolerance: mm, of the cut paths; maxCircleDistance: mm between the rims
// beyond which the head does not take the tangent. An entity whose path has
// no arc is left out.
QList<CircleFlyGroup> buildCircleFlyGroups(const KEntityList &circles, double tolerance,
                                           double maxCircleDistance);

// One straight edge of a rectangle flying cut.
struct FlySegment
{
    KCutSegment segment;
    int layer = 0;
};
using FlySegmentList = QList<FlySegment>;

enum EdgeKind { Horizontal = 8, Vertical = 9 };

// The edge along which the rectangle's row (Horizontal) or column
// (Vertical) is flown out, and the one it is flown back along.
KCutSegment leadingEdge(const QRectF &box, EdgeKind kind, int startCutIndex);
KCutSegment returnEdge(const QRectF &box, EdgeKind kind, int startCutIndex);

// The return edges of the rectangles of row, last rectangle first.
void appendReturnEdges(const KEntityList &row, FlySegmentList &out, EdgeKind kind, int startCutIndex);

// Per non-empty layer (ascending), one list of horizontal and one of
// vertical edges: every row flown out along one side of its rectangles and
// back along the other, then every column the same way. Rows and columns are
// told apart by start points more than 0.1 mm apart. Empty for a corner
// outside 0 .. 3.
std::pair<QList<FlySegmentList>, QList<FlySegmentList>> buildRectangleFlySegments(const KEntityList &rectangles,
                                                                                  int startCutIndex);

// One runway (two straight sides along x joined by half circles), visited
// Q0 -> Q1 (half circle) -> Q2 (side) -> Q3 (half circle) -> Q0 (side).
struct RunwayFlyRecord
{
    int layer = 0;
    std::array<QPointF, 4> q;
    int rowParity = 1; // row number modulo 2; 1 for the first row
    bool clockwise = false; // the half circles run clockwise
};

// Corners of a runway: top left, top right, bottom right, bottom left.
using RunwayCorners = std::array<QPointF, 4>;

// The corners of a runway from the start points of its first four path
// segments and its direction; false (corners untouched) when the path has
// fewer than four segments or P0 and P2 share an x or a y.
bool runwayCorners(const KCutPath &path, bool clockwise, RunwayCorners &corners);

// Fills q, rowParity and clockwise of record for the row number row (from 1).
void orientRunwayRecord(RunwayFlyRecord &record, const RunwayCorners &corners, int row, int startCutIndex);

// The runways in cutting order: rows from the start corner, each row
// flown the other way than the one before. Rows break where Q0's y moves by
// more than distanceOffset (mm). Runways without defined corners are left
// out, each with a log line. Empty for a corner outside 0 .. 3.
QList<RunwayFlyRecord> buildRunwayFlyRecords(const KEntityList &runways, double tolerance, int startCutIndex,
                                             double distanceOffset);

} // namespace flycut
