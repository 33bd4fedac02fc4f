// Craft attribute commands: the six craft edits over the entity setters, the
// vision marker flag, the already-cut preview and two small services.
#include "document/explode.h"
#include "document/kgroupentity.h"
#include "document/kdocument.h"
#include "editor/editcommand.h"
#include "editor/editrule.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "settings/koperatornotice.h"
#include "vision/marklists.h"

#include <QMessageBox>

namespace {

// The setter on each cut primitive of a copy: the members of a group, a
// fly-cut group as a whole. The pieces of a hatch, text or barcode outline are
// generated from it and would not keep the craft, so those stay as they were.
void applyToPrimitives(const KEntityPtr &e, const std::function<void(KEntity &)> &setter)
{
    switch (e->type()) {
    case KEntity::HatchType:
    case KEntity::TextType:
    case KEntity::BarcodeType:
        return;
    case KEntity::GroupType:
        if (!e->testFlag(KEntity::FlyCutGroup)) {
            for (const KEntityPtr &member : e.staticCast<KEntityGroup>()->members())
                applyToPrimitives(member, setter);
            return;
        }
        break;
    default:
        break;
    }
    setter(*e);
}

// Copies of the selection with the setter applied, as one step.
void craftEdit(const QString &text, const std::function<void(KEntity &)> &setter)
{
    editcommand::mapSelected(text, editcommand::WhenEmpty::EmptyStep, [&](const KEntityPtr &e) {
        const KEntityPtr copy = e->clone();
        applyToPrimitives(copy, setter);
        return copy;
    });
}

bool askedYes(const QString &text)
{
    return KOperatorNotice::current()->questionBox(QString(), text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

} // namespace

void KActionDispatch::leadSelected(bool addOrClear)
{
    if (!editrule::allows("引线"))
        return;
    craftEdit(QStringLiteral("lead"), [=](KEntity &e) { e.setLead(addOrClear); });
}

void KActionDispatch::microJointSelected(bool addOrClear)
{
    if (!editrule::allows("微连"))
        return;
    craftEdit(QStringLiteral("microJoint"), [=](KEntity &e) { e.setMicroJoint(addOrClear); });
}

void KActionDispatch::compensateSelected(bool addOrClear)
{
    if (!editrule::allows("补偿"))
        return;
    craftEdit(QStringLiteral("compensate"), [=](KEntity &e) { e.setCompensation(addOrClear); });
}

void KActionDispatch::overCutSelected(bool isGap, bool isAdd)
{
    if (!editrule::allows("缺口"))
        return;
    craftEdit(QStringLiteral("gap"), [=](KEntity &e) { e.setOverCut(isGap, isAdd); });
}

void KActionDispatch::ringCutSelected(bool addOrClear)
{
    if (!editrule::allows("环切"))
        return;
    craftEdit(QStringLiteral("ringCut"), [=](KEntity &e) { e.setRingCut(addOrClear); });
}

void KActionDispatch::fixedSelected(bool isFixed, bool isAdd)
{
    if (!editrule::allows("固定"))
        return;
    craftEdit(QStringLiteral("fixed"), [=](KEntity &e) { e.setFixed(isFixed, isAdd); });
}

void KActionDispatch::setMarker(bool value)
{
    if (!editrule::allows("定位点"))
        return;
    for (const KEntityPtr &e : KDocument::ins()->selectedEntities())
        e->setFlag(KEntity::Marked, value);
}

void KActionDispatch::clearMarker()
{
    // Asked again once the question has closed: its loop serves the other
    // keys, and a job started there reads the marks.
    if (!editrule::allows("重置Mark") || !askedYes(QStringLiteral("确定要重置Mark点吗？ "))
        || !editrule::allows("重置Mark"))
        return;
    for (const KEntityPtr &e : KDocument::ins()->entities())
        e->setFlag(KEntity::Marked, false);
    MarkStore::ins().resetMarkDisplay();
}

void KActionDispatch::setCutedBefore(int order)
{
    order = std::max(order, 0);
    const KEntityList pieces = explodeEntities(KDocument::ins()->cutEntities(), false, false);
    for (int i = 0; i < pieces.size(); ++i)
        pieces.at(i)->setFlag(KEntity::AlreadyCut, i < order);
    emit KDrawingView::ins()->notifyUpdate();
}

bool KActionDispatch::ensureToClose()
{
    return askedYes(QStringLiteral("要关闭程序吗 "));
}

void KActionDispatch::buildCompensateCutPathTree()
{
    KDocument::ins()->buildCutPathTree();
}
