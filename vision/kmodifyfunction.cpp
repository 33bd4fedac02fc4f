#include "vision/kmodifyfunction.h"

#include "cutting/kcutter.h"
#include "editor/kactiondispatch.h"
#include "settings/koperatornotice.h"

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
