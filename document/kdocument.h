#pragma once

// The one drawing of the process: every entity in a spatial index, the map of
// DXF layer names, the cut-order lists, window queries, picking, snapping and
// selection in screen coordinates, and the index of compensated cut paths
// that the lead-wire check reads.
//
// The cutting thread reads the drawing (cutEntities, selectedCutEntities,
// entities, count) while the user-interface thread changes it, so every
// operation that reads or changes the index holds the store's mutex. Picking
// and selection copy what the index answers and test the entities after
// releasing it; entities never change geometry while they are stored.

#include "document/kentity.h"
#include "document/kentitytreefwd.h"
#include "settings/propertystore.h"

#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

class KDocument
{
public:
    static constexpr double PickRadius = 5; // screen pixels
    static constexpr int MaxNamedLayers = 16;

    static KDocument *ins();
    KDocument(const KDocument &) = delete;
    KDocument &operator=(const KDocument &) = delete;

    // Content. Each change forgets a resumable interrupted cut.
    void addEntity(const KEntityPtr &entity);
    // Removes one entry equal to (current box, entity); nothing when there is none.
    void removeEntity(const KEntityPtr &entity);
    // Empties the index; the layer names and the compensated tree stay.
    void clear();

    int count() const;
    KEntityList entities() const; // tree order
    KEntityList selectedEntities() const;
    KEntityList unselectedEntities() const;
    int selectedCount() const;
    // As the canvas counts: layer 0 nothing, a group its members, others 1.
    int flattenCount() const;

    // Cut-order lists. Entities with equal cut order keep their tree order,
    // so the cut sequence is reproducible.
    // Marked entities by cut order; the numbers stay as they are.
    KEntityList markedEntities() const;
    // Layers 1 to 16 by cut order, renumbered 1 .. n.
    KEntityList cutEntities() const;
    // Every entity by cut order, renumbered 1 .. n.
    KEntityList orderedEntities() const;
    // cutEntities (all of them renumbered), then the selected ones.
    KEntityList selectedCutEntities() const;

    // World rectangle (mm); entries whose box meets it, tree order.
    KTreeEntries query(const QRectF &window) const;
    static KTreeEntries queryTree(const KEntityTree &tree, const QRectF &window);
    // Runs look over the entries in the window while the document is locked,
    // handing it the tree's own entries: nothing is copied, and look must
    // neither keep the addresses nor call back into the document.
    void visitWindow(const QRectF &window, const std::function<void(const std::vector<const KTreeEntry *> &)> &look) const;

    // Rebuilds the document's tree of compensated cut paths; later edits do
    // not update it. For the user-interface thread.
    const KEntityTree &buildCutPathTree();
    const KEntityTree &cutPathTree() const { return *m_compensatedTree; }
    // The same over the primitives of every entity, in a new tree.
    KEntityTree compensatedPathTree() const;
    // One entry per primitive, keyed by the primitive's own box.
    KEntityTree explodedEntityTree() const;
    KTreeEntries queryExploded(const QRectF &window) const;

    // The layer of a DXF layer name: the first 16 names get 1 .. 16 in the
    // order asked, every further name 0 (drawn, never cut).
    int layerIndex(const QString &name);
    QMap<QString, int> layerNames() const;
    void clearLayerNames();

    // Screen points in and out, with the canvas's factor and offset; the pick
    // radius is 5 pixels.
    QPointF nearestPoint(const QPointF &screen) const;
    QPointF nearestPointSelected(const QPointF &screen) const;
    QPointF snapPoint(const QPointF &screen) const;
    QPointF snapPointSelected(const QPointF &screen) const;
    // A click (p1 fuzzily equal to p2) toggles the first entity hit; a drag
    // selects by window, and leftwards also by crossing. Then a repaint.
    void select(const QPointF &p1, const QPointF &p2);

private:
    KDocument();
    ~KDocument();

    enum class Filter { All, Selected };
    enum class Order { Tree, Cut, CutRenumbered };
    // The entities kept, in the order asked. The walk, sort and renumbering
    // all run under the lock, so that two threads never renumber at once.
    KEntityList listed(bool (*keep)(const KEntity &), Order order) const;
    QPointF nearest(const QPointF &screen, Filter filter) const;
    QPointF snap(const QPointF &screen, Filter filter) const;
    void forgetBreakpoint() const;

    mutable settingsstore::Mutex m_mutex; // guards m_tree, m_compensatedTree and m_layerNames
    QMap<QString, int> m_layerNames;
    // Held apart so that this header needs no R-tree; never null.
    const std::unique_ptr<KEntityTree> m_tree;
    const std::unique_ptr<KEntityTree> m_compensatedTree;
};
