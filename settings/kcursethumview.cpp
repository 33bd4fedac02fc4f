/*
 * Paints a small picture of the selected layer's stored curves and repaints when the selection,
 * the enabling parameters or the main chart change. It borrows the axes, grid, labels and
 * coordinate mapping of KCurseView but asks KCurseManager for the polylines, not the point model
 * the chart draws from.
 */
#include "kcursethumview.h"

#include "settings/kcursemanager.h"
#include "settings/kprocessparameter.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int thumbSamples = 100; // per curve
constexpr int labelPixels = 8; // px; labels much smaller cannot be read

} // namespace

KCurseThumView *KCurseThumView::ins()
{
    static KCurseThumView instance;
    return &instance;
}

bool KCurseThumView::init()
{
    if (m_initialised)
        return true;
    m_initialised = true;
    const auto repaint = [this]() { update(); };
    connect(KCurseManager::ins(), &KCurseManager::layerIndexChanged, this, repaint);
    // The chart may paint on the render thread; the repaint then runs queued here.
    connect(KCurseView::ins(), &KCurseView::notifyUpdate, this, repaint);
    KProcessParameter *parameters = KProcessParameter::ins();
    connect(parameters, &KProcessParameter::isEnableFreqCurseChanged, this, repaint);
    connect(parameters, &KProcessParameter::isEnablePowerCurseChanged, this, repaint);
    // Has to precede the border: the change signal of set_orginBorder is what works out the plot
    // size.
    connectPlotSize();
    set_orginBorder(35);
    return true;
}

void KCurseThumView::paint(QPainter *painter)
{
    KCurseManager *store = KCurseManager::ins();
    KProcessParameter *parameters = KProcessParameter::ins();
    const int layer = store->layerIndex();
    // A layer without an entry reads as false, and its curve is left out.
    const bool powerShown = parameters->isEnablePowerCurse().value(layer);
    const bool freqShown = parameters->isEnableFreqCurse().value(layer);

    painter->fillRect(boundingRect(), Qt::white);
    paintAxes(painter);
    paintGrid(painter, 10, 5);
    const QFont font = labelFont(labelPixels);
    Scale scale;
    scale.xTitle = QStringLiteral("Speed(%)");
    paintLabels(painter, 10, 5, font, scale);

    const QPointF t = worldToScreen(QPointF(0, 1));
    // The frequency title sits above the top of the y axis and the power title about one line
    // lower, so both fit when both curves are on.
    const int lineHeight = QFontMetrics(font).height(); // px
    if (freqShown)
        painter->drawText(QPoint(int(t.x() + 5), int(t.y() - 5)), QStringLiteral("Freqency(%)"));
    if (powerShown)
        painter->drawText(QPoint(int(t.x() + 5), int(t.y() - 2 + lineHeight)), QStringLiteral("Power(%)"));

    if (powerShown)
        paintCurve(painter, store->curvePolygon(thumbSamples, layer, false), Qt::green);
    // Drawn last, so red covers green where the curves coincide.
    if (freqShown)
        paintCurve(painter, store->curvePolygon(thumbSamples, layer, true), Qt::red);
}
