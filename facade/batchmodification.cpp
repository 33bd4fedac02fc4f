// "批量修改": the craft of one prepared shape (start point, lead-in, kerf
// compensation, yin or yang cut, or a reversal) carried over to every other
// shape of the same kind and size.
#include "editor/editrule.h"
#include "facade/kaddnewfunction.h"

#include "document/craftmap.h"
#include "document/explode.h"
#include "document/kdocument.h"
#include "document/splinepolyline.h"
#include "editor/craftpicks.h"
#include "editor/editcommand.h"
#include "editor/kactiondispatch.h"
#include "motion/kwarning.h"
#include "settings/kusersetting.h"

#include <cfloat>
#include <cmath>
#include <functional>

namespace {

constexpr double SizeTolerance = 0.001; // mm; a difference of this much is no match
// Sizes are differences of coordinates: a width that differs by 0.001 as
// written may come out a hair below it.
constexpr double SizeRounding = 1e-9; // mm
constexpr double RadToDeg = 57.29577951308232;

const char *const SingleTemplateNotice = "只能选择一个图形作为批量修改的起始图形";

// A candidate that takes the template's craft: same kind, closed when asked
// (start point only), width and height within the tolerance.
bool isPeer(const KEntity &templ, const KEntity &candidate, bool closedOnly)
{
    if (candidate.type() != templ.type())
        return false;
    if (closedOnly && !candidate.isClosed())
        return false;
    const double limit = SizeTolerance - SizeRounding;
    return std::fabs((candidate.xmax - candidate.xmin) - (templ.xmax - templ.xmin)) < limit &&
        std::fabs((candidate.ymax - candidate.ymin) - (templ.ymax - templ.ymin)) < limit;
}

// One operation over the unselected shapes: each peer is replaced by what
// modify makes of it (null: the peer stays as it is). Only the replaced
// shapes enter the record, so a batch over a large drawing copies nothing
// else; a batch that replaces nothing pushes nothing. extraBefore and
// extraAfter join the record (the template's own change).
bool replacePeers(const KEntityPtr &templ, bool closedOnly, const std::function<KEntityPtr(const KEntityPtr &)> &modify,
                  const QString &undoText, const char *done, bool reset, const KEntityList &extraBefore = {},
                  const KEntityList &extraAfter = {})
{
    const KEntityList candidates = KDocument::ins()->unselectedEntities();
    if (candidates.isEmpty())
        return false;
    KEntityList before = extraBefore;
    KEntityList after = extraAfter;
    for (const KEntityPtr &e : candidates) {
        if (!isPeer(*templ, *e, closedOnly))
            continue;
        const KEntityPtr changed = modify(e);
        if (!changed)
            continue;
        before.append(e);
        after.append(changed);
    }
    if (before.size() == extraBefore.size()) {
        qInfo("批量修改：没有需要修改的同种同尺寸图形");
        return false;
    }
    editcommand::push(before, after, undoText);
    if (reset)
        emit KActionDispatch::ins()->notifyReset();
    qInfo("%s", done);
    return true;
}

// copy, a clone of e with other flags or craft; null when they came out the
// same, so that a peer already as asked stays out of the record.
KEntityPtr ifChanged(const KEntityPtr &e, const KEntityPtr &copy)
{
    if (e->flags() != copy->flags() || e->craftMap() != copy->craftMap())
        return copy;
    const KEntityList was = explodeEntity(e, false), is = explodeEntity(copy, false);
    if (was.size() != is.size())
        return copy;
    for (int i = 0; i < was.size(); ++i)
        if (was[i]->flags() != is[i]->flags() || was[i]->craftMap() != is[i]->craftMap())
            return copy;
    return {};
}

// A deep copy of e with fn applied to each of its pieces (a group's members);
// null when that changed nothing.
KEntityPtr changedPieces(const KEntityPtr &e, const std::function<void(const KEntityPtr &)> &fn)
{
    const KEntityPtr copy = e->clone();
    for (const KEntityPtr &piece : explodeEntity(copy, false))
        fn(piece);
    return ifChanged(e, copy);
}

// The first selected shape, the template of the operations; null when none.
KEntityPtr firstSelected()
{
    const KEntityList selection = KDocument::ins()->selectedEntities();
    return selection.isEmpty() ? KEntityPtr() : selection.first();
}

// The one selected shape; with any other count the operator is told and null
// comes back.
KEntityPtr singleTemplate()
{
    const KEntityList selection = KDocument::ins()->selectedEntities();
    if (selection.size() == 1)
        return selection.first();
    emit KWarning::ins()->notifyNoticeMessage(QString::fromUtf8(SingleTemplateNotice));
    return {};
}

QPointF centreOf(const KEntity &e)
{
    return QPointF((e.xmin + e.xmax) / 2, (e.ymin + e.ymax) / 2);
}

// The template's yin (flag 0x40 set) or yang cut to its peers.
void cutSideBatch(bool yin)
{
    const KEntityPtr templ = firstSelected();
    if (!templ)
        return;
    if (templ->testFlag(KEntity::Negative) != yin) {
        qInfo("%s", yin ? "没有阴切，批量修改失败" : "没有阳切，批量修改失败");
        return;
    }
    replacePeers(
        templ, false,
        [yin](const KEntityPtr &e) {
            const KEntityPtr copy = e->clone();
            copy->setFlag(KEntity::Negative, yin);
            return ifChanged(e, copy);
        },
        yin ? QStringLiteral("yinCut_batchM") : QStringLiteral("yangCut_batchM"),
        yin ? "批量修改阴切完成" : "批量修改阳切完成", true);
}

} // namespace

bool KAddNewFunction::takeTemplateCompensate(const KEntityPtr &entity)
{
    if (!entity || !entity->hasCraft(CraftKey::Compensation))
        return false;
    const QVariantMap cs = entity->craftValue(CraftKey::Compensation).toMap();
    const double v = cs.value(QStringLiteral("v")).toDouble(); // mm, negative inwards
    KUserSetting *user = KUserSetting::ins();
    if (user->expandOrReduce())
        user->set_compensateExpand(v);
    else
        user->set_compensateReduce(-v);
    user->set_compensateType(cs.value(QStringLiteral("t")).toInt());
    return true;
}

bool KAddNewFunction::takeTemplateLeadIn(const KEntityPtr &entity)
{
    if (!entity || !entity->hasCraft(CraftKey::LeadIn))
        return false;
    const QVariantMap li = entity->craftValue(CraftKey::LeadIn).toMap();
    const int type = li.value(QStringLiteral("t")).toInt();
    if (type == 0)
        return false;
    KUserSetting *user = KUserSetting::ins();
    user->set_leadInType(type);
    const double length = li.value(QStringLiteral("l")).toDouble(); // mm: arc radius or line length
    if (type == 2)
        user->set_leadInRadius(length);
    else
        user->set_leadInLength(length);
    user->set_leadInNoLaser(li.value(QStringLiteral("n")).toBool());
    user->set_leadInAngle(li.value(QStringLiteral("a")).toDouble() * RadToDeg);
    return true;
}

void KAddNewFunction::batchModification(int funMode)
{
    if (!editrule::allows("批量修改") || !singleTemplate())
        return;
    // One Apply is one undo step, whatever the bits.
    editcommand::Macro step(QStringLiteral("批量修改"));
    if (funMode & 0x01)
        startPoint_batchModification();
    if (funMode & 0x02)
        lead_batchModification();
    if (funMode & 0x04)
        compensate_batchModification();
    if (funMode & 0x08)
        yinCut_batchModification();
    if (funMode & 0x10)
        yangCut_batchModification();
    if (funMode & 0x20)
        reverse_batchModification();
    // 0x40 size, 0x80 clockwise and 0x100 counter-clockwise have no operation.
}

bool KAddNewFunction::startPoint_batchModification()
{
    if (!editrule::allows("批量修改起始点"))
        return false;
    const KEntityPtr templ = singleTemplate();
    if (!templ)
        return false;
    if (!templ->isClosed()) {
        qInfo("选择应用批量修改的起始图形是非封闭图形,起点的批量修改失败");
        return false;
    }
    // The start point's place relative to the box centre, measured without
    // the lead-in. A template with a lead-in gets it rewritten from its own
    // values and the current lead-out settings; that change is part of the step.
    KEntityList templBefore, templAfter;
    QPointF start = templ->startPoint();
    if (takeTemplateLeadIn(templ)) {
        const KEntityPtr relead = templ->clone();
        relead->setLead(false);
        start = relead->startPoint();
        relead->setLead(true);
        if (relead->craftMap() != templ->craftMap()) {
            templBefore << templ;
            templAfter << relead;
        }
    }
    const QPointF offset = centreOf(*templ) - start; // mm
    const double splineTol = KUserSetting::ins()->splineToPolylineTol(); // mm

    auto modify = [&](const KEntityPtr &e) -> KEntityPtr {
        KEntityPtr copy = e->clone();
        const QPointF target = centreOf(*copy) - offset;
        if (copy->type() == KEntity::SplineType) {
            // Start points sit on polylines; the new one keeps the spline's attributes.
            const KEntityPtr polyline = splineAsPolyline(*copy, splineTol);
            if (polyline)
                copy = polyline;
        }
        KCutSegment holding, rest;
        const double position = pathPositionOf(e, e->nearestPoint(target), holding, rest);
        if (position == DBL_MAX)
            return {};
        copy->setStartPoint(position);
        return copy->type() == e->type() ? ifChanged(e, copy) : copy;
    };
    return replacePeers(templ, true, modify, QStringLiteral("startPoint_batchM"), "批量修改起始点完成", false,
                        templBefore, templAfter);
}

bool KAddNewFunction::lead_batchModification()
{
    if (!editrule::allows("批量修改引线"))
        return false;
    const KEntityPtr templ = singleTemplate();
    if (!templ)
        return false;
    if (!takeTemplateLeadIn(templ)) {
        qInfo("没有引线，或者引线设置窗口设置的引线类型为无，批量修改失败");
        return false;
    }
    return replacePeers(
        templ, false,
        [](const KEntityPtr &e) { return changedPieces(e, [](const KEntityPtr &p) { p->setLead(true); }); },
        QStringLiteral("lead_batchM"), "批量修改引线完成", true);
}

void KAddNewFunction::compensate_batchModification()
{
    const KEntityPtr templ = firstSelected();
    if (!templ)
        return;
    if (!takeTemplateCompensate(templ)) {
        qInfo("没有补偿，批量修改失败");
        return;
    }
    replacePeers(
        templ, false,
        [](const KEntityPtr &e) {
            return changedPieces(e, [](const KEntityPtr &p) { p->setCompensation(true); });
        },
        QStringLiteral("compensate_batchM"), "批量修改补偿完成", true);
}

void KAddNewFunction::yinCut_batchModification()
{
    cutSideBatch(true);
}

void KAddNewFunction::yangCut_batchModification()
{
    cutSideBatch(false);
}

void KAddNewFunction::reverse_batchModification()
{
    const KEntityPtr templ = firstSelected();
    if (!templ)
        return;
    replacePeers(
        templ, false, [](const KEntityPtr &e) { return e->reversed(); }, QStringLiteral("reversesss"),
        "批量修改反向完成", true);
}
