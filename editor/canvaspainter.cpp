/*
 * Draws the canvas: the document's entities inside the visible window, then the drag preview,
 * order numbers, start points, jump lines and overlays on top. A KCanvasFrame is a snapshot of the
 * view, the settings and the device's range; a KCanvasPainter looks up the window's entities with
 * it and hands them to paintFrame, which fixes the stacking. Windows with more than
 * FullDrawingLimit entities are reduced to coloured sample points instead. When a KKeptFrame is
 * passed, the entity layer is painted into its image and copied from there, while the rest is
 * painted afresh on top. World coordinates are mm with y upwards, so pixel sizes are divided by
 * the zoom factor before they are drawn.
 */
#include "editor/canvaspainter.h"

#include "document/explode.h"
#include "document/kdocument.h"
#include "document/kentitytree.h"
#include "document/picturerevision.h"
#include "editor/kdrawingview.h"
#include "editor/keptframe.h"
#include "editor/kmarknumbers.h"
#include "settings/kdeviceconfig.h"
#include "settings/kusersetting.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double OrderNumberMinPx = 10; // boxes smaller than this get no number
constexpr double OrderNumberShiftPx = 5;
constexpr double StartPointMinPx = 20; // boxes smaller than this get no start point
constexpr double StartPointRadiusPx = 3;
constexpr double ShortestJumpPx = 30;
constexpr double JumpWingPx = 10;
constexpr double JumpWingAngle = 30; // degrees, each side of the line
constexpr double ZeroCrossPx = 20; // half arm of the relative zero's cross
constexpr double TagPointRadiusPx = 3;
constexpr double DragThreshold = 0.001; // mm

// The three pens of the canvas, made once for the whole run.
const QPen &jumpPen()
{
    static const QPen pen = cosmeticPen(Qt::yellow, Qt::DashLine);
    return pen;
}
const QPen &markerPen()
{
    static const QPen pen = cosmeticPen(Qt::red);
    return pen;
}
// Returned by non-const reference because paintSphereGuide switches the one shared pen between
// solid and dashed. Whoever uses it must set the style first, since it still has the style of the
// last use.
QPen &guidePen()
{
    static QPen pen = cosmeticPen(Qt::gray);
    return pen;
}

// These types have no single path to draw and go through explodeEntity; a type missing here is
// drawn as one piece and gets no jump lines inside.
bool isComposite(const KEntity &e)
{
    switch (e.type()) {
    case KEntity::GroupType:
    case KEntity::TextType:
    case KEntity::BarcodeType:
    case KEntity::HatchType:
        return true;
    default:
        return false;
    }
}

// The drawable pieces of an entity: itself, or what it explodes into.
KEntityList piecesOf(const KEntityPtr &e)
{
    return isComposite(*e) ? explodeEntity(e, false, false) : KEntityList {e};
}

// The longer side of the box in pixels: a box of 2 by 0.5 mm at a factor of 6 measures 12 px. Long
// thin shapes therefore pass the size limits by their length alone.
double sizePx(const KTreeBox &box, double factor)
{
    const double w = box.max_corner().x() - box.min_corner().x();
    const double h = box.max_corner().y() - box.min_corner().y();
    return std::max(w, h) * factor;
}

// The colour the entity would have unselected, without touching its flags
// (the cutting thread may be reading the selection).
QColor unselectedColour(const KDrawingView &view, const KEntity &e)
{
    const QColor c = view.getEntityColor(e);
    // Only magenta on a selected entity counts as the selection colour; any other colour was
    // chosen for another reason and stays.
    if (!e.isSelected() || c != QColor(Qt::magenta))
        return c;
    return e.testFlag(KEntity::LayerColour) ? KEntity::layerColor(e.layer()) : QColor(Qt::white);
}

bool finite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

// The visible part of the drawing in mm, the inverse of setWorldTransform. With factor 2, offset
// (100, 300) and a size of 400 x 300 px, x runs from -100/2 = -50 to 300/2 = 150 and y from 0 to
// 300/2 = 150. The rectangle's top is the smaller y, which lies at the bottom of the screen, so
// that its height stays positive.
QRectF KCanvasFrame::window() const
{
    const double f = view.factor;
    const QPointF o = view.offset;
    return QRectF(QPointF(-o.x() / f, (o.y() - size.height()) / f),
                  QPointF((size.width() - o.x()) / f, o.y() / f));
}

// Must hold before window() or any pixel size is worked out, as both divide by the factor. NaN
// fails the comparisons, and infinities are ruled out one by one.
bool KCanvasFrame::usable() const
{
    return std::isfinite(view.factor) && view.factor > 0 && finite(view.offset) && size.width() > 0 &&
        size.height() > 0 && std::isfinite(size.width()) && std::isfinite(size.height());
}

KCanvasFrame KCanvasFrame::fromView(const KDrawingView &view)
{
    // entityByEntity, sphereGuide and isPlatform2 are not set here and keep the defaults of the
    // struct.
    KCanvasFrame frame;
    frame.view = view.viewTransform();
    frame.size = view.size();
    frame.entityStyle.factor = frame.view.factor;
    frame.entityStyle.arrowVisible = view.arrowVisible();
    frame.entityStyle.notClosedRectVisible = view.notClosedRectVisible();
    const KUserSetting *user = KUserSetting::ins();
    frame.entityStyle.dashSelected = user->selectEntityDashShow();
    frame.startPointVisible = view.startPointVisible();
    frame.orderVisible = view.orderVisible();
    frame.jumplineVisible = view.jumplineVisible();
    frame.dragX = view.dragX();
    frame.dragY = view.dragY();
    frame.cutRangeColor = view.cutRangeColor();
    const KDeviceConfig *device = KDeviceConfig::ins();
    // The second platform's range runs to negative x: normalised, it is drawn the same.
    frame.cutRange = QRectF(QPointF(device->cutRangeLeft(), device->cutRangeBottom()),
                            QPointF(device->cutRangeRight(), device->cutRangeTop()))
                         .normalized();
    // The tag index is checked against both lists, as they are separate settings and may differ in
    // length.
    frame.relativeZero = user->currentRelativeZero();
    const int tag = user->tagType();
    const QList<double> xs = user->tagPointX(), ys = user->tagPointY();
    frame.hasTagPoint = tag >= 0 && tag < xs.size() && tag < ys.size();
    if (frame.hasTagPoint)
        frame.tagPoint = QPointF(xs[tag], ys[tag]);
    // The facade's overlays: the groups first, then the paste preview and the galvo blocks.
    CanvasOverlays *facade = &CanvasOverlays::ins();
    // Copied into the closures by value: they outlive this function along with the returned frame,
    // so a reference to the local frame would dangle.
    const KViewTransform transform = frame.view;
    frame.overlays.push_back([facade, transform](QPainter *p) { facade->drawGroupDisplay(p, transform); });
    frame.overlays.push_back([facade, transform](QPainter *p) { facade->drawBlockDisplay(p, transform); });
    return frame;
}

KCanvasPainter::KCanvasPainter(QPainter *painter, const KCanvasFrame &frame)
    : m_painter(painter)
    , m_frame(frame)
    , m_factor(frame.view.factor)
{ }

// Integer division keeps the sample below twice the limit: with just under 2 x FullDrawingLimit
// hits the step is still 1 and all are taken, from twice the limit on every second one. The result
// is at least 1, without which the sampling loops would not advance.
int KCanvasPainter::sampleStride(std::size_t hits)
{
    return std::max<int>(1, int(hits / FullDrawingLimit));
}

// Returns true with hits filled, or false with sampled filled; the other one stays as it was
// passed in. Callers must pick the matching branch of paintFrame by the result.
bool KCanvasPainter::lookUp(KTreeEntries &hits, SampledPoints &sampled) const
{
    // The document stays locked only while the window is looked up: a small
    // window is copied out, a huge one sampled there.
    bool full = true;
    KDocument::ins()->visitWindow(m_frame.window(), [&](const std::vector<const KTreeEntry *> &in) {
        full = in.size() <= std::size_t(FullDrawingLimit);
        if (full) {
            hits.reserve(in.size());
            for (const KTreeEntry *entry : in)
                hits.push_back(*entry);
        } else {
            sampled = samplePoints(in);
        }
    });
    return full;
}

void KCanvasPainter::paint()
{
    if (!m_frame.usable())
        return;
    KTreeEntries hits;
    SampledPoints sampled;
    if (lookUp(hits, sampled))
        paint(hits);
    else
        paintFrame(nullptr, &sampled);
}

// For callers that already hold the entries: the same limit applies as in lookUp, so both routes
// give the same kind of picture.
void KCanvasPainter::paint(const KTreeEntries &hits)
{
    if (hits.size() <= std::size_t(FullDrawingLimit)) {
        paintFrame(&hits, nullptr);
    } else {
        const SampledPoints sampled = samplePoints(hits);
        paintFrame(nullptr, &sampled);
    }
}

// Paints through the kept image where it can. Each way out that does not update the image forgets
// it, so that a later frame cannot build on a stale one.
void KCanvasPainter::paint(KKeptFrame &kept)
{
    if (!m_frame.usable()) {
        kept.forget();
        return;
    }
    // Read before the drawing is: a change while this frame is drawn is seen by the next.
    const quint64 revision = picturerevision::current();
    picturerevision::PaintingScope painting;
    KTreeEntries hits;
    SampledPoints sampled;
    const bool full = lookUp(hits, sampled);
    if (!full || m_frame.entityByEntity) {
        // A sampled window changes with every pan; it is cheap to draw whole.
        kept.forget();
        if (full)
            paintFrame(&hits, nullptr);
        else
            paintFrame(nullptr, &sampled);
        return;
    }
    const QPaintDevice *device = m_painter->device();
    // The key gathers what changes the look of the entity layer other than panning, which reaches
    // update separately through the view transform. A new setting that affects how entities are
    // drawn must be added here, or the old image would go on being shown. Drag offsets, numbers
    // and overlays stay out because they are painted over the image.
    KKeptFrame::Key key;
    key.devicePixelRatio = device ? device->devicePixelRatioF() : 1;
    // Device pixels rather than logical ones: a view of 400 x 300 at a ratio of 1.5 needs an image
    // of 600 x 450.
    key.pixels = (m_frame.size * key.devicePixelRatio).toSize();
    key.renderHints = int(m_painter->renderHints());
    key.factor = m_factor;
    key.arrowVisible = m_frame.entityStyle.arrowVisible;
    key.notClosedRectVisible = m_frame.entityStyle.notClosedRectVisible;
    key.dashSelected = m_frame.entityStyle.dashSelected;
    key.notClosedRedVisible = KDrawingView::ins()->notClosedRedVisible();
    key.pictureRevision = revision;
    // Worked out once and carried in the key, so that the guide compared and the guide painted are
    // the same. Without a sphere guide the key holds the default, unshown one.
    if (m_frame.sphereGuide)
        key.guide = sphereGuide();
    const KEntityPaintFrame entityFrame(m_frame.entityStyle);
    // The callback may be given only part of the hits and a painter other than m_painter, hence
    // the second KCanvasPainter. It sets no transform itself, so the painter has to arrive with
    // the world transform in place. The guide goes first and lies beneath the entities.
    kept.update(key, m_frame.view, hits, [this, &key](QPainter *painter, const KTreeEntries &part, KKeptFrame &reach) {
        KCanvasPainter layer(painter, m_frame);
        layer.paintSphereGuide(key.guide);
        if (key.guide.bandShown)
            reach.noteGuideDashes(key.guide.band);
        layer.paintEntities(part, &reach);
    });
    paintFrame(&hits, nullptr, &kept);
}

// Maps mm to pixels as x' = f * x + ox and y' = oy - f * y. With factor 2 and offset (100, 300)
// the point (10, 20) lands on (120, 260). The negative scale turns y upwards and would also mirror
// text, which is why numbers are drawn with the transform reset.
void KCanvasPainter::setWorldTransform()
{
    m_painter->setTransform(
        QTransform(m_factor, 0, 0, -m_factor, m_frame.view.offset.x(), m_frame.view.offset.y()));
}

// Exactly one of hits and sampled is given. With kept, the guide and the entities are already in
// its image and must not be painted again here.
void KCanvasPainter::paintFrame(const KTreeEntries *hits, const SampledPoints *sampled, const KKeptFrame *kept)
{
    if (!m_frame.usable())
        return; // no zoom or no item: nothing can be placed
    const KEntityPaintFrame entityFrame(m_frame.entityStyle);
    picturerevision::PaintingScope painting;
    if (kept) {
        // The image is laid out in screen pixels from the top-left corner, so it is drawn
        // untransformed; all that follows needs the world transform back.
        m_painter->resetTransform();
        m_painter->drawImage(QPointF(0, 0), kept->image());
        setWorldTransform();
    } else {
        setWorldTransform();
        if (m_frame.sphereGuide)
            paintSphereGuide(sphereGuide());
    }
    if (hits) {
        if (!kept)
            paintEntities(*hits);
        // Painted even over a kept image, since the drag offset is not part of its key. The
        // sampled branch has its moved points from samplePoints already.
        paintDragPreview(*hits);
        if (m_frame.orderVisible)
            paintOrderNumbers(*hits);
        if (m_frame.startPointVisible)
            paintStartPoints(*hits);
        if (m_frame.jumplineVisible)
            paintJumpLines(*hits);
    } else {
        paintSampled(*sampled);
    }
    // The frame's own overlays follow the built-in ones and start with the world transform still
    // set.
    paintOverlays();
    for (const auto &overlay : m_frame.overlays)
        overlay(m_painter);
}

namespace {

// The order of the picture: plain entities, then those cut, those awaiting
// an order number, and the selection on top.
enum PaintClass { PlainClass, CutClass, AwaitingClass, SelectedClass, ClassCount };

// The order of the tests decides when several states apply. An open contour stays at the bottom
// while open ones are shown in red, even if selected; otherwise cut goes before awaiting, and
// awaiting before selected.
PaintClass classOf(const KDrawingView &view, const KEntity &e)
{
    if (!e.testFlag(KEntity::Closed) && view.notClosedRedVisible())
        return PlainClass;
    if (e.testFlag(KEntity::AlreadyCut))
        return CutClass;
    if (e.testFlag(KEntity::AwaitingOrder))
        return AwaitingClass;
    return e.isSelected() ? SelectedClass : PlainClass;
}

// The runs of one class of entities gathered by pen, so that the pen is set
// once for all of them and the points of all go in one call.
class PenBatches
{
public:
    // Runs keep pointers into record.points instead of copies, so the record must live unchanged
    // until draw() is done. Single points are copied, as they are merged into one array per pen.
    void add(const KEntityPaintRecord &record, const QColor &colour, bool dashed)
    {
        const int own = batchOf(entityPen(colour, dashed));
        // For runs that stay solid even when the entity is shown dashed; undashed, both go to the
        // same batch.
        const int solid = dashed ? batchOf(entityPen(colour, false)) : own;
        for (const KEntityPaintRecord::Op &op : record.ops) {
            int batch;
            if (op.pen == KEntityPaintRecord::EntityPen)
                batch = own;
            else if (op.pen == KEntityPaintRecord::EntitySolidPen)
                batch = solid;
            else
                batch = fixedBatch(op.pen);
            // The reference is taken only after the batch is found: batchOf and fixedBatch may
            // grow the vector, which would invalidate an earlier one. For the same reason own and
            // solid are indices.
            Batch &b = m_batches[std::size_t(batch)];
            const QPointF *p = record.points.data() + op.begin;
            if (op.kind == KEntityPaintRecord::Op::Points)
                b.points.insert(b.points.end(), p, p + op.count);
            else
                b.runs.push_back({op.kind, p, op.count});
        }
    }

    void draw(QPainter *painter) const
    {
        // Batches are drawn in the order in which their pens were first asked for, so entities of
        // one class may overlap in another order than in the hits.
        for (const Batch &b : m_batches) {
            painter->setPen(b.pen);
            for (const Run &run : b.runs) {
                if (run.kind == KEntityPaintRecord::Op::Polyline) {
                    painter->drawPolyline(run.points, run.count);
                } else {
                    // A loop is stored as three points: the place where it starts and ends, and
                    // the two control points between.
                    QPainterPath loop(run.points[0]);
                    loop.cubicTo(run.points[1], run.points[2], run.points[0]);
                    painter->strokePath(loop, b.pen);
                }
            }
            if (!b.points.empty())
                painter->drawPoints(b.points.data(), int(b.points.size()));
        }
    }

private:
    struct Run
    {
        KEntityPaintRecord::Op::Kind kind;
        const QPointF *points;
        int count;
    };
    struct Batch
    {
        QPen pen;
        std::vector<Run> runs;
        std::vector<QPointF> points;
    };

    int batchOf(const QPen &pen)
    {
        // Few pens in a frame: the last one asked for is usually asked again.
        if (m_last >= 0 && m_batches[std::size_t(m_last)].pen == pen)
            return m_last;
        for (std::size_t i = 0; i < m_batches.size(); ++i)
            if (m_batches[i].pen == pen)
                return m_last = int(i);
        m_batches.push_back({pen, {}, {}});
        return m_last = int(m_batches.size() - 1);
    }
    int fixedBatch(KEntityPaintRecord::Pen pen)
    {
        // The slot remembers the batch of a fixed pen, so that the pen is built once per
        // PenBatches and needs no search.
        int &index = m_fixed[pen];
        if (index < 0) {
            m_batches.push_back({KEntityPaintRecord::fixedPen(pen), {}, {}});
            index = int(m_batches.size() - 1);
        }
        return index;
    }

    std::vector<Batch> m_batches;
    int m_last = -1;
    // -1 marks a pen without a batch. A pen added to the enumeration needs its own -1, since
    // entries left out of the list become 0, which is a valid batch index.
    int m_fixed[KEntityPaintRecord::RedPen + 1] = {-1, -1, -1, -1, -1, -1};
};

// Kinds with a picture of their own (a dot, an image) rather than a cut path.
bool drawsItself(const KEntity &e)
{
    return e.type() == KEntity::PointType || e.type() == KEntity::ImageType;
}

// mm: a point's dot of 3 px about its place, an image within its box.
QRectF ownPictureReach(const KEntity &e, double factor)
{
    const double dot = 3 / factor;
    return e.boundingRect().adjusted(-dot, -dot, dot, dot);
}

} // namespace

// Sorts the visible hits into classes and pens first and paints at the end, so that the stacking
// does not depend on the order of the hits. With reach, it also reports how far each entity's
// picture extends. The entity-by-entity mode skips all this and draws in hit order.
void KCanvasPainter::paintEntities(const KTreeEntries &hits, KKeptFrame *reach)
{
    if (m_frame.entityByEntity) {
        for (const KTreeEntry &hit : hits) {
            const KEntityPtr &e = hit.second;
            if (!e->isVisible())
                continue;
            const bool selected = e->isSelected();
            for (const KEntityPtr &piece : piecesOf(e)) {
                // Exploded pieces take on the selection of their parent. The entity itself is left
                // alone, as its flag is right already and belongs to the document.
                if (piece != e)
                    piece->setFlag(KEntity::Selected, selected);
                piece->draw(m_painter);
            }
        }
        return;
    }
    const KDrawingView &view = *KDrawingView::ins();
    const KEntityPaintStyle &style = m_frame.entityStyle;
    PenBatches batches[ClassCount];
    KEntityList ownPictures[ClassCount];
    // The records stay alive until drawn: a cached one may be replaced meanwhile.
    std::vector<std::shared_ptr<const KEntityPaintRecord>> records;
    records.reserve(hits.size());
    QRectF drawn; // mm, how far the pieces of the current hit reach
    QVector<QRectF> dashes; // mm, and the reach of each dashed run of them
    // Files one piece under its class and adds its extent to that of the current hit. For a
    // composite it runs once per piece, so drawn and dashes build up over all of them.
    const auto add = [&](const KEntityPtr &piece) {
        KEntity &e = *piece;
        if (drawsItself(e)) {
            ownPictures[classOf(view, e)].append(piece);
            if (reach)
                drawn |= ownPictureReach(e, m_factor);
            return;
        }
        std::shared_ptr<const KEntityPaintRecord> record = paintRecord(e, style);
        if (!record)
            return;
        // Dashes need both the setting and a selected piece; this one value picks the pen and
        // tells which runs are reported as dashed.
        const bool dashSelected = style.dashSelected && e.isSelected();
        batches[classOf(view, e)].add(*record, view.getEntityColor(e), dashSelected);
        if (reach) {
            drawn |= record->extent;
            if (record->grayDashed || (dashSelected && record->entityPenRuns))
                record->dashedRunExtents(dashSelected, dashes);
        }
        // Moving the shared pointer leaves the record where it is, so the pointers held by the
        // batches stay good even when this vector grows.
        records.push_back(std::move(record));
    };
    for (const KTreeEntry &hit : hits) {
        const KEntityPtr &e = hit.second;
        if (!e->isVisible())
            continue;
        drawn = QRectF();
        dashes.clear();
        if (!isComposite(*e)) {
            add(e);
        } else {
            const bool selected = e->isSelected();
            for (const KEntityPtr &piece : explodeEntity(e, false, false)) {
                piece->setFlag(KEntity::Selected, selected);
                add(piece);
            }
        }
        // Reported for every visible hit, with an empty rectangle when nothing was drawn for it.
        if (reach)
            reach->noteReach(*e, drawn, dashes);
    }
    // Later classes cover earlier ones, so this loop relies on the order of PaintClass. Within a
    // class, dots and images lie above the paths.
    for (int c = 0; c < ClassCount; ++c) {
        batches[c].draw(m_painter);
        for (const KEntityPtr &e : ownPictures[c])
            e->draw(m_painter);
    }
}

// Shows the selection at its dragged place while the originals stay where they are. The moved
// copies are unselected, so they appear in their ordinary colours.
void KCanvasPainter::paintDragPreview(const KTreeEntries &hits)
{
    const double dx = m_frame.dragX, dy = m_frame.dragY;
    // Written as a negation so that a NaN offset ends here as well.
    if (!(std::abs(dx) > DragThreshold || std::abs(dy) > DragThreshold))
        return;
    for (const KTreeEntry &hit : hits) {
        const KEntityPtr &e = hit.second;
        if (!e->isSelected() || !e->isVisible())
            continue;
        for (const KEntityPtr &piece : piecesOf(e)) {
            const KEntityPtr moved = piece->translated(dx, dy);
            moved->setFlag(KEntity::Selected, false);
            moved->draw(m_painter);
        }
    }
}

// Takes a place in mm but paints in pixels, so the caller must have reset the painter's transform.
// The shift is in pixels and stays the same at any zoom.
void KCanvasPainter::drawTextAt(const QPointF &world, double dxPx, const QString &text)
{
    const QPointF p = m_frame.view.toScreen(world) + QPointF(dxPx, 0);
    if (!finite(p))
        return;
    // drawText places the baseline; the number hangs from its top-left corner.
    m_painter->drawText(p + QPointF(0, QFontMetricsF(m_painter->font()).ascent()), text);
}

void KCanvasPainter::paintOrderNumbers(const KTreeEntries &hits)
{
    KDocument::ins()->cutEntities(); // renumbers layers 1-16 to 1 .. n
    m_painter->save();
    m_painter->resetTransform();
    m_painter->setPen(cosmeticPen(Qt::white));
    for (const KTreeEntry &hit : hits) {
        const KEntityPtr &e = hit.second;
        if (e->layer() == 0)
            continue;
        // Points have no size to measure and are numbered at any zoom.
        if (e->type() != KEntity::PointType && sizePx(hit.first, m_factor) < OrderNumberMinPx)
            continue;
        drawTextAt(e->startPoint(), OrderNumberShiftPx, QString::number(e->cutOrder.load()));
    }
    m_painter->restore();
}

void KCanvasPainter::paintStartPoints(const KTreeEntries &hits)
{
    m_painter->setPen(Qt::NoPen);
    m_painter->setBrush(Qt::white);
    // Divided by the factor because the world transform scales it up again: 3 px at a factor of 6
    // is 0.5 mm.
    const double r = StartPointRadiusPx / m_factor; // mm
    for (const KTreeEntry &hit : hits) {
        const KEntityPtr &e = hit.second;
        // The negated comparison also leaves out a box whose size is NaN.
        if (!e->isVisible() || e->layer() == 0 || e->type() == KEntity::PointType ||
            !(sizePx(hit.first, m_factor) >= StartPointMinPx))
            continue;
        const QPointF p = e->startPoint();
        if (finite(p))
            m_painter->drawEllipse(p, r, r);
    }
    m_painter->setBrush(Qt::NoBrush);
}

// Joins the end of each cut to the start of the next one in cutting order. The hits come in the
// order of the lookup, so they are sorted by the fresh numbers first.
void KCanvasPainter::paintJumpLines(const KTreeEntries &hits)
{
    KDocument::ins()->cutEntities(); // the same renumbering
    m_painter->setPen(jumpPen());
    m_painter->setBrush(Qt::NoBrush);
    KEntityList cuts;
    for (const KTreeEntry &hit : hits)
        if (hit.second->layer() != 0)
            cuts.append(hit.second);
    if (cuts.isEmpty())
        return;
    std::stable_sort(cuts.begin(), cuts.end(), [](const KEntityPtr &a, const KEntityPtr &b) {
        return a->cutOrder.load() < b->cutOrder.load();
    });
    paintJumpsInside(cuts.first());
    for (int i = 1; i < cuts.size(); ++i) {
        // The list holds only what the window shows, so neighbours in it need not follow each
        // other in the job. With 3, 4 and 7 in view, 3 to 4 may get a line but 4 to 7 does not, as
        // 5 and 6 lie between.
        if (cuts[i]->cutOrder.load() != cuts[i - 1]->cutOrder.load() + 1)
            continue;
        const QLineF jump(cuts[i - 1]->endPoint(), cuts[i]->startPoint());
        if (!(jump.length() * m_factor > ShortestJumpPx))
            continue;
        paintJump(jump.p1(), jump.p2());
        paintJumpsInside(cuts[i]);
    }
}

// Calls itself for each piece, so a group within a group shows its jumps at every depth; a simple
// entity ends the descent.
void KCanvasPainter::paintJumpsInside(const KEntityPtr &entity)
{
    if (!isComposite(*entity))
        return; // one piece, no jump inside
    const KEntityList pieces = explodeEntity(entity, false, false);
    if (pieces.size() < 2)
        return;
    paintJumpsInside(pieces.first());
    for (int k = 1; k < pieces.size(); ++k) {
        const QLineF jump(pieces[k - 1]->endPoint(), pieces[k]->startPoint());
        if (jump.length() * m_factor > ShortestJumpPx)
            paintJump(jump.p1(), jump.p2());
        paintJumpsInside(pieces[k]);
    }
}

// Callers pass only jumps longer than ShortestJumpPx, so the line has a direction for the wings to
// follow.
void KCanvasPainter::paintJump(const QPointF &from, const QPointF &to)
{
    const QLineF line(from, to);
    const QPointF mid = line.center();
    // Wings from the midpoint back towards the start, one either side.
    QLineF wing(mid, mid + (from - to));
    // At a factor of 2 the 10 px wing is 5 mm long. It is cut to length before it is copied, so
    // that both wings match.
    wing.setLength(JumpWingPx / m_factor);
    QLineF left = wing, right = wing;
    left.setAngle(wing.angle() + JumpWingAngle);
    right.setAngle(wing.angle() - JumpWingAngle);
    const QLineF lines[3] = {line, left, right};
    m_painter->drawLines(lines, 3);
}

namespace {

// The two overloads let samplePoints run over copied entries from paint() as well as over the
// pointers lookUp sees while the document is locked.
const KEntity &entityOf(const KTreeEntry &entry)
{
    return *entry.second;
}
const KEntity &entityOf(const KTreeEntry *entry)
{
    return *entry->second;
}

} // namespace

// Each sampled entity is reduced to the corner of its box with the smallest x and y. From lookUp
// this runs under the document's lock, so it only gathers points and leaves the painting to
// paintSampled.
template<typename Hits> KCanvasPainter::SampledPoints KCanvasPainter::samplePoints(const Hits &hits) const
{
    const std::size_t stride = std::size_t(sampleStride(hits.size()));
    const KDrawingView &view = *KDrawingView::ins();
    // Points gathered by colour: one pen change per colour, not per entity.
    SampledPoints byColour;
    for (std::size_t i = 0; i < hits.size(); i += stride) {
        const KEntity &e = entityOf(hits[i]);
        if (e.isVisible())
            byColour[view.getEntityColor(e).rgba()].append(QPointF(e.xmin, e.ymin));
    }
    const double dx = m_frame.dragX, dy = m_frame.dragY;
    if (std::abs(dx) > DragThreshold || std::abs(dy) > DragThreshold) {
        // The same stride from the same start picks the same entities again, so each moved point
        // belongs to one shown above.
        for (std::size_t i = 0; i < hits.size(); i += stride) {
            const KEntity &e = entityOf(hits[i]);
            if (e.isSelected() && e.isVisible())
                byColour[unselectedColour(view, e).rgba()].append(QPointF(e.xmin + dx, e.ymin + dy));
        }
    }
    return byColour;
}

void KCanvasPainter::paintSampled(const SampledPoints &byColour)
{
    for (auto it = byColour.cbegin(); it != byColour.cend(); ++it) {
        // fromRgba keeps the alpha stored in the key, which QColor's constructor from a QRgb would
        // drop.
        m_painter->setPen(cosmeticPen(QColor::fromRgba(it.key())));
        m_painter->drawPoints(it.value().constData(), it.value().size());
    }
}

void KCanvasPainter::paintOverlays()
{
    m_painter->setBrush(Qt::NoBrush);
    if (!m_frame.cutRange.isNull()) {
        m_painter->setPen(cosmeticPen(m_frame.cutRangeColor));
        m_painter->drawRect(m_frame.cutRange);
    }
    const double arm = ZeroCrossPx / m_factor; // mm
    const QPointF zero = m_frame.relativeZero;
    if (finite(zero)) {
        m_painter->setPen(markerPen());
        const QLineF cross[2] = {QLineF(zero.x() - arm, zero.y(), zero.x() + arm, zero.y()),
                                 QLineF(zero.x(), zero.y() - arm, zero.x(), zero.y() + arm)};
        m_painter->drawLines(cross, 2);
    }
    if (m_frame.hasTagPoint && finite(m_frame.tagPoint)) {
        m_painter->setPen(Qt::NoPen);
        m_painter->setBrush(Qt::red);
        const double r = TagPointRadiusPx / m_factor;
        m_painter->drawEllipse(m_frame.tagPoint, r, r);
        m_painter->setBrush(Qt::NoBrush);
    }
    paintMarkNumbers();
}

void KCanvasPainter::paintMarkNumbers()
{
    // Taken from the whole document and not from the window's hits, so the numbering does not
    // change with panning. The numbers run parallel to the marks.
    const KEntityList marks = KDocument::ins()->markedEntities();
    if (marks.isEmpty())
        return;
    const QVector<int> numbers = markNumbers(marks);
    m_painter->save();
    m_painter->resetTransform();
    m_painter->setPen(markerPen());
    for (int i = 0; i < marks.size(); ++i) {
        if (numbers[i] == 0)
            continue; // a group id past the counters has no number
        drawTextAt(marks[i]->boundingRect().center(), 0, QString::number(numbers[i]));
    }
    m_painter->restore();
}

// Works out the guide from the settings and writes some results back: the chord width even when
// the guide is off, the centre only when it is on and finite. It is therefore more than a getter.
KSphereGuide KCanvasPainter::sphereGuide() const
{
    KSphereGuide guide;
    KUserSetting *user = KUserSetting::ins();
    const bool second = m_frame.isPlatform2;
    const double w = second ? user->circleRectWidth2() : user->circleRectWidth();
    const double h = second ? user->circleRectHeight2() : user->circleRectHeight();
    // The chord is the diagonal of the rectangle: 18 x 24 mm gives 30 mm.
    const double c = std::sqrt(w * w + h * h);
    if (std::isfinite(c))
        user->set_circleFace_ChordWidth(std::round(c * 10000) / 10000);

    double radius, angleDeg;
    if (user->circleFace_ComputeType()) {
        const double g = user->circleFace_ChordHeight();
        // The radius follows from the chord and its height. A chord of 30 with a height of 5 gives
        // (25 + 225) / 10 = 25 mm, and the angle is 2 * (90 - acos(15 / 25)), about 73.74 degrees.
        radius = (g * g + (c / 2) * (c / 2)) / (2 * g);
        angleDeg = 2 * (90 - std::acos((c / 2) / radius) * 180 / M_PI);
    } else {
        radius = user->circleFace_Radius();
        angleDeg = user->circleFace_Angle();
    }
    // The chord that the angle spans: 2 * 25 * sin(36.87 degrees) = 30, so the computed branch
    // returns to the diagonal, while a radius and angle from the settings may give another length.
    const double u = 2 * radius * std::sin(angleDeg / 2 * M_PI / 180); // side of the square, mm
    if (!user->circleFace_Enable())
        return guide;
    const double sx = second ? user->circleFace_StartX2() : user->circleFace_StartX();
    const double sy = second ? user->circleFace_StartY2() : user->circleFace_StartY();
    const double cx = sx + u / 2, cy = sy + u / 2;
    // A material height of 0 gives no sphere: nothing to show, and nothing
    // that is not a number goes into the settings file.
    if (!std::isfinite(u) || !std::isfinite(cx) || !std::isfinite(cy))
        return guide;
    user->set_virtualRectCenterX(cx);
    user->set_rectCenterX(cx);
    user->set_virtualRectCenterY(cy);
    user->set_rectCenterY(cy);
    const double k = h / 2;
    // Half the width of a band of height h whose corners lie on the circle: with u = 30 and h = 24
    // it is sqrt(225 - 144) = 9, so the band is 18 x 24 again.
    const double j = std::sqrt((u / 2) * (u / 2) - k * k); // NaN when the band does not fit
    guide.shown = true;
    guide.centre = QPointF(cx, cy);
    guide.radius = u / 2;
    guide.square = QRectF(sx, sy, u, u);
    guide.bandShown = std::isfinite(j);
    if (guide.bandShown)
        guide.band = QRectF(cx - j, cy - k, 2 * j, 2 * k);
    return guide;
}

// Draws in mm and expects the world transform to be set. The style is set before each setPen
// because the painter takes a copy of the pen; changing the shared one afterwards would not reach
// it.
void KCanvasPainter::paintSphereGuide(const KSphereGuide &guide)
{
    if (!guide.shown)
        return;
    QPen &pen = guidePen();
    pen.setStyle(Qt::SolidLine);
    m_painter->setPen(pen);
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawEllipse(guide.centre, guide.radius, guide.radius);
    m_painter->drawRect(guide.square);
    pen.setStyle(Qt::DashLine);
    m_painter->setPen(pen);
    if (guide.bandShown)
        m_painter->drawRect(guide.band);
}

// Entry point for one repaint: the frame is built anew each time, while the kept image carries
// over from one call to the next.
void paintCanvas(QPainter *painter, KDrawingView &view)
{
    view.refreshCounters();
    const KCanvasFrame frame = KCanvasFrame::fromView(view);
    KCanvasPainter(painter, frame).paint(canvasKeptFrame());
}

KKeptFrame &canvasKeptFrame()
{
    // One canvas item in the process, painted on one thread at a time.
    static KKeptFrame kept;
    return kept;
}
