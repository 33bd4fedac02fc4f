// The flying cut: small regular figures cut without stopping between them,
// the laser switched by the codes that complete with each move ("M1S1" on,
// "M2S1" off). The job frame takes the current group's figures of the chosen
// type, checks the range and runs one of four programs; each program maps
// every point through the group's registration and scales it to the card.

#include "cutting/kcuttingprocess.h"

#include "cutting/flycut.h"
#include "cutting/kcutter.h"
#include "cutting/motionlines.h"
#include "editor/kactiondispatch.h"
#include "motion/kmotionmanager.h"
#include "motion/machinecontrols.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"

#include <cmath>

namespace {

using namespace flycut;

constexpr int startSettleMs = 500;
constexpr double rowTolerance = 0.1; // mm: connectors within this stay on the row
constexpr double runwayMoveTolerance = 0.01; // mm
constexpr double lineContinues = 0.01; // mm: a straight line that starts this close across the last one goes on

const char *const laserOn = "M1S1";
const char *const laserOff = "M2S1";

// A standalone line of one element: the element without its "|".
QString single(const QString &element)
{
    return element.left(element.size() - 1);
}

QPointF unit(const QPointF &v)
{
    const double length = std::hypot(v.x(), v.y());
    return length > 0 ? v / length : QPointF();
}

QPointF midpoint(const QPointF &a, const QPointF &b)
{
    return (a + b) / 2;
}

// Runs the four programs, which share one course: runUp to gain speed, layerSetup for the cutting
// values, the program lines with afterLine behind each figure or edge, then endGroup. Points stay
// in drawing mm until card converts them. A false result is passed straight up to runFlyingCut
// without sending more.
class FlyCutJob
{
public:
    explicit FlyCutJob(KCuttingProcess &process)
        : m_process(process)
    {
    }

    bool circles(const KEntityList &taken);
    bool rectangles(const KEntityList &taken);
    bool runways(const KEntityList &taken);
    bool straightLines(const KEntityList &taken);

private:
    // Drawing mm to card coordinates: mapped with the group's registration,
    // then scaled. False, ending the job, when it is not finite.
    bool card(const QPointF &drawing, QPointF &out);
    void send(const QString &line) { KMotionManager::ins()->sendLine(line); }
    // The jump speed and the move to the run-up point.
    bool runUp(const QPointF &drawing);
    // The layer's air (withAir), focus, drained buffer, speed, accelerations and laser.
    bool layerSetup(int layer, bool withAir);
    // After each program line: the canvas redrawn, the pause honoured.
    bool afterLine();
    // After each group: the laser off and the buffer drained.
    bool endGroup();
    // One list of rectangle edges; from: where the head stands before the
    // first edge; firstOfJob: the run-up already led to its start.
    bool rectangleEdges(const FlySegmentList &edges, EdgeKind kind, const QPointF &from, bool firstOfJob);
    double setting(double value, const char *name, bool &ok);

    KCuttingProcess &m_process;
};

// Hands the value back unchanged and lets ok only fall. Once ok is false the check is skipped, so
// the first bad setting is the one reported, and callers must test ok before using the values.
double FlyCutJob::setting(double value, const char *name, bool &ok)
{
    ok = ok && m_process.finiteOrFail(value, name);
    return value;
}

bool FlyCutJob::card(const QPointF &drawing, QPointF &out)
{
    QPointF p = drawing;
    KCutter::ins()->getMappingPoint(p, m_process.jobGroup());
    out = QPointF(KCuttingProcess::scaleX(p.x()), KCuttingProcess::scaleY(p.y()));
    // Tested after scaling, so a bad registration or scale is caught as well as a bad coordinate.
    if (std::isfinite(out.x()) && std::isfinite(out.y()))
        return true;
    m_process.failJob(QStringLiteral("飞切图形坐标或定位变换不是有限数值，加工结束"));
    return false;
}

// Speed and point are both checked before the first line is sent. The jump speed stays set until
// layerSetup replaces it.
bool FlyCutJob::runUp(const QPointF &drawing)
{
    bool ok = true;
    const double speed = setting(KLayerParameter::ins()->layerJumpSpeed(), "layerJumpSpeed", ok);
    QPointF p;
    if (!ok || !card(drawing, p))
        return false;
    send(QString::asprintf("G06D%f", speed));
    send(single(motionlines::lineElement(p)));
    return m_process.jobGoesOn();
}

// The order matters: the focus move is followed by a drained buffer, and then come the cutting
// speed, which replaces the jump speed of runUp, the accelerations and the laser. Callers pass
// withAir false when they have set the air once for the whole program.
bool FlyCutJob::layerSetup(int layer, bool withAir)
{
    const KProcessParameter *process = KProcessParameter::ins();
    bool ok = true;
    if (withAir) {
        const double air = setting(process->airPressure().value(layer), "airPressure", ok);
        if (!ok)
            return false;
        KCutter::ins()->sendAirPressCmd(air);
    }
    m_process.moveToFocus(layer, 0, 0);
    if (!m_process.waitBufferDrained())
        return false;
    const double speed = setting(process->lineSpeed().value(layer), "lineSpeed", ok);
    const double lineAccelerate = setting(process->lineAccelerate().value(layer), "lineAccelerate", ok);
    const double arcAccelerate = setting(process->arcAccelerate().value(layer), "arcAccelerate", ok);
    if (!ok)
        return false;
    send(QString::asprintf("G06D%f", speed));
    send(QString::asprintf("G07X%fY%f", lineAccelerate, arcAccelerate));
    m_process.sendLayerLaserSettings(layer, -1);
    return m_process.jobGoesOn();
}

bool FlyCutJob::afterLine()
{
    emit KActionDispatch::ins()->notifyReset();
    return m_process.waitWhilePaused();
}

bool FlyCutJob::endGroup()
{
    MachineControls::ins().sendM2Change();
    return m_process.waitBufferDrained();
}

bool FlyCutJob::circles(const KEntityList &taken)
{
    const QList<CircleFlyGroup> groups = buildCircleFlyGroups(taken, KUserSetting::ins()->splineToPolylineTol(),
                                                              KCutter::ins()->maxCircleDistance());
    // Nothing to cut counts as success, so runFlyingCut still finishes the job in the normal way.
    if (groups.isEmpty())
        return true;
    bool ok = true;
    const double runUpLength = setting(KCutter::ins()->initialOffset(), "initialOffset", ok);
    if (!ok)
        return false;
    // Behind the entry on the tangent, so the head meets the circle at speed.
    const CircleFlyRecord &first = groups.first().first();
    // With entryAngle 0 and a counter-clockwise circle, a is -90 degrees: a runUpLength of 5 puts
    // the head 5 mm below the entry, so it arrives moving in +y, the direction in which that
    // circle starts.
    const double a = first.entryAngle + (first.clockwise ? M_PI / 2 : -M_PI / 2);
    if (!runUp(first.entry + runUpLength * QPointF(std::cos(a), std::sin(a))))
        return false;

    for (const CircleFlyGroup &group : groups) {
        QPointF entry;
        if (!layerSetup(group.first().layer, true) || !card(group.first().entry, entry))
            return false;
        // The laser code completes with the move, so the beam comes on at the entry and not on the
        // way there.
        send(single(motionlines::lineElement(entry, laserOn)));
        for (int i = 0; i < group.size(); ++i) {
            const CircleFlyRecord &rec = group.at(i);
            const bool last = i == group.size() - 1;
            QPointF c, p, x, n;
            if (!card(rec.centre, c) || !card(rec.entry, p) || !card(rec.exit, x) || (!last && !card(rec.nextEntry, n)))
                return false;
            // The arc ends at its own start p, which makes it a full turn; c - p is the way from
            // the start to the centre. The laser goes off as the circle closes.
            QString text = QStringLiteral("$") + motionlines::arcElement(rec.clockwise, p, c - p, laserOff);
            // The head runs on along the same circle, laser off, to the exit point. With exit
            // equal to entry this arc would be another full turn, so it is left out.
            if (rec.exit != rec.entry)
                text += motionlines::arcElement(rec.clockwise, x, c - p);
            if (!last)
                text += motionlines::lineElement(n, laserOn);
            send(text);
            if (!afterLine())
                return false;
        }
        if (!endGroup())
            return false;
    }
    return true;
}

// Each edge becomes one line: a connector, where one is needed, that arrives at the edge's start
// with the laser switched on, then the edge itself, which ends with the laser off.
bool FlyCutJob::rectangleEdges(const FlySegmentList &edges, EdgeKind kind, const QPointF &from, bool firstOfJob)
{
    KCutter *cutter = KCutter::ins();
    const int corner = cutter->startCutIndex();
    bool ok = true;
    const double maxDistance = setting(cutter->maxDistance(), "maxDistance", ok);
    if (!ok)
        return false;
    const bool horizontal = kind == Horizontal;
    for (int k = 0; k < edges.size(); ++k) {
        const QPointF s = edges.at(k).segment.startPoint();
        const QPointF e = edges.at(k).segment.endPoint();
        const QPointF b = k > 0 ? edges.at(k - 1).segment.endPoint() : from;
        QPointF cs, ce, cb;
        if (!card(s, cs) || !card(e, ce) || !card(b, cb))
            return false;
        QString text = QStringLiteral("$");
        if (!horizontal && k == 0) {
            // A loop of radius sqrt(2) mm outside the corner turns the head into the columns.
            if (b != s)
                text += motionlines::lineElement(cs);
            static const QPointF loopCentre[4] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
            QPointF centre;
            if (!card(s + loopCentre[corner], centre))
                return false;
            // The sense of the loop lets the head leave in the columns' direction. For corner 0
            // the centre is at (-1, -1) from s and the turn is counter-clockwise, so the head
            // leaves s towards (-1, 1), upwards; corner 2 turns clockwise about (-1, 1) and leaves
            // downwards.
            text += motionlines::arcElement(corner == 1 || corner == 2, cs, centre - cs, laserOn);
        } else {
            // Distance across the row or column. With a maxDistance of 5, a gap of 0.05 is crossed
            // by a straight line, 2 by a half circle, and 8 by a straight line again.
            const double apart = horizontal ? std::fabs(b.y() - s.y()) : std::fabs(b.x() - s.x());
            if (k > 0 && apart > rowTolerance && apart < maxDistance) {
                // A half circle to the next row or column, turning away from the figures.
                const QPointF before = edges.at(k - 1).segment.endPoint();
                // Compared with the end e, because the start of this edge may lie level with the
                // previous end. From (100, 20) to an edge running (100, 10) to (90, 10) the old
                // end is right and above, so the turn is clockwise and bulges to the right.
                const bool right = before.x() > e.x(), left = before.x() < e.x();
                const bool above = before.y() > e.y(), below = before.y() < e.y();
                const bool clockwise = horizontal ? (right && above) || (left && below) : (left && above) || (right && below);
                text += motionlines::arcElement(clockwise, cs, midpoint(cb, cs) - cb, laserOn);
            } else if (apart > rowTolerance || !(firstOfJob && k == 0)) {
                // Left out just for the first edge of the job, since rectangles() has already sent
                // the move to its start with the laser on.
                text += motionlines::lineElement(cs, laserOn);
            }
        }
        text += motionlines::lineElement(ce, laserOff);
        send(text);
        if (!afterLine())
            return false;
    }
    return true;
}

bool FlyCutJob::rectangles(const KEntityList &taken)
{
    const int corner = KCutter::ins()->startCutIndex();
    if (!validCorner(corner)) {
        qInfo("矩形飞切：起始角 startCutIndex=%d 不在 0..3 之内，不加工", corner);
        return true;
    }
    const auto [horizontal, vertical] = buildRectangleFlySegments(taken, corner);
    if (horizontal.isEmpty())
        return true;
    bool ok = true;
    const double runUpLength = setting(KCutter::ins()->initialOffset(), "initialOffset", ok);
    if (!ok)
        return false;
    const KCutSegment &first = horizontal.first().first().segment;
    const QPointF s = first.startPoint(), e = first.endPoint();
    // Behind the first edge on its own line: for an edge from (10, 0) to (30, 0) and a length of 5
    // the head starts at (5, 0).
    if (!runUp(s - runUpLength * unit(e - s)))
        return false;

    for (int j = 0; j < horizontal.size(); ++j) {
        const FlySegmentList &rows = horizontal.at(j);
        const FlySegmentList &columns = vertical.at(j);
        QPointF start;
        if (!layerSetup(rows.first().layer, true) || !card(rows.first().segment.startPoint(), start))
            return false;
        send(single(motionlines::lineElement(start, laserOn)));
        if (!rectangleEdges(rows, Horizontal, rows.first().segment.startPoint(), j == 0) ||
            !rectangleEdges(columns, Vertical, rows.last().segment.endPoint(), false) || !endGroup())
            return false;
    }
    return true;
}

bool FlyCutJob::runways(const KEntityList &taken)
{
    KCutter *cutter = KCutter::ins();
    const int corner = cutter->startCutIndex();
    if (!validCorner(corner)) {
        qInfo("跑道飞切：起始角 startCutIndex=%d 不在 0..3 之内，不加工", corner);
        return true;
    }
    bool ok = true;
    const double rowGap = setting(cutter->distanceOffset(), "distanceOffset", ok);
    const double maxDistance = setting(cutter->maxDistance(), "maxDistance", ok);
    const double runUpLength = setting(cutter->initialOffset(), "initialOffset", ok);
    // One air pressure, that of layer 0, serves the whole program, so layerSetup is called without
    // air.
    const double air = setting(KProcessParameter::ins()->airPressure().value(0), "airPressure", ok);
    if (!ok)
        return false;
    const QList<RunwayFlyRecord> records =
        buildRunwayFlyRecords(taken, KUserSetting::ins()->splineToPolylineTol(), corner, rowGap);
    if (records.isEmpty()) {
        qInfo("选中图形个数小于1");
        return false;
    }
    cutter->sendAirPressCmd(air);
    const RunwayFlyRecord &first = records.first();
    // Beyond q[3] on the line from q[0] through q[3], so the head passes the side q[3] to q[0]
    // with the laser off and reaches q[0] already moving along it.
    if (!runUp(first.q[3] + runUpLength * unit(first.q[3] - first.q[0])))
        return false;

    for (int j = 0; j < records.size(); ++j) {
        const RunwayFlyRecord &rec = records.at(j);
        if (j == 0 || rec.layer != records.at(j - 1).layer) {
            if (!layerSetup(rec.layer, false))
                return false;
        }
        std::array<QPointF, 4> q;
        for (int i = 0; i < 4; ++i)
            if (!card(rec.q[size_t(i)], q[size_t(i)]))
                return false;
        if (j == 0)
            send(single(motionlines::lineElement(q[0], laserOn)));
        QString text = QStringLiteral("$");
        if (j > 0) {
            const RunwayFlyRecord &previous = records.at(j - 1);
            const QPointF p0 = previous.q[0];
            // The last runway ended at its q[0], where the head now stands. Without a row change,
            // or with rows further apart than maxDistance, the straight move to q[0] below is the
            // whole connector.
            if (previous.rowParity != rec.rowParity && std::fabs(p0.y() - rec.q[0].y()) <= maxDistance) {
                // Into the next row by a half circle beyond the row's outer end.
                const double x = std::max(p0.x(), rec.q[3].x());
                // From p0 (50, 0) to a q[3] of (46, 10), x is 50: the half circle of radius 5 runs
                // from (50, 0) to (50, 10), no lead-in line is needed, and a line of 4 mm then
                // brings the head to q[3].
                const QPointF a(x, p0.y()), b(x, rec.q[3].y());
                QPointF ca, cb;
                if (!card(a, ca) || !card(b, cb))
                    return false;
                if (std::fabs(a.x() - p0.x()) > runwayMoveTolerance)
                    text += motionlines::lineElement(ca, laserOff);
                text += motionlines::arcElement(rec.clockwise, cb, midpoint(ca, cb) - ca, laserOff);
                if (std::fabs(b.x() - rec.q[3].x()) > runwayMoveTolerance)
                    text += motionlines::lineElement(q[3], laserOff);
            }
            text += motionlines::lineElement(q[0], laserOn);
        }
        // The offset to the centre is half the chord, so each end is a half circle: q[0] (10, 0)
        // and q[1] (10, 4) give (0, 2). The last side closes the outline at q[0] and switches the
        // laser off there.
        text += motionlines::arcElement(rec.clockwise, q[1], (q[1] - q[0]) / 2, laserOn);
        text += motionlines::lineElement(q[2], laserOn);
        text += motionlines::arcElement(rec.clockwise, q[3], (q[3] - q[2]) / 2, laserOn);
        text += motionlines::lineElement(q[0], laserOff);
        send(text);
        if (!afterLine())
            return false;
    }
    return endGroup();
}

bool FlyCutJob::straightLines(const KEntityList &taken)
{
    qInfo("直线飞切");
    bool ok = true;
    const double air = setting(KProcessParameter::ins()->airPressure().value(0), "airPressure", ok);
    if (!ok)
        return false;
    KCutter::ins()->sendAirPressCmd(air);
    // runFlyingCut hands over at least two figures, so first() has an element.
    const KEntityPtr &first = taken.first();
    if (!runUp(first->startPoint()))
        return false;
    QPointF end = first->endPoint();
    bool horizontal = std::fabs(end.x() - first->startPoint().x()) > std::fabs(end.y() - first->startPoint().y());
    // Layer 0 is filtered out by runFlyingCut, so the first line always gets its layer setup.
    int previousLayer = 0;
    for (const KEntityPtr &line : taken) {
        const QPointF s = line->startPoint(), t = line->endPoint();
        const int layer = line->layer();
        if (layer != previousLayer) {
            if (!layerSetup(layer, false))
                return false;
            previousLayer = layer;
        }
        // Only the offset across the line counts; a gap along it does not. After (0, 0) to (10, 0)
        // a line from (15, 0) goes on and the gap is passed with the laser off, while one from
        // (15, 1) waits for the head to stop first.
        if (std::fabs(horizontal ? s.y() - end.y() : s.x() - end.x()) > lineContinues) {
            // Not the continuation of the last line: the laser off and the head at rest.
            send(QStringLiteral("M2"));
            if (!m_process.waitBufferDrained())
                return false;
        }
        QPointF cs, ct;
        if (!card(s, cs) || !card(t, ct))
            return false;
        send(single(motionlines::lineElement(cs, laserOn)));
        send(single(motionlines::lineElement(ct, laserOff)));
        // Marked once its moves are sent, which may be before the card has cut it.
        line->setCutDone(true);
        if (!afterLine())
            return false;
        end = t;
        horizontal = std::fabs(t.x() - s.x()) > std::fabs(t.y() - s.y());
    }
    return endGroup();
}

} // namespace

void KCuttingProcess::runFlyingCut()
{
    qInfo("飞行切割");
    KCutter *cutter = KCutter::ins();
    const int type = cutter->flyCutType();

    KEntityList group = jobEntities;
    keepCurrentGroup(group);
    KEntityList taken;
    for (const KEntityPtr &e : qAsConst(group)) {
        if (!e->testFlag(KEntity::LayerColour) || e->layer() == 0)
            continue;
        const int kind = e->type();
        if ((type == Circle && kind == KEntity::CircleType) ||
            ((type == Rectangle || type == Runway) && kind == KEntity::PolylineType) ||
            (type == StraightLine && kind == KEntity::LineType))
            taken.append(e);
    }
    // Fewer than two figures end the job before anything moves; the programs rely on a list that
    // is not empty.
    if (taken.size() < 2)
        return;

    if (!showJobInRange(taken))
        return;
    MachineControls::ins().moveSafeHeightZ();
    if (!jobGoesOn())
        return;
    cutter->cutStartPinChange();
    QThread::msleep(startSettleMs);
    // Asked again because the sleep does not notice a stop.
    if (!jobGoesOn())
        return;

    FlyCutJob job(*this);
    bool done = true;
    switch (type) {
    case Rectangle:
        done = job.rectangles(taken);
        break;
    case Circle:
        done = job.circles(taken);
        break;
    case Runway:
        done = job.runways(taken);
        break;
    case StraightLine:
        done = job.straightLines(taken);
        break;
    default:
        qInfo("飞切类型 %d 未知，不加工", type);
        break;
    }
    if (!done || !jobGoesOn())
        return;
    cutter->cutEndPinChange();
    MachineControls::ins().moveSafeHeightZ();
}
