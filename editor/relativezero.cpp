// The relative zero and the drawing with it: moving the whole drawing,
// setting the zero (remembered per coordinate system), docking a point of
// the drawing on the zero, the zero of the curved-surface work, and the
// origin and angle of a sheet found from points measured on its edges.
#include "devices/kdualplatform.h"
#include "document/kdocument.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "geometry/pointmath.h"
#include "geometry/sheetorigin.h"
#include "motion/kmotionmanager.h"
#include "settings/facadesettings.h"
#include "settings/jobcontrol.h"
#include "settings/kusersetting.h"
#include "vision/kvisionview.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace {

constexpr double AxisHalfLength = 2000; // mm, half the drawn edge lines

// Degrees in [0, 360): the clockwise angle of from -> to from +x, y up; 0 for
// a line of no length.
double clockwiseAngle(const QPointF &from, const QPointF &to)
{
    const QPointF d = to - from;
    if (d.x() == 0 && d.y() == 0)
        return 0;
    double degrees = std::atan2(-d.y(), d.x()) / DegToRad;
    if (degrees < 0)
        degrees += 360;
    return degrees >= 360 ? 0 : degrees;
}

// Radians in (-2 pi, 0]: the edge angle that the sheet's results store.
double edgeAngle(const QPointF &from, const QPointF &to)
{
    return -clockwiseAngle(from, to) * DegToRad;
}

// The foot of the perpendicular from p onto the line through a and b;
// (0, 0) when a and b coincide.
QPointF perpendicularFoot(const QPointF &p, const QPointF &a, const QPointF &b)
{
    QPointF origin;
    double unusedAngle = 0;
    if (!spaceAngleAndOrigin(p, p, a, b, origin, unusedAngle))
        return QPointF(0, 0);
    return origin;
}

// The points length mm either side of p along the direction p -> towards;
// p twice when the two coincide.
QLineF lineThrough(const QPointF &p, const QPointF &towards, double length)
{
    const QPointF d = towards - p;
    const double norm = std::hypot(d.x(), d.y());
    if (norm == 0)
        return QLineF(p, p);
    const QPointF u = d / norm * length;
    return QLineF(p + u, p - u);
}

// Writes p as the zero of the current coordinate system when that system
// has an entry in both lists; system 0 is never written. True when written.
bool rememberSystemZero(const QPointF &p)
{
    KUserSetting *user = KUserSetting::ins();
    const int system = user->csType();
    QList<double> xs = user->relativeZerosX();
    QList<double> ys = user->relativeZerosY();
    if (system <= 0 || system >= xs.size() || system >= ys.size())
        return false;
    xs[system] = p.x();
    ys[system] = p.y();
    user->set_relativeZerosX(xs);
    user->set_relativeZerosY(ys);
    return true;
}

QPointF machinePosition()
{
    const KMotionManager *motion = KMotionManager::ins();
    return QPointF(motion->currentX(), motion->currentY());
}

// Half away from zero, to four decimal places.
double round4(double value)
{
    return std::round(value * 10000) / 10000;
}

} // namespace

void KActionDispatch::translateAll(const QPointF &offset)
{
    clear();
    KDocument *doc = KDocument::ins();
    KEntityList all = doc->entities();
    std::stable_sort(all.begin(), all.end(),
                     [](const KEntityPtr &a, const KEntityPtr &b) { return a->cutOrder < b->cutOrder; });
    doc->clear();
    for (const KEntityPtr &e : qAsConst(all))
        doc->addEntity(e->translated(offset.x(), offset.y()));
    emit KDrawingView::ins()->notifyUpdate();
}

void KActionDispatch::setRelativeZero(const QPointF &p)
{
    KUserSetting *user = KUserSetting::ins();
    translateAll(p - user->currentRelativeZero());
    user->set_currentRelativeZero(p);
    if (rememberSystemZero(p))
        saveSetup();
    emit KDrawingView::ins()->notifyUpdate();
}

void KActionDispatch::setRelativeZeroKeep(const QPointF &p)
{
    KUserSetting::ins()->set_currentRelativeZero(p);
    rememberSystemZero(p);
    emit KDrawingView::ins()->notifyUpdate();
}

void KActionDispatch::setAbsoluteDocked(const QPointF &p)
{
    KUserSetting *user = KUserSetting::ins();
    translateAll(user->currentRelativeZero() - p);
    user->set_dockedType(1);
}

void KActionDispatch::setRelativeDocked(int type)
{
    const QRectF box = entitiesBoundingRect(KDocument::ins()->entities());
    const double x = box.x(), y = box.y(), w = box.width(), h = box.height();
    // Types 1 .. 9 run top left to bottom right, row by row.
    QPointF r(0, 0);
    if (type >= 1 && type <= 9) {
        const int column = (type - 1) % 3, row = (type - 1) / 3;
        r = QPointF(x + w * column / 2, y + h - h * row / 2);
    }
    KUserSetting *user = KUserSetting::ins();
    translateAll(user->currentRelativeZero() - r);
    setRelativeZero(machinePosition());
    user->set_dockedType(type);
}

void KActionDispatch::setDrelativeZero(int type)
{
    // A job, an identification and a travel move and measure with the zero:
    // it waits for them, as the choice of table does.
    const QString busy = JobControl::ins().tableSwitchWaitsFor();
    if (!busy.isEmpty()) {
        qWarning("%s，%s被拒绝", qUtf8Printable(busy), type == 8 ? "相机为零点" : "零点位置");
        return;
    }
    KUserSetting *user = KUserSetting::ins();
    const bool platform2 = KDualPlatform::ins()->isPlatform2();
    if (type >= 0 && type <= 7) {
        const double a = (platform2 ? user->circleRectWidth2() : user->circleRectWidth()) / 2;
        const double b = (platform2 ? user->circleRectHeight2() : user->circleRectHeight()) / 2;
        const double k = user->circleFace_ChordWidth() / 2;
        // Offsets from the rectangle's centre, by type.
        static const double unitX[8] = {-1, 1, -1, 1, -1, 0, 0, 0};
        static const double unitY[8] = {1, 1, -1, -1, 0, 1, 0, 0};
        QPointF d(unitX[type] * a, unitY[type] * b);
        if (type == 6)
            d = QPointF(-k, 0);
        else if (type == 7)
            d = QPointF(0, k);
        setRelativeZero(QPointF(user->rectCenterX(), user->rectCenterY()) + d);
        user->set_virtualRelativeOrigin(QPointF(user->virtualRectCenterX(), user->virtualRectCenterY()) + d);
        return;
    }
    if (type != 8)
        return;
    const KVisionView *vision = KVisionView::ins();
    const QPointF q = machinePosition() + QPointF(vision->offsetX(), vision->offsetY());
    if (user->isSphereFollow()) {
        // The surface start of the current table keeps its place to the zero.
        const QPointF zero = user->currentRelativeZero();
        KAddNewFunctionBase *facade = &facadeSettings();
        if (platform2) {
            const double sx = round4(q.x() + user->circleFace_StartX2() - zero.x());
            const double sy = round4(q.y() + user->circleFace_StartY2() - zero.y());
            user->set_circleFace_StartX2(sx);
            user->set_circleFace_StartY2(sy);
            facade->set_circleFace_StartX2T(sx);
            facade->set_circleFace_StartY2T(sy);
        } else {
            const double sx = round4(q.x() + user->circleFace_StartX() - zero.x());
            const double sy = round4(q.y() + user->circleFace_StartY() - zero.y());
            user->set_circleFace_StartX(sx);
            user->set_circleFace_StartY(sy);
            facade->set_circleFace_StartXT(sx);
            facade->set_circleFace_StartYT(sy);
        }
    }
    setRelativeZero(q);
}

void KActionDispatch::TwoPointFindEdge()
{
    KUserSetting *user = KUserSetting::ins();
    const double theta = clockwiseAngle(user->findEdgeAxisX_pt1(), user->findEdgeAxisX_pt2());
    const int edges = user->manualFindEdgeType();
    // Types 2 and 3 measure the X points on the edge along y.
    user->set_placeAngle((edges == 2 || edges == 3 ? 90 - theta : -theta) * DegToRad);
}

void KActionDispatch::getSpaceAngleAndOrgin()
{
    KUserSetting *user = KUserSetting::ins();
    const QPointF x1 = user->findEdgeAxisX_pt1();
    const QPointF origin = perpendicularFoot(user->findEdgeAxisY_pt1(), x1, user->findEdgeAxisX_pt2());
    user->set_placeOrginPoint(origin);
    user->set_placeAngle(edgeAngle(origin, x1));
}

void KActionDispatch::getFindEdgeAxisXForDraw(const QPointF &x_pt1, const QPointF &x_pt2)
{
    const QLineF axis = lineThrough(x_pt1, x_pt2, AxisHalfLength);
    set_drawFindEdgeAxisX_pt1(axis.p1());
    set_drawFindEdgeAxisX_pt2(axis.p2());
}

void KActionDispatch::getFindEdgeAxisYForDraw(const QPointF &x_pt1, const QPointF &x_pt2, const QPointF &y_pt)
{
    const QPointF origin = perpendicularFoot(y_pt, x_pt1, x_pt2);
    set_drawFindEdgeOrginPt(origin);
    const QLineF axis = lineThrough(y_pt, origin, AxisHalfLength);
    set_drawFindEdgeAxisY_pt1(axis.p1());
    set_drawFindEdgeAxisY_pt2(axis.p2());
}

void KActionDispatch::getSpaceAngleForDraw(const QPointF &x_pt1, const QPointF &o_pt)
{
    set_drawFindEdgeSpaceAngle(edgeAngle(o_pt, x_pt1));
}
