#pragma once

#include "document/kentity.h"

// The merge of connected lines: the selected open pieces (lines, polylines,
// splines, arcs without the closed flag) whose ends lie closer than tol (mm)
// are joined into chains, each replaced by one new entity: a polyline of the
// pieces' points (bulges 0), or a spline of straight cubic pieces when the
// chain holds a spline. A chain grows from its seed (the first piece left)
// forward at its end, and backward at its start whenever the forward search
// finds nothing; the nearest end wins, a piece's own direction before its
// reversed copy and an earlier piece before a later one at equal distance.
struct KLineMergeTolerances
{
    double join = 0; // mm: ends closer than this meet
    double polyline = 0; // mm: flattening of polylines and splines
    double arc = 0; // mm: flattening of arcs
};

struct KLineMerge
{
    // The selection after the merge: the entities that joined nothing, then
    // the merged ones in the order their chains were closed.
    KEntityList after;
    int chains = 0; // how many new entities the merge made
};

// How the nearest end is looked for: Indexed through a grid of the pieces'
// ends, Quadratic by looking at every piece each time (the plain search the
// indexed one must agree with, kept to check it).
enum class KLineSearch { Indexed, Quadratic };

KLineMerge mergeConnectedLines(const KEntityList &selection, const KLineMergeTolerances &tolerances,
                               KLineSearch search = KLineSearch::Indexed);
