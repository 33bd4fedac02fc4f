/*
 * Turns the selected circles, and on request polylines that are nearly circles, into groups to be
 * cut in one flight. KActionDispatch::circleFlyCut2 reads the settings once, collects the circles,
 * builds the groups and pushes one command that swaps the originals for them. Chaining picks each
 * circle's start and direction from its neighbours in the list, so any sorting has to be finished
 * before it. The chains then go through the safe-mode split and the spacing split, in that order,
 * while quick interpolation skips all of this and groups plain copies.
 */
#include "editor/circleflycut.h"

#include "document/explode.h"
#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "document/kentitytree.h"
#include "document/kgroupentity.h"
#include "document/kmodifyentitycommand.h"
#include "editor/editrule.h"
#include "editor/kactiondispatch.h"
#include "settings/kusersetting.h"

#include <QDebug>
#include <QVector2D>

#include <cmath>

namespace bgi = boost::geometry::index;

namespace {

constexpr double RecognitionChord = 0.01; // mm
// Chaining works out its own starts; this angle survives where a circle is copied as it is, as in
// quick interpolation.
constexpr double RecognisedStart = M_PI / 4; // rad
constexpr double TangentLength = 1e-8; // mm
constexpr float SmoothTurnCosine = 0.5f; // turns below 60 degrees keep the chain

QPointF centreOf(const KEntityPtr &circle)
{
    return circle->boundingRect().center();
}

double radiusOf(const KEntityPtr &circle)
{
    return (circle->xmax - circle->xmin) / 2;
}

// Normalised in double: QVector2D takes the 1e-8 mm tangent for a null vector.
QVector2D unit(const QPointF &v)
{
    const double length = std::hypot(v.x(), v.y());
    return length > 0 ? QVector2D(v / length) : QVector2D();
}

// Of the two directions of a circle started at s, the one whose end tangent
// points along travel.
KEntityPtr circleLeavingAlong(const QPointF &c, double r, const QPointF &s, const QPointF &travel)
{
    // If s equals c, atan2(0, 0) gives 0, so concentric neighbours still get a defined start
    // angle.
    const double start = std::atan2(s.y() - c.y(), s.x() - c.x());
    KEntityPtr cw(new KEntityCircle(c.x(), c.y(), r, start, true));
    const QLineF tangent = cw->cutPath().endTangentLine(TangentLength);
    // Only a positive product keeps the first circle; a null travel vector gives 0 and so falls
    // through to the opposite direction.
    if (QVector2D::dotProduct(unit(tangent.p2() - tangent.p1()), unit(travel)) > 0)
        return cw;
    return KEntityPtr(new KEntityCircle(c.x(), c.y(), r, start, false));
}

// Reorders the list in place. A type outside 0 to 5, such as the initial 10 of
// KCircleFlyCutSettings, changes nothing.
void sortCircles(KEntityList &circles, int sortType, const KOrderingSwitches &switches)
{
    switch (sortType) {
    case 0:
        sortListNearest(circles, switches);
        break;
    case 1:
        sortListOutToIn(circles, switches);
        break;
    case 2:
        sortListLeftToRight(circles, switches);
        break;
    case 3:
        sortListRightToLeft(circles, switches);
        break;
    case 4:
        sortListTopToBottom(circles, switches);
        break;
    case 5:
        sortListBottomToTop(circles, switches);
        break;
    default:
        break; // the selection order
    }
}

} // namespace

KCircleFlyCutSettings KCircleFlyCutSettings::current()
{
    const KUserSetting *u = KUserSetting::ins();
    KCircleFlyCutSettings s;
    s.fuzzyRecog = u->circleFlyCutIsFuzzyRecog();
    s.fuzzyRecogTol = u->circleFlyCutFuzzyRecogTol();
    s.sort = u->circleFlyCutIsSort();
    s.sortType = u->circleFlyCutSortType();
    s.quickInterp = u->circleFlyCutIsUseQuickInterp();
    s.doSafe = u->circleFlyCutIsDoSafe();
    s.maxSpacing = u->circleFlyCutMaxSpacing();
    s.switches = currentOrderingSwitches();
    return s;
}

// Measures every flattened segment end against the distance from the box centre to the path's
// start. With a start 50 mm out and a tolerance of 10, ends must lie strictly between 40 and 60
// mm. The outputs are written only on success.
bool recognizeCircle(const KEntityPtr &entity, double tolerance, QPointF &centre, double &radius)
{
    if (entity->type() != KEntity::PolylineType || !entity->testFlag(KEntity::Closed))
        return false;
    const QPointF m = entity->boundingRect().center();
    const KCutPath path = flattenCutPath(entity->cutPath(), RecognitionChord);
    if (path.segments.empty())
        return false;
    const double rho = QLineF(m, path.segments.front().startPoint()).length();
    // The negated comparison also rejects a distance that is not a number, and a tolerance of 0
    // rejects everything.
    for (const KCutSegment &s : path.segments)
        if (!(std::abs(rho - QLineF(m, s.endPoint()).length()) < tolerance))
            return false;
    centre = m;
    radius = rho;
    return true;
}

// Real circles enter circles as the very entities selected, recognised polylines as new ones. Only
// circles is sorted; before keeps the selection order, so after sorting the two lists no longer
// match index by index.
void collectFlyCutCircles(const KEntityList &entities, const KCircleFlyCutSettings &settings,
                          KEntityList &circles, KEntityList &before)
{
    for (const KEntityPtr &e : entities) {
        QPointF centre;
        double radius = 0;
        if (e->type() == KEntity::CircleType) {
            circles.append(e);
            before.append(e);
        } else if (settings.fuzzyRecog && recognizeCircle(e, settings.fuzzyRecogTol, centre, radius)) {
            circles.append(
                KEntityPtr(new KEntityCircle(centre.x(), centre.y(), radius, RecognisedStart, false)));
            before.append(e);
        }
    }
    if (settings.sort)
        sortCircles(circles, settings.sortType, settings.switches);
}

KEntityPtr orientCircleTowardNext(const KEntityList &circles, int i)
{
    if (i == circles.size() - 1)
        return circles.at(i)->clone();
    const QPointF c = centreOf(circles.at(i)), n = centreOf(circles.at(i + 1)), d = n - c;
    const double r = radiusOf(circles.at(i));
    const double len = std::hypot(d.x(), d.y());
    // The direction to the next centre turned clockwise: leaving there
    // counter-clockwise heads straight for it.
    const QPointF s = len > 0 ? c + r * QPointF(d.y(), -d.x()) / len : c;
    return circleLeavingAlong(c, r, s, d);
}

KEntityPtr orientCircleAlongTravel(double r, const QPointF &p, const QPointF &c, const QLineF &incoming)
{
    const QPointF w = p - c;
    const double len = std::hypot(w.x(), w.y());
    // The two candidates are the ends of the diameter square to the travel line. With p = (0, 0),
    // c = (100, 0) and r = 10 they are a = (100, 10) and b = (100, -10); if the previous circle
    // ended at (0, -10), b is nearer and the jump is parallel to the travel. A tie takes a.
    const QPointF side = len > 0 ? r * QPointF(w.y(), -w.x()) / len : QPointF();
    const QPointF a = c + side, b = c - side;
    const QPointF q = incoming.p2();
    const QPointF s = QLineF(q, a).length() <= QLineF(q, b).length() ? a : b;
    return circleLeavingAlong(c, r, s, c - p);
}

// Walks the list once, comparing the direction in which the previous circle ends with the line
// from its centre to the current one. For centres (0, 0), (100, 0) and (100, 100) the first circle
// leaves along +x, so the second joins with a cosine of 1. The second also leaves along +x, giving
// 0 for the third, which opens a new chain.
KEntityChains chainCircles(KEntityList &circles)
{
    KEntityChains chains;
    KEntityList chain;
    KCutPath previous;
    for (int i = 0; i < circles.size(); ++i) {
        KEntityPtr next;
        if (i == 0) {
            next = orientCircleTowardNext(circles, i);
            chain.append(next->clone());
        } else {
            const QLineF tangent = previous.endTangentLine(TangentLength);
            const QPointF from = centreOf(circles.at(i - 1)), to = centreOf(circles.at(i));
            // Equal centres give a null vector and thus 0, so a circle concentric with the one
            // before it begins a new chain.
            const float turn = QVector2D::dotProduct(unit(tangent.p2() - tangent.p1()), unit(to - from));
            if (turn > SmoothTurnCosine) {
                next = orientCircleAlongTravel(radiusOf(circles.at(i)), from, to, tangent);
                chain.append(next);
            } else {
                if (!chain.isEmpty()) {
                    chains.append(chain);
                    chain.clear();
                }
                // A new chain has no incoming direction to respect, so its first circle aims at
                // the one after it.
                next = orientCircleTowardNext(circles, i);
                chain.append(next->clone());
            }
        }
        circles[i] = next;
        // The next pass must measure the turn from the circle as re-started here, not as it was
        // collected.
        previous = next->cutPath();
    }
    if (!chain.isEmpty())
        chains.append(chain);
    return chains;
}

bool jumpCrossesCircle(const KCutSegment &jump, const KEntityTree &circles)
{
    const QRectF box = QRectF(jump.startPoint(), jump.endPoint()).normalized();
    // The tree only narrows the search by bounding boxes; the cut path test below decides. The box
    // is normalised because a jump may run left or up.
    KTreeEntries candidates = queryIntersects(circles, treeBox(box));
    for (const KTreeEntry &candidate : candidates)
        if (candidate.second->cutPath().intersectsSegment(jump, false))
            return true;
    return false;
}

KEntityChains splitChainAtUnsafeJumps(const KEntityList &chain, const KEntityTree &circles)
{
    // A closed circle ends where it starts, so the jump runs from start point to start point. The
    // test reads circle j + 1, so j must stay below the last index.
    return splitChainWhere(chain, [&](int j) {
        return jumpCrossesCircle(KCutSegment(chain.at(j)->startPoint(), chain.at(j + 1)->startPoint()),
                                 circles);
    });
}

KEntityChains splitChainsAtUnsafeJumps(const KEntityChains &chains, bool doSafe)
{
    if (!doSafe) {
        // The turns found by chaining are not kept: one flight through all.
        KEntityList all;
        for (const KEntityList &chain : chains)
            all.append(chain);
        return {all};
    }
    // The tree takes in the circles of all chains, so a jump is also tested against circles
    // outside its own chain.
    KTreeEntries entries;
    for (const KEntityList &chain : chains)
        for (const KEntityPtr &c : chain)
            entries.emplace_back(entityTreeBox(*c), c);
    const KEntityTree tree(entries.begin(), entries.end());
    KEntityChains pieces;
    for (const KEntityList &chain : chains)
        pieces.append(splitChainAtUnsafeJumps(chain, tree));
    return pieces;
}

// Without quick interpolation the entries of circles are replaced by re-started ones; with it the
// list is left alone and no spacing limit applies.
KEntityList buildCircleFlyCutGroups(KEntityList &circles, const KCircleFlyCutSettings &settings)
{
    KEntityChains chains;
    if (settings.quickInterp) {
        chains.append(cloneEntities(circles));
    } else {
        chains = chainCircles(circles);
        chains = splitChainsAtUnsafeJumps(chains, settings.doSafe);
        // Spacing has to come last: without safe mode the step before joins everything into one
        // chain and would undo these cuts.
        chains = splitChainsBySpacing(chains, settings.maxSpacing);
    }
    const KEntity::FlyCutKind kind =
        settings.quickInterp ? KEntity::FlyCutQuickCircle : KEntity::FlyCutSmooth;
    KEntityList groups;
    for (const KEntityList &chain : chains)
        groups.append(makeFlyCutGroup(chain, kind));
    return groups;
}

void KActionDispatch::circleFlyCut2()
{
    if (!editrule::allows("飞切"))
        return;
    const KEntityList selected = KDocument::ins()->selectedCutEntities();
    if (selected.isEmpty())
        return;
    const KCircleFlyCutSettings settings = KCircleFlyCutSettings::current();
    KEntityList circles, before;
    collectFlyCutCircles(selected, settings, circles, before);
    // A flight needs a jump between two circles, so a single one leaves the drawing as it is.
    if (circles.size() < 2)
        return;
    const KEntityList groups = buildCircleFlyCutGroups(circles, settings);
    // The fly-cut groups go in wrapped in one outer group. Selected entities that were not taken
    // as circles are absent from before and so are not part of the replacement.
    push(new KModifyEntityCommand(before, {KEntityPtr(new KEntityGroup(groups))},
                                  QStringLiteral("circleFlyCut")));
}

void KActionDispatch::circleFlyCut()
{
    // It changes no drawing: it waits for nothing.
    const KEntityList selected = KDocument::ins()->selectedEntities();
    if (selected.isEmpty())
        return;
    qInfo() << "圆飞切测试==" << selected.size();
    // Computes what the layout would take and leaves the drawing alone.
    KEntityList circles, before;
    collectFlyCutCircles(selected, KCircleFlyCutSettings::current(), circles, before);
}
