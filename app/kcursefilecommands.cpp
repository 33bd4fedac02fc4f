/*
 * Loads one layer's curve from a file or saves it to one, with a name from a file dialog or from
 * the caller. The dialog functions pass a chosen name to loadOneLayerCurseFrom or
 * saveOneLayerCurseTo, which do the file work through the curve manager. After a load the table
 * model is refreshed before the two views.
 */
#include "kcursefilecommands.h"

#include "platform/win/messagebox.h"
#include "settings/kcursedatamodel.h"
#include "settings/kcursemanager.h"
#include "settings/kcursethumview.h"
#include "settings/kcurseview.h"

#if __has_include("editor/kactiondispatch.h")
#include "editor/kactiondispatch.h"
#define PRANIX_HAS_DISPATCH 1
#endif

#include <QCoreApplication>
#include <QFileDialog>

namespace cursefile {

namespace {

// The open document's path, once the dispatcher keeps it.
QString currentDocument()
{
#ifdef PRANIX_HAS_DISPATCH
    QObject *dispatch = KActionDispatch::ins();
    if (dispatch->metaObject()->indexOfProperty("currentfileName") >= 0)
        return dispatch->property("currentfileName").toString();
#endif
    return QString();
}

} // namespace

QString proposedName(const QString &documentName)
{
    // Drops the last four characters: "part.dxf" has 8, so 4 remain and give "part". A name
    // shorter than four gives an empty proposal; without qMax the negative length would make
    // left() return the whole name.
    return documentName.left(qMax(0, documentName.size() - 4));
}

bool loadOneLayerCurseFrom(const QString &fileName, int layer)
{
    // On failure the function returns before the table model and the views are touched.
    if (!KCurseManager::ins()->loadCurveFile(fileName, layer)) {
        pranixwin::messageBox(pranixwin::BoxIcon::Warning, QString(), QString::fromUtf8(parseFailedText));
        return false;
    }
    KCurseDataModel::ins()->download();
    KCurseView::ins()->update();
    KCurseThumView::ins()->update();
    return true;
}

bool saveOneLayerCurseTo(const QString &fileName, int layer)
{
    return KCurseManager::ins()->saveCurveFile(fileName, layer);
}

void loadOneLayerCurse(int layer)
{
    const QString fileName =
        QFileDialog::getOpenFileName(nullptr, QCoreApplication::translate("KActionDispatch", "打开文件"),
                                     currentDocument(), QString::fromLatin1(filter));
    if (!fileName.isEmpty())
        loadOneLayerCurseFrom(fileName, layer);
}

void saveOneLayerCurse(int layer)
{
    // The table's edits belong to the curve before it is written.
    KCurseDataModel::ins()->upload();
    // The upload above has already run, so cancelling here skips only the file.
    const QString fileName =
        QFileDialog::getSaveFileName(nullptr, QCoreApplication::translate("KActionDispatch", "保存文件"),
                                     proposedName(currentDocument()), QString::fromLatin1(filter));
    if (!fileName.isEmpty())
        saveOneLayerCurseTo(fileName, layer);
}

} // namespace cursefile
