#include "facade/overlaygeometry.h"

#include "cutting/galvoblocks.h"
#include "cutting/kcutter.h"
#include "document/kdocument.h"
#include "document/kentitytree.h"
#include "editor/kmarknumbers.h"
#include "settings/klayerparameter.h"
#include "settings/kusersetting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double blockMargin = 0.01; // mm
static_assert(std::tuple_size<decltype(KOverlayKeeper::BlockInputs::frozen)>::value ==
                  KEntity::LayerTableSize,
              "one entry per layer of the table");

QRectF unitedBox(const KEntityList &entities)
{
    // Not QRectF::united, which passes over boxes of no size (points).
    double left = INFINITY, bottom = INFINITY, right = -INFINITY, top = -INFINITY;
    for (const KEntityPtr &e : entities) {
        left = std::min(left, e->xmin);
        bottom = std::min(bottom, e->ymin);
        right = std::max(right, e->xmax);
        top = std::max(top, e->ymax);
    }
    return QRectF(QPointF(left, bottom), QPointF(right, top));
}

bool galvoWork(int type)
{
    return type == 2 || type == 3 || type == 4; // galvo machining, drilling, flying drilling
}

bool blocksShown()
{
    const KLayerParameter *layers = KLayerParameter::ins();
    return layers->displayCutRange() || layers->s_displayLaserRange();
}

const std::atomic<bool> &stopRequest()
{
    return KCutter::ins()->cuttingProcess().stopRequest;
}

KOverlayKeeper::BlockInputs blockInputsNow()
{
    const KLayerParameter *layers = KLayerParameter::ins();
    KOverlayKeeper::BlockInputs in;
    in.cutWidth = layers->splitBlockWidth();
    in.cutHeight = layers->splitBlockHight();
    in.splitWidth = layers->s_splitBlockWidth();
    in.splitHeight = layers->s_splitBlockHight();
    in.cutTypes = layers->cutTypeIndex();
    in.splitTypes = layers->ceasmaTypeIndex();
    in.onlySelected = KUserSetting::ins()->onlyCutSelected();
    in.stopped = stopRequest().load();
    for (int layer = 0; layer < KEntity::LayerTableSize; ++layer)
        in.frozen[size_t(layer)] = KEntity::layerFrozen(layer);
    return in;
}

KOverlayKeeper::EntityState stateOf(const KEntity &e)
{
    return {e.xmin,
            e.ymin,
            e.xmax,
            e.ymax,
            e.flags() & (KEntity::LayerMask | KEntity::Selected),
            e.groupId(),
            e.cutOrder.load(),
            0};
}

// Bit for bit, so that a box that is not a number compares equal to itself.
bool sameState(const std::vector<KOverlayKeeper::EntityState> &a,
               const std::vector<KOverlayKeeper::EntityState> &b)
{
    return a.size() == b.size() &&
        (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(KOverlayKeeper::EntityState)) == 0);
}

} // namespace

bool KOverlayKeeper::BlockInputs::operator==(const BlockInputs &o) const
{
    return cutWidth == o.cutWidth && cutHeight == o.cutHeight && splitWidth == o.splitWidth &&
        splitHeight == o.splitHeight && cutTypes == o.cutTypes && splitTypes == o.splitTypes &&
        onlySelected == o.onlySelected && stopped == o.stopped && frozen == o.frozen;
}

KGroupFrames groupFramesNow()
{
    KGroupFrames out;
    const KEntityList entities = KDocument::ins()->entities();
    std::array<KEntityList, MarkGroupCount> byGroup;
    for (const KEntityPtr &e : entities) {
        const int g = e->groupId();
        // Ids past the slots come only from files; the mark rebuild warns of them.
        if (g > 0 && g < MarkGroupCount)
            byGroup[size_t(g)] << e;
    }
    for (int g = 1; g < MarkGroupCount; ++g) {
        if (byGroup[size_t(g)].isEmpty())
            continue;
        out.ids << g;
        out.boxes << unitedBox(byGroup[size_t(g)]);
    }
    return out;
}

KBlockFrames blockFramesNow()
{
    KBlockFrames out;
    if (!blocksShown())
        return out;
    const KLayerParameter *layers = KLayerParameter::ins();
    KDocument *doc = KDocument::ins();
    const KEntityList entities =
        KUserSetting::ins()->onlyCutSelected() ? doc->selectedCutEntities() : doc->cutEntities();
    const double cutW = layers->splitBlockWidth(), cutH = layers->splitBlockHight(); // mm
    const double splitW = layers->s_splitBlockWidth(), splitH = layers->s_splitBlockHight(); // mm
    const QList<int> cutTypes = layers->cutTypeIndex();
    const QList<int> splitTypes = layers->ceasmaTypeIndex();
    KEntityList cutting, splitting;
    for (const KEntityPtr &e : entities) {
        const int layer = e->layer();
        if (layer == 0)
            continue;
        if (galvoWork(cutTypes.value(layer))) {
            // Too large for one field: no block of either kind.
            if (!galvoblocks::fits(*e, cutW, cutH))
                continue;
            cutting << e;
        }
        if (splitTypes.value(layer) == 1 && galvoblocks::fits(*e, splitW, splitH))
            splitting << e;
    }
    // The partition works on local lists; the running job's blocks are never touched.
    const std::atomic<bool> *stop = &stopRequest();
    for (const KEntityList &block : galvoblocks::partitionIndexed(cutting, cutW, cutH, stop).blocks)
        out.cutting << unitedBox(block).adjusted(-blockMargin, -blockMargin, blockMargin, blockMargin);
    for (const KEntityList &block : galvoblocks::partitionIndexed(splitting, splitW, splitH, stop).blocks)
        out.splitting << unitedBox(block).adjusted(-blockMargin, -blockMargin, blockMargin, blockMargin);
    return out;
}

void KOverlayKeeper::capture(std::vector<EntityState> &out)
{
    // Read in place on every repaint: no entity is copied.
    KDocument *doc = KDocument::ins();
    const double far = std::numeric_limits<double>::max() / 4;
    doc->visitWindow(QRectF(QPointF(-far, -far), QPointF(far, far)),
                     [&](const std::vector<const KTreeEntry *> &all) {
                         out.resize(all.size());
                         for (std::size_t i = 0; i < all.size(); ++i)
                             out[i] = stateOf(*all[i]->second);
                     });
    if (int(out.size()) == doc->count())
        return;
    // A box that is not a number meets no window.
    out.clear();
    for (const KEntityPtr &e : doc->entities())
        out.push_back(stateOf(*e));
}

const KGroupFrames &KOverlayKeeper::groups()
{
    capture(m_now);
    m_nowFresh = true; // the blocks asked next read the same
    if (!m_groupsKept || !sameState(m_now, m_groupState)) {
        m_groups = groupFramesNow();
        ++m_groupsGeneration;
        m_groupState = m_now;
        m_groupsKept = true;
    }
    return m_groups;
}

const KBlockFrames &KOverlayKeeper::blocks()
{
    const bool fresh = m_nowFresh;
    m_nowFresh = false;
    if (!blocksShown()) {
        // Nothing read while they are off; the next time on works them out.
        m_blocksKept = false;
        m_blocks = KBlockFrames();
        ++m_blocksGeneration;
        m_blockState.clear();
        return m_blocks;
    }
    const BlockInputs inputs = blockInputsNow();
    if (!fresh)
        capture(m_now);
    if (m_blocksKept && inputs == m_blockInputs && sameState(m_now, m_blockState))
        return m_blocks;
    m_blocks = blockFramesNow();
    ++m_blocksGeneration;
    // The cut-order list renumbers the cut entities 1 .. n and keeps their
    // order: the state after it is what the frames hold, unless something
    // else changed meanwhile (the cutting thread marks cuts).
    std::vector<EntityState> after;
    capture(after);
    bool onlyRenumbered = after.size() == m_now.size();
    for (std::size_t i = 0; onlyRenumbered && i < m_now.size(); ++i) {
        EntityState a = after[i];
        a.cutOrder = m_now[i].cutOrder;
        onlyRenumbered = std::memcmp(&a, &m_now[i], sizeof a) == 0;
    }
    m_blockState = onlyRenumbered ? std::move(after) : m_now;
    m_blockInputs = inputs;
    m_blocksKept = true;
    return m_blocks;
}

const QStaticText &KOverlayKeeper::groupLabel(int n)
{
    while (m_groupLabels.size() < n)
        m_groupLabels.append(QStaticText(QString::number(m_groupLabels.size() + 1)));
    return m_groupLabels[n - 1];
}
