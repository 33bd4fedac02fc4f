/*
 * Turns a painter path into spline children and serves them, with their fill, as the primitives
 * that are drawn. The path is the master: every transform maps it and builds a new barcode through
 * copyWith, so the children are split afresh and never edited in place. primitives hands the
 * children to the fill object, which is why drawing can also bring the fill up to date. The texts
 * are carried along under their own lock and do not shape the outline.
 */
#include "document/kbarcodeentity.h"

#include "document/ksplineentity.h"

#include <QMutexLocker>
#include <QTransform>

KEntityList subpathSplines(const QPainterPath &path, const QPointF &shift)
{
    KEntityList out;
    QPainterPath work;
    const int n = path.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            work.moveTo(QPointF(e) + shift);
        } else if (e.isLineTo()) {
            work.lineTo(QPointF(e) + shift);
        } else if (e.isCurveTo() && i + 2 < n) {
            // A cubic takes three path elements, the curve-to and two data points, so the index
            // skips the two already used; the bound keeps both reads inside the path.
            work.cubicTo(QPointF(e) + shift, QPointF(path.elementAt(i + 1)) + shift,
                         QPointF(path.elementAt(i + 2)) + shift);
            i += 2;
        }
        // A subpath ends at the last element or just before the next move-to, and the work path
        // then starts empty for the next one.
        if (i + 1 >= n || path.elementAt(i + 1).isMoveTo()) {
            if (work.elementCount() > 0)
                out.append(KEntityPtr(new KEntitySpline(work)));
            work = QPainterPath();
        }
    }
    return out;
}

KEntityBarcode::KEntityBarcode(const QPainterPath &outline)
    : m_outline(outline)
    , m_children(subpathSplines(outline))
{
    setFlag(Closed, false);
    for (const KEntityPtr &c : m_children)
        c->setFlag(Selected, false);
    const QRectF box = entitiesBoundingRect(m_children);
    xmin = box.left();
    ymin = box.top();
    xmax = box.right();
    ymax = box.bottom();
}

QString KEntityBarcode::firstText() const
{
    QMutexLocker lock(&m_textLock);
    return m_firstText;
}

QString KEntityBarcode::secondText() const
{
    QMutexLocker lock(&m_textLock);
    return m_secondText;
}

void KEntityBarcode::setTexts(const QString &first, const QString &second)
{
    QMutexLocker lock(&m_textLock);
    m_firstText = first;
    m_secondText = second;
}

KEntityList KEntityBarcode::primitives() const
{
    if (m_children.isEmpty())
        return {};
    return m_fill.outlinePrimitives(const_cast<KEntityBarcode &>(*this), m_children);
}

KEntityPtr KEntityBarcode::copyWith(const QPainterPath &path) const
{
    // The order matters: layer and fill settings must be in place before refreshFill computes the
    // pieces from them. The explicit setLayer also passes the layer on to the new children.
    QSharedPointer<KEntityBarcode> b(new KEntityBarcode(path));
    copyAttributesTo(b);
    b->setLayer(unsigned(layer()));
    m_fill.copyTo(b->m_fill);
    b->setTexts(firstText(), secondText());
    b->refreshFill();
    return b;
}

KEntityPtr KEntityBarcode::mappedAbout(const QPointF &base, const QTransform &t) const
{
    // The shift puts the base back where it was. Scaling by 2 about (10, 0) maps the base to (20,
    // 0), so the shift is (-10, 0) and a point at (12, 0) ends at 24 - 10 = 14.
    const QPointF shift = base - t.map(base);
    return copyWith((t * QTransform::fromTranslate(shift.x(), shift.y())).map(m_outline));
}

KEntityPtr KEntityBarcode::translated(double dx, double dy) const
{
    return copyWith(m_outline.translated(dx, dy));
}

KEntityPtr KEntityBarcode::clone() const
{
    return copyWith(m_outline);
}

KEntityPtr KEntityBarcode::reversed() const
{
    return copyWith(m_outline.toReversed());
}

KEntityPtr KEntityBarcode::scaled(const QPointF &base, double sx, double sy) const
{
    return mappedAbout(base, QTransform::fromScale(sx, sy));
}

KEntityPtr KEntityBarcode::rotated(const QPointF &base, double angleDeg) const
{
    return mappedAbout(base, QTransform().rotate(angleDeg));
}

KEntityPtr KEntityBarcode::sheared(const QPointF &base, double shx, double shy) const
{
    return mappedAbout(base, QTransform().shear(shx, shy));
}

void KEntityBarcode::draw(QPainter *painter)
{
    for (const KEntityPtr &p : primitives())
        p->draw(painter);
}

void KEntityBarcode::setLayer(unsigned layer)
{
    KEntity::setLayer(layer);
    for (const KEntityPtr &c : m_children)
        c->setLayer(layer);
}

QPointF KEntityBarcode::startPoint()
{
    return m_children.isEmpty() ? QPointF() : m_children.first()->startPoint();
}

QPointF KEntityBarcode::endPoint()
{
    return m_children.isEmpty() ? QPointF() : m_children.last()->endPoint();
}
