#include "facade/overlaygeometry.h"

#include "cutting/galvoblocks.h"
#include "cutting/kcutter.h"
#include "document/kdocument.h"
#include "settings/klayerparameter.h"
#include "settings/kusersetting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int groupSlots = 200; // group ids 0 .. 199
constexpr double blockMargin = 0.01; // mm
static_assert(std::tuple_size<decltype(KOverlayKeeper::BlockInputs::frozen)>::value == KEntity::LayerTableSize,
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

// The state of every entity, in tree order.
std::vector<KOverlayKeeper::EntityState> stateNow(quint32 flagMask, bool withGroups, bool withOrder)
{
    const KEntityList entities = KDocument::ins()->entities();
    std::vector<KOverlayKeeper::EntityState> out(size_t(entities.size()));
    for (int i = 0; i < entities.size(); ++i) {
        const KEntity &e = *entities.at(i);
        KOverlayKeeper::EntityState &s = out[size_t(i)];
        s = {e.xmin, e.ymin, e.xmax, e.ymax, e.flags() & flagMask, withGroups ? e.groupId() : 0,
             withOrder ? e.cutOrder.load() : 0, 0};
    }
    return out;
}

// Bit for bit, so that a box that is not a number compares equal to itself.
bool sameState(const std::vector<KOverlayKeeper::EntityState> &a, const std::vector<KOverlayKeeper::EntityState> &b)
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
    std::array<KEntityList, groupSlots> byGroup;
    for (const KEntityPtr &e : entities) {
        const int g = e->groupId();
        // Ids past the slots come only from files; the mark rebuild warns of them.
        if (g > 0 && g < groupSlots)
            byGroup[size_t(g)] << e;
    }
    for (int g = 1; g < groupSlots; ++g) {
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
    const KEntityList entities = KUserSetting::ins()->onlyCutSelected() ? doc->selectedCutEntities() : doc->cutEntities();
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

const KGroupFrames &KOverlayKeeper::groups()
{
    std::vector<EntityState> now = stateNow(0, true, false);
    if (!m_groupsKept || !sameState(now, m_groupState)) {
        m_groups = groupFramesNow();
        m_groupState.swap(now);
        m_groupsKept = true;
    }
    return m_groups;
}

const KBlockFrames &KOverlayKeeper::blocks()
{
    if (!blocksShown()) {
        // Nothing read while they are off; the next time on works them out.
        m_blocksKept = false;
        m_blocks = KBlockFrames();
        m_blockState.clear();
        return m_blocks;
    }
    const BlockInputs inputs = blockInputsNow();
    std::vector<EntityState> now = stateNow(KEntity::LayerMask | KEntity::Selected, false, true);
    if (!m_blocksKept || !(inputs == m_blockInputs) || !sameState(now, m_blockState)) {
        // The state read before: the renumbering of the cut order the
        // partition makes is seen as a change once, then it holds.
        m_blocks = blockFramesNow();
        m_blockState.swap(now);
        m_blockInputs = inputs;
        m_blocksKept = true;
    }
    return m_blocks;
}

const QStaticText &KOverlayKeeper::label(QVector<QStaticText> &labels, int n)
{
    while (labels.size() < n)
        labels.append(QStaticText(QString::number(labels.size() + 1)));
    return labels[n - 1];
}
