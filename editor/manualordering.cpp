/*
 * Renumbers cut entities click by click. A click picks the nearest entity, moves it to the number
 * held in the manualOrderIndex setting and shifts the entities between, so no number is lost or
 * doubled. The setting carries the progress from one click to the next and returns to 1 when no
 * entity holds the following number.
 */
#include "editor/editrule.h"
#include "editor/manualordering.h"

#include "document/kdocument.h"
#include "document/kentitytree.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "settings/kusersetting.h"

#include <algorithm>
#include <cmath>

KPickedEntity nearestCutEntity(const QPointF &pt)
{
    const double h = manualorder::PickHalfWidth;
    KPickedEntity best;
    double bestDistance = 0;
    for (const KTreeEntry &entry : KDocument::ins()->query(QRectF(pt.x() - h, pt.y() - h, 2 * h, 2 * h))) {
        const KEntityPtr &e = entry.second;
        if (e->layer() < 1 || e->layer() > KDocument::MaxNamedLayers)
            continue;
        const QPointF q = e->nearestPoint(pt);
        const double d = std::hypot(q.x() - pt.x(), q.y() - pt.y());
        if (!best.entity || d < bestDistance) {
            best = {e, q};
            bestDistance = d;
        }
    }
    return best;
}

KEntityPtr entityWithOrder(const KEntityList &cut, int order)
{
    for (const KEntityPtr &e : cut)
        if (e->cutOrder == order)
            return e;
    return {};
}

void moveEntityToOrder(const KEntityList &cut, int current, int target)
{
    if (current == target)
        return;
    const KEntityPtr moving = entityWithOrder(cut, current);
    if (!moving)
        return;
    const int low = std::min(current, target), high = std::max(current, target);
    // Moving 5 to 2 shifts 2, 3 and 4 up to 3, 4 and 5; moving 2 to 5 shifts 3, 4 and 5 down.
    // Either way the target number is free for the moving entity.
    const int shift = current > target ? 1 : -1;
    for (const KEntityPtr &e : cut) {
        const int n = e->cutOrder;
        if (e != moving && n >= low && n <= high)
            e->cutOrder = n + shift;
    }
    moving->cutOrder = target;
}

void KActionDispatch::manualSetEntityOrder(const QPointF &pt)
{
    if (!editrule::allows("手动顺序"))
        return;
    const KPickedEntity picked = nearestCutEntity(pt);
    if (!picked.entity)
        return;
    // The search square is far wider than the tolerance, so the nearest entity may still be too
    // far away. A distance of exactly PickTolerance is refused.
    if (std::hypot(picked.point.x() - pt.x(), picked.point.y() - pt.y()) >= manualorder::PickTolerance)
        return;
    KDrawingView *view = KDrawingView::ins();
    KUserSetting *settings = KUserSetting::ins();
    const int a = settings->manualOrderIndex();
    const KEntityList cut = KDocument::ins()->cutEntities();
    // The stored index can exceed the numbers in use, for example with fewer entities than before.
    // This click then only resets it.
    if (!entityWithOrder(cut, a)) {
        emit view->notifyDrawInfo(tr("序号设置异常"));
        settings->set_manualOrderIndex(1);
        return;
    }
    moveEntityToOrder(cut, picked.entity->cutOrder, a);
    picked.entity->setFlag(KEntity::AwaitingOrder, false);
    const int b = a + 1;
    if (entityWithOrder(cut, b)) {
        settings->set_manualOrderIndex(b);
        emit view->notifyDrawInfo(QString::asprintf("设置该图形序号为%d，下一个图形序号为%d", a, b));
    } else {
        settings->set_manualOrderIndex(1);
        emit view->notifyDrawInfo(QString::asprintf("设置该图形序号为%d，序号全部设置完毕 ", a));
        reset();
    }
    emit view->notifyUpdate();
}
