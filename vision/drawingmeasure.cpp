// The measuring task of the whole-drawing registration: the camera visits
// every marked entity of the document, measures it, and the drawing
// transform is fitted from all of them.

#include "vision/kvisionview.h"

#include "motion/kmotionmanager.h"
#include "settings/jobcontrol.h"
#include "settings/pooltasks.h"
#include "vision/markflow.h"

#include <QThread>

namespace {

constexpr int settleMs = 500; // before each measurement

void measureDrawing(KVisionView *view)
{
    view->set_isAutoMarkLoc(true);
    view->set_isAutoMarkLocFail(false);
    const QList<QPointF> theory = view->getMarkCenters();
    view->set_theory(theory);
    // Each measurement lands in its own entry of actual.
    if (view->actual().size() != theory.size())
        view->set_actual(theory);
    // A stop of the machine clears isAutoMarkLoc, which ends the task; an
    // old stop request of the cutting thread must not.
    const markflow::Rules rules {false, true, false};
    for (int i = 0; i < theory.size(); ++i) {
        view->set_markIndex(i);
        const QPointF target = theory.at(i) - QPointF(view->offsetX(), view->offsetY());
        KMotionManager::ins()->moveToXY(target);
        if (markflow::waitForHead(target, rules) != markflow::Wait::Arrived)
            return;
        QThread::msleep(settleMs);
        view->identifyAt(i);
        if (!view->isAutoMarkLoc())
            return;
    }
    view->calTransForm();
    view->set_isAutoMarkLoc(false);
}

} // namespace

void KVisionView::execAutoMarkLoc()
{
    // The operator's entry: the head moves from mark to mark.
    if (isAutoMarkLoc())
        return;
    // Its moves carry the ticket taken with the look.
    const quint64 ticket = JobControl::ins().ticketWhereFree("自动识别");
    if (!ticket)
        return;
    // Shown as locating from here on, so that a second press finds it running.
    set_isAutoMarkLoc(true);
    flowticket::Carry identification(ticket, flowticket::Flow::Identification);
    settingsstore::startPooled([this] { measureDrawing(this); });
}
