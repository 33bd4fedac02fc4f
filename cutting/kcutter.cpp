#include "kcutter.h"

#include "devices/kdualplatform.h"
#include "motion/kmotionmanager.h"

#include <QThread>

using settingsstore::exchangeIfChanged;
using settingsstore::lockedCopy;
using settingsstore::replaceIfChanged;

KCutter *KCutter::ins()
{
    static KCutter *instance = new KCutter;
    return instance;
}

KCutter::KCutter() = default;

QString KCutter::verType() const
{
    return lockedCopy(m_verTypeMutex, m_verType);
}

void KCutter::set_verType(const QString &value)
{
    if (replaceIfChanged(m_verTypeMutex, m_verType, value))
        emit verTypeChanged();
}

void KCutter::set_existHeightControl(bool value)
{
    if (exchangeIfChanged(m_existHeightControl, value))
        emit existHeightControlChanged();
}

void KCutter::set_existTouchScreen(bool value)
{
    if (exchangeIfChanged(m_existTouchScreen, value))
        emit existTouchScreenChanged();
}

QString KCutter::fileUrl() const
{
    return lockedCopy(m_fileUrlMutex, m_fileUrl);
}

void KCutter::set_fileUrl(const QString &value)
{
    if (replaceIfChanged(m_fileUrlMutex, m_fileUrl, value))
        emit fileUrlChanged();
}

void KCutter::set_allowSelectMark(bool value)
{
    if (exchangeIfChanged(m_allowSelectMark, value))
        emit allowSelectMarkChanged();
}

void KCutter::set_noLinkSuccess(bool value)
{
    if (exchangeIfChanged(m_noLinkSuccess, value))
        emit noLinkSuccessChanged();
}

void KCutter::set_userPermission(int value)
{
    if (exchangeIfChanged(m_userPermission, value))
        emit userPermissionChanged();
}

void KCutter::set_bufferIsOpen(bool value)
{
    if (exchangeIfChanged(m_bufferIsOpen, value))
        emit bufferIsOpenChanged();
}

void KCutter::set_bufferIsOpenIsBusy(bool value)
{
    if (exchangeIfChanged(m_bufferIsOpenIsBusy, value))
        emit bufferIsOpenIsBusyChanged();
}

// least forms until the generated settings land: begin
void KCutter::set_stopFlag(bool value)
{
    if (exchangeIfChanged(m_stopFlag, value))
        emit stopFlagChanged();
}

void KCutter::set_boardCardNumb(int value)
{
    if (exchangeIfChanged(m_boardCardNumb, value))
        emit boardCardNumbChanged();
}

void KCutter::set_gantry_dual_driver(bool value)
{
    if (exchangeIfChanged(m_gantry_dual_driver, value))
        emit gantry_dual_driverChanged();
}

QList<double> KCutter::jogRunSpeed() const
{
    return lockedCopy(m_jogRunSpeedMutex, m_jogRunSpeed);
}

void KCutter::set_jogRunSpeed(const QList<double> &value)
{
    if (settingsstore::acceptLength("jogRunSpeed", value.size(), 13) &&
        replaceIfChanged(m_jogRunSpeedMutex, m_jogRunSpeed, value))
        emit jogRunSpeedChanged();
}

QList<double> KCutter::jogHandleSpeed() const
{
    return lockedCopy(m_jogHandleSpeedMutex, m_jogHandleSpeed);
}

void KCutter::set_jogHandleSpeed(const QList<double> &value)
{
    if (settingsstore::acceptLength("jogHandleSpeed", value.size(), 13) &&
        replaceIfChanged(m_jogHandleSpeedMutex, m_jogHandleSpeed, value))
        emit jogHandleSpeedChanged();
}

QList<bool> KCutter::generalIoNegation() const
{
    return lockedCopy(m_generalIoNegationMutex, m_generalIoNegation);
}

void KCutter::set_generalIoNegation(const QList<bool> &value)
{
    if (settingsstore::acceptLength("generalIoNegation", value.size(), 16) &&
        replaceIfChanged(m_generalIoNegationMutex, m_generalIoNegation, value))
        emit generalIoNegationChanged();
}

QString KCutter::customerName() const
{
    return lockedCopy(m_customerNameMutex, m_customerName);
}

void KCutter::set_customerName(const QString &value)
{
    if (replaceIfChanged(m_customerNameMutex, m_customerName, value))
        emit customerNameChanged();
}

void KCutter::set_isRunning(bool value)
{
    if (exchangeIfChanged(m_isRunning, value))
        emit isRunningChanged();
}

void KCutter::set_mainThreadStop(bool value)
{
    if (exchangeIfChanged(m_mainThreadStop, value))
        emit mainThreadStopChanged();
}

void KCutter::set_alarm(bool value)
{
    if (exchangeIfChanged(m_alarm, value))
        emit alarmChanged();
}

QString KCutter::alarmInformation() const
{
    return lockedCopy(m_alarmInformationMutex, m_alarmInformation);
}

void KCutter::set_alarmInformation(const QString &value)
{
    if (replaceIfChanged(m_alarmInformationMutex, m_alarmInformation, value))
        emit alarmInformationChanged();
}

void KCutter::set_isPaused(bool value)
{
    if (exchangeIfChanged(m_isPaused, value))
        emit isPausedChanged();
}
// least forms until the generated settings land: end

// least job-controller slots until the job controller lands: begin
void KCutter::stop()
{
    KDualPlatform::ins()->set_isRunning(false);
    set_isRunning(false);
    set_isPaused(false);
    emit stopped();
}

void KCutter::pause()
{
    if (!isRunning() || isPaused())
        return;
    set_isPaused(true);
    emit pauseRequested();
}

void KCutter::dellStop()
{
    emit dellStopRequested();
    if (isRunning()) {
        set_isRunning(false);
        stop();
    } else {
        KDualPlatform::ins()->set_isRunning(false);
    }
}

void KCutter::begineCut()
{
    if (isRunning() || KDualPlatform::ins()->isRunning())
        return;
    emit begineCutRequested();
}
// least job-controller slots until the job controller lands: end

void KCutter::karCloseBuffer()
{
    // The test and the set are one step, so two callers never interleave.
    if (m_bufferIsOpenIsBusy.exchange(true))
        return;
    emit bufferIsOpenIsBusyChanged();
    KMotionManager *card = KMotionManager::ins();
    // Motors 1 to 3: the replies to "I<m>21" and "I<m>22", restored after closing.
    QString kept[4][2];
    for (int motor = 1; motor <= 3; ++motor) {
        kept[motor][0] = card->getResponse(QString::asprintf("I%d21", motor));
        card->getResponse(QString::asprintf("I%d21=200", motor));
        kept[motor][1] = card->getResponse(QString::asprintf("I%d22", motor));
        card->getResponse(QString::asprintf("I%d22=0", motor));
    }
    card->getResponse(QStringLiteral("close buffer"));
    QThread::msleep(50);
    for (int motor = 1; motor <= 3; ++motor) {
        for (int k = 0; k < 2; ++k) {
            bool ok = false;
            const double value = kept[motor][k].toDouble(&ok);
            // A value the card did not give is not invented: the setting stays as it is now.
            if (ok)
                card->getResponse(QString::asprintf("I%d%d=%f", motor, 21 + k, value));
        }
    }
    set_bufferIsOpen(false);
    set_bufferIsOpenIsBusy(false);
}

void KCutter::set_splittingAccuracy(double value)
{
    if (exchangeIfChanged(m_splittingAccuracy, value))
        emit splittingAccuracyChanged();
}

void KCutter::set_accuracy(double value)
{
    if (exchangeIfChanged(m_accuracy, value))
        emit accuracyChanged();
}
