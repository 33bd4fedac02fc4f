#include "kcutter.h"

#include "devices/kdualplatform.h"
#include "motion/kmotionmanager.h"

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

// Least forms until the job controller and its generated settings land.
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

void KCutter::set_stopFlag(bool value)
{
    if (exchangeIfChanged(m_stopFlag, value))
        emit stopFlagChanged();
}

void KCutter::stop()
{
    set_isRunning(false);
    emit stopRequested();
}

void KCutter::dellStop()
{
    if (isRunning()) {
        set_isRunning(false);
        stop();
    } else {
        KDualPlatform::ins()->set_isRunning(false);
    }
}

QList<double> KCutter::jogRunSpeed() const
{
    return lockedCopy(m_jogRunSpeedMutex, m_jogRunSpeed);
}

void KCutter::karOpenBuffer()
{
    KMotionManager::ins()->getResponse(QStringLiteral("open buffer"));
}

void KCutter::karCloseBuffer()
{
    KMotionManager::ins()->getResponse(QStringLiteral("close buffer"));
}
