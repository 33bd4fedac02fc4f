/*
 * Passes a layer number and a path between the file dialogs and the curve manager. The two dialog
 * commands only obtain the path and leave the work to the From and To functions, and an empty path
 * means that no file is read or written.
 */
#include "kcursefilecommands.h"

#include "editor/kactiondispatch.h"
#include "settings/kcursedatamodel.h"
#include "settings/kcursemanager.h"
#include "settings/kcursethumview.h"
#include "settings/kcurseview.h"
#include "settings/koperatornotice.h"

#include <QMessageBox>

namespace cursefile {

QString proposedName(const QString &documentName)
{
    // QString::left returns the whole string for a negative count, so the clamp makes a name of
    // fewer than four characters give an empty proposal: "abc" takes 0 characters, not -1.
    return documentName.left(qMax(0, documentName.size() - 4));
}

bool loadOneLayerCurseFrom(const QString &fileName, int layer)
{
    if (!KCurseManager::ins()->loadCurveFile(fileName, layer)) {
        KOperatorNotice::current()->questionBox(QString(), QString::fromUtf8(parseFailedText), QMessageBox::Ok);
        return false;
    }
    // Reached only after a successful load, so a rejected file leaves the table and both views
    // alone.
    KCurseManager::ins()->recordLayer(layer);
    KCurseDataModel::ins()->download();
    KCurseView::ins()->update();
    KCurseThumView::ins()->update();
    return true;
}

bool saveOneLayerCurseTo(const QString &fileName, int layer)
{
    if (!KCurseManager::ins()->saveCurveFile(fileName, layer))
        return false;
    KCurseManager::ins()->recordLayer(layer);
    return true;
}

void loadOneLayerCurse(int layer)
{
    const QString fileName = KOperatorNotice::current()->openFileName(
        KActionDispatch::tr("打开文件"), QString::fromLatin1(filter), KActionDispatch::ins()->currentfileName());
    if (!fileName.isEmpty())
        loadOneLayerCurseFrom(fileName, layer);
}

void saveOneLayerCurse(int layer)
{
    // The table's edits belong to the curve before it is written.
    KCurseDataModel::ins()->upload();
    const QString fileName = KOperatorNotice::current()->saveFileName(
        KActionDispatch::tr("保存文件"), QString::fromLatin1(filter),
        proposedName(KActionDispatch::ins()->currentfileName()));
    if (!fileName.isEmpty())
        saveOneLayerCurseTo(fileName, layer);
}

} // namespace cursefile
