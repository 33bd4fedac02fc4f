#pragma once

// Chaining of path pieces into one travel, and the turning measure it and the
// path interpolation share.

#include <QPointF>

// The turn at B of the travel A -> B -> C, in radians: 0 for a straight
// continuation, pi for a reversal; 0 when either leg is shorter than 1e-6.
double turnAngle(const QPointF &a, const QPointF &b, const QPointF &c);

#include <vector>

// A piece of a travel: its points in order. A piece whose first and last
// points lie within 0.001 mm is closed and may be entered at any vertex.
using KPathPiece = std::vector<QPointF>;

// Orders the pieces into one travel by nearest neighbour with a turning cost
// and puts a short connecting piece between every two of them: the result
// alternates cut piece, connection, cut piece ... Pieces of at most 9 points
// are taken apart into their line pieces first; line pieces are ordered
// class by class of direction. Empty pieces are dropped.
std::vector<KPathPiece> chainPathPieces(const std::vector<KPathPiece> &pieces);

// The pieces in travel order from position, each possibly reversed or (when
// closed) restarted at another vertex; position is left at the end of the
// last piece. Empty pieces are dropped.
std::vector<KPathPiece> orderPieces(const std::vector<KPathPiece> &pieces, QPointF &position);
