/*
 * Draws the curve editor's chart and translates between item pixels and the normalised 0..1 plane
 * of the curves. Pointer events are converted by screenToWorld and answered by KCurseDataModel,
 * whose replies end up in properties that notify on change. Painting goes the other way, from the
 * model's points through worldToScreen to the painter. Both directions rely on xSize, ySize and
 * orginBorder, which connectPlotSize keeps in step with the item's size, so init has to run before
 * the chart is used.
 */
#include "kcurseview.h"

#include "settings/kcursedatamodel.h"
#include "settings/kcursemanager.h"
#include "settings/kcurseproperty.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QColor textColor(0x33, 0x33, 0x33); // axes, arrowheads and texts
// With the plot of 500 by 380 px that init sets up, this is 25 px across and 19 px up or down.
constexpr double hitTolerance = 0.05; // normalised, pointer on the curve or a point
// Well above KCurseData::minGap, so a point put this far from its neighbour in x still meets the
// gap rule towards it.
constexpr double dragGap = 0.002; // normalised, a corrected point keeps it from its neighbours
constexpr double pointRadius = 3; // px

} // namespace

KCurseView::KCurseView()
    : QQuickPaintedItem(nullptr)
{ }

KCurseView *KCurseView::ins()
{
    static KCurseView instance;
    return &instance;
}

KCURSE_PROPERTY_SETTER(KCurseView, double, orginBorder)
KCURSE_PROPERTY_SETTER(KCurseView, double, xSize)
KCURSE_PROPERTY_SETTER(KCurseView, double, ySize)
KCURSE_PROPERTY_SETTER(KCurseView, double, xMaxValue)
KCURSE_PROPERTY_SETTER(KCurseView, double, yMaxValue)
KCURSE_PROPERTY_SETTER(KCurseView, const QPointF &, currentMousePos)
KCURSE_PROPERTY_SETTER(KCurseView, const QPointF &, pressMousePos)
KCURSE_PROPERTY_SETTER(KCurseView, bool, mouseOnCurse)
KCURSE_PROPERTY_SETTER(KCurseView, bool, mouseOnPoint)
KCURSE_PROPERTY_SETTER(KCurseView, const QPointF &, currentIndexPoint)
KCURSE_PROPERTY_SETTER(KCurseView, int, currentIndex)
KCURSE_PROPERTY_SETTER(KCurseView, bool, mouseIsPressed)
KCURSE_PROPERTY_SETTER(KCurseView, const QString &, tipToolStr)

void KCurseView::connectPlotSize()
{
    // The border is taken off on both sides: a width of 600 with a border of 50 leaves 500.
    // Nothing is computed at connection time, only at the next change of size or border.
    const auto updateX = [this]() { set_xSize(width() - 2 * m_orginBorder); };
    const auto updateY = [this]() { set_ySize(height() - 2 * m_orginBorder); };
    connect(this, &QQuickItem::widthChanged, this, updateX);
    connect(this, &KCurseView::orginBorderChanged, this, updateX);
    connect(this, &QQuickItem::heightChanged, this, updateY);
    connect(this, &KCurseView::orginBorderChanged, this, updateY);
}

bool KCurseView::init()
{
    if (m_initialised)
        return true;
    m_initialised = true;
    // Connected before the border and size are set, since their change signals fill xSize and
    // ySize.
    connectPlotSize();
    set_orginBorder(50);
    setWidth(600);
    setHeight(480);
    // The editor's table re-reads its texts when the chart is resized.
    KCurseDataModel *model = KCurseDataModel::ins();
    // Connected after connectPlotSize, so xSize already has its new value when notifyAll runs on a
    // resize.
    connect(this, &QQuickItem::widthChanged, model, &KCurseDataModel::notifyAll);
    connect(this, &QQuickItem::heightChanged, model, &KCurseDataModel::notifyAll);
    set_mouseOnCurse(false);
    set_mouseOnPoint(false);
    // A place outside the item, standing for no pointer position yet.
    set_currentMousePos(QPointF(-100, -100));
    set_pressMousePos(QPointF(-100, -100));
    return true;
}

QPointF KCurseView::worldToScreen(QPointF pt) const
{
    // Item pixels grow downwards and curve values upwards, hence the subtraction from the height.
    // With a 600 by 480 item and a border of 50, (0.2, 0.2) lands on (150, 354).
    return QPointF(pt.x() * m_xSize + m_orginBorder, height() - pt.y() * m_ySize - m_orginBorder);
}

QPointF KCurseView::screenToWorld(QPointF pt) const
{
    // Undoes worldToScreen without clamping: in a plot 500 px wide with a border of 50, pixel 0
    // gives x = -0.1.
    return QPointF((pt.x() - m_orginBorder) / m_xSize, (height() - pt.y() - m_orginBorder) / m_ySize);
}

void KCurseView::mouseMove(QPointF pt, bool)
{
    KCurseDataModel *model = KCurseDataModel::ins();
    set_currentMousePos(pt);
    const QPointF w = screenToWorld(pt);
    const double curveY = model->getCurseY(w.x());
    // Only the vertical distance counts here, measured against the curve's value at the pointer's
    // x.
    set_mouseOnCurse(std::fabs(curveY - w.y()) < hitTolerance);
    int index = 0;
    set_mouseOnPoint(model->isPtInControlPts(w, hitTolerance, index));
    // The tip shows the curve's value at the pointer's x, not the pointer's y.
    if (m_mouseOnCurse)
        set_tipToolStr(QStringLiteral("(") + model->getXValueString(w.x(), true) + QStringLiteral(",") +
                       model->getYValueString(curveY, true) + QStringLiteral(")"));
    // Leaving a point does not reset currentIndex, so screenXInLimit and screenYInLimit go on
    // working with the point last hovered. notifyChangePoint goes out on each move over a point,
    // even when the point is the same.
    if (m_mouseOnPoint) {
        set_currentIndex(index);
        set_currentIndexPoint(worldToScreen(model->curseModel().at(index)));
        emit notifyChangePoint(m_currentIndexPoint);
    }
}

void KCurseView::mousePress(QPointF)
{
    set_mouseIsPressed(true);
}

void KCurseView::mouseRelease(QPointF pt)
{
    // pressMousePos takes the release position, and takes it first, so a handler of
    // mouseIsPressedChanged already finds it updated.
    set_pressMousePos(pt);
    set_mouseIsPressed(false);
}

void KCurseView::mouseDoubleClick(QPointF pt)
{
    // Only x is handed on; the height of the click plays no part.
    KCurseDataModel::ins()->actTouchAdd(screenToWorld(pt).x());
}

double KCurseView::limitedCoordinate(double w, bool xAxis) const
{
    // NaN means that w may stay; any other result is the value to use instead. With x values 0.2,
    // 0.5, 0.8 and the middle point selected, 0.6 gives NaN, 0.1 gives 0.202 and 0.9 gives 0.798.
    // The first point may go down to 0 and the last up to 1, with no gap kept to those edges.
    const KCursePoints &points = KCurseDataModel::ins()->curseModel();
    const int n = int(points.size());
    const int i = m_currentIndex;
    // A selection that names no point has no neighbours to keep to.
    if (i < 0 || i >= n)
        return std::numeric_limits<double>::quiet_NaN();
    const auto coordinate = [&](int k) { return xAxis ? points[k].x() : points[k].y(); };
    const double lo = i == 0 ? 0.0 : coordinate(i - 1);
    const double hi = i == n - 1 ? 1.0 : coordinate(i + 1);
    if ((i == 0 && w == 0.0) || (i == n - 1 && w == 1.0) || (lo < w && w < hi))
        return std::numeric_limits<double>::quiet_NaN();
    if (w <= lo)
        return i == 0 ? lo : lo + dragGap;
    return i == n - 1 ? hi : hi - dragGap;
}

double KCurseView::screenXInLimit(double x) const
{
    // Returns 0 when x needs no correction, which callers must not take for a position. A real
    // bound is never less than the border, so the two differ as long as the border is positive.
    // With a plot of 500 and a border of 50, pixel 100 is 0.1; a bound of 0.202 comes back as 151.
    const double bound = limitedCoordinate((x - m_orginBorder) / m_xSize, true);
    return std::isnan(bound) ? 0.0 : bound * m_xSize + m_orginBorder;
}

double KCurseView::screenYInLimit(double y) const
{
    // The same convention as for x, with the axis turned over: an upper bound of 1 in a 480 px
    // high item with a border of 50 gives pixel 50, the top of the plot.
    const double bound = limitedCoordinate((height() - y - m_orginBorder) / m_ySize, false);
    return std::isnan(bound) ? 0.0 : height() - bound * m_ySize - m_orginBorder;
}

QFont KCurseView::labelFont(int pixelSize)
{
    QFont font;
    font.setBold(true);
    font.setPixelSize(pixelSize);
    return font;
}

void KCurseView::paintAxes(QPainter *painter) const
{
    const auto truncated = [](QPointF p) { return QPoint(int(p.x()), int(p.y())); };
    const QPoint o = truncated(worldToScreen(QPointF(0, 0)));
    const QPoint e = truncated(worldToScreen(QPointF(1, 0)));
    const QPoint t = truncated(worldToScreen(QPointF(0, 1)));
    painter->setPen(QPen(textColor, 1, Qt::SolidLine));
    painter->drawLine(o, e);
    painter->drawLine(e, QPoint(e.x() - 10, e.y() + 5));
    painter->drawLine(e, QPoint(e.x() - 10, e.y() - 5));
    painter->drawLine(o, t);
    painter->drawLine(t, QPoint(t.x() + 5, t.y() + 10));
    painter->drawLine(t, QPoint(t.x() - 5, t.y() + 10));
}

void KCurseView::paintGrid(QPainter *painter, int xDivisions, int yDivisions) const
{
    const QPointF o = worldToScreen(QPointF(0, 0));
    const QPointF e = worldToScreen(QPointF(1, 0));
    const QPointF t = worldToScreen(QPointF(0, 1));
    painter->setPen(QPen(Qt::gray, 1, Qt::DashLine));
    // Counting from 1 leaves the axis itself out, and the last line falls on the far edge of the
    // plot.
    for (int i = 1; i <= yDivisions; ++i) {
        const double r = o.y() - i * (o.y() - t.y()) / yDivisions;
        painter->drawLine(QPointF(o.x() + 3, r), QPointF(e.x(), r));
    }
    // A vertical line every half division.
    const double half = (e.x() - o.x()) / (2.0 * xDivisions);
    // With 10 divisions over 500 px from pixel 50, the first pass draws at 100 and at 75, the next
    // at 150 and 125.
    for (int i = 1; i <= xDivisions; ++i) {
        const double v = o.x() + i * (e.x() - o.x()) / xDivisions;
        painter->drawLine(QPointF(v, o.y() - 3), QPointF(v, t.y()));
        painter->drawLine(QPointF(v - half, o.y() - 3), QPointF(v - half, t.y()));
    }
}

void KCurseView::paintLabels(QPainter *painter, int xDivisions, int yDivisions, const QFont &font,
                             const Scale &scale) const
{
    const QPointF o = worldToScreen(QPointF(0, 0));
    const QPointF e = worldToScreen(QPointF(1, 0));
    const QPointF t = worldToScreen(QPointF(0, 1));
    const QFontMetrics metrics(font);
    const int average = metrics.averageCharWidth(); // px
    const int lineHeight = metrics.height(); // px
    painter->setFont(font);
    painter->setPen(QPen(textColor, 2));

    painter->drawText(QPoint(int(o.x() - average / 2.0), int(o.y() + 15)), QStringLiteral("0"));
    for (int i = 1; i <= yDivisions; ++i) {
        const double r = o.y() - i * (o.y() - t.y()) / yDivisions;
        // Labels are rounded to whole numbers: a full value of 12 over 10 divisions shows 1.2 as
        // "1".
        const QString text = QString::asprintf("%.0lf", double(i) / yDivisions * scale.yFull);
        // The box is far larger than the text and fixed by its bottom right corner, so a label of
        // any usual length ends 10 px left of the axis. Half a line height below the grid line
        // centres it there.
        const QRect box(QPoint(int(o.x() - 510), int(r + lineHeight / 2.0 - 500)),
                        QPoint(int(o.x() - 10), int(r + lineHeight / 2.0)));
        painter->drawText(box, Qt::AlignRight | Qt::AlignBottom, text);
    }
    if (!scale.yTitle.isEmpty())
        painter->drawText(QPoint(int(t.x()), int(t.y() - 5)), scale.yTitle);
    for (int i = 1; i <= xDivisions; ++i) {
        const double v = o.x() + i * (e.x() - o.x()) / xDivisions;
        const QString text = QString::asprintf("%.0lf", double(i) / xDivisions * scale.xFull);
        // Centred by an estimated width: "100" with an average of 8 px starts 12 px left of its
        // line.
        painter->drawText(QPoint(int(v - text.size() * average / 2.0), int(o.y() + 15)), text);
    }
    if (!scale.xTitle.isEmpty()) {
        // Kept inside the item, whose edge would cut a long title off.
        const int x = std::min(int(e.x()) - int(scale.xTitle.size()) * average / 3,
                               int(width()) - metrics.horizontalAdvance(scale.xTitle) - 2);
        painter->drawText(QPoint(x, int(e.y() - 10)), scale.xTitle);
    }
}

void KCurseView::paintCurve(QPainter *painter, const QPolygonF &world, const QColor &color) const
{
    QPolygonF screen;
    screen.reserve(world.size());
    for (const QPointF &p : world)
        screen.append(worldToScreen(p));
    painter->setPen(QPen(color, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(screen);
}

void KCurseView::paint(QPainter *painter)
{
    KCurseDataModel *model = KCurseDataModel::ins();
    // Later steps cover earlier ones, so the background comes first and the control points last.
    painter->fillRect(boundingRect(), Qt::white);
    paintAxes(painter);
    paintGrid(painter, 10, 10);
    Scale scale;
    scale.xFull = model->isAbsShow() ? model->maxXValue() : 100;
    scale.yFull = model->isAbsShow() ? model->maxYValue() : 100;
    scale.xTitle = model->xUnitString();
    scale.yTitle = model->yUnitString();
    paintLabels(painter, 10, 10, labelFont(14), scale);

    paintCurve(painter, model->curvePolygon(), KCurseManager::ins()->freqOrPower() ? Qt::red : Qt::green);

    const KCursePoints points = model->curseModel();
    painter->setPen(QPen(Qt::blue, 1));
    for (int i = 0; i < points.size(); ++i) {
        // The filled point is the model's selection, not the hovered index in m_currentIndex.
        painter->setBrush(i == model->currentIndex() ? QBrush(Qt::blue) : QBrush(Qt::NoBrush));
        painter->drawEllipse(worldToScreen(points[i]), pointRadius, pointRadius);
    }
    painter->setBrush(Qt::NoBrush);
    // Goes out on each paint, and the preview repaints on it. A slot that calls update() on this
    // chart would keep it painting without end.
    emit notifyUpdate();
}
