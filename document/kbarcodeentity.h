#pragma once

// A ready-made code outline (the system has no encoder): one spline per
// subpath of the outline, cut as contours, as a hatched area or both. Never
// closed as a whole.

#include "document/khatchfillparams.h"

#include <QPainterPath>

// One spline per subpath of path shifted by shift (mm), in path order.
KEntityList subpathSplines(const QPainterPath &path, const QPointF &shift = QPointF());

class KEntityBarcode : public KFilledEntity
{
public:
    explicit KEntityBarcode(const QPainterPath &outline);

    QPainterPath outline() const { return m_outline; }
    KEntityList children() const { return m_children; }
    QString firstText() const;
    QString secondText() const;
    void setTexts(const QString &first, const QString &second);

    // Recomputes the fill when stale.
    void refreshFill() const { primitives(); }

    int type() const override { return BarcodeType; }
    KEntityPtr translated(double dx, double dy) const override;
    KEntityPtr clone() const override;
    KEntityPtr reversed() const override;
    KEntityPtr scaled(const QPointF &base, double sx, double sy) const override;
    KEntityPtr rotated(const QPointF &base, double angleDeg) const override;
    KEntityPtr sheared(const QPointF &base, double shx, double shy) const override;
    void draw(QPainter *painter) override;
    KEntityList primitives() const override;
    void setLayer(unsigned layer) override;
    // The first child's start and the last child's end; the origin without children.
    QPointF startPoint() override;
    QPointF endPoint() override;

private:
    // A barcode of path with this one's attributes, texts and fill settings.
    KEntityPtr copyWith(const QPainterPath &path) const;
    // T(p) + base - T(base).
    KEntityPtr mappedAbout(const QPointF &base, const QTransform &t) const;

    QPainterPath m_outline;
    KEntityList m_children;
    mutable QMutex m_textLock; // guards the texts
    QString m_firstText;
    QString m_secondText;
};
