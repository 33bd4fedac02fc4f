#pragma once

// Closed outlines filled with hatch lines, offset rings or spirals. The hatch
// has no geometry of its own: its consumers take the outlines and the fill
// pieces from primitives. The boundaries are the hatch's own copies, so
// building a hatch leaves the entities of the document as they were.

#include "document/khatchfillparams.h"

class KEntityHatch : public KFilledEntity
{
public:
    // Takes copies of the boundaries.
    explicit KEntityHatch(const KEntityList &bounds);

    KEntityList bounds() const { return m_bounds; }

    // Recomputes the fill when stale; safe from any thread.
    void hatchFill() const;
    // The pieces of the last fill, without refilling.
    KEntityList fillPieces() const { return m_fill.cached().fill; }

    int type() const override { return HatchType; }
    KEntityPtr translated(double dx, double dy) const override;
    KEntityPtr clone() const override;
    KEntityPtr reversed() const override;
    KEntityPtr scaled(const QPointF &base, double sx, double sy) const override;
    KEntityPtr rotated(const QPointF &base, double angleDeg) const override;
    KEntityPtr sheared(const QPointF &base, double shx, double shy) const override;
    void draw(QPainter *) override { }
    // Islands before the contour that encloses them, with the fill before
    // or after them as the switches say.
    KEntityList primitives() const override;
    // Also every boundary's layer and every set's pen; the fill is stale.
    void setLayer(unsigned layer) override;
    QPointF startPoint() override { return {}; }
    QPointF endPoint() override { return {}; }

private:
    struct Adopt
    {
    };
    KEntityHatch(const KEntityList &bounds, Adopt);
    void init();
    // A new hatch over bounds with this one's attributes, switches and the
    // sets with angleStep (rad) added.
    QSharedPointer<KEntityHatch> derived(const KEntityList &bounds, double angleStep) const;
    template<class Op> KEntityList eachBound(Op op) const;
    KHatchFillResult rebuild(const QList<KHatchFillParams> &sets) const;
    KHatchFillResult filled() const;

    KEntityList m_bounds;
};
