#include "vision/kvisionview.h"

#include "settings/propertystore.h"

KVisionView *KVisionView::ins()
{
    static KVisionView *instance = new KVisionView;
    return instance;
}

void KVisionView::set_isAutoMarkLoc(bool value)
{
    if (settingsstore::exchangeIfChanged(m_isAutoMarkLoc, value))
        emit isAutoMarkLocChanged();
}

void KVisionView::set_offsetX(double value)
{
    if (settingsstore::exchangeIfChanged(m_offsetX, value))
        emit offsetXChanged();
}

void KVisionView::set_offsetY(double value)
{
    if (settingsstore::exchangeIfChanged(m_offsetY, value))
        emit offsetYChanged();
}

void KVisionView::set_useAutoResult(bool value)
{
    if (settingsstore::exchangeIfChanged(m_useAutoResult, value))
        emit useAutoResultChanged();
}

void KVisionView::set_typeIndex(int value)
{
    if (settingsstore::exchangeIfChanged(m_typeIndex, value))
        emit typeIndexChanged();
}
