#include "editor/kdrawingview.h"

#include "document/kentity.h"

#include <QMutexLocker>

KDrawingView::KDrawingView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{ }

KDrawingView *KDrawingView::ins()
{
    static KDrawingView *view = new KDrawingView;
    return view;
}

void KDrawingView::paint(QPainter *)
{ }

void KDrawingView::set_factor(double value)
{
    if (m_factor.exchange(value) != value)
        emit factorChanged();
}

QPointF KDrawingView::offset() const
{
    QMutexLocker lock(&m_offsetLock);
    return m_offset;
}

void KDrawingView::set_offset(const QPointF &value)
{
    {
        QMutexLocker lock(&m_offsetLock);
        if (m_offset == value)
            return;
        m_offset = value;
    }
    emit offsetChanged();
}

void KDrawingView::set_arrowVisible(bool value)
{
    if (m_arrowVisible.exchange(value) != value)
        emit arrowVisibleChanged();
}

void KDrawingView::set_notClosedRectVisible(bool value)
{
    if (m_notClosedRectVisible.exchange(value) != value)
        emit notClosedRectVisibleChanged();
}

void KDrawingView::set_notClosedRedVisible(bool value)
{
    if (m_notClosedRedVisible.exchange(value) != value)
        emit notClosedRedVisibleChanged();
}

QColor KDrawingView::getEntityColor(const KEntity &entity) const
{
    if (!entity.testFlag(KEntity::Closed) && notClosedRedVisible())
        return Qt::red;
    if (entity.testFlag(KEntity::AlreadyCut))
        return Qt::darkYellow;
    if (entity.testFlag(KEntity::OutsideLimits))
        return Qt::white;
    if (entity.isSelected())
        return Qt::magenta;
    if (entity.testFlag(KEntity::LayerColour))
        return KEntity::layerColor(entity.layer());
    return Qt::white;
}
