/*
 * Places a raster picture in the drawing by centre, size, angle and mirror switches, leaving the
 * loaded pixels untouched. The constructors and withPlacement end in place, which fills in absent
 * sizes and derives the bounding box. Transforms therefore only edit a copy of the placement and
 * build a new entity around the same picture, without reading the file again. The pixels are
 * inverted, mirrored and turned on temporary copies, in renderedImage and in draw.
 */
#include "document/kimageentity.h"

#include "document/canvasview.h"
#include "geometry/nearest.h"

#include <QJsonObject>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include <cmath>

namespace {

constexpr float TwoPiF = 6.2831855f;
constexpr double placeholderSize = 10; // mm, side of a picture that did not load and has no size

// Works in float so that a full turn gives exactly zero: 2 pi rounds to the same float as TwoPiF.
// The sign is kept, so the result lies between minus and plus one turn.
double reducedAngle(double angle)
{
    return std::fmod(float(angle), TwoPiF);
}

} // namespace

KEntityImage::KEntityImage(const KImagePlacement &placement)
{
    m_image.load(placement.path);
    place(placement);
}

KEntityImage::KEntityImage(const KImagePlacement &placement, const QImage &picture)
    : m_image(picture)
{
    place(placement);
}

void KEntityImage::place(const KImagePlacement &placement)
{
    setFlag(Closed, false);
    m_placement = placement;
    KImagePlacement &p = m_placement;
    QSizeF size;
    // The placeholder size goes only into the box; the placement keeps its zero, so the picture
    // still counts as having no size of its own.
    if (m_image.isNull()) {
        // A picture that did not load keeps its place: a placeholder of its
        // stored size, or of a fixed size when it has none.
        p.width = std::max(0.0, p.width);
        p.height = std::max(0.0, p.height);
        size = QSizeF(p.width > 0 ? p.width : placeholderSize, p.height > 0 ? p.height : placeholderSize);
    } else {
        const QSizeF natural = naturalSize();
        if (p.width <= 0)
            p.width = natural.width();
        if (p.height <= 0)
            p.height = natural.height();
        size = QSizeF(p.width, p.height);
    }
    const QRectF rect(p.cx - size.width() / 2, p.cy - size.height() / 2, size.width(), size.height());
    const double angle = reducedAngle(p.angle);
    QRectF box = rect;
    // An unturned picture skips the transform and keeps its rectangle free of rounding. Otherwise
    // the box encloses the turned corners: 40 x 20 mm at a quarter turn gives a box of 20 x 40 mm.
    if (angle != 0) {
        QTransform turn;
        // Qt applies the last call first: the corners move to the origin, turn there and move back
        // to the centre.
        turn.translate(p.cx, p.cy);
        turn.rotateRadians(angle);
        turn.translate(-p.cx, -p.cy);
        const QPolygonF corners(
            {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft(), rect.topLeft()});
        box = turn.map(corners).boundingRect();
    }
    xmin = box.left();
    ymin = box.top();
    xmax = box.right();
    ymax = box.bottom();
}

QSizeF KEntityImage::naturalSize() const
{
    if (m_image.isNull() || m_image.logicalDpiX() <= 0 || m_image.logicalDpiY() <= 0)
        return QSizeF();
    // Pixels to mm through the dpi: 600 pixels at 300 dpi are 50.8 mm.
    return QSizeF(m_image.width() * 25.4 / m_image.logicalDpiX(),
                  m_image.height() * 25.4 / m_image.logicalDpiY());
}

QImage KEntityImage::renderedImage() const
{
    QImage out = m_image;
    if (out.isNull())
        return out;
    if (m_placement.invert)
        out.invertPixels();
    if (m_placement.grayscale)
        out = out.convertToFormat(QImage::Format_Grayscale8);
    const QSizeF natural = naturalSize();
    // The pixel density of the source is kept: 600 pixels with a natural width of 50.8 mm, placed
    // at 101.6 mm, become 1200 pixels. Scaling comes before the turn because width and height are
    // measured along the picture's own sides.
    out = out.scaled(int(m_placement.width / natural.width() * m_image.width()),
                     int(m_placement.height / natural.height() * m_image.height()), Qt::IgnoreAspectRatio,
                     Qt::FastTransformation);
    out = out.mirrored(m_placement.mirrorHorizontal, m_placement.mirrorVertical);
    QTransform turn;
    // The angle is counter-clockwise with y up, while image rows run down, hence the minus sign.
    turn.rotateRadians(-m_placement.angle);
    return out.transformed(turn, Qt::SmoothTransformation);
}

void KEntityImage::reload(const KImagePlacement &placement)
{
    // Building a whole new entity reuses the loading and size rules of the constructor. If the
    // file cannot be read, the old picture is dropped as well and the placeholder takes over.
    KEntityImage fresh(placement);
    xmin = fresh.xmin;
    ymin = fresh.ymin;
    xmax = fresh.xmax;
    ymax = fresh.ymax;
    // The receiver keeps its layer, selection and other attributes.
    setFlag(Closed, false);
    setFlag(PathDirty, true);
    m_image = fresh.m_image;
    m_placement = fresh.m_placement;
    m_extra = fresh.m_extra;
}

KEntityPtr KEntityImage::withPlacement(const KImagePlacement &placement) const
{
    QSharedPointer<KEntityImage> copy(new KEntityImage(placement, m_image));
    // The extra map goes through JSON, as it does in the file.
    copy->m_extra = QJsonObject::fromVariantMap(m_extra).toVariantMap();
    return withAttributes(copy);
}

KEntityPtr KEntityImage::translated(double dx, double dy) const
{
    KImagePlacement p = m_placement;
    p.cx += dx;
    p.cy += dy;
    return withPlacement(p);
}

KEntityPtr KEntityImage::clone() const
{
    return withPlacement(m_placement);
}

KEntityPtr KEntityImage::reversed() const
{
    return clone();
}

KEntityPtr KEntityImage::scaled(const QPointF &base, double sx, double sy) const
{
    KImagePlacement p = m_placement;
    // The remainder is near zero for no turn and for a half turn, where the picture's sides lie
    // along the drawing's axes. It carries the sign of the angle, so its magnitude is compared.
    const double e = std::fmod(float(p.angle), 3.1415927f);
    if (std::fabs(e) < 1e-6) {
        p.width *= std::fabs(sx);
        p.height *= std::fabs(sy);
        // Toggling instead of setting lets a second mirroring undo the first.
        p.mirrorHorizontal ^= sx < 0;
        p.mirrorVertical ^= sy < 0;
    } else if (std::fabs(std::fmod(float(p.angle), 1.5707964f)) < 1e-6) {
        // At a quarter turn the picture's height lies along the drawing's x axis, so the factors
        // swap: 40 x 20 mm scaled by 2 in x and 1 in y becomes 40 x 40 mm.
        p.width *= std::fabs(sy);
        p.height *= std::fabs(sx);
        p.mirrorHorizontal ^= sy < 0;
        p.mirrorVertical ^= sx < 0;
    } else {
        // A turned picture cannot be stretched along the drawing's axes; it keeps its aspect.
        const double k = (std::fabs(sx) + std::fabs(sy)) / 2;
        p.width *= k;
        p.height *= k;
        // Mirroring both ways equals a half turn, which leaves the angle as it is. Mirroring one
        // way also reverses the sense of the turn, so 30 degrees becomes 330.
        if (sx < 0 && sy < 0) {
            p.mirrorHorizontal = !p.mirrorHorizontal;
            p.mirrorVertical = !p.mirrorVertical;
        } else if (sx < 0) {
            p.mirrorHorizontal = !p.mirrorHorizontal;
            p.angle = std::fmod(2 * M_PI - p.angle, 2 * M_PI);
        } else if (sy < 0) {
            p.mirrorVertical = !p.mirrorVertical;
            p.angle = std::fmod(2 * M_PI - p.angle, 2 * M_PI);
        }
    }
    // The centre follows the signed factors in every case, even where the size took their mean:
    // with the base at 0 and a factor of -2, a centre at 10 goes to -20.
    p.cx = base.x() + (p.cx - base.x()) * sx;
    p.cy = base.y() + (p.cy - base.y()) * sy;
    return withPlacement(p);
}

KEntityPtr KEntityImage::rotated(const QPointF &base, double angleDeg) const
{
    KImagePlacement p = m_placement;
    QTransform turn;
    turn.translate(base.x(), base.y());
    turn.rotate(angleDeg);
    turn.translate(-base.x(), -base.y());
    const QPointF c = turn.map(QPointF(p.cx, p.cy));
    p.cx = c.x();
    p.cy = c.y();
    // The placement holds radians, whereas the transform above took degrees. Whole turns are
    // dropped, so 350 plus 20 degrees is stored as 10.
    p.angle = std::fmod(float(p.angle + angleDeg * M_PI / 180), TwoPiF);
    return withPlacement(p);
}

KEntityPtr KEntityImage::sheared(const QPointF &, double, double) const
{
    // Centre, size, angle and mirrors cannot express a shear, so the copy stays where it was.
    return clone();
}

std::vector<QPointF> KEntityImage::toPoints(double) const
{
    // The outline of the upright box, not of the turned picture; the first corner is repeated to
    // close the ring.
    return {QPointF(xmin, ymin), QPointF(xmin, ymax), QPointF(xmax, ymax), QPointF(xmax, ymin),
            QPointF(xmin, ymin)};
}

QPointF KEntityImage::nearestPoint(const QPointF &q) const
{
    // Any point within the box is its own nearest point, at distance zero, including the empty
    // corners beside a turned picture.
    return boundingRect().contains(q) ? q : noNearestPoint();
}

void KEntityImage::draw(QPainter *painter)
{
    QImage picture = m_image;
    if (m_placement.invert)
        picture.invertPixels();
    if (m_placement.grayscale)
        picture = picture.convertToFormat(QImage::Format_Grayscale8);
    picture = picture.mirrored(m_placement.mirrorHorizontal, m_placement.mirrorVertical);
    QTransform turn;
    turn.rotateRadians(-m_placement.angle);
    picture = picture.transformed(turn, Qt::SmoothTransformation);
    // The view's y axis points up; the picture's rows run down.
    picture = picture.mirrored(false, true);
    const QRectF box = boundingRect();
    // The picture is stretched to the box, which already allows for the turn.
    if (!picture.isNull())
        painter->drawImage(box, picture);

    // Width 0 makes a cosmetic pen, so the frame stays one pixel wide at any zoom.
    QPen pen(QBrush(KCanvasView::ins().getEntityColor(*this)), 0, Qt::SolidLine, Qt::SquareCap,
             Qt::BevelJoin);
    painter->setPen(pen);
    const QPolygonF frame(
        {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft(), box.topLeft()});
    painter->drawPolyline(frame);
    if (picture.isNull()) {
        // The placeholder of a picture that could not be loaded: the frame crossed.
        painter->drawLine(box.topLeft(), box.bottomRight());
        painter->drawLine(box.topRight(), box.bottomLeft());
    }
}
