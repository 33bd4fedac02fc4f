#pragma once

// Cutting of one flattened piece at the rectangle of a block: what lies in the
// block (edges included), extended past the boundary by the overlap so that
// the work of neighbouring blocks overlaps, and what is left for the others.
// Rectangles are Qt's: top is the smaller y.

#include "document/kentity.h"
#include "geometry/curves.h"

#include <QRectF>
#include <QVector>

struct SplitBlockSettings;

// The piece's parts inside the block rectangle go to inside, the rest to
// outside; both empty when the piece does not reach the block.
void splitPieceAtBlock(const SplitBlockSettings &settings, const KEntityPtr &piece, const QRectF &block,
                       double tolerance, KEntityList &inside, KEntityList &outside);

// Corrects the classes of a piece's points clipped at block within the
// margins (mm): excursions out of the block that stay within the margins
// count as inside, and inside slivers along the bottom and right edges are
// left to the neighbouring blocks.
void adjustMarginClasses(const QRectF &block, QVector<ClippedPoint> &points, double marginX, double marginY);

// Whether inner lies in outer, edges included; boxes of no width or height
// count (unlike QRectF, which takes them as null).
bool boxContains(const QRectF &outer, const QRectF &inner);
// Whether the interiors overlap; a box of no width or height still counts.
bool boxesOverlap(const QRectF &a, const QRectF &b);

// The point d (mm) from a toward b, or b itself when it is nearer; coordinates
// below 0.001 in size become exactly 0.
QPointF pointToward(const QPointF &a, const QPointF &b, double d);
