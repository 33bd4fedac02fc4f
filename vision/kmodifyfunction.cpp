#include "vision/kmodifyfunction.h"

#include "cutting/kcutter.h"
#include "editor/kactiondispatch.h"
#include "facade/kaddnewfunction.h"
#include "settings/koperatornotice.h"
#include "settings/propertystore.h"
#include "vision/kvisionview.h"
#include "vision/twopointfit.h"

#include <QMessageBox>
#include <QThreadPool>

#include <cmath>

KModifyFunction *KModifyFunction::ins()
{
    static KModifyFunction *instance = new KModifyFunction;
    return instance;
}

#define KMF_SETTER(Type, name)                                                                                         \
    void KModifyFunction::set_##name(Type value)                                                                       \
    {                                                                                                                  \
        if (settingsstore::exchangeIfChanged(m_##name, value))                                                         \
            emit name##Changed();                                                                                      \
    }
KMF_SETTER(double, twoPointAngle)
KMF_SETTER(double, twoPointOffsetX)
KMF_SETTER(double, twoPointOffsetY)
KMF_SETTER(int, lastVisionType)
KMF_SETTER(int, isIdentify)
KMF_SETTER(int, axisXState)
KMF_SETTER(int, axisYState)
KMF_SETTER(int, axisX2State)
KMF_SETTER(int, axisY2State)
#undef KMF_SETTER

void KModifyFunction::execAutoMarkLoc()
{
    KVisionView *view = KVisionView::ins();
    // Set here, not in the task: whoever waits for the location to end must
    // not find the flag still clear from before it began.
    view->set_isAutoMarkLocFail(false);
    view->set_isAutoMarkLoc(true);
    QThreadPool::globalInstance()->start([this] { locate(); });
}

QString KModifyFunction::autoexecAutoMarkLoc()
{
    KAddNewFunction *facade = KAddNewFunction::ins();
    if (!facade->moveSafeHeightZ()) {
        qInfo("识别前未移到安全高度退出");
        return QStringLiteral("return");
    }
    if (facade->theoryNew().size() != facade->actualNew().size()) {
        qWarning("实际值与理论值个数不一致，自动识别失败，请正确添加mark点");
        return QStringLiteral("return");
    }
    return QStringLiteral("break");
}

void KModifyFunction::locate()
{
    KVisionView *view = KVisionView::ins();
    const KAddNewFunction::MarkLists marks = KAddNewFunction::ins()->markSnapshot();
    const QList<QPointF> &theory = marks.theoryNew;
    const QList<QPointF> &actual = marks.actualNew;
    bool located = false;
    if (theory.size() != actual.size()) {
        qInfo("实际值与理论值个数不一致，自动识别失败，请正确添加mark点");
    } else if (theory.size() >= 2) {
        const TwoPointFit fit = fitTwoPoints(theory[0], theory[1], actual[0], actual[1]);
        if (fit.ok) {
            set_twoPointAngle(fit.angle * 180 / M_PI);
            set_twoPointOffsetX(fit.offsetX);
            set_twoPointOffsetY(fit.offsetY);
            located = true;
        }
    }
    view->set_isAutoMarkLocFail(!located);
    view->set_isAutoMarkLoc(false);
}
