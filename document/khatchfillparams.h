#pragma once

// The fill parameter sets of hatches, texts and barcode outlines, and the
// cached fill that the three kinds share: the sets, the two contour switches
// and the pieces of the last fill, rebuilt on the first read after a change.

#include "document/kentity.h"
#include "settings/propertystore.h"

#include <QList>
#include <QMutex>

#include <atomic>
#include <functional>

// The values of a set's type; any other value fills like OneWay.
namespace KHatchFillType {
enum : qint32 {
    OneWay = 0, // parallel scan lines, all running the same way
    TwoWay = 1, // every other line reversed
    Bow = 2, // scan lines joined along the contour into zig-zags
    Concentric = 3, // repeated island-aware inward offsets
    ContourRings = 4, // a fixed number of offset rings per contour
    CircleSpiral = 5, // a spiral inside each circle
};
} // namespace KHatchFillType

// One fill set; a plain value copied whole.
struct KHatchFillParams
{
    bool enable = false;
    qint32 penNo = 0; // layer 0 .. 16 of the pieces of this set
    qint32 type = KHatchFillType::OneWay;
    // mm: line spacing, offset step or spiral pitch. Scan lines and
    // concentric passes take its magnitude; contour rings its sign too
    // (positive: inward of an outer contour, outward of an island).
    double distance = 0.1;
    double angle = 0; // rad, counter-clockwise from +x: direction of the lines
    qint32 loopCount = 0; // Concentric: largest number of passes (< 1 none); ContourRings: rings
    bool evenSpacing = false; // OneWay/TwoWay: lines spread evenly over the height
    qint32 turnCount = 0; // CircleSpiral: turns per circle
};

constexpr int HatchFillSetCount = 8;

// The pieces a fill hands its owner: the outline contours and the fill.
struct KHatchFillResult
{
    KEntityList contours;
    KEntityList fill;
};

// The output order of a fill owner's primitives: without fill pieces the
// contours alone, whatever the switches say.
KEntityList arrangeHatchPrimitives(const KHatchFillResult &result, bool enableContour, bool contourFirst);

class KHatchFillState
{
public:
    using Builder = std::function<KHatchFillResult(const QList<KHatchFillParams> &sets)>;

    KHatchFillState();

    QList<KHatchFillParams> sets() const;
    // False (nothing changes) for an index outside 0 .. 7.
    bool setSet(int index, const KHatchFillParams &set);
    void setPenNo(int layer);

    bool enableContour() const { return m_enableContour.load(); }
    void setEnableContour(bool on) { m_enableContour.store(on); }
    bool contourFirst() const { return m_contourFirst.load(); }
    void setContourFirst(bool on) { m_contourFirst.store(on); }

    // The sets (each angle turned by angleStep, rad) and the switches onto
    // other, whose fill becomes stale.
    void copyTo(KHatchFillState &other, double angleStep = 0) const;

    void markStale() { m_stale.store(true); }
    bool isStale() const { return m_stale.load(); }

    // The cached result, rebuilt by build first when stale or when the
    // owner's dirty bit is set; a rebuild clears both. The cut path clears
    // the same bit for its own cache, so the fill keeps its own mark too.
    // Readers on any thread are serialised here.
    KHatchFillResult result(KEntity &owner, const Builder &build);
    // The last result without rebuilding.
    KHatchFillResult cached() const;
    // The primitives of a text or barcode outline: the outlines and their fill.
    KEntityList outlinePrimitives(KEntity &owner, const KEntityList &outlines);

private:
    mutable settingsstore::Mutex m_lock; // guards m_sets and m_result
    QList<KHatchFillParams> m_sets;
    KHatchFillResult m_result;
    std::atomic<bool> m_stale {true};
    std::atomic<bool> m_enableContour {true};
    std::atomic<bool> m_contourFirst {true};
};

// The common part of the kinds filled through the sets (hatch, text,
// barcode outline): the sets and switches, and no geometry of their own
// beyond their primitives.
class KFilledEntity : public KEntity
{
public:
    QList<KHatchFillParams> fillParams() const { return m_fill.sets(); }
    // False (nothing changes) for an index outside 0 .. 7; otherwise the fill is stale.
    bool setFillParams(int index, const KHatchFillParams &set);
    // Whether the outlines are output, and before the fill pieces; neither
    // makes the fill stale.
    bool enableContour() const { return m_fill.enableContour(); }
    void setEnableContour(bool on) { m_fill.setEnableContour(on); }
    bool contourFirst() const { return m_fill.contourFirst(); }
    void setContourFirst(bool on) { m_fill.setContourFirst(on); }

    std::vector<QPointF> toPoints(double) const override { return {}; }
    // Never picked by nearness.
    QPointF nearestPoint(const QPointF &q) const override;
    QList<double> params() const override { return {}; }

protected:
    // The fill is a cache: refreshing it changes no value the entity stands for.
    mutable KHatchFillState m_fill;
};
