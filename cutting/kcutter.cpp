#include "kcutter.h"

#include <QMutexLocker>

namespace {

// Stores value and tells whether it changed; the caller emits.
bool exchangeFlag(std::atomic<bool> &flag, bool value)
{
    return flag.exchange(value) != value;
}

} // namespace

KCutter *KCutter::ins()
{
    static KCutter *instance = new KCutter;
    return instance;
}

KCutter::KCutter() = default;

QString KCutter::verType() const
{
    QMutexLocker lock(&m_verTypeMutex);
    return m_verType;
}

void KCutter::set_verType(const QString &value)
{
    {
        QMutexLocker lock(&m_verTypeMutex);
        if (m_verType == value)
            return;
        m_verType = value;
    }
    emit verTypeChanged();
}

void KCutter::set_existHeightControl(bool value)
{
    if (exchangeFlag(m_existHeightControl, value))
        emit existHeightControlChanged();
}

void KCutter::set_existTouchScreen(bool value)
{
    if (exchangeFlag(m_existTouchScreen, value))
        emit existTouchScreenChanged();
}

QString KCutter::fileUrl() const
{
    QMutexLocker lock(&m_fileUrlMutex);
    return m_fileUrl;
}

void KCutter::set_fileUrl(const QString &value)
{
    {
        QMutexLocker lock(&m_fileUrlMutex);
        if (m_fileUrl == value)
            return;
        m_fileUrl = value;
    }
    emit fileUrlChanged();
}

void KCutter::set_allowSelectMark(bool value)
{
    if (exchangeFlag(m_allowSelectMark, value))
        emit allowSelectMarkChanged();
}

void KCutter::set_noLinkSuccess(bool value)
{
    if (exchangeFlag(m_noLinkSuccess, value))
        emit noLinkSuccessChanged();
}

void KCutter::set_userPermission(int value)
{
    if (m_userPermission.exchange(value) != value)
        emit userPermissionChanged();
}
