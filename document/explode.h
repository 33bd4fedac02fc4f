#pragma once

// Explosion of composite entities into drawable primitives, and conversions
// between entities, cut paths and point sequences.

#include "document/kentity.h"
#include "document/kpolylineentity.h"

#include <QPainterPath>

#include <vector>

using KPolylinePtr = QSharedPointer<KEntityPolyline>;

// Groups into their members (a fly-cut group stays whole unless
// splitFlyCutGroups, and only at the top), texts, barcodes and hatches into
// their primitives; other kinds come back as themselves, not copied.
KEntityList explodeEntity(const KEntityPtr &entity, bool splitFlyCutGroups, bool unused = false);
KEntityList explodeEntities(const KEntityList &entities, bool splitFlyCutGroups, bool unused = false);
KEntityList cloneEntities(const KEntityList &entities);

// A line or arc entity with default attributes.
KEntityPtr segmentToEntity(const KCutSegment &segment);
// An arc becomes plain lines through its polygon at the tolerance (mm); a line is copied.
KSegmentList segmentToLinePath(const KCutSegment &segment, double tolerance);
// One zero-length segment becomes a point; anything else a polyline through
// the path's chords (an empty path an empty polyline).
KEntityPtr cutPathToEntity(const KCutPath &path);
// Arcs give all their polygon points, lines their start, then the last end
// (so an arc's end shows twice when a segment follows it).
KPolylinePtr cutPathToPolyline(const KCutPath &path, double tolerance);
std::vector<QPointF> cutPathToPoints(const KCutPath &path, double tolerance);
KPolylinePtr polylineFromPoints(const std::vector<QPointF> &points, bool forward);
KPolylinePtr polylineFromPointVector(const std::vector<QPointF> &points);
KEntityList outlineToPolylines(const QPainterPath &outline, double unused, bool simplify);
// A cubic from the end of a to the start of b, handles h mm along the
// tangents, as lines at the user's spline tolerance.
KSegmentList bridgeCutPaths(const KCutPath &a, const KCutPath &b, double h);

QRectF cutPathBoundingRect(const KCutPath &path);
QRectF entityPathBoundingRect(const KEntityPtr &entity, double tolerance);
QRectF entitiesPathBoundingRect(const KEntityList &entities, double tolerance);
