/*
 * Keeps the state entities share whatever their geometry: an atomic flags word, and a lazily made
 * block with mark name, vision parameters and craft, guarded by the entity's lock. Flag changes go
 * through atomic read-modify-write calls that report to picturerevision when something drawn may
 * differ. Craft writes also set PathDirty, so that the next cut path is rebuilt. Process-wide
 * tables hold the frozen and visible state of layers, which the selection and visibility tests
 * combine with the layer bits of the flags word.
 */
#include "document/kentity.h"

#include "document/canvasview.h"
#include "document/craftmap.h"
#include "document/entitypainter.h"
#include "document/picturerevision.h"

#include <QMutexLocker>

#include <array>
#include <cmath>
#include <cstring>

namespace {

std::array<std::atomic<bool>, KEntity::LayerTableSize> &frozenTable()
{
    // Static storage starts zeroed, so every layer begins unfrozen.
    static std::array<std::atomic<bool>, KEntity::LayerTableSize> table {};
    return table;
}

struct VisibleTable
{
    // Zeroed flags would mean hidden layers, so this table needs a constructor that sets each slot
    // to true before first use.
    VisibleTable()
    {
        for (auto &v : layers)
            v.store(true);
    }
    std::array<std::atomic<bool>, KEntity::LayerTableSize> layers;
};

std::array<std::atomic<bool>, KEntity::LayerTableSize> &visibleTable()
{
    static VisibleTable table;
    return table.layers;
}

bool inTable(int layer)
{
    // The layer bits can hold up to 63 while the tables have 20 slots, so this check must come
    // before any indexing.
    return layer >= 0 && layer < KEntity::LayerTableSize;
}

// Counts a change of the flags from old to now; a cut path rebuilt (the
// dirty bit cleared) changes nothing that is drawn.
void noteFlagChange(quint32 old, quint32 now)
{
    // Setting a bit that is already set gives changed = 0 and counts nothing. PathDirty going from
    // 0 to 1 counts, as does a flip of any other bit in either direction.
    const quint32 changed = old ^ now;
    if ((changed & ~quint32(KEntity::PathDirty)) || (now & changed & KEntity::PathDirty))
        picturerevision::note();
}

} // namespace

KEntity::KEntity() = default;
KEntity::~KEntity() = default;

KEntity::Extras &KEntity::extras()
{
    // The caller must hold m_lock, since two threads could otherwise both find the block missing
    // and create it.
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    return *m_extras;
}

QList<QPointF> KEntity::innerVertices() const
{
    return {};
}

void KEntity::draw(QPainter *painter)
{
    paintEntity(painter, *this, KCanvasView::ins().getEntityColor(*this), KEntityPaintStyle::current());
}

QJsonObject KEntity::extraJson() const
{
    return {};
}

KEntityList KEntity::primitives() const
{
    return {};
}

void KEntity::setLayer(unsigned layer)
{
    // The layer occupies the lowest bits, so the clamped number is used as the masked value
    // without a shift. Layer 40 is stored as 16.
    const quint32 clamped = std::min<unsigned>(layer, LayerCount - 1);
    setMaskedFlags(LayerMask, clamped);
}

void KEntity::setGroupId(int id)
{
    if (m_groupId != id)
        picturerevision::note();
    m_groupId = id;
}

void KEntity::setMarkName(const QString &name)
{
    settingsstore::Lock lock(m_lock);
    // An empty name on an entity without a block is already what markName() returns, so nothing is
    // allocated. With a block present, the empty name must be written to erase an old one.
    if (m_extras || !name.isEmpty())
        extras().markName = name;
}

QString KEntity::markName() const
{
    settingsstore::Lock lock(m_lock);
    return m_extras ? m_extras->markName : QString();
}

const KVisionMark &KEntity::visionMark() const
{
    static const KVisionMark defaults;
    settingsstore::Lock lock(m_lock);
    // The block stays while the entity lives.
    return m_extras && m_extras->vision ? *m_extras->vision : defaults;
}

template<class T> void KEntity::setVision(T KVisionMark::*field, T value)
{
    settingsstore::Lock lock(m_lock);
    // Only the first write is compared with the default. On a fresh entity setTole(10.0) allocates
    // nothing, while setTole(12.0) makes a block whose other fields hold their defaults. Once the
    // block exists, each value is stored, so a field can be set back to its default.
    if (!m_extras || !m_extras->vision) {
        // Bit for bit, so that -0 and NaN are kept as given.
        const T fresh = KVisionMark().*field;
        if (std::memcmp(&fresh, &value, sizeof(T)) == 0)
            return;
        extras().vision = std::make_unique<KVisionMark>();
    }
    (*m_extras->vision).*field = value;
}

// clang-format off
void KEntity::setTole(double v) { setVision(&KVisionMark::tole, v); }
void KEntity::setExpo(double v) { setVision(&KVisionMark::expo, v); }
void KEntity::setGamm(double v) { setVision(&KVisionMark::gamm, v); }
void KEntity::setRight(double v) { setVision(&KVisionMark::right, v); }
void KEntity::setCrd(double v) { setVision(&KVisionMark::crd, v); }
void KEntity::setBsx(double v) { setVision(&KVisionMark::bsx, v); }
void KEntity::setBsy(double v) { setVision(&KVisionMark::bsy, v); }
void KEntity::setBsx2(double v) { setVision(&KVisionMark::bsx2, v); }
void KEntity::setBsy2(double v) { setVision(&KVisionMark::bsy2, v); }
void KEntity::setBh(double v) { setVision(&KVisionMark::bh, v); }
void KEntity::setBrx(double v) { setVision(&KVisionMark::brx, v); }
void KEntity::setBry(double v) { setVision(&KVisionMark::bry, v); }
void KEntity::setBrx2(double v) { setVision(&KVisionMark::brx2, v); }
void KEntity::setBry2(double v) { setVision(&KVisionMark::bry2, v); }
// T is deduced from both the field and the value, so a double meant for an int field has to be
// cast here to compile.
void KEntity::setBz(double v) { setVision(&KVisionMark::bz, int(v)); }
void KEntity::setDiam(double v) { setVision(&KVisionMark::diam, v); }
void KEntity::setCros(double v) { setVision(&KVisionMark::cros, v); }
void KEntity::setLine(double v) { setVision(&KVisionMark::line, v); }
void KEntity::setLocat(int v) { setVision(&KVisionMark::locat, v); }
void KEntity::setPolarity(int v) { setVision(&KVisionMark::polarity, v); }
void KEntity::setRecognize(int v) { setVision(&KVisionMark::recognize, v); }
void KEntity::setHsMin(double v) { setVision(&KVisionMark::hsMin, v); }
void KEntity::setHsMax(double v) { setVision(&KVisionMark::hsMax, v); }
void KEntity::setEnable(bool v) { setVision(&KVisionMark::enable, v); }
void KEntity::setUserScaleFactor(double v) { setVision(&KVisionMark::userScaleFactor, v); }
void KEntity::setHsMinscaleRatio(double v) { setVision(&KVisionMark::hsMinscaleRatio, v); }
void KEntity::setHsMaxscaleRatio(double v) { setVision(&KVisionMark::hsMaxscaleRatio, v); }
void KEntity::setLA(double v) { setVision(&KVisionMark::lA, int(v)); }
void KEntity::setLW(double v) { setVision(&KVisionMark::lW, int(v)); }
void KEntity::setLH(double v) { setVision(&KVisionMark::lH, int(v)); }
// clang-format on

QPointF KEntity::startPoint()
{
    // cutPath() returns a copy that may be costly, so it is taken once and kept in a local while
    // its segments are read. The craft is applied in it, so the ends are those of the cut path and
    // not of the bare geometry.
    const KCutPath path = cutPath();
    return path.segments.empty() ? QPointF() : path.segments.front().startPoint();
}

QPointF KEntity::endPoint()
{
    const KCutPath path = cutPath();
    return path.segments.empty() ? QPointF() : path.segments.back().endPoint();
}

void KEntity::setFlag(quint32 bits, bool on)
{
    // The fetch calls return the word as it was just before this change, so the comparison stays
    // right even when another thread changes other bits at the same time.
    const quint32 old = on ? m_flags.fetch_or(bits) : m_flags.fetch_and(~bits);
    noteFlagChange(old, on ? old | bits : old & ~bits);
}

void KEntity::setMaskedFlags(quint32 mask, quint32 value)
{
    quint32 old = m_flags.load();
    // A failed exchange reloads old, and the new word is computed again from it, so changes made
    // meanwhile by other threads are not lost. With flags 0x11001, mask 0x3f and value 5, the
    // result is 0x11005. After success old still holds the replaced word, which the note below
    // needs.
    while (!m_flags.compare_exchange_weak(old, (old & ~mask) | (value & mask))) { }
    noteFlagChange(old, (old & ~mask) | (value & mask));
}

bool KEntity::isSelected() const
{
    // Freezing a layer hides the selection without clearing the Selected bit, so unfreezing it
    // brings the selection back.
    return testFlag(Selected) && !layerFrozen(layer());
}

bool KEntity::isVisible() const
{
    return layerVisible(layer());
}

void KEntity::copyAttributesTo(const KEntityPtr &target) const
{
    if (!target || target.data() == this)
        return;
    const quint32 f = flags();
    // Only these bits are taken over, with Auxiliary following below. Closed and Clockwise stay as
    // the target's constructor derived them from its own geometry, which matters for a reversed
    // copy. AlreadyCut and PathDirty also remain the target's own.
    for (quint32 mask : {quint32(Selected), quint32(Negative), quint32(LayerMask), quint32(Marked),
                         quint32(LayerColour), quint32(FlyCutGroup), quint32(FlyCutKindMask)})
        target->setMaskedFlags(mask, f);
    target->cutOrder = cutOrder.load();
    target->m_groupId = m_groupId;
    target->setMarkName(markName());
    std::unique_ptr<KVisionMark> vision;
    {
        // The vision block is copied under this entity's lock, which is released before the
        // target's is taken. As the two locks are not held together here, copies running in
        // opposite directions cannot deadlock.
        settingsstore::Lock lock(m_lock);
        if (m_extras && m_extras->vision)
            vision = std::make_unique<KVisionMark>(*m_extras->vision);
    }
    target->setMaskedFlags(Auxiliary, f);
    // Read before the target is locked, because craftAttributes() takes this entity's own lock.
    const QVariantMap source = craftAttributes();
    settingsstore::Lock lock(target->m_lock);
    picturerevision::note(); // the craft copied in
    // Vision parameters are replaced as a whole: a source without a block resets the target to the
    // defaults.
    if (vision)
        target->extras().vision = std::move(vision);
    else if (target->m_extras)
        target->m_extras->vision.reset();
    // Craft is merged, unlike vision: source values overwrite equal keys, and keys found only in
    // the target stay.
    if (!source.isEmpty()) {
        QVariantMap &craft = target->extras().craft;
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            craft.insert(it.key(), it.value());
    }
}

QVariantMap KEntity::craftMap() const
{
    settingsstore::Lock lock(m_lock);
    return m_extras ? m_extras->craft : QVariantMap();
}

QVariantMap KEntity::craftAttributes() const
{
    settingsstore::Lock lock(m_lock);
    QVariantMap out;
    if (!m_extras)
        return out;
    const QVariantMap &craft = m_extras->craft;
    // Walking the key list rather than the map drops entries with unlisted keys. Listed keys that
    // are absent are skipped, so no empty values appear in the result.
    for (const QString &key : craftKeyList()) {
        const auto it = craft.constFind(key);
        if (it != craft.cend())
            out.insert(key, it.value());
    }
    return out;
}

bool KEntity::hasCraft(const QString &key) const
{
    settingsstore::Lock lock(m_lock);
    return m_extras && m_extras->craft.contains(key);
}

QVariant KEntity::craftValue(const QString &key) const
{
    settingsstore::Lock lock(m_lock);
    // A missing block and a missing key both give an invalid QVariant; hasCraft() tells an absent
    // key from a stored invalid value.
    return m_extras ? m_extras->craft.value(key) : QVariant();
}

void KEntity::setCraftValue(const QString &key, const QVariant &value)
{
    settingsstore::Lock lock(m_lock);
    extras().craft.insert(key, value);
    // Set while the lock is still held, so that a thread taking the lock next finds the new value
    // and the dirty bit together.
    setFlag(PathDirty, true);
    picturerevision::note(); // also when the path was dirty already
}

void KEntity::removeCraftValue(const QString &key)
{
    settingsstore::Lock lock(m_lock);
    // Removal does not create a block, but the path is marked dirty and the revision noted even if
    // the key was absent.
    if (m_extras)
        m_extras->craft.remove(key);
    setFlag(PathDirty, true);
    picturerevision::note();
}

QVariantMap KEntity::userExtension() const
{
    // An absent key yields an invalid QVariant, which toMap() turns into an empty map.
    return craftValue(CraftKey::UserExtension).toMap();
}

void KEntity::setUserExtension(const QVariantMap &extension)
{
    setCraftValue(CraftKey::UserExtension, extension);
}

const QList<QColor> &KEntity::layerColors()
{
    // The list needs at least LayerTableSize colours, because layerColor() checks only against
    // that size before indexing.
    static const QList<QColor> colors {
        QColor(0xFF0000), QColor(0x00FF00), QColor(0xFFCC80), QColor(0x3F51B5), QColor(0x03A9F4),
        QColor(0x009688), QColor(0x8BC34A), QColor(0xFFEB3B), QColor(0xFF9800), QColor(0x795548),
        QColor(0x607D8B), QColor(0xEF9A9A), QColor(0xCE93D8), QColor(0x9FA8DA), QColor(0x81D4FA),
        QColor(0x80CBC4), QColor(0xC5E1A5), QColor(0xFFF59D), QColor(0xFFCC80), QColor(0xBCAAA4)};
    return colors;
}

QColor KEntity::layerColor(int layer)
{
    return inTable(layer) ? layerColors().at(layer) : QColor(Qt::white);
}

bool KEntity::layerFrozen(int layer)
{
    return inTable(layer) && frozenTable()[layer].load();
}

void KEntity::setLayerFrozen(int layer, bool frozen)
{
    // The range test short-circuits before the table is touched. exchange() returns the previous
    // state, so setting the same state again is not counted.
    if (inTable(layer) && frozenTable()[layer].exchange(frozen) != frozen)
        picturerevision::note();
}

bool KEntity::layerVisible(int layer)
{
    return !inTable(layer) || visibleTable()[layer].load();
}

void KEntity::setLayerVisible(int layer, bool visible)
{
    if (inTable(layer) && visibleTable()[layer].exchange(visible) != visible)
        picturerevision::note();
}

const QStringList &KEntity::craftKeyList()
{
    return craftKeys();
}

QRectF entitiesBoundingRect(const KEntityList &entities)
{
    if (entities.isEmpty())
        return QRectF(0, 0, 400, 400);
    // Uniting the first box with itself in the loop changes nothing. Boxes (0, 0, 10, 5) and (20,
    // -5, 5, 5), given as x, y, width, height, unite to (0, -5, 25, 10).
    QRectF rect = entities.first()->boundingRect();
    for (const KEntityPtr &e : entities)
        rect |= e->boundingRect();
    return rect;
}
