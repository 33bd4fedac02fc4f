/*
 * Keeps the drawing as entries of bounding box and entity in a spatial tree. An edit first drops
 * the breakpoint state, changes the tree under the lock and then notes a new picture revision. The
 * cut-order and selection lists share one walk that filters, sorts and renumbers as asked. Picking
 * turns the screen point into world coordinates, takes the entries whose boxes lie near it and
 * then measures exact distances; window selection likewise uses boxes first and the flattened
 * shape only for crossing. Trees of compensated paths or primitives are built from a copied entity
 * list, outside the lock.
 */
#include "document/kdocument.h"

#include "document/canvasview.h"
#include "document/explode.h"
#include "document/kentitytree.h"
#include "document/kgroupentity.h"
#include "document/picturerevision.h"
#include "settings/cuttersettings.h"
#include "settings/kusersetting.h"

#include <QVector2D>

#include <algorithm>
#include <cmath>

namespace {

using Lock = settingsstore::Lock;

// Candidates of picking and snapping are compared in single precision.
float squaredDistance(const QPointF &a, const QPointF &b)
{
    // The difference is taken in double and only then narrowed, so points far from the origin keep
    // their small distances.
    return QVector2D(a - b).lengthSquared();
}

// The closest candidate; a later one replaces it only when strictly nearer.
struct Closest
{
    QPointF world;
    explicit Closest(const QPointF &w)
        : world(w)
    { }
    bool found = false;
    QPointF point;
    float distance2 = 0;

    void offer(const QPointF &candidate)
    {
        // DBL_MAX is finite and would pass the first two tests, so it is refused by name.
        if (!std::isfinite(candidate.x()) || !std::isfinite(candidate.y()) || candidate.x() == DBL_MAX)
            return;
        const float d2 = squaredDistance(candidate, world);
        // The found flag decides for the first candidate, since distance2 starts at 0 and nothing
        // could be nearer than that.
        if (!found || d2 < distance2) {
            found = true;
            point = candidate;
            distance2 = d2;
        }
    }
    // Within radius screen pixels at the view's factor.
    bool within(double factor, double radius) const
    {
        // The distance is in world units until the factor turns it into pixels: 0.4 mm at factor
        // 10 is 4 pixels and lies within 5, while exactly 5 pixels does not.
        return found && std::sqrt(distance2) * float(factor) < float(radius);
    }
};

KTreeBox square(const QPointF &centre, double half)
{
    return treeBox(centre.x() - half, centre.y() - half, centre.x() + half, centre.y() + half);
}

bool insideClosed(const QPointF &p, const KTreeBox &r)
{
    return p.x() >= r.min_corner().x() && p.x() <= r.max_corner().x() && p.y() >= r.min_corner().y() &&
        p.y() <= r.max_corner().y();
}

// Closed segment against closed rectangle (Liang-Barsky).
bool segmentTouches(const QPointF &a, const QPointF &b, const KTreeBox &r)
{
    if (insideClosed(a, r) || insideClosed(b, r))
        return true;
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    // A point a + t * (b - a) is on the inner side of edge i while p[i] * t <= q[i]. For a box
    // from 0 to 10 and a segment from (-5, 5) to (15, 5), the left edge gives t0 = 5/20 = 0.25 and
    // the right edge t1 = 15/20 = 0.75; since t0 <= t1, the part between them is inside.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.min_corner().x(), r.max_corner().x() - a.x(), a.y() - r.min_corner().y(),
                         r.max_corner().y() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so it is either wholly outside it or not limited
        // by it; dividing by p[i] is not possible here.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    return true;
}

// Whether a primitive, flattened at one screen pixel, crosses the window.
bool primitiveCrosses(const KEntity &primitive, double tolerance, const KTreeBox &window)
{
    // A primitive without points counts as crossing, which leaves the decision to the box query
    // that brought its entity here.
    const std::vector<QPointF> points = primitive.toPoints(tolerance);
    if (points.empty())
        return true;
    if (points.size() == 1)
        return insideClosed(points.front(), window);
    for (std::size_t i = 1; i < points.size(); ++i)
        if (segmentTouches(points[i - 1], points[i], window))
            return true;
    return false;
}

bool selectable(const KEntity &e, bool allowMarks)
{
    return allowMarks || !e.testFlag(KEntity::Marked);
}

KTreeBox compensatedBox(const KEntity &entity)
{
    const KPolylinePtr outline = cutPathToPolyline(entity.compensatedPath(), 0.05);
    return entityTreeBox(*outline);
}

KEntityTree compensatedTreeOf(const KEntityList &entities)
{
    // The key is the box of the compensated path, but the entry holds the entity itself, so a hit
    // leads straight back to it.
    KEntityTree tree;
    for (const KEntityPtr &e : entities)
        tree.insert(KTreeEntry(compensatedBox(*e), e));
    return tree;
}

} // namespace

KDocument::KDocument() : m_tree(std::make_unique<KEntityTree>()), m_compensatedTree(std::make_unique<KEntityTree>()) {}

KDocument::~KDocument() = default;

KDocument *KDocument::ins()
{
    static KDocument document;
    return &document;
}

void KDocument::forgetBreakpoint() const
{
    // Each setting is written only when it is on, so an edit with no breakpoint pending changes no
    // setting.
    KUserSetting *s = KUserSetting::ins();
    if (s->isAllowBreakPointCut())
        s->set_isAllowBreakPointCut(false);
    if (s->isBreakPointLocating())
        s->set_isBreakPointLocating(false);
}

void KDocument::addEntity(const KEntityPtr &entity)
{
    forgetBreakpoint();
    if (!entity)
        return;
    {
        Lock lock(m_mutex);
        m_tree->insert(KTreeEntry(entityTreeBox(*entity), entity));
    }
    picturerevision::note();
}

void KDocument::removeEntity(const KEntityPtr &entity)
{
    forgetBreakpoint();
    if (!entity)
        return;
    {
        Lock lock(m_mutex);
        // The entry is matched by box and pointer together, so the entity must still have the box
        // it was stored with; with a different box the old entry would stay in the tree.
        m_tree->remove(KTreeEntry(entityTreeBox(*entity), entity));
    }
    picturerevision::note();
}

void KDocument::clear()
{
    forgetBreakpoint();
    {
        Lock lock(m_mutex);
        m_tree->clear();
    }
    picturerevision::note();
}

int KDocument::count() const
{
    Lock lock(m_mutex);
    return int(m_tree->size());
}

KEntityList KDocument::entities() const
{
    Lock lock(m_mutex);
    return treeEntities(*m_tree);
}

KEntityList KDocument::selectedEntities() const
{
    return listed([](const KEntity &e) { return e.isSelected(); }, Order::Tree);
}

KEntityList KDocument::unselectedEntities() const
{
    return listed([](const KEntity &e) { return !e.isSelected(); }, Order::Tree);
}

int KDocument::selectedCount() const
{
    Lock lock(m_mutex);
    return int(std::count_if(m_tree->begin(), m_tree->end(),
                             [](const KTreeEntry &entry) { return entry.second->isSelected(); }));
}

int KDocument::flattenCount() const
{
    // A group on layer 0 is skipped with all its members, and a group inside a group counts as
    // one. A group of 3 and a line on layer 1 plus a line on layer 0 give 4.
    int n = 0;
    Lock lock(m_mutex);
    for (const KTreeEntry &entry : *m_tree) {
        const KEntity &e = *entry.second;
        if (e.layer() == 0)
            continue;
        if (e.type() == KEntity::GroupType)
            n += static_cast<const KEntityGroup &>(e).members().size();
        else
            ++n;
    }
    return n;
}

KEntityList KDocument::listed(bool (*keep)(const KEntity &), Order order) const
{
    // keep is a plain function pointer, so the lambdas passed in cannot capture anything. It runs
    // under the lock for every entity and should stay a simple test.
    KEntityList out;
    Lock lock(m_mutex);
    if (order == Order::CutRenumbered) // most entities; the other lists keep few
        out.reserve(int(m_tree->size()));
    for (const KTreeEntry &entry : *m_tree)
        if (keep(*entry.second))
            out.append(entry.second);
    if (order == Order::Tree)
        return out;
    // Stable: equal numbers keep tree order, so that the same drawing always
    // cuts in the same sequence.
    std::stable_sort(out.begin(), out.end(),
                     [](const KEntityPtr &a, const KEntityPtr &b) { return a->cutOrder < b->cutOrder; });
    // Cut orders 5, 2, 2 are sorted to 2, 2, 5 and become 1, 2, 3. Entities that keep turned away
    // hold their old numbers, which may then equal new ones.
    if (order == Order::CutRenumbered)
        for (int i = 0; i < out.size(); ++i)
            out.at(i)->cutOrder = i + 1;
    return out;
}

KEntityList KDocument::markedEntities() const
{
    return listed([](const KEntity &e) { return e.testFlag(KEntity::Marked); }, Order::Cut);
}

KEntityList KDocument::cutEntities() const
{
    return listed([](const KEntity &e) { return e.layer() != 0; }, Order::CutRenumbered);
}

KEntityList KDocument::orderedEntities() const
{
    return listed([](const KEntity &) { return true; }, Order::CutRenumbered);
}

KEntityList KDocument::selectedCutEntities() const
{
    // The selection is tested after the renumbering, so the numbers here can have gaps: if the
    // second and fifth are selected, they stay 2 and 5.
    KEntityList out;
    for (const KEntityPtr &e : cutEntities())
        if (e->isSelected())
            out.append(e);
    return out;
}

KTreeEntries KDocument::query(const QRectF &window) const
{
    Lock lock(m_mutex);
    return queryIntersects(*m_tree, treeBox(window));
}

void KDocument::visitWindow(const QRectF &window,
                            const std::function<void(const std::vector<const KTreeEntry *> &)> &look) const
{
    // One buffer per thread: a frame of a large drawing allocates nothing.
    thread_local std::vector<const KTreeEntry *> hits;
    // The lock is held until look returns because hits points at entries inside the tree, which an
    // insertion or removal could move or destroy. A nested call on the same thread would also
    // reuse the buffer being read.
    Lock lock(m_mutex);
    queryIntersects(*m_tree, treeBox(window), hits);
    look(hits);
}

KTreeEntries KDocument::queryTree(const KEntityTree &tree, const QRectF &window)
{
    return queryIntersects(tree, treeBox(window));
}

const KEntityTree &KDocument::buildCutPathTree()
{
    // The tree is computed from a copied list without the lock, so other threads wait only for the
    // final move. The returned reference outlives the lock, and the next build replaces the
    // contents behind it.
    KEntityTree tree = compensatedTreeOf(entities());
    Lock lock(m_mutex);
    *m_compensatedTree = std::move(tree);
    return *m_compensatedTree;
}

KEntityTree KDocument::compensatedPathTree() const
{
    return compensatedTreeOf(explodeEntities(entities(), false, false));
}

KEntityTree KDocument::explodedEntityTree() const
{
    KEntityTree tree;
    for (const KEntityPtr &p : explodeEntities(entities(), false, false))
        tree.insert(KTreeEntry(entityTreeBox(*p), p));
    return tree;
}

KTreeEntries KDocument::queryExploded(const QRectF &window) const
{
    // The whole drawing is exploded anew on each call; for several windows it is cheaper to take
    // explodedEntityTree once and pass it to queryTree.
    return queryIntersects(explodedEntityTree(), treeBox(window));
}

int KDocument::layerIndex(const QString &name)
{
    Lock lock(m_mutex);
    const auto it = m_layerNames.constFind(name);
    if (it != m_layerNames.cend())
        return it.value();
    // Names are never removed one by one, so size + 1 is always an unused number. A name beyond
    // the limit is not stored and gets 0 again each time it is asked.
    const int n = m_layerNames.size() + 1;
    if (n > MaxNamedLayers)
        return 0;
    m_layerNames.insert(name, n);
    return n;
}

QMap<QString, int> KDocument::layerNames() const
{
    Lock lock(m_mutex);
    return m_layerNames;
}

void KDocument::clearLayerNames()
{
    Lock lock(m_mutex);
    m_layerNames.clear();
}

QPointF KDocument::nearest(const QPointF &screen, Filter filter) const
{
    const KViewTransform view = KCanvasView::ins().viewTransform();
    const QPointF w = view.toWorld(screen);
    Closest closest(w);
    for (const KTreeEntry &entry : query(boxRect(square(w, view.toWorldLength(PickRadius))))) {
        if (filter == Filter::Selected && !entry.second->isSelected())
            continue;
        closest.offer(entry.second->nearestPoint(w));
    }
    // The query covers a square, the pick radius a circle, so a point near a corner of the square
    // can still be refused here. The screen point then comes back unchanged.
    return closest.within(view.factor, PickRadius) ? view.toScreen(closest.point) : screen;
}

QPointF KDocument::snap(const QPointF &screen, Filter filter) const
{
    const KViewTransform view = KCanvasView::ins().viewTransform();
    const QPointF w = view.toWorld(screen);
    Closest closest(w);
    for (const KTreeEntry &entry : query(boxRect(square(w, view.toWorldLength(PickRadius))))) {
        const KEntityPtr &e = entry.second;
        if (filter == Filter::Selected && !e->isSelected())
            continue;
        closest.offer(e->startPoint());
        // The end point of a closed entity adds nothing to its start, so it is offered for open
        // ones only.
        if (!e->isClosed())
            closest.offer(e->endPoint());
        closest.offer(e->boundingRect().center());
        for (const QPointF &v : e->innerVertices())
            closest.offer(v);
    }
    // Offered outside the loop, so it can be snapped to in an empty drawing and under either
    // filter.
    closest.offer(KUserSetting::ins()->currentRelativeZero());
    if (closest.within(view.factor, PickRadius))
        return view.toScreen(closest.point);
    // Points on the contour are tried only when no snap point is in reach: a vertex 4 pixels away
    // wins over a contour point 1 pixel away.
    return nearest(screen, filter);
}

QPointF KDocument::nearestPoint(const QPointF &screen) const
{
    return nearest(screen, Filter::All);
}

QPointF KDocument::nearestPointSelected(const QPointF &screen) const
{
    return nearest(screen, Filter::Selected);
}

QPointF KDocument::snapPoint(const QPointF &screen) const
{
    return snap(screen, Filter::All);
}

QPointF KDocument::snapPointSelected(const QPointF &screen) const
{
    return snap(screen, Filter::Selected);
}

void KDocument::select(const QPointF &p1, const QPointF &p2)
{
    KCanvasView &canvas = KCanvasView::ins();
    const KViewTransform view = canvas.viewTransform();
    const QPointF w1 = view.toWorld(p1);
    const QPointF w2 = view.toWorld(p2);
    const double u = view.toWorldLength(PickRadius);
    // The window grows by the pick radius on every side, for a drag as well as a click, so an
    // entity reaching slightly past the dragged frame still counts as covered.
    const KTreeBox window = treeBox(std::min(w1.x(), w2.x()) - u, std::min(w1.y(), w2.y()) - u,
                                    std::max(w1.x(), w2.x()) + u, std::max(w1.y(), w2.y()) + u);
    const bool allowMarks = cutterSettings().allowSelectMark();

    if (p1 == p2) { // QPointF compares fuzzily
        KTreeEntries found;
        {
            Lock lock(m_mutex);
            found = queryIntersects(*m_tree, window);
        }
        bool hit = false;
        for (const KTreeEntry &entry : found) {
            const KEntityPtr &e = entry.second;
            if (std::sqrt(squaredDistance(e->nearestPoint(w1), w1)) >= float(u))
                continue;
            // The first entity in range ends the search, in query order and not by distance. One
            // that may not be selected still counts as a hit, so clicking it does not clear the
            // selection.
            hit = true;
            if (selectable(*e, allowMarks))
                e->setFlag(KEntity::Selected, !e->isSelected());
            break;
        }
        if (!hit && KUserSetting::ins()->pressOutEntityUnChecked()) {
            for (const KEntityPtr &e : entities()) {
                e->setFlag(KEntity::Selected, false);
                for (const KEntityPtr &piece : explodeEntity(e, false, false))
                    piece->setFlag(KEntity::AlreadyCut, false);
            }
        }
    } else {
        KTreeEntries inside, touched;
        {
            Lock lock(m_mutex);
            inside = queryCoveredBy(*m_tree, window);
            // Screen x decides the mode, and a purely vertical drag also selects by crossing.
            if (p2.x() <= p1.x())
                touched = queryIntersects(*m_tree, window);
        }
        for (const KTreeEntry &entry : inside)
            if (selectable(*entry.second, allowMarks))
                entry.second->setFlag(KEntity::Selected, true);
        const double pixel = view.toWorldLength(1);
        for (const KTreeEntry &entry : touched) {
            const KEntityPtr &e = entry.second;
            if (e->isSelected() || !selectable(*e, allowMarks))
                continue;
            // A box that meets the window is not enough: a large circle drawn around a small
            // window has such a box, yet its line never enters the window, so the pieces are
            // tested one by one.
            for (const KEntityPtr &piece : explodeEntity(e, false, false)) {
                if (primitiveCrosses(*piece, pixel, window)) {
                    e->setFlag(KEntity::Selected, true);
                    break;
                }
            }
        }
    }
    canvas.requestUpdate();
}
