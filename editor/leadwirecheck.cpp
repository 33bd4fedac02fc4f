// The lead-wire check of the whole drawing with its repair, reporting its
// progress through the dispatcher's progress properties; clearing
// isProcessDialogShow while it runs stops it after the current shape.
#include "document/explode.h"
#include "document/kdocument.h"
#include "document/kentitytree.h"
#include "document/leadwirerepair.h"
#include "editor/editrule.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "settings/koperatornotice.h"
#include "settings/kusersetting.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

const QString CheckTitle = QStringLiteral("引线检查 ");

} // namespace

void KActionDispatch::checkLeadwire()
{
    if (!editrule::allows("引线检查"))
        return;
    const KEntityList pieces = explodeEntities(KDocument::ins()->entities(), false, false);
    const KEntityTree tree = leadWireTree();
    KOperatorNotice *notice = KOperatorNotice::current();

    // One pass over the items with progress; it ends early when a step
    // answers false or it is stopped from outside. The loop between the steps
    // serves the other keys: a job started there reads the drawing, so every
    // change is asked of the rule right before it is made.
    auto walk = [this](const QString &title, int count, const std::function<bool(int)> &step) {
        set_isProcessDialogShow(true);
        set_progressDialogRatio(0);
        set_progressDialogTitle(title);
        for (int i = 0; i < count; ++i) {
            if (!step(i))
                break;
            QCoreApplication::processEvents();
            set_progressDialogRatio(double(i) / count);
            if (!isProcessDialogShow())
                break;
        }
        set_isProcessDialogShow(false);
    };

    QVector<KLeadWireFinding> failing;
    KEntityList clear;
    walk(QStringLiteral("引线检查中，请稍等 "), pieces.size(), [&](int i) {
        const QVector<KLeadPiece> f = leadWireCollisions(*pieces.at(i), tree);
        if (f.isEmpty())
            clear.append(pieces.at(i));
        else
            failing.append({pieces.at(i), f});
        return true;
    });
    if (!editrule::allows("引线检查"))
        return;
    for (const KEntityPtr &e : qAsConst(clear))
        setInvLead(*e, {});

    if (failing.isEmpty()) {
        notice->informationBox(CheckTitle, QStringLiteral("引线检查通过！ "));
    } else if (notice->questionBox(CheckTitle, QStringLiteral("存在不合法的引线，是否自动修复？ "),
                                   QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes) {
        const KUserSetting *user = KUserSetting::ins();
        const bool movePos = user->leadwireChangePos(), shorten = user->leadwireChangeSize();
        bool anyLeft = false;
        walk(QStringLiteral("引线修复中，请稍等 "), failing.size(), [&](int j) {
            if (!editrule::allows("引线检查"))
                return false;
            KEntity &e = *failing.at(j).entity;
            const QVector<KLeadPiece> left = adjustLeadWire(e, movePos, shorten, failing.at(j).pieces, tree);
            setInvLead(e, left);
            anyLeft = anyLeft || !left.isEmpty();
            return true;
        });
        if (anyLeft)
            notice->questionBox(CheckTitle, QStringLiteral("存在修复失败引线，请手动更改！ "),
                                QMessageBox::Yes | QMessageBox::No);
    }
    emit KDrawingView::ins()->notifyUpdate();
}
