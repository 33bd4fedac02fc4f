#pragma once

// The circle flying cut: circles chained so that each is entered and left
// tangentially on the way to the next, cut into fly-cut groups (kind 1) where
// the path turns sharply, where a jump would cross another circle (safe mode)
// or where a jump is too long; or, by quick interpolation, all circles as
// they are in one group (kind 4). The settings come as arguments.

#include "document/kentity.h"
#include "document/kentitytreefwd.h"
#include "editor/cutordering.h"
#include "editor/flycut.h"

#include <QLineF>
#include <QPointF>

struct KCircleFlyCutSettings
{
    bool fuzzyRecog = false; // also take closed polylines that are nearly circles
    double fuzzyRecogTol = 10; // mm
    bool sort = false;
    int sortType =
        10; // 0 nearest, 1 outside in, 2 .. 5 left, right, top, bottom first; others keep the order
    bool quickInterp = false;
    bool doSafe = false; // split where a jump crosses a circle
    double maxSpacing = 10; // mm, longest jump inside one group
    KOrderingSwitches switches;

    // The user settings and ordering switches as they stand.
    static KCircleFlyCutSettings current();
};

// A closed polyline whose cut path, flattened to 0.01 mm, keeps within
// tolerance (mm) of the distance from its box centre to its start: the centre
// and that radius.
bool recognizeCircle(const KEntityPtr &entity, double tolerance, QPointF &centre, double &radius);

// The circles of entities (recognised polylines as new circles through them,
// when asked) and the entities they came from, sorted when asked.
void collectFlyCutCircles(const KEntityList &entities, const KCircleFlyCutSettings &settings,
                          KEntityList &circles, KEntityList &before);

KEntityList buildCircleFlyCutGroups(KEntityList &circles, const KCircleFlyCutSettings &settings);

// Chains of re-started circles, broken where the travel turns by 60 degrees
// or more; the entries of circles are replaced by the re-started ones.
KEntityChains chainCircles(KEntityList &circles);
// Circle i started so that it leaves toward the centre of circle i + 1; the
// last one is copied as it is.
KEntityPtr orientCircleTowardNext(const KEntityList &circles, int i);
// A circle of radius r at c started beside the travel line from p, on the
// side nearer the end of incoming, and running on in the travel direction.
KEntityPtr orientCircleAlongTravel(double r, const QPointF &p, const QPointF &c, const QLineF &incoming);

// Without safe mode all chains joined into one; with it, each chain cut where
// the jump between two circle starts crosses a circle.
KEntityChains splitChainsAtUnsafeJumps(const KEntityChains &chains, bool doSafe);
KEntityChains splitChainAtUnsafeJumps(const KEntityList &chain, const KEntityTree &circles);
bool jumpCrossesCircle(const KCutSegment &jump, const KEntityTree &circles);
