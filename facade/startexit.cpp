// The facade's one-off work when the program starts and ends, the operator
// manual and the camera switch.

#include "facade/startexit.h"

#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "devices/ktcpclient.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "facade/kaddnewfunction.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "platform/win/modulepath.h"
#include "settings/kdeviceconfig.h"
#include "settings/koperatornotice.h"
#include "vision/kvisionview.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include <cmath>
#include <limits>

namespace startexit {

namespace {

// Shown through set_verVision as it stands; unlike the two library dates it is not read from a
// file, so it changes only by editing it here.
constexpr const char *visionVersion = "20230731";
// The same value as QMessageBox::Ok, in the number form that waitSelect is given.
constexpr int okButton = 1024;

// Guards folderOverride; both the reader and the setter below hold it while they touch the string.
settingsstore::Mutex folderMutex;
// Empty means no override, and programFolder then falls back to the executable's folder.
QString folderOverride;

// The value after the first occurrence of key up to the next blank; the key
// itself when it is missing or no blank follows.
QString fieldOf(const QString &reply, const QString &key)
{
    const int at = reply.indexOf(key);
    if (at < 0)
        return key;
    // With "ROM:1.2 HW:3" and key "ROM:", at is 0, start is 4 and the blank is found at 7, so the
    // three characters "1.2" are returned.
    const int start = at + key.size();
    const int blank = reply.indexOf(QLatin1Char(' '), start);
    return blank < 0 ? key : reply.mid(start, blank - start);
}

} // namespace

// The first label is left off each text: a reply beginning "ROM:1 HW:2 FPGA:3 " gives rom as "1
// HW:2 FPGA:3".
CardVersions parseVer(const QString &reply)
{
    const auto field = [&reply](const char *key) { return fieldOf(reply, QString::fromLatin1(key)); };
    const QString rom = field("ROM:");
    const QString hw = field("HW:");
    const QString fpga = field("FPGA:");
    const QString mcc = field("MCC:");
    const QString sn = field("SN:");
    const QString mem = field("MEM:");
    return {rom + QStringLiteral(" HW:") + hw + QStringLiteral(" FPGA:") + fpga,
            mcc + QStringLiteral(" SN:") + sn + QStringLiteral(" MEM") + mem};
}

// The parts are joined without padding, so 5 March 2024 reads "202435"; a missing file reads
// "000".
QString fileDateText(const QString &path)
{
    const QFileInfo info(path);
    const QDate date = info.exists() ? info.lastModified().date() : QDate();
    // An invalid date gives 0 for each part.
    return QStringLiteral("%1%2%3").arg(date.year()).arg(date.month()).arg(date.day());
}

QString programFolder()
{
    {
        // The inner block releases the lock before the executable's folder is looked up.
        settingsstore::Lock lock(folderMutex);
        if (!folderOverride.isEmpty())
            return folderOverride;
    }
    return pranixwin::executableFolder();
}

// An empty folder removes the override.
void setProgramFolder(const QString &folder)
{
    settingsstore::Lock lock(folderMutex);
    folderOverride = folder;
}

} // namespace startexit

void KAddNewFunction::openExeDoSomething()
{
    KCutter *cutter = KCutter::ins();
    KMotionManager *mm = KMotionManager::ins();
    KDualPlatform *table = KDualPlatform::ins();
    KDeviceConfig *device = KDeviceConfig::ins();

    cutter->initAxis();
    cutter->writeSoftLimits();

    // The active table decides three things that must agree: the cut range, the relative zero and
    // which axis position becomes the current Y, entry 4 for the second table and entry 2 for the
    // first.
    const bool second = table->isPlatform2();
    table->applyCutRange(second);
    KActionDispatch::ins()->setRelativeZero(second ? QPointF(table->relZeroX2(), table->relZeroY2())
                                                   : QPointF(table->relZeroX1(), table->relZeroY1()));
    mm->set_currentY(mm->axisPos().value(second ? 4 : 2));

    KDrawingView::ins()->fitCutRange();
    emit cutter->notifyUserPermission();

    // Only this variant drives the pin; finishExeDoSomething switches it off again at exit.
    if (cutter->customer() == CustomerVariant::BexRa)
        mm->setOutputPinState(10, true);

    const QDir folder(startexit::programFolder());
    cutter->set_verVision(QString::fromLatin1(startexit::visionVersion));
    cutter->set_mccdllDate(startexit::fileDateText(folder.filePath(QLatin1String(startexit::cardLibraryFile))));
    cutter->set_orvTolvanedllDate(
        startexit::fileDateText(folder.filePath(QLatin1String(startexit::drillingLibraryFile))));
    cutter->set_guestInfo(mm->getResponse(QStringLiteral("GuestInfo")));
    // An unlinked card answers nothing: the versions keep what they showed.
    const QString ver = mm->getResponse(QStringLiteral("VER"));
    if (!ver.isEmpty()) {
        const startexit::CardVersions versions = startexit::parseVer(ver);
        cutter->set_verROM(versions.rom);
        cutter->set_verMCC(versions.mcc);
    }

    // Calculated from the dot pitches and frequencies the facade holds at this moment, so they
    // must be loaded before; later changes need another call.
    repetRecoSpeed();

    // The external vision system is reached over the marking link's client.
    if (KVisionView::ins()->noUseCamera() && KVisionView::ins()->useSGvision())
        KTcpClient::ins()->connectSeverce();

    if (cutter->gantry_dual_driver()) {
        const double counts = device->countPerUnit().value(2);
        // Converting NaN or a value beyond int to int is undefined in C++, so such a scale is not
        // sent. A fraction is cut off: 1000.7 sends "#4->1000J".
        if (std::isfinite(counts) && std::fabs(counts) < double(std::numeric_limits<int>::max()))
            mm->getResponse(QString::asprintf("#4->%dJ", static_cast<int>(counts)));
        else
            qWarning("Y轴每毫米脉冲数不是有效数值，龙门双驱第二电机未设定");
    }
}

void KAddNewFunction::finishExeDoSomething()
{
    // For other variants the outputs stay as they are at exit.
    if (KCutter::ins()->customer() != CustomerVariant::BexRa)
        return;
    KMotionManager *mm = KMotionManager::ins();
    for (int pin : {8, 10, 5, 6, 9})
        mm->setOutputPinState(pin, false);
    // Pin 5 appears in both loops because these are set through a different call,
    // setExOutputPinState.
    for (int pin : {5, 11})
        mm->setExOutputPinState(pin, false);
}

void KAddNewFunction::openManual()
{
    const QDir folder(startexit::programFolder());
    // QDir::Time sorts the newest first, so with several PDF files the most recently modified one
    // is opened.
    const QFileInfoList manuals =
        folder.entryInfoList({QStringLiteral("*.pdf")}, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot,
                             QDir::Time);
    if (manuals.isEmpty()) {
        KOperatorNotice::current()->questionBox(QString(), QStringLiteral("没有找到使用手册"), QMessageBox::Ok);
        return;
    }
    const QString name = manuals.first().fileName();
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder.absolutePath() + QLatin1Char('/') + name))) {
        qInfo("%s", qUtf8Printable(name));
        return;
    }
    // Any failure to open is told to the operator as a missing PDF reader; the log line keeps the
    // file name.
    qInfo("打开PDF文件失败%s", qUtf8Printable(name));
    KOperatorNotice::current()->questionBox(
        QString(), QStringLiteral("系统未安装PDF阅读软件，请安装\n一款后再执行此操作!"), QMessageBox::Ok);
}

void KAddNewFunction::noticeRestart(bool state)
{
    KVisionView *view = KVisionView::ins();
    // Start-up connects the external vision client only when both flags are set, so turning
    // noUseCamera off clears the other too. Turning it on leaves useSGvision as it was.
    if (!state)
        view->set_useSGvision(false);
    view->set_noUseCamera(state);
    // The flags are already changed here and the answer is not used: the prompt only informs.
    KWarning::ins()->waitSelect(startexit::okButton, QStringLiteral("请重启软件，才能切换相机模块"));
}
