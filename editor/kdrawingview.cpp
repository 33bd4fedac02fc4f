/*
 * Keeps the canvas's zoom factor and pixel offset, and converts points between the drawing and the
 * screen with them. Drawing y grows upwards and screen y downwards, so x lands at offset.x + x *
 * factor and y at offset.y - y * factor. The fits and zooms work out a new factor and offset,
 * store them under the view lock and ask for a repaint through notifyUpdate. Display switches and
 * counters announce themselves only when their value really changes.
 */
#include "editor/kdrawingview.h"

#include "document/kdocument.h"
#include "document/kentity.h"
#include "editor/canvaspainter.h"
#include "settings/kdeviceconfig.h"

#include <algorithm>
#include <cmath>

using settingsstore::exchangeIfChanged;
using settingsstore::Lock;

KDrawingView::KDrawingView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{ }

KDrawingView *KDrawingView::ins()
{
    static KDrawingView *view = new KDrawingView;
    return view;
}

KCanvasView &KCanvasView::ins()
{
    // The one drawing view also serves as the KCanvasView, so both accessors reach the same zoom
    // and offset.
    return *KDrawingView::ins();
}

void KDrawingView::paint(QPainter *painter)
{
    paintCanvas(painter, *this);
}

void KDrawingView::refreshCounters()
{
    const KDocument *doc = KDocument::ins();
    set_entitiesCount(doc->count());
    set_selectedCount(doc->selectedCount());
    set_flattenCount(doc->flattenCount());
}

KViewTransform KDrawingView::viewTransform() const
{
    Lock lock(m_viewLock);
    return KViewTransform {m_factor, m_offset};
}

double KDrawingView::factor() const
{
    Lock lock(m_viewLock);
    return m_factor;
}

void KDrawingView::set_factor(double value)
{
    if (settingsstore::replaceIfChanged(m_viewLock, m_factor, value))
        emit factorChanged();
}

QPointF KDrawingView::offset() const
{
    return settingsstore::lockedCopy(m_viewLock, m_offset);
}

void KDrawingView::set_offset(const QPointF &value)
{
    // Exact comparison: a pan by a fraction of a pixel is still a change.
    {
        Lock lock(m_viewLock);
        // QPointF's own == is fuzzy, hence the comparison coordinate by coordinate.
        if (m_offset.x() == value.x() && m_offset.y() == value.y())
            return;
        m_offset = value;
    }
    // Emitted once the lock is released, so a directly connected slot can call offset() without
    // meeting a lock this thread still holds.
    emit offsetChanged();
}

// clang-format off
void KDrawingView::set_startPointVisible(bool v) { if (exchangeIfChanged(m_startPointVisible, v)) emit startPointVisibleChanged(); }
void KDrawingView::set_orderVisible(bool v) { if (exchangeIfChanged(m_orderVisible, v)) emit orderVisibleChanged(); }
void KDrawingView::set_arrowVisible(bool v) { if (exchangeIfChanged(m_arrowVisible, v)) emit arrowVisibleChanged(); }
void KDrawingView::set_jumplineVisible(bool v) { if (exchangeIfChanged(m_jumplineVisible, v)) emit jumplineVisibleChanged(); }
void KDrawingView::set_notClosedRectVisible(bool v) { if (exchangeIfChanged(m_notClosedRectVisible, v)) emit notClosedRectVisibleChanged(); }
void KDrawingView::set_notClosedRedVisible(bool v) { if (exchangeIfChanged(m_notClosedRedVisible, v)) emit notClosedRedVisibleChanged(); }
void KDrawingView::set_dragX(double v) { if (exchangeIfChanged(m_dragX, v)) emit dragXChanged(); }
void KDrawingView::set_dragY(double v) { if (exchangeIfChanged(m_dragY, v)) emit dragYChanged(); }
void KDrawingView::set_entitiesCount(int v) { if (exchangeIfChanged(m_entitiesCount, v)) emit entitiesCountChanged(); }
void KDrawingView::set_selectedCount(int v) { if (exchangeIfChanged(m_selectedCount, v)) emit selectedCountChanged(); }
void KDrawingView::set_flattenCount(int v) { if (exchangeIfChanged(m_flattenCount, v)) emit flattenCountChanged(); }
// clang-format on

QColor KDrawingView::cutRangeColor() const
{
    return settingsstore::lockedCopy(m_colorLock, m_cutRangeColor);
}

void KDrawingView::set_cutRangeColor(const QColor &value)
{
    if (settingsstore::replaceIfChanged(m_colorLock, m_cutRangeColor, value))
        emit cutRangeColorChanged();
}

// The order of the tests is the priority: a selected open entity that is already cut shows red
// while notClosedRedVisible is on, and dark yellow when it is off.
QColor KDrawingView::getEntityColor(const KEntity &entity) const
{
    if (!entity.testFlag(KEntity::Closed) && notClosedRedVisible())
        return Qt::red;
    if (entity.testFlag(KEntity::AlreadyCut))
        return Qt::darkYellow;
    if (entity.testFlag(KEntity::AwaitingOrder))
        return Qt::white;
    if (entity.isSelected())
        return Qt::magenta;
    if (entity.testFlag(KEntity::LayerColour))
        return KEntity::layerColor(entity.layer());
    return Qt::white;
}

QPointF KDrawingView::worldToScreen(const QPointF &pt) const
{
    return viewTransform().toScreen(pt);
}

QPointF KDrawingView::screenToWorld(const QPointF &pt) const
{
    return viewTransform().toWorld(pt);
}

void KDrawingView::fitRect(const QRectF &rect)
{
    const double w = width(), h = height();
    // The larger ratio decides, so both sides fit, with a tenth to spare. An 880 x 660 item and a
    // 400 x 150 mm rectangle give 400 / 880 * 1.1 = 0.5, hence a factor of 2 if the limits allow
    // it.
    double a = std::max(rect.width() / w, rect.height() / h) * 1.1; // mm per pixel
    // An item of no size gives an infinite (or undefined) ratio: zoom right out.
    if (std::isnan(a))
        a = FitMaxRatio;
    // A NaN would pass through clamp unchanged, so it has to be replaced first; an infinite ratio
    // is caught here.
    a = std::clamp(a, FitMinRatio, FitMaxRatio);
    const double f = 1 / a;
    set_factor(f);
    const QPointF c = rect.center();
    // Puts the rectangle's centre in the middle of the item: with factor 2, centre (200, 75) and
    // 880 x 660 pixels the offset is (40, 480).
    set_offset(QPointF(w / 2 - c.x() * f, c.y() * f + h / 2));
    emit notifyUpdate();
}

void KDrawingView::fitAll()
{
    const KEntityList all = KDocument::ins()->entities();
    if (!all.isEmpty())
        fitRect(entitiesBoundingRect(all));
}

void KDrawingView::fitSelected()
{
    const KEntityList selected = KDocument::ins()->selectedEntities();
    if (!selected.isEmpty())
        fitRect(entitiesBoundingRect(selected));
}

void KDrawingView::fitCutRange()
{
    const KDeviceConfig *c = KDeviceConfig::ins();
    // A top limit numerically above the bottom one would give a negative height and spoil the
    // ratio in fitRect.
    fitRect(
        QRectF(QPointF(c->cutRangeLeft(), c->cutRangeTop()), QPointF(c->cutRangeRight(), c->cutRangeBottom()))
            .normalized());
}

// Keeps the drawing point under ref (pixels) where it is on the screen. From factor 1 to 2 with
// ref (100, 100) and offset (40, 300), that point is (60, 200) and the new offset becomes (-20,
// 500).
void KDrawingView::zoomTo(double newFactor, const QPointF &ref)
{
    QPointF o;
    {
        // The factor changes silently: the front end reads it on the repaint.
        Lock lock(m_viewLock);
        const double f = m_factor;
        // The offset below uses this clamped value, not newFactor, so zooming on at a limit does
        // not shift the picture.
        m_factor = std::clamp(newFactor, MinFactor, MaxFactor);
        o = QPointF(ref.x() - (ref.x() - m_offset.x()) / f * m_factor,
                    ref.y() + (m_offset.y() - ref.y()) / f * m_factor);
    }
    // set_offset takes the view lock itself, so it is called after the block above has released
    // it.
    set_offset(o);
    emit notifyUpdate();
}

void KDrawingView::zoomIn(const QPointF &ref)
{
    zoomTo(factor() / ZoomStep, ref);
}

void KDrawingView::zoomOut(const QPointF &ref)
{
    zoomTo(factor() * ZoomStep, ref);
}

// delta is in screen pixels and is added unscaled, so a drag moves the picture equally far at any
// zoom.
void KDrawingView::move(const QPointF &delta)
{
    set_offset(offset() + delta);
    emit notifyUpdate();
}
