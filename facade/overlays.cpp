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
#include <QRawFont>
#include <QPainter>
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
void drawFrames(QPainter *painter, const QVector<QRectF> &frames, const QColor &colour, const KViewTransform &view)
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

} // namespace

void KAddNewFunction::drawGroupDisplay(QPainter *painter, const KViewTransform &view)
{
    noticeEdit(painter, view);
    const KGroupFrames &groups = keeper().groups();
    if (groups.ids.isEmpty())
        return;

    painter->save();
    painter->setPen(cosmeticPen(Qt::red));
    painter->setBrush(Qt::NoBrush);
    const double margin = groupMarginPx / view.factor; // mm
    QVector<QRectF> frames;
    frames.reserve(groups.boxes.size());
    for (const QRectF &box : groups.boxes)
        frames << box.adjusted(-margin, -margin, margin, margin);
    painter->drawRects(frames);
    painter->setPen(cosmeticPen(Qt::cyan));
    QFont font;
    font.setPointSize(16);
    font.setWeight(75);
    painter->setFont(font);
    painter->resetTransform();
    for (int i = 0; i < frames.size(); ++i)
        painter->drawStaticText(upperLeftOnScreen(frames[i], view) + QPointF(groupLabelShiftPx, groupLabelShiftPx),
                                keeper().groupLabel(groups.ids[i]));
    // The block overlay that follows draws in drawing units again.
    painter->restore();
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
    painter->setBrush(Qt::NoBrush);
    drawFrames(painter, blocks.cutting, Qt::lightGray, view);
    drawFrames(painter, blocks.splitting, Qt::white, view);

    painter->setPen(cosmeticPen(Qt::red));
    painter->resetTransform();
    QFont font;
    font.setPointSize(14);
    painter->setFont(font);
    drawNumbers(painter, blocks.cutting, view);
    drawNumbers(painter, blocks.splitting, view);
    painter->restore();
}
