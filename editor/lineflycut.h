#pragma once

// The line flying cut: straight lines sorted into direction classes, each
// class laid out as parallel columns across the lines, cut back and forth;
// neighbouring columns close together make one fly-cut group (kind 2).
// The settings come as arguments, so the layout runs without services.

#include "document/kentity.h"
#include "editor/flycut.h"

#include <map>

// A line, or a polyline of at most 10 vertices without arcs.
bool isFlyCutLineCandidate(const KEntityPtr &entity);

// Direction classes keyed by the integer part of (angle + 1e-8) * 10000, the
// angle in degrees in [0, 180) as QLineF measures it; opposite directions
// share a class. Polylines are taken apart; a line shorter than 1e-4 mm in
// both extents is dropped. The pieces are new lines with default attributes.
std::map<int, KEntityList> groupLinesByDirection(const KEntityList &entities);

// The fly-cut groups of the whole layout, largest class first. The travel
// direction of the columns alternates from class to class without restarting.
// cornerJoinTol, disTol: mm; disTol must not be negative.
KEntityList buildLineFlyCutGroups(const KEntityList &entities, double cornerJoinTol, double disTol);

// One class, rotated so that its lines run along y, swept and rotated back.
KEntityChains layOutDirectionClass(int key, const KEntityList &pieces, bool &towardMinusY,
                                   double cornerJoinTol, double disTol);

// The column sweep over pieces that run along y: a column is every piece whose
// box starts no further right than disTol from the leftmost remaining one;
// columns are oriented toward -y while towardMinusY, which flips per column.
// A column farther than cornerJoinTol (in x) from where the last one ended
// starts a new group.
KEntityChains sweepLineColumns(const KEntityList &pieces, bool &towardMinusY, double cornerJoinTol,
                               double disTol);
