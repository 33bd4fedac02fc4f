// The dispatcher's document commands: a new drawing, opening and saving with
// the recent-file list and the zero points kept with a drawing, merging
// another drawing or a picture into this one, and curve repair.
#include "devices/kdualplatform.h"
#include "document/documentfile.h"
#include "document/kdocument.h"
#include "document/kimageentity.h"
#include "document/kpolylineentity.h"
#include "document/splinerepair.h"
#include "editor/editcommand.h"
#include "editor/editrule.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "settings/cuttersettings.h"
#include "settings/koperatornotice.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"
#include "settings/recentfiles.h"
#include "vision/marklists.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char *const OpenFilter = "All files (*.zkc *.dxf);;Pranix files (*.zkc);;DXF files (*.dxf)";
const char *const SaveFilter = "Pranix files (*.zkc);;DXF files (*.dxf);;All files (*.zkc *.dxf)";
const char *const PictureFilter = "All files (*.jpg *.png *.bmp *.webp);;";

void setRecentFiles(const QStringList &names)
{
    KUserSetting::ins()->set_recentFile(names);
}

// The name of an existing drawing chosen in the open dialog, starting at the
// current one; empty when cancelled or missing ("文件不存在 " shown).
QString askExistingDrawing()
{
    const QString name = KOperatorNotice::current()->openFileName(KActionDispatch::tr("打开文件"),
                                                                  QString::fromLatin1(OpenFilter),
                                                                  KActionDispatch::ins()->currentfileName());
    if (name.isEmpty() || QFileInfo::exists(name))
        return name;
    KOperatorNotice::current()->informationBox(QString(), KActionDispatch::tr("文件不存在 "));
    return QString();
}

// A failed open or save on the warning line, with the file and the reason.
void showFileWarning(const QString &what, const QString &filename, const QString &why)
{
    KOperatorNotice::current()->warning(QStringLiteral("%1：%2（%3）").arg(what, why, filename), 0);
}

// Types a repair leaves alone: their cut paths are exact already.
bool keepsShape(int type)
{
    return type == KEntity::PointType || type == KEntity::LineType || type == KEntity::CircleType;
}

} // namespace

bool KActionDispatch::newFile()
{
    if (!editrule::allows("新建"))
        return false;
    KDocument::ins()->clear();
    KDrawingView *view = KDrawingView::ins();
    view->fitCutRange();
    emit view->notifyUpdate();
    clear();
    set_currentfileName(QDir::currentPath() + QStringLiteral("/default.zkc"));
    return true;
}

bool KActionDispatch::openFile(const QString &filename, bool autoFitCenter)
{
    if (!editrule::allows("打开"))
        return false;
    KUserSetting *user = KUserSetting::ins();
    if (!QFileInfo::exists(filename)) {
        setRecentFiles(RecentFiles::removed(user->recentFile(), filename));
        KOperatorNotice::current()->informationBox(QString(), tr("文件不存在 "));
        set_currentOperation(QStringLiteral("select"));
        return false;
    }
    // The platform the drawing was saved for, as the parameters stand before
    // a ".zkc" file brings its own.
    const bool platform2 = KProcessParameter::ins()->platIndex().value(0) != 0;
    // A file that cannot be read leaves everything as it was, so that a plain
    // save cannot overwrite it with the drawing still shown.
    if (!openDocument(filename)) {
        showFileWarning(tr("打开文件失败"), filename, tr("不是可读的 .zkc 或 .dxf 文件"));
        set_currentOperation(QStringLiteral("select"));
        return false;
    }
    setRecentFiles(RecentFiles::opened(user->recentFile(), filename));
    clear();
    KDualPlatform::ins()->set_isPlatform2(platform2);
    set_currentfileName(filename);
    autoOptim(autoFitCenter);
    if (user->saveZeroFollowDraw()) {
        const int p = KDualPlatform::ins()->isPlatform2() ? 1 : 0;
        const KProcessParameter *parameters = KProcessParameter::ins();
        setRelativeZeroKeep(QPointF(parameters->zeroX().value(p), parameters->zeroY().value(p)));
    }
    MarkStore::ins().resetMarkDisplay();
    selectInverted();
    KDrawingView::ins()->fitAll();
    set_currentOperation(QStringLiteral("select"));
    return true;
}

bool KActionDispatch::openFile(const QString &filename)
{
    return openFile(filename, true);
}

bool KActionDispatch::openFile(bool autoFitCenter)
{
    // Asked before the dialog, and by the open once it has closed: its loop
    // serves the other keys, and a job started there reads the drawing.
    if (!editrule::allows("打开"))
        return false;
    const QString name = KOperatorNotice::current()->openFileName(
        tr("打开文件"), QString::fromLatin1(OpenFilter), currentfileName());
    return !name.isEmpty() && openFile(name, autoFitCenter);
}

bool KActionDispatch::openFile()
{
    return openFile(true);
}

QString KActionDispatch::askSaveFileName()
{
    QString proposed = currentfileName();
    proposed.chop(4); // the extension
    return KOperatorNotice::current()->saveFileName(tr("保存文件"), QString::fromLatin1(SaveFilter), proposed);
}

void KActionDispatch::saveFile()
{
    saveFile(askSaveFileName());
}

bool KActionDispatch::saveFile(const QString &filename)
{
    const QFileInfo file(filename);
    if (file.exists() && file.isReadable() && !file.isWritable() && file.isAbsolute()) {
        qInfo().noquote() << tr("不可写的文件不能保存,请先另存");
        showFileWarning(tr("保存文件失败"), filename, tr("文件不可写，请先另存"));
        return false;
    }
    // The file carries the relative zeros of both tables and the current one.
    if (KUserSetting::ins()->saveZeroFollowDraw()) {
        KProcessParameter *parameters = KProcessParameter::ins();
        QList<double> zeroX = parameters->zeroX();
        QList<double> zeroY = parameters->zeroY();
        if (zeroX.size() > 1 && zeroY.size() > 1) {
            const KDualPlatform *table = KDualPlatform::ins();
            zeroX[0] = table->relZeroX1();
            zeroY[0] = table->relZeroY1();
            zeroX[1] = table->relZeroX2();
            zeroY[1] = table->relZeroY2();
            parameters->set_zeroX(zeroX);
            parameters->set_zeroY(zeroY);
            QList<int> platIndex = parameters->platIndex();
            if (!platIndex.isEmpty()) {
                platIndex[0] = table->isPlatform2() ? 1 : 0;
                parameters->set_platIndex(platIndex);
            }
        }
    }
    if (filename.isEmpty())
        return false;
    QString why;
    if (!saveDocument(filename, &why)) {
        showFileWarning(tr("保存文件失败"), filename, why);
        return false;
    }
    set_currentfileName(filename);
    return true;
}

void KActionDispatch::importEnts()
{
    if (!editrule::allows("导入"))
        return;
    const QString name = askExistingDrawing();
    KEntityList added;
    if (name.isEmpty() || !editrule::allows("导入") || !readDocumentEntities(name, &added) || added.isEmpty())
        return;
    const int count = KDocument::ins()->count();
    for (int i = 0; i < added.size(); ++i)
        added.at(i)->cutOrder = count + 1 + i;
    editcommand::push(KEntityList(), added, tr("导入"));
}

void KActionDispatch::importImage()
{
    if (!editrule::allows("导入图片"))
        return;
    const QString name = KOperatorNotice::current()->openFileName(
        tr("打开文件"), QString::fromLatin1(PictureFilter), QString());
    if (name.isEmpty() || !editrule::allows("导入图片"))
        return;
    KImagePlacement placement;
    placement.path = name; // centred at the origin, natural size, no options, upright
    editcommand::push(KEntityList(), {KEntityPtr(new KEntityImage(placement))}, tr("编辑"));
}

void KActionDispatch::replaceEnts()
{
    if (!editrule::allows("曲线修复"))
        return;
    const QString text = QStringLiteral("曲线修复");
    editcommand::Macro step(text);
    fixedSelected(false, false);
    const KEntityList before = KDocument::ins()->selectedEntities();
    const double spacing = cutterSettings().splitRepairTol(); // mm
    KEntityList after;
    after.reserve(before.size());
    for (const KEntityPtr &e : before) {
        if (keepsShape(e->type())) {
            after.append(e);
            continue;
        }
        const QList<KPolylineVertex> vertices =
            verticesAlong(fitSplinePath(e->cutPath(), spacing).segments());
        if (vertices.isEmpty()) {
            after.append(e); // nothing to rebuild it from
            continue;
        }
        const KEntityPtr polyline(new KEntityPolyline(vertices));
        e->copyAttributesTo(polyline);
        after.append(polyline);
    }
    editcommand::push(before, after, text);
}
