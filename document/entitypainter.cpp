/*
 * Turns an entity's cut path into runs of points tagged with a pen, keeps them with the entity,
 * and draws them. paintEntity gets the runs from paintRecord, which reuses the cached record while
 * its key matches and otherwise, unless the entity is tiny, feeds the segments through a
 * KSegmentPainter. That class collects points in m_gathered and moves them to the record on flush,
 * so anything appended directly needs a flush first to keep the drawing order. Colour and dashing
 * come in at replay. The style frame, last entity pen and point buffer are per thread.
 */
#include "document/entitypainter.h"

#include "document/canvasview.h"
#include "document/explode.h"
#include "document/kpolylineentity.h"
#include "document/ringcuts.h"
#include "geometry/curves.h"
#include "settings/kusersetting.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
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

QRectF pointsExtent(const QPointF *points, std::size_t count);

bool finitePoint(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Five points with the first repeated, since drawPolyline does not join the last point to the
// first.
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
                // The bulge of the starting vertex shapes the edge, so the last vertex's bulge is
                // not read; the sweep keeps the sign of end minus start.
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
    // Width 0 makes the pen cosmetic in Qt, so the zoom does not scale it.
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
    const KCanvasView &view = KCanvasView::ins();
    KEntityPaintStyle style;
    style.factor = view.viewTransform().factor;
    style.arrowVisible = view.arrowVisible();
    style.notClosedRectVisible = view.notClosedRectVisible();
    style.dashSelected = KUserSetting::ins()->selectEntityDashShow();
    return style;
}

KEntityPaintFrame::KEntityPaintFrame(const KEntityPaintStyle &style)
    : m_style(style)
    , m_previous(frameStyle)
{
    // m_previous has already saved the outer frame's pointer at this point; frames on one thread
    // must therefore end in the reverse order of their creation.
    frameStyle = &m_style;
}

KEntityPaintFrame::~KEntityPaintFrame()
{
    frameStyle = m_previous;
}

// The reference is to a per-thread pen that the next call with another colour or style overwrites,
// so a caller that needs two pens at once must copy them, as replay does.
const QPen &entityPen(const QColor &colour, bool dashed)
{
    // Neighbours mostly share it, so the last one is kept rather than built
    // again for every entity.
    thread_local QPen last = cosmeticPen(Qt::white, Qt::SolidLine);
    const Qt::PenStyle style = dashed ? Qt::DashLine : Qt::SolidLine;
    if (last.color() != colour || last.style() != style)
        last = cosmeticPen(colour, style);
    return last;
}

const QPen &KEntityPaintRecord::fixedPen(Pen pen)
{
    switch (pen) {
    case GrayPen:
        return grayPen();
    case GrayDashPen:
        return grayDashPen();
    case RedPen:
        return redPen();
    default:
        return whitePen();
    }
}

void KEntityPaintRecord::dashedRunExtents(bool entityPenDashed, QVector<QRectF> &out) const
{
    for (const Op &op : ops) {
        if (op.pen != GrayDashPen && !(entityPenDashed && op.pen == EntityPen))
            continue;
        out.append(pointsExtent(points.data() + op.begin, std::size_t(op.count)));
    }
}

void KEntityPaintRecord::replay(QPainter *painter, const QColor &entityColour, bool dashed) const
{
    const QPen own = entityPen(entityColour, dashed);
    const QPen solid = entityPen(entityColour, false);
    for (const Op &op : ops) {
        const QPen &pen = op.pen == EntityPen ? own : op.pen == EntitySolidPen ? solid : fixedPen(op.pen);
        const QPointF *p = points.data() + op.begin;
        switch (op.kind) {
        case Op::Polyline:
            painter->setPen(pen);
            painter->drawPolyline(p, op.count);
            break;
        case Op::Points:
            painter->setPen(pen);
            painter->drawPoints(p, op.count);
            break;
        case Op::RingLoop: {
            QPainterPath loop(p[0]);
            loop.cubicTo(p[1], p[2], p[0]);
            painter->strokePath(loop, pen);
            break;
        }
        }
    }
}

namespace {

// One point buffer per thread serves every entity of a repaint.
QVector<QPointF> &spareBuffer()
{
    thread_local QVector<QPointF> buffer;
    return buffer;
}

} // namespace

KSegmentPainter::KSegmentPainter(KEntityPaintRecord &record, const KEntityPaintStyle &style)
    : m_record(record)
    , m_style(style)
{
    // Swapping takes over the thread's buffer with its capacity, which saves allocating for each
    // entity; the destructor hands it back.
    m_gathered.swap(spareBuffer());
    m_gathered.clear();
}

KSegmentPainter::KSegmentPainter(QPainter *painter, const KEntityPaintStyle &style, const QColor &entityColour,
                                 bool dashed)
    : KSegmentPainter(m_own, style)
{
    m_painter = painter;
    m_colour = entityColour;
    m_dashed = dashed;
}

KSegmentPainter::~KSegmentPainter()
{
    // The last run has to reach the record before the buffer is given away and before the replay.
    flush();
    m_gathered.swap(spareBuffer());
    if (m_painter)
        m_record.replay(m_painter, m_colour, m_dashed);
}

void KSegmentPainter::feed(const KCutSegment &s)
{
    const QPointF start = s.startPoint(), end = s.endPoint();
    const double len = s.length() * m_style.factor; // px
    if (!std::isfinite(len) || !finitePoint(start) || !finitePoint(end))
        return; // a broken segment must not poison the accumulators

    // Ring cuts are taken in pairs: the first leaves its two ends in m_ringControls, the second
    // supplies the corner and triggers the loop. They bypass pen choice, thinning and arrow
    // spacing, and a first one without a partner draws nothing.
    if (s.flags & KCutSegment::isRing) {
        if (m_ringControls.isEmpty()) {
            m_ringControls = {start, end};
        } else {
            drawRingLoop(s);
            m_ringControls.clear();
        }
        return;
    }
    Pen pen;
    if (!choosePen(s, len, pen))
        return;
    // Batch::None settles the pen alone: a new pen flushes what the old one gathered, while the
    // kind of batch is left to drawThinned.
    use(pen, Batch::None);
    drawThinned(s, len);
    if (m_style.arrowVisible && !(s.flags & KCutSegment::Compensated)) {
        // With segments of 50 px the counter reads 50, then 100, so the arrow sits at the end of
        // the second. The excess of 20 is dropped, and one segment gets at most one arrow however
        // long it is.
        m_sinceArrow += len;
        if (m_sinceArrow > ArrowSpacingPx) {
            m_sinceArrow = 0;
            drawArrow(s);
        }
    }
}

// The tests run in order of precedence: a segment with both the FlyCut and Lead bits takes the
// fly-cut pen. On false, feed skips the segment, and its length counts neither towards thinning
// nor towards arrows.
bool KSegmentPainter::choosePen(const KCutSegment &s, double len, Pen &pen)
{
    const bool laserOff = s.flags & KCutSegment::LaserOff;
    if (s.flags & KCutSegment::FlyCut) {
        pen = laserOff ? KEntityPaintRecord::GrayDashPen : KEntityPaintRecord::GrayPen;
        return true;
    }
    if (s.flags & KCutSegment::Lead) {
        if (len < ShortestLeadPx)
            return false;
        if (s.flags & KCutSegment::InvertedLead) {
            // The red box goes straight into the record, so earlier lines are flushed to stay
            // below it; the lead itself follows in red.
            flush();
            const QVector<QPointF> box = closedRect(s.boundingRect());
            append(KEntityPaintRecord::Op::Polyline, KEntityPaintRecord::RedPen, box.constData(), box.size());
            pen = KEntityPaintRecord::RedPen;
            return true;
        }
        pen = laserOff ? KEntityPaintRecord::GrayDashPen : KEntityPaintRecord::WhitePen;
        return true;
    }
    if (laserOff)
        return false;
    pen = (s.flags & KCutSegment::Compensated) ? KEntityPaintRecord::WhitePen : KEntityPaintRecord::EntityPen;
    return true;
}

void KSegmentPainter::drawRingLoop(const KCutSegment &corner)
{
    flush();
    // Recorded as start and two controls; the loop closes on its start.
    const CubicPoints c = ringLoopCubic(KCutSegment(m_ringControls[0], m_ringControls[1]), corner);
    const QPointF loop[3] = {c[0], c[1], c[2]};
    append(KEntityPaintRecord::Op::RingLoop,
           (corner.flags & KCutSegment::LaserOff) ? KEntityPaintRecord::GrayPen : KEntityPaintRecord::WhitePen, loop, 3);
}

void KSegmentPainter::drawThinned(const KCutSegment &s, double len)
{
    // Segments of 0.7 px give 0.7, which draws nothing, then 1.4, which draws the second segment
    // as a line. Segments of 0.5 px give 1.0 at the second and leave only a point at its start.
    // Each drawing resets the sum to 0.
    m_drawn += len;
    if (m_drawn > DrawLinePx) {
        m_drawn = 0;
        QPolygonF points;
        if (s.isArc())
            points = arcToPolygon(s.cx, s.cy, s.r, s.arcStart, s.arcStart + s.sweep, 1 / m_style.factor);
        else
            points << s.startPoint() << s.endPoint();
        if (m_batch == Batch::Lines && !m_gathered.isEmpty()) {
            // The distance is the sum of both axes in pixels: an offset of 0.2 and 0.1 makes 0.3,
            // over JoinPx, and starts a new polyline.
            const QPointF gap = (m_gathered.last() - points.first()) * m_style.factor;
            if (std::abs(gap.x()) + std::abs(gap.y()) > JoinPx)
                flush();
        }
        // This has to follow the possible flush, which resets m_batch to None; called before it,
        // the run would be recorded as points.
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
    // Both wings point backwards from the tip: a segment heading to 0 degrees gets them at 210 and
    // 150. Ten pixels at 4 px/mm are 2.5 mm.
    const double back = s.endAngle() + M_PI;
    const double wing = ArrowWingPx / m_style.factor; // mm
    const QPointF a = tip + wing * QPointF(std::cos(back + ArrowWingAngle), std::sin(back + ArrowWingAngle));
    const QPointF b = tip + wing * QPointF(std::cos(back - ArrowWingAngle), std::sin(back - ArrowWingAngle));
    const QPointF wings[3] = {a, tip, b};
    append(KEntityPaintRecord::Op::Polyline, m_pen, wings, 3);
}

void KSegmentPainter::drawClosedRect(const QRectF &rect)
{
    flush();
    const QVector<QPointF> box = closedRect(rect);
    append(KEntityPaintRecord::Op::Polyline, m_penUsed ? m_pen : KEntityPaintRecord::EntityPen, box.constData(),
           box.size());
}

void KSegmentPainter::use(Pen pen, Batch batch)
{
    // Points and lines cannot share an op, so a change of kind flushes like a change of pen;
    // Batch::None names no kind and leaves the batch alone.
    if (!m_penUsed || pen != m_pen || (batch != m_batch && batch != Batch::None)) {
        flush();
        m_pen = pen;
        m_penUsed = true;
    }
    if (batch != Batch::None)
        m_batch = batch;
}

void KSegmentPainter::flush()
{
    if (!m_gathered.isEmpty()) {
        append(m_batch == Batch::Lines ? KEntityPaintRecord::Op::Polyline : KEntityPaintRecord::Op::Points, m_pen,
               m_gathered.constData(), m_gathered.size());
        m_gathered.clear();
    }
    m_batch = Batch::None;
}

void KSegmentPainter::append(KEntityPaintRecord::Op::Kind kind, Pen pen, const QPointF *points, int count)
{
    m_record.ops.push_back({kind, pen, int(m_record.points.size()), count});
    m_record.points.insert(m_record.points.end(), points, points + count);
}

namespace {

QRectF pointsExtent(const QPointF *points, std::size_t count)
{
    if (count == 0)
        return QRectF();
    double left = points[0].x(), right = left, bottom = points[0].y(), top = bottom;
    for (std::size_t i = 1; i < count; ++i) {
        left = std::min(left, points[i].x());
        right = std::max(right, points[i].x());
        bottom = std::min(bottom, points[i].y());
        top = std::max(top, points[i].y());
    }
    // With y up, the lower value goes first to keep the height from being negative. A single point
    // gives a rect of zero size, which isEmpty reports as empty.
    return QRectF(QPointF(left, bottom), QPointF(right, top));
}

// Selection and colour are left out because replay applies them; closed is in because it decides
// whether the bounding rect is drawn.
KEntityPaintRecord::Key recordKey(const KEntity &entity, const KEntityPaintStyle &style)
{
    KEntityPaintRecord::Key key;
    key.factor = style.factor;
    key.arrowVisible = style.arrowVisible;
    key.notClosedRectVisible = style.notClosedRectVisible;
    key.closed = entity.isClosed();
    return key;
}

} // namespace

std::shared_ptr<const KEntityPaintRecord> paintRecord(KEntity &entity, const KEntityPaintStyle &style)
{
    const double size = std::max(entity.xmax - entity.xmin, entity.ymax - entity.ymin) * style.factor; // px
    // ymax needs its own test: std::max returns its first argument when the second is NaN, so size
    // can look finite. xmin and ymax also place the point of a tiny entity.
    if (!style.usable() || !std::isfinite(size) || !std::isfinite(entity.xmin) || !std::isfinite(entity.ymax))
        return nullptr;
    const KEntityPaintRecord::Key key = recordKey(entity, style);
    if (std::shared_ptr<const KEntityPaintRecord> cached = entity.cachedPaintRecord())
        if (cached->key == key)
            return cached;

    auto record = std::make_shared<KEntityPaintRecord>();
    record->key = key;
    const KCutPath path = entity.cutPath(&record->pathGeneration);
    if (size < TinyEntityPx) {
        // An entity 1 mm across at 4 px/mm measures 4 px and ends here, as one point at its upper
        // left corner. The solid pen keeps dashing from affecting it.
        const QPointF corner(entity.xmin, entity.ymax);
        record->ops.push_back({KEntityPaintRecord::Op::Points, KEntityPaintRecord::EntitySolidPen, 0, 1});
        record->points.push_back(corner);
    } else {
        // Confined to this block so that its destructor flushes the last run before the record is
        // trimmed and measured below.
        KSegmentPainter out(*record, style);
        const QVariantMap craft = entity.craftMap();
        if (craft.contains(QStringLiteral("cs")) || craft.contains(QStringLiteral("fixed")))
            feedGeometry(out, entity, style.factor);
        for (const KCutSegment &s : path.segments)
            out.feed(s);
        if (!key.closed && style.notClosedRectVisible)
            out.drawClosedRect(cutPathBoundingRect(path));
    }
    record->points.shrink_to_fit();
    record->ops.shrink_to_fit();
    record->extent = pointsExtent(record->points.data(), record->points.size());
    for (const KEntityPaintRecord::Op &op : record->ops) {
        record->grayDashed = record->grayDashed || op.pen == KEntityPaintRecord::GrayDashPen;
        record->entityPenRuns = record->entityPenRuns || op.pen == KEntityPaintRecord::EntityPen;
    }
    entity.storePaintRecord(record);
    return record;
}

void paintEntity(QPainter *painter, KEntity &entity, const QColor &colour, const KEntityPaintStyle &style)
{
    // Dashing takes both the user setting and a selected entity; a null record draws nothing.
    if (const std::shared_ptr<const KEntityPaintRecord> record = paintRecord(entity, style))
        record->replay(painter, colour, style.dashSelected && entity.isSelected());
}
