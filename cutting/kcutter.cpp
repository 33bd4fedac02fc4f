#include "kcutter.h"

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
