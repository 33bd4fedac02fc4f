#include "vision/kmodifyfunction.h"

#include "cutting/kcutter.h"
#include "editor/kactiondispatch.h"
#include "facade/kaddnewfunction.h"
#include "settings/koperatornotice.h"
#include "settings/propertystore.h"
#include "vision/kvisionview.h"

#include <QMessageBox>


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
