// The canvas overlays, recomputed on every repaint: group frames and numbers
// around the entity groups, and the paste preview with the galvo blocks the
// cut entities will be split into. The blocks are partitioned into local
// lists; the running job's blocks are never touched.

#include "facade/kaddnewfunction.h"

#include "cutting/galvoblocks.h"
#include "cutting/kcutter.h"
#include "document/entitypainter.h"
#include "document/kdocument.h"
#include "editor/kactiondispatch.h"
#include "settings/klayerparameter.h"
#include "settings/kusersetting.h"

#include <QFont>
#include <QPainter>
#include <QStaticText>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int groupSlots = 200; // group ids 0 .. 199
constexpr double groupMarginPx = 5;
constexpr double groupLabelShiftPx = 10;
constexpr double blockMargin = 0.01; // mm

QRectF unitedBox(const KEntityList &entities)
{
    // Not QRectF::united, which passes over boxes of no size (points).
    double left = INFINITY, bottom = INFINITY, right = -INFINITY, top = -INFINITY;
    for (const KEntityPtr &e : entities) {
        left = std::min(left, e->xmin);
        bottom = std::min(bottom, e->ymin);
        right = std::max(right, e->xmax);
        top = std::max(top, e->ymax);
    }
    return QRectF(QPointF(left, bottom), QPointF(right, top));
}

// Screen position of the upper left corner (smallest x, largest y) of a drawing box.
QPointF upperLeftOnScreen(const QRectF &box, const KViewTransform &view)
{
    return view.toScreen(QPointF(box.left(), box.bottom()));
}

void drawNumbers(QPainter *painter, const QList<QRectF> &frames, const QPointF &shiftPx, const KViewTransform &view)
{
    for (int i = 0; i < frames.size(); ++i)
        painter->drawStaticText(upperLeftOnScreen(frames[i], view) + shiftPx, QStaticText(QString::number(i + 1)));
}

bool galvoWork(int type)
{
    return type == 2 || type == 3 || type == 4; // galvo machining, drilling, flying drilling
}

} // namespace

void KAddNewFunction::drawGroupDisplay(QPainter *painter, const KViewTransform &view)
{
    noticeEdit(painter, view);
    const KEntityList entities = KDocument::ins()->entities();
    if (entities.isEmpty())
        return;
    std::array<KEntityList, groupSlots> byGroup;
    bool grouped = false;
    for (const KEntityPtr &e : entities) {
        const int g = e->groupId();
        // Ids past the slots come only from files; the mark rebuild warns of them.
        if (g < 0 || g >= groupSlots)
            continue;
        byGroup[size_t(g)] << e;
        grouped = grouped || g > 0;
    }
    if (!grouped)
        return;

    painter->save();
    painter->setPen(cosmeticPen(Qt::red));
    painter->setBrush(Qt::NoBrush);
    const double margin = groupMarginPx / view.factor; // mm
    QList<int> ids;
    QList<QRectF> frames;
    for (int g = 1; g < groupSlots; ++g) {
        if (byGroup[size_t(g)].isEmpty())
            continue;
        const QRectF frame = unitedBox(byGroup[size_t(g)]).adjusted(-margin, -margin, margin, margin);
        painter->drawRect(frame);
        ids << g;
        frames << frame;
    }
    painter->setPen(cosmeticPen(Qt::cyan));
    QFont font;
    font.setPointSize(16);
    font.setWeight(75);
    painter->setFont(font);
    painter->resetTransform();
    for (int i = 0; i < frames.size(); ++i)
        painter->drawStaticText(upperLeftOnScreen(frames[i], view) + QPointF(groupLabelShiftPx, groupLabelShiftPx),
                                QStaticText(QString::number(ids[i])));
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

    const KLayerParameter *layers = KLayerParameter::ins();
    if (!layers->displayCutRange() && !layers->s_displayLaserRange()) {
        painter->restore();
        return;
    }
    KDocument *doc = KDocument::ins();
    const KEntityList entities = KUserSetting::ins()->onlyCutSelected() ? doc->selectedCutEntities() : doc->cutEntities();
    const double cutW = layers->splitBlockWidth(), cutH = layers->splitBlockHight(); // mm
    const double splitW = layers->s_splitBlockWidth(), splitH = layers->s_splitBlockHight(); // mm
    const QList<int> cutTypes = layers->cutTypeIndex();
    const QList<int> splitTypes = layers->ceasmaTypeIndex();
    KEntityList cutting, splitting;
    for (const KEntityPtr &e : entities) {
        const int layer = e->layer();
        if (layer == 0)
            continue;
        if (galvoWork(cutTypes.value(layer))) {
            // Too large for one field: no block of either kind.
            if (!galvoblocks::fits(*e, cutW, cutH))
                continue;
            cutting << e;
        }
        if (splitTypes.value(layer) == 1 && galvoblocks::fits(*e, splitW, splitH))
            splitting << e;
    }
    const std::atomic<bool> *stop = &KCutter::ins()->cuttingProcess().stopRequest;
    const QList<KEntityList> cutBlocks = galvoblocks::partitionIndexed(cutting, cutW, cutH, stop).blocks;
    const QList<KEntityList> splitBlocks = galvoblocks::partitionIndexed(splitting, splitW, splitH, stop).blocks;
    if (cutBlocks.isEmpty() && splitBlocks.isEmpty()) {
        painter->restore();
        return;
    }

    painter->setBrush(Qt::NoBrush);
    QList<QRectF> cutFrames, splitFrames;
    painter->setPen(cosmeticPen(Qt::lightGray, Qt::DotLine));
    for (const KEntityList &block : cutBlocks) {
        cutFrames << unitedBox(block).adjusted(-blockMargin, -blockMargin, blockMargin, blockMargin);
        painter->drawRect(cutFrames.last());
    }
    painter->setPen(cosmeticPen(Qt::white, Qt::DotLine));
    for (const KEntityList &block : splitBlocks) {
        splitFrames << unitedBox(block).adjusted(-blockMargin, -blockMargin, blockMargin, blockMargin);
        painter->drawRect(splitFrames.last());
    }

    painter->setPen(cosmeticPen(Qt::red));
    painter->resetTransform();
    QFont font;
    font.setPointSize(14);
    painter->setFont(font);
    drawNumbers(painter, cutFrames, QPointF(), view);
    drawNumbers(painter, splitFrames, QPointF(), view);
    painter->restore();
}
