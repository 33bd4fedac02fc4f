#include "vision/kcontourview.h"

KContourView *KContourView::ins()
{
    static KContourView instance;
    return &instance;
}

void KContourView::set_contourNames(const QStringList &value)
{
    if (settingsstore::replaceIfChanged(m_contourNamesMutex, m_contourNames, value))
        emit contourNamesChanged();
}

void KContourView::set_currentName(const QString &value)
{
    if (settingsstore::replaceIfChanged(m_currentNameMutex, m_currentName, value))
        emit currentNameChanged();
}
