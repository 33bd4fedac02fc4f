#include "document/entitypainter.h"

#include "document/explode.h"
#include "document/kpolylineentity.h"
#include "document/ringcuts.h"
#include "editor/kdrawingview.h"
#include "geometry/curves.h"
#include "settings/kusersetting.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double TinyEntityPx = 5; // an entity smaller than this is one point
constexpr double DrawLinePx = 1.2; // gathered length that earns a drawn segment
constexpr double DrawPointPx = 0.8; // ... and that earns a point
constexpr double ShortestLeadPx = 3;
constexpr double ArrowSpacingPx = 80;
constexpr double ArrowWingPx = 10;
constexpr double ArrowWingAngle = M_PI / 6; // rad, each side of the tangent
// Lines closer than this to the end of the gathered run continue it; the
// joint cannot be seen.
constexpr double JoinPx = 0.25;

thread_local const KEntityPaintStyle *frameStyle = nullptr;

// Pens of fixed colour, made once for the whole run.
const QPen &whitePen()
{
    static const QPen pen = cosmeticPen(Qt::white, Qt::SolidLine);
    return pen;
}
const QPen &grayPen()
{
    static const QPen pen = cosmeticPen(Qt::gray, Qt::SolidLine);
    return pen;
}
const QPen &grayDashPen()
{
    static const QPen pen = cosmeticPen(Qt::gray, Qt::DashLine);
    return pen;
}
const QPen &redPen()
{
    static const QPen pen = cosmeticPen(Qt::red, Qt::SolidLine);
    return pen;
}

bool finitePoint(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

QVector<QPointF> closedRect(const QRectF &r)
{
    return {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), r.topLeft()};
}

// The plain geometry of an entity whose cut path is moved off it (kerf
// compensation) or refitted (curve repair), so that both are seen.
void feedGeometry(KSegmentPainter &out, const KEntity &entity, double factor)
{
    switch (entity.type()) {
    case KEntity::PolylineType: {
        const QList<KPolylineVertex> v = static_cast<const KEntityPolyline &>(entity).vertices();
        for (int i = 1; i < v.size(); ++i) {
            const KPolylineVertex &a = v[i - 1], &b = v[i];
            if (a.bulge == 0) {
                out.feed(KCutSegment(QPointF(a.x, a.y), QPointF(b.x, b.y)));
            } else {
                const BulgeArc arc = arcFromBulge(a.x, a.y, b.x, b.y, a.bulge);
                out.feed(KCutSegment(QPointF(arc.cx, arc.cy), arc.r, arc.start, arc.end - arc.start));
            }
        }
        break;
    }
    case KEntity::ArcType:
    case KEntity::CircleType: {
        const QList<double> p = entity.params(); // cx, cy, r, start, end
        if (p.size() >= 5)
            out.feed(KCutSegment(QPointF(p[0], p[1]), p[2], p[3], p[4] - p[3]));
        break;
    }
    case KEntity::LineType:
    case KEntity::SplineType:
    case KEntity::EllipseType: {
        const std::vector<QPointF> points = entity.toPoints(1 / factor);
        for (std::size_t i = 1; i < points.size(); ++i)
            out.feed(KCutSegment(points[i - 1], points[i]));
        break;
    }
    default:
        break;
    }
}

} // namespace

QPen cosmeticPen(const QColor &colour, Qt::PenStyle style)
{
    return QPen(QBrush(colour), 0, style, Qt::SquareCap, Qt::BevelJoin);
}

bool KEntityPaintStyle::usable() const
{
    return std::isfinite(factor) && factor > 0;
}

KEntityPaintStyle KEntityPaintStyle::current()
{
    if (frameStyle)
        return *frameStyle;
    const KDrawingView *view = KDrawingView::ins();
    KEntityPaintStyle style;
    style.factor = view->factor();
    style.arrowVisible = view->arrowVisible();
    style.notClosedRectVisible = view->notClosedRectVisible();
    style.dashSelected = KUserSetting::ins()->selectEntityDashShow();
    return style;
}

KEntityPaintFrame::KEntityPaintFrame(const KEntityPaintStyle &style)
    : m_style(style)
    , m_previous(frameStyle)
{
    frameStyle = &m_style;
}

KEntityPaintFrame::~KEntityPaintFrame()
{
    frameStyle = m_previous;
}

namespace {

// One point buffer per thread serves every entity of a repaint.
QVector<QPointF> &spareBuffer()
{
    thread_local QVector<QPointF> buffer;
    return buffer;
}

// The pen of the entity colour: neighbours mostly share it, so the last one
// is kept rather than built again for every entity.
const QPen &entityPen(const QColor &colour, bool dashed)
{
    thread_local QPen last = cosmeticPen(Qt::white, Qt::SolidLine);
    const Qt::PenStyle style = dashed ? Qt::DashLine : Qt::SolidLine;
    if (last.color() != colour || last.style() != style)
        last = cosmeticPen(colour, style);
    return last;
}

} // namespace

KSegmentPainter::KSegmentPainter(QPainter *painter, const KEntityPaintStyle &style,
                                 const QColor &entityColour, bool dashed)
    : m_painter(painter)
    , m_style(style)
    , m_entityPen(entityPen(entityColour, dashed))
{
    m_gathered.swap(spareBuffer());
    m_gathered.clear();
}

KSegmentPainter::~KSegmentPainter()
{
    flush();
    m_gathered.swap(spareBuffer());
}

void KSegmentPainter::feed(const KCutSegment &s)
{
    const QPointF start = s.startPoint(), end = s.endPoint();
    const double len = s.length() * m_style.factor; // px
    if (!std::isfinite(len) || !finitePoint(start) || !finitePoint(end))
        return; // a broken segment must not poison the accumulators

    if (s.flags & KCutSegment::isRing) {
        if (m_ringControls.isEmpty()) {
            m_ringControls = {start, end};
        } else {
            drawRingLoop(s);
            m_ringControls.clear();
        }
        return;
    }
    const QPen *pen = choosePen(s, len);
    if (!pen)
        return;
    use(pen, Batch::None);
    drawThinned(s, len);
    if (m_style.arrowVisible && !(s.flags & KCutSegment::Compensated)) {
        m_sinceArrow += len;
        if (m_sinceArrow > ArrowSpacingPx) {
            m_sinceArrow = 0;
            drawArrow(s);
        }
    }
}

const QPen *KSegmentPainter::choosePen(const KCutSegment &s, double len)
{
    const bool laserOff = s.flags & KCutSegment::LaserOff;
    if (s.flags & KCutSegment::FlyCut)
        return laserOff ? &grayDashPen() : &grayPen();
    if (s.flags & KCutSegment::Lead) {
        if (len < ShortestLeadPx)
            return nullptr;
        if (s.flags & KCutSegment::InvertedLead) {
            flush();
            m_painter->setPen(redPen());
            m_painter->drawPolyline(closedRect(s.boundingRect()));
            return &redPen();
        }
        return laserOff ? &grayDashPen() : &whitePen();
    }
    if (laserOff)
        return nullptr;
    if (s.flags & KCutSegment::Compensated)
        return &whitePen();
    return &m_entityPen;
}

void KSegmentPainter::drawRingLoop(const KCutSegment &corner)
{
    flush();
    KCutSegment first(m_ringControls[0], m_ringControls[1]);
    const CubicPoints c = ringLoopCubic(first, corner);
    QPainterPath loop(c[0]);
    loop.cubicTo(c[1], c[2], c[3]);
    m_painter->strokePath(loop, (corner.flags & KCutSegment::LaserOff) ? grayPen() : whitePen());
}

void KSegmentPainter::drawThinned(const KCutSegment &s, double len)
{
    m_drawn += len;
    if (m_drawn > DrawLinePx) {
        m_drawn = 0;
        QPolygonF points;
        if (s.isArc())
            points = arcToPolygon(s.cx, s.cy, s.r, s.arcStart, s.arcStart + s.sweep, 1 / m_style.factor);
        else
            points << s.startPoint() << s.endPoint();
        if (m_batch == Batch::Lines && !m_gathered.isEmpty()) {
            const QPointF gap = (m_gathered.last() - points.first()) * m_style.factor;
            if (std::abs(gap.x()) + std::abs(gap.y()) > JoinPx)
                flush();
        }
        use(m_pen, Batch::Lines);
        m_gathered.append(m_gathered.isEmpty() ? points : points.mid(1));
    } else if (m_drawn > DrawPointPx) {
        m_drawn = 0;
        use(m_pen, Batch::Points);
        m_gathered.append(s.startPoint());
    }
}

void KSegmentPainter::drawArrow(const KCutSegment &s)
{
    flush();
    const QPointF tip = s.endPoint();
    const double back = s.endAngle() + M_PI;
    const double wing = ArrowWingPx / m_style.factor; // mm
    const QPointF a = tip + wing * QPointF(std::cos(back + ArrowWingAngle), std::sin(back + ArrowWingAngle));
    const QPointF b = tip + wing * QPointF(std::cos(back - ArrowWingAngle), std::sin(back - ArrowWingAngle));
    m_painter->setPen(*m_pen);
    const QPointF wings[3] = {a, tip, b};
    m_painter->drawPolyline(wings, 3);
}

void KSegmentPainter::drawClosedRect(const QRectF &rect)
{
    flush();
    m_painter->setPen(m_pen ? *m_pen : m_entityPen);
    m_painter->drawPolyline(closedRect(rect));
}

void KSegmentPainter::use(const QPen *pen, Batch batch)
{
    if (pen != m_pen || (batch != m_batch && batch != Batch::None)) {
        flush();
        m_pen = pen;
    }
    if (batch != Batch::None)
        m_batch = batch;
}

void KSegmentPainter::flush()
{
    if (!m_gathered.isEmpty()) {
        m_painter->setPen(*m_pen);
        if (m_batch == Batch::Lines)
            m_painter->drawPolyline(m_gathered.constData(), m_gathered.size());
        else
            m_painter->drawPoints(m_gathered.constData(), m_gathered.size());
        m_gathered.clear();
    }
    m_batch = Batch::None;
}

void paintEntity(QPainter *painter, KEntity &entity, const QColor &colour, const KEntityPaintStyle &style)
{
    const double size = std::max(entity.xmax - entity.xmin, entity.ymax - entity.ymin) * style.factor; // px
    if (!style.usable() || !std::isfinite(size) || !std::isfinite(entity.xmin) || !std::isfinite(entity.ymax))
        return;
    if (size < TinyEntityPx) {
        painter->setPen(entityPen(colour, false));
        painter->drawPoint(QPointF(entity.xmin, entity.ymax));
        return;
    }
    const bool dashed = style.dashSelected && entity.isSelected();
    KSegmentPainter out(painter, style, colour, dashed);
    const QVariantMap craft = entity.craftMap();
    if (craft.contains(QStringLiteral("cs")) || craft.contains(QStringLiteral("fixed")))
        feedGeometry(out, entity, style.factor);
    const KCutPath path = entity.cutPath();
    for (const KCutSegment &s : path.segments)
        out.feed(s);
    if (!entity.isClosed() && style.notClosedRectVisible)
        out.drawClosedRect(cutPathBoundingRect(path));
}
