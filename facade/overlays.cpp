// The canvas overlays: group frames and numbers around the entity groups,
// and the paste preview with the galvo blocks the cut entities will be split
// into. The frames are kept between repaints and worked out again when the
// drawing or the settings they come from change; the blocks are partitioned
// into local lists, the running job's blocks are never touched.

#include "facade/kaddnewfunction.h"

#include "document/entitypainter.h"
#include "editor/kactiondispatch.h"
#include "facade/overlaygeometry.h"

#include <QFont>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QStaticText>

#include <algorithm>

namespace {

constexpr double groupMarginPx = 5;
constexpr double groupLabelShiftPx = 10;
// As an entity drawn under 5 px is one point, a block under 5 px on screen
// is framed by one point and gets no number: thousands of them would only
// pile up into a smear.
constexpr double smallestBlockPx = 5;

// The canvas paints on the GUI thread: one keeper for the process.
KOverlayKeeper &keeper()
{
    static KOverlayKeeper kept;
    return kept;
}

// Screen position of the upper left corner (smallest x, largest y) of a drawing box.
QPointF upperLeftOnScreen(const QRectF &box, const KViewTransform &view)
{
    return view.toScreen(QPointF(box.left(), box.bottom()));
}

bool tinyOnScreen(const QRectF &frame, const KViewTransform &view)
{
    return std::max(frame.width(), frame.height()) * view.factor < smallestBlockPx;
}

// The frames dotted in the colour, those under the pixel size as points at
// their upper left corner.
void drawFrames(QPainter *painter, const QVector<QRectF> &frames, const QColor &colour,
                const KViewTransform &view)
{
    QVector<QRectF> large;
    QVector<QPointF> tiny;
    for (const QRectF &f : frames) {
        if (tinyOnScreen(f, view))
            tiny << QPointF(f.left(), f.bottom());
        else
            large << f;
    }
    painter->setPen(cosmeticPen(colour, Qt::DotLine));
    painter->drawRects(large);
    painter->setPen(cosmeticPen(colour));
    painter->drawPoints(tiny.constData(), tiny.size());
}

// The numbers 1, 2, ... at the frames' upper left corners; all of them in
// one run of glyphs, as each drawn alone would place them.
void drawNumbers(QPainter *painter, const QVector<QRectF> &frames, const KViewTransform &view)
{
    const QRawFont font = QRawFont::fromFont(painter->font());
    const QPointF baseline(0, font.ascent()); // the text hangs from its top left corner
    QVector<quint32> glyphs;
    QVector<QPointF> positions;
    for (int i = 0; i < frames.size(); ++i) {
        if (tinyOnScreen(frames[i], view))
            continue;
        const QVector<quint32> ids = font.glyphIndexesForString(QString::number(i + 1));
        const QVector<QPointF> advances = font.advancesForGlyphIndexes(ids);
        QPointF pen = upperLeftOnScreen(frames[i], view) + baseline;
        for (int k = 0; k < ids.size(); ++k) {
            glyphs << ids[k];
            positions << pen;
            pen += advances[k];
        }
    }
    if (glyphs.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter->drawGlyphRun(QPointF(0, 0), run);
}

// What one overlay strokes at one view, kept as pixels: a repaint at the
// same view over the same frames composes it instead of stroking it again.
class KeptLayer
{
public:
    template<typename Draw>
    void paint(QPainter *painter, quint64 generation, const KViewTransform &view, const Draw &draw)
    {
        const QPaintDevice *device = painter->device();
        const qreal ratio = device ? device->devicePixelRatioF() : 1;
        const QSize pixels = device ? QSize(device->width(), device->height()) * ratio : QSize();
        const int hints = int(painter->renderHints());
        const QTransform world = painter->transform();
        if (!m_kept || generation != m_generation || view.factor != m_view.factor ||
            view.offset != m_view.offset || pixels != m_image.size() ||
            ratio != m_image.devicePixelRatioF() || hints != m_hints || world != m_world) {
            m_kept = false;
            if (m_image.size() != pixels)
                m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            if (m_image.isNull()) {
                draw(painter); // no memory for the pixels: stroked straight
                return;
            }
            m_image.setDevicePixelRatio(ratio);
            m_image.fill(Qt::transparent);
            QPainter layer(&m_image);
            layer.setRenderHints(QPainter::RenderHints(hints));
            layer.setTransform(world);
            draw(&layer);
            m_kept = true;
            m_generation = generation;
            m_view = view;
            m_hints = hints;
            m_world = world;
        }
        painter->save();
        painter->resetTransform();
        painter->drawImage(QPointF(0, 0), m_image);
        painter->restore();
    }

private:
    QImage m_image;
    bool m_kept = false;
    quint64 m_generation = 0;
    KViewTransform m_view;
    int m_hints = 0;
    QTransform m_world;
};

KeptLayer &groupLayer()
{
    static KeptLayer layer;
    return layer;
}

KeptLayer &blockLayer()
{
    static KeptLayer layer;
    return layer;
}

} // namespace

void KAddNewFunction::drawGroupDisplay(QPainter *painter, const KViewTransform &view)
{
    noticeEdit(painter, view);
    const KGroupFrames &groups = keeper().groups();
    if (groups.ids.isEmpty())
        return;

    groupLayer().paint(painter, keeper().groupsGeneration(), view, [&](QPainter *p) {
        p->save();
        p->setPen(cosmeticPen(Qt::red));
        p->setBrush(Qt::NoBrush);
        const double margin = groupMarginPx / view.factor; // mm
        QVector<QRectF> frames;
        frames.reserve(groups.boxes.size());
        for (const QRectF &box : groups.boxes)
            frames << box.adjusted(-margin, -margin, margin, margin);
        p->drawRects(frames);
        p->setPen(cosmeticPen(Qt::cyan));
        QFont font;
        font.setPointSize(16);
        font.setWeight(75);
        p->setFont(font);
        p->resetTransform();
        for (int i = 0; i < frames.size(); ++i)
            p->drawStaticText(upperLeftOnScreen(frames[i], view) +
                                  QPointF(groupLabelShiftPx, groupLabelShiftPx),
                              keeper().groupLabel(groups.ids[i]));
        // The block overlay that follows draws in drawing units again.
        p->restore();
    });
}

void KAddNewFunction::drawBlockDisplay(QPainter *painter, const KViewTransform &view)
{
    painter->save();
    if (KActionDispatch::ins()->currentOperation() == QLatin1String("paste")) {
        painter->setBrush(Qt::NoBrush);
        KEntityPaintStyle style = KEntityPaintStyle::current();
        style.factor = view.factor;
        for (const KEntityPtr &e : qAsConst(copiedEntities))
            paintEntity(painter, *e, Qt::green, style);
    }

    const KBlockFrames &blocks = keeper().blocks();
    if (blocks.cutting.isEmpty() && blocks.splitting.isEmpty()) {
        painter->restore();
        return;
    }
    blockLayer().paint(painter, keeper().blocksGeneration(), view, [&](QPainter *p) {
        p->save();
        p->setBrush(Qt::NoBrush);
        drawFrames(p, blocks.cutting, Qt::lightGray, view);
        drawFrames(p, blocks.splitting, Qt::white, view);
        p->setPen(cosmeticPen(Qt::red));
        p->resetTransform();
        QFont font;
        font.setPointSize(14);
        p->setFont(font);
        drawNumbers(p, blocks.cutting, view);
        drawNumbers(p, blocks.splitting, view);
        p->restore();
    });
    painter->restore();
}
