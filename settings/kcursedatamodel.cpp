/*
 * Keeps the points of one curve as a Qt list model and carries them between the editor and the
 * curve store. Edits change m_points inside the row signals that keep views in step, update the
 * count and then upload the whole curve; download replaces all rows with a stored curve. The
 * fitted function m_func is a second form of the same points, renewed by refit and handed to the
 * curve evaluation together with them. init must run once to connect the store, the process
 * parameters and the device limit, whose changes rescale the texts without touching the normalised
 * points.
 */
#include "kcursedatamodel.h"

#include "settings/applicationthread.h"
#include "settings/kcursemanager.h"
#include "settings/kcurseproperty.h"
#include "settings/kcurseview.h"
#include "settings/kdeviceconfig.h"
#include "settings/koperatornotice.h"
#include "settings/kprocessparameter.h"

#include <QDebug>
#include <QLineF>

#include <cmath>

namespace {

constexpr double minMoveGap = 0.001; // normalised; a dragged point keeps this from its neighbours
constexpr double minInsertGap = 0.005; // normalised; narrower gaps take no new point
constexpr int chartSamples = 2000;

// Whether v may stand between lo and hi, more than minMoveGap from both; the
// first point may sit on 0 and the last on 1.
bool acceptedBetween(double v, double lo, double hi, bool first, bool last)
{
    // The ends need this exception because their missing neighbour is taken to be 0 or 1 itself,
    // and a value on the bound has no gap to it.
    if ((first && v == 0.0) || (last && v == 1.0))
        return true;
    // Between 0.2 and 0.5, the value 0.3 passes, while 0.2005 is refused because it is only 0.0005
    // from its neighbour. NaN fails the comparisons and is refused.
    return lo < v && v < hi && std::fabs(v - lo) > minMoveGap && std::fabs(hi - v) > minMoveGap;
}

} // namespace

const QString KCurseDataModel::tooManyPointsText = QStringLiteral("点数过多，最多256个点 ");
const QString KCurseDataModel::gapTooSmallText = QStringLiteral("间距太小，无法插入 ");
const QString KCurseDataModel::noDataText = QStringLiteral("没有初始化数据");

KCurseDataModel::KCurseDataModel()
    : m_func(std::make_shared<VqSplineFunc<KCursePoints>>())
{ }

KCurseDataModel *KCurseDataModel::ins()
{
    static KCurseDataModel instance;
    // A second static, so that the hand-over through onApplicationThread runs once, before any
    // caller gets the pointer.
    static KCurseDataModel *const homed = onApplicationThread(&instance);
    return homed;
}

KCURSE_PROPERTY_SETTER(KCurseDataModel, int, currentIndex)
KCURSE_PROPERTY_SETTER(KCurseDataModel, double, maxXValue)
KCURSE_PROPERTY_SETTER(KCurseDataModel, double, maxYValue)
KCURSE_PROPERTY_SETTER(KCurseDataModel, bool, isAbsShow)
KCURSE_PROPERTY_SETTER(KCurseDataModel, int, showType)
KCURSE_PROPERTY_SETTER(KCurseDataModel, const QString &, xUnitString)
KCURSE_PROPERTY_SETTER(KCurseDataModel, const QString &, yUnitString)
KCURSE_PROPERTY_SETTER(KCurseDataModel, int, maxPointCount)
KCURSE_PROPERTY_SETTER(KCurseDataModel, int, curseType)
KCURSE_PROPERTY_SETTER(KCurseDataModel, int, currentCount)

int KCurseDataModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: the points themselves have no children, so a valid parent has 0 rows.
    return parent.isValid() ? 0 : int(m_points.size());
}

QVariant KCurseDataModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    // Also covers an invalid index, whose row is -1.
    if (row < 0 || row >= m_points.size())
        return QVariant();
    if (role == XRole)
        return m_points[row].x();
    if (role == YRole)
        return m_points[row].y();
    return QVariant();
}

QHash<int, QByteArray> KCurseDataModel::roleNames() const
{
    return {{XRole, "x"}, {YRole, "y"}};
}

// An index equal to the size appends. The range is not checked here; callers must do that before,
// as views are told of the new row first.
void KCurseDataModel::insertPoint(int index, const QPointF &point)
{
    beginInsertRows(QModelIndex(), index, index);
    m_points.insert(index, point);
    endInsertRows();
}

void KCurseDataModel::removeAllRows()
{
    // With no points the last row would be -1, which is no valid range for beginRemoveRows.
    if (m_points.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, int(m_points.size()) - 1);
    m_points.clear();
    endRemoveRows();
}

// The empty role list means that all roles may have changed. It is also called when just the scale
// or unit changed, because the texts built from x and y depend on those.
void KCurseDataModel::notifyAll()
{
    // Views skip a change between invalid indexes: every row is named.
    if (!m_points.isEmpty())
        emit dataChanged(index(0), index(int(m_points.size()) - 1), {});
}

void KCurseDataModel::repaint()
{
    KCurseView::ins()->update();
}

// Refits before uploading, whereas setAt, insert and remove leave the last fit in place.
void KCurseDataModel::append(double x, double y)
{
    insertPoint(int(m_points.size()), QPointF(x, y));
    countPoints();
    refit();
    upload();
}

// Takes any values without looking at the neighbours; an index outside the list is ignored.
// actSetAt is the checked counterpart.
void KCurseDataModel::setAt(int index, double x, double y)
{
    if (index < 0 || index >= m_points.size())
        return;
    m_points[index] = QPointF(x, y);
    notifyAll();
    upload();
}

void KCurseDataModel::remove(int index)
{
    // At least two points remain, but unlike actDelete this may take the first or last one when
    // there are three or more.
    if (index < 0 || index >= m_points.size() || m_points.size() <= 2)
        return;
    beginRemoveRows(QModelIndex(), index, index);
    m_points.removeAt(index);
    endRemoveRows();
    countPoints();
    upload();
}

void KCurseDataModel::insert(int index, double x, double y)
{
    // The index must name an existing point, so nothing can be inserted behind the last one;
    // append does that.
    if (index < 0 || index >= m_points.size())
        return;
    insertPoint(index, QPointF(x, y));
    countPoints();
    upload();
}

// Leaves the curve with two default points instead of none, so there is a segment to evaluate and
// to divide.
void KCurseDataModel::clear()
{
    removeAllRows();
    insertPoint(0, QPointF(0.2, 0.2));
    insertPoint(1, QPointF(0.8, 0.8));
    countPoints();
    refit();
    upload();
}

double KCurseDataModel::getCurseY(double x)
{
    return curveValueAt(x, m_points, m_func, m_showType);
}

void KCurseDataModel::upload()
{
    KCurseManager *store = KCurseManager::ins();
    upload(store->layerIndex(), store->freqOrPower());
}

// Copies the points and display settings into the curve of the given layer and kind. The selection
// is clamped in the copy alone: with 3 points a selection of 7 is stored as 2, while
// m_currentIndex stays 7. An empty list stores 0.
void KCurseDataModel::upload(int layer, bool freq)
{
    KCurseData data;
    // QML may select past the list; the stored curve keeps a selection that
    // names one of its points.
    data.currentIndex = qBound(0, m_currentIndex, std::max(int(m_points.size()) - 1, 0));
    data.isAbsShow = m_isAbsShow;
    data.showType = m_showType;
    data.points = m_points;
    KCurseManager::ins()->setCurseData(layer, freq, data);
}

// Does not refit m_func, so a caller that goes on to evaluate the curve has to call refit
// afterwards, as download() and init do.
void KCurseDataModel::download(int layer, bool freq)
{
    const KCurseData data = KCurseManager::ins()->curseData(layer, freq);
    set_currentIndex(data.currentIndex);
    set_showType(data.showType);
    removeAllRows();
    // An empty curve stays at zero rows, since beginInsertRows cannot describe an empty range.
    if (!data.points.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, int(data.points.size()) - 1);
        m_points = data.points;
        endInsertRows();
    }
    countPoints();
    // Set after the rows are in place, because its change signal runs notifyAll and repaint, which
    // should see the new points.
    set_isAbsShow(data.isAbsShow);
}

void KCurseDataModel::download()
{
    KCurseManager *store = KCurseManager::ins();
    download(store->layerIndex(), store->freqOrPower());
    refit();
}

bool KCurseDataModel::actSetAt(int index, double x, double y)
{
    const int n = int(m_points.size());
    if (index < 0 || index >= n) {
        repaint();
        return false;
    }
    const bool first = index == 0;
    const bool last = index == n - 1;
    const QPointF prev = first ? QPointF(0, 0) : m_points[index - 1];
    const QPointF next = last ? QPointF(1, 1) : m_points[index + 1];
    const QPointF present = m_points[index];
    // The coordinates are judged apart, so a drag may move the point along one axis only. Between
    // (0.2, 0.3) and (0.6, 0.7), a drag to (0.4, 0.9) takes x = 0.4 and keeps the old y. An
    // accepted y lies between the neighbours' y just as x does between their x.
    const bool xTaken = acceptedBetween(x, prev.x(), next.x(), first, last);
    const bool yTaken = acceptedBetween(y, prev.y(), next.y(), first, last);
    m_points[index] = QPointF(xTaken ? x : present.x(), yTaken ? y : present.y());
    // Runs even when both coordinates were refused, so that a table cell holding the typed value
    // goes back to the point's real one.
    notifyAll();
    upload();
    repaint();
    return xTaken || yTaken;
}

void KCurseDataModel::actBtnAdd()
{
    const int n = int(m_points.size());
    if (n >= m_maxPointCount) {
        KOperatorNotice::current()->warning(tooManyPointsText, 0);
        return;
    }
    if (n == 0) {
        qInfo().noquote() << noDataText;
        return;
    }
    if (n < 2)
        return;
    // A selection outside the list counts as the first point. The new point goes into the segment
    // after the selected one or, for the last point, the one before it: with 4 points and
    // selection 3, i is 2 and the new point becomes row 3.
    const int c = (m_currentIndex < 0 || m_currentIndex >= n) ? 0 : m_currentIndex;
    const int i = c == n - 1 ? c - 1 : c;
    const QPointF a = m_points[i];
    const QPointF b = m_points[i + 1];
    if (std::fabs(a.x() - b.x()) <= minInsertGap) {
        KOperatorNotice::current()->warning(gapTooSmallText, 0);
        return;
    }
    // The segment is wider than 0.005, so the middle is over 0.0025 from both ends, clear of the
    // 0.001 that dragging demands. The y is computed before the row goes in, so it comes from the
    // curve as it was.
    const double x = (a.x() + b.x()) / 2;
    insertPoint(i + 1, QPointF(x, getCurseY(x)));
    countPoints();
    upload();
    // Selected after the insertion, when the row exists for the views.
    set_currentIndex(i + 1);
    repaint();
}

void KCurseDataModel::actTouchAdd(double x)
{
    const int n = int(m_points.size());
    if (n >= m_maxPointCount) {
        KOperatorNotice::current()->warning(tooManyPointsText, 0);
        return;
    }
    if (x < 0 || x > 1)
        return;
    // Looks for the segment that holds x strictly inside. An x on an existing point, before the
    // first or after the last matches none, and nothing is added.
    for (int i = 0; i + 1 < n; ++i) {
        const QPointF a = m_points[i];
        const QPointF b = m_points[i + 1];
        if (!(a.x() < x && x < b.x()))
            continue;
        if (b.x() - a.x() <= minInsertGap) {
            KOperatorNotice::current()->warning(gapTooSmallText, 0);
            return;
        }
        insert(i + 1, x, getCurseY(x));
        set_currentIndex(i + 1);
        repaint();
        return;
    }
}

void KCurseDataModel::actDelete()
{
    const int n = int(m_points.size());
    // The first and the last point stay; the selection then names the next point.
    if (m_currentIndex > 0 && m_currentIndex < n - 1 && n > 2) {
        beginRemoveRows(QModelIndex(), m_currentIndex, m_currentIndex);
        m_points.removeAt(m_currentIndex);
        endRemoveRows();
        // m_currentIndex needs no change: an inner index is at most n - 2, which is still the last
        // row once n - 1 points are left.
        countPoints();
        upload();
    }
    repaint();
}

void KCurseDataModel::actClear()
{
    clear();
    // With the first of the two default points selected, the next actBtnAdd halves the span from
    // 0.2 to 0.8 and adds a point at x = 0.5.
    set_currentIndex(0);
    repaint();
}

// With maxXValue 20, x = 0.5 reads "10.00mm/s" in machine units and "50.00%" otherwise.
QString KCurseDataModel::getXValueString(double x, bool showUnit) const
{
    if (m_isAbsShow)
        return QString::asprintf("%.2lf", x * m_maxXValue) + (showUnit ? QStringLiteral("mm/s") : QString());
    return QString::asprintf("%.2lf", x * 100) + (showUnit ? QStringLiteral("%") : QString());
}

QString KCurseDataModel::getYValueString(double y, bool showUnit) const
{
    if (m_isAbsShow) {
        // The unit follows the kind of curve the store has selected, which also decides what
        // updateRanges puts into maxYValue.
        const QString unit = KCurseManager::ins()->freqOrPower() ? QStringLiteral("Hz") : QStringLiteral("W");
        return QString::asprintf("%.2lf", y * m_maxYValue) + (showUnit ? unit : QString());
    }
    return QString::asprintf("%.2lf", y * 100) + (showUnit ? QStringLiteral("%") : QString());
}

// Changes nothing in the model; it is the inverse of getXValueString and returns the normalised x.
// With maxXValue 20 in machine units, "10" gives 0.5. Text with a unit does not parse and gives 0,
// so it needs the form without one. The result is not clamped: "30" gives 1.5, which actSetAt then
// refuses.
double KCurseDataModel::setXValueString(const QString &text) const
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return (ok ? value : 0.0) / (m_isAbsShow ? m_maxXValue : 100.0);
}

double KCurseDataModel::setYValueString(const QString &text) const
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return (ok ? value : 0.0) / (m_isAbsShow ? m_maxYValue : 100.0);
}

bool KCurseDataModel::isPtInControlPts(QPointF pt, double tol, int &index) const
{
    // Tests no more than the two ends of the segment found for pt.x. The left end wins when both
    // are within tol, and index is left untouched when the result is false.
    const int i = KCurseFunc::segmentIndex(m_points, pt.x());
    if (i < 0)
        return false;
    if (QLineF(m_points[i], pt).length() < tol) {
        index = i;
        return true;
    }
    if (i < m_points.size() - 1 && QLineF(m_points[i + 1], pt).length() < tol) {
        index = i + 1;
        return true;
    }
    return false;
}

QPolygonF KCurseDataModel::curvePolygon()
{
    return curvePointsToPolygon(chartSamples, m_points, m_func, m_showType);
}

void KCurseDataModel::updateXUnit()
{
    set_xUnitString(m_isAbsShow ? QStringLiteral("Speed(mm/s)") : QStringLiteral("Speed(%)"));
}

void KCurseDataModel::updateYUnit()
{
    const bool freq = KCurseManager::ins()->freqOrPower();
    if (freq)
        set_yUnitString(m_isAbsShow ? QStringLiteral("Frequency(Hz)") : QStringLiteral("Frequency(%)"));
    else
        set_yUnitString(m_isAbsShow ? QStringLiteral("Power(W)") : QStringLiteral("Power(%)"));
}

void KCurseDataModel::updateRanges()
{
    KCurseManager *store = KCurseManager::ins();
    KProcessParameter *parameters = KProcessParameter::ins();
    const int layer = store->layerIndex();
    set_maxXValue(parameters->lineSpeed().value(layer));
    if (store->freqOrPower()) {
        set_maxYValue(parameters->laserFreq().value(layer));
    } else {
        // The full scale is the duty's share of the set power: duty 50 %, power 80 % and a
        // maxPower of 500 W give 0.5 * 400 = 200 W.
        const double duty = parameters->laserDuty().value(layer); // %
        const double power = parameters->laserPower().value(layer); // %
        set_maxYValue(duty / 100.0 * (power / 100.0 * KDeviceConfig::ins()->maxPower()));
    }
    // The points stay the same, but the chart and the table texts are drawn to the new scale, so
    // both are refreshed.
    repaint();
    notifyAll();
}

bool KCurseDataModel::init()
{
    if (m_initialised)
        return true;
    // Guards the connections: a second run would connect each signal again and call every slot
    // twice per change.
    m_initialised = true;
    KCurseManager *store = KCurseManager::ins();
    KProcessParameter *parameters = KProcessParameter::ins();
    // The order matters: on a change of layer or kind the texts and ranges are
    // right before the store switches the model to the other curve.
    connect(store, &KCurseManager::freqOrPowerChanged, this, &KCurseDataModel::updateXUnit);
    connect(this, &KCurseDataModel::isAbsShowChanged, this, &KCurseDataModel::updateXUnit);
    connect(store, &KCurseManager::freqOrPowerChanged, this, &KCurseDataModel::updateYUnit);
    connect(this, &KCurseDataModel::isAbsShowChanged, this, &KCurseDataModel::updateYUnit);
    connect(this, &KCurseDataModel::isAbsShowChanged, this, &KCurseDataModel::notifyAll);
    connect(this, &KCurseDataModel::isAbsShowChanged, this, &KCurseDataModel::repaint);
    connect(this, &KCurseDataModel::showTypeChanged, this, &KCurseDataModel::repaint);
    connect(store, &KCurseManager::layerIndexChanged, this, &KCurseDataModel::updateRanges);
    connect(store, &KCurseManager::freqOrPowerChanged, this, &KCurseDataModel::updateRanges);
    connect(parameters, &KProcessParameter::lineSpeedChanged, this, &KCurseDataModel::updateRanges);
    connect(parameters, &KProcessParameter::laserFreqChanged, this, &KCurseDataModel::updateRanges);
    connect(parameters, &KProcessParameter::laserPowerChanged, this, &KCurseDataModel::updateRanges);
    connect(parameters, &KProcessParameter::laserDutyChanged, this, &KCurseDataModel::updateRanges);
    connect(KDeviceConfig::ins(), &KDeviceConfig::maxPowerChanged, this, &KCurseDataModel::updateRanges);
    // The connections report later changes only, so the present ranges and curve are fetched once
    // by hand. The refit comes last because it needs the downloaded points.
    updateRanges();
    download(store->layerIndex(), store->freqOrPower());
    refit();
    return true;
}
