#pragma once

// A raster picture placed in the drawing. It is painted but never cut.
// Copies share the loaded picture: a copy, an undo or a move never loads the
// file again, so an image whose file has gone stays whole.

#include "document/kentity.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

struct KImagePlacement
{
    QString path; // picture file
    double cx = 0; // mm, centre
    double cy = 0; // mm
    double width = 0; // mm; <= 0 asks for the natural size
    double height = 0; // mm; <= 0 asks for the natural size
    bool invert = false;
    bool grayscale = false;
    bool mirrorHorizontal = false;
    bool mirrorVertical = false;
    double angle = 0; // rad, counter-clockwise
};

class KEntityImage : public KEntity
{
public:
    // Loads the picture from the placement's path.
    explicit KEntityImage(const KImagePlacement &placement);
    // Takes an already loaded picture; a null one behaves as a failed load.
    KEntityImage(const KImagePlacement &placement, const QImage &picture);

    KImagePlacement placement() const { return m_placement; }
    QImage image() const { return m_image; }
    QVariantMap extra() const { return m_extra; }
    void setExtra(const QVariantMap &extra) { m_extra = extra; }
    // The natural size of the picture, mm.
    QSizeF naturalSize() const;
    // The picture as it is output: inverted, grey, sized, mirrored and turned as placed.
    QImage renderedImage() const;
    // Rebuilds this entity's picture and box in place from a placement,
    // loading the picture anew; its attributes stay.
    void reload(const KImagePlacement &placement);

    int type() const override { return ImageType; }
    KEntityPtr translated(double dx, double dy) const override;
    KEntityPtr clone() const override;
    KEntityPtr reversed() const override;
    KEntityPtr scaled(const QPointF &base, double sx, double sy) const override;
    KEntityPtr rotated(const QPointF &base, double angleDeg) const override;
    KEntityPtr sheared(const QPointF &base, double shx, double shy) const override;
    // The corners of the box, closed.
    std::vector<QPointF> toPoints(double tolerance) const override;
    QPointF nearestPoint(const QPointF &q) const override;
    QList<double> params() const override { return {}; }
    void draw(QPainter *painter) override;
    QPointF startPoint() override { return QPointF(xmin, ymin); }
    QPointF endPoint() override { return QPointF(xmin, ymin); }

private:
    void place(const KImagePlacement &placement);
    KEntityPtr withPlacement(const KImagePlacement &placement) const;

    QImage m_image;
    KImagePlacement m_placement;
    QVariantMap m_extra;
};
