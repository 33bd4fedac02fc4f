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

void KModifyFunction::newFileFunction()
{
    KActionDispatch *dispatch = KActionDispatch::ins();
    if (dispatch->undoStackChange()) {
        const int answer = KOperatorNotice::current()->questionBox(
            QString(), tr("要保存当前文档吗 "), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes)
            saveCurrentFile();
    }
    dispatch->newFile();
    KCutter::ins()->set_fileUrl(QString());
    // Emptying the undo stack counts as an edit; a new drawing has none.
    dispatch->set_undoStackChange(false);
}

void KModifyFunction::openCurrentFile()
{
    opened(KActionDispatch::ins()->openFile(false));
}

void KModifyFunction::recentlyOpenFile(const QString &url)
{
    opened(KActionDispatch::ins()->openFile(url, false));
}

void KModifyFunction::opened(bool wasRead)
{
    if (!wasRead)
        return;
    emit KCutter::ins()->notifyFreshLayer();
    KActionDispatch::ins()->set_undoStackChange(false);
}

void KModifyFunction::saveCurrentFile()
{
    if (KCutter::ins()->fileUrl().isEmpty()) {
        saveToOtherFile();
        return;
    }
    KActionDispatch *dispatch = KActionDispatch::ins();
    dispatch->saveFile(dispatch->currentfileName());
}

void KModifyFunction::saveToOtherFile()
{
    KActionDispatch::ins()->saveFile();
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
