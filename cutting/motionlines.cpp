/*
 * Turns an entity's cut path into text elements for the motion card, each ended by '|'. appendPath
 * writes lines and arcs and holds full texts back until the whole path is built; appendSmoothed
 * samples the path, interpolates it and sends texts as the card's buffer drains. In both, points
 * pass from drawing mm through the map to machine mm, then by the axis scales to card units. The
 * KCuttingProcess functions take the style from the layer's settings, run the builder over a
 * CardSink and pass its errors to failJob. The last text stays unsent and returns to the caller by
 * reference.
 */
#include "cutting/motionlines.h"

#include "cutting/kcutter.h"
#include "cutting/sphereface.h"
#include "document/ringcuts.h"
#include "geometry/pointmath.h"
#include "motion/kmotionmanager.h"

#include <QLineF>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace motionlines {

namespace {

// Not Latin-1, so it must be decoded with fromUtf8, unlike the delay names, which go through
// fromLatin1.
constexpr const char *pointName = "图形坐标或定位变换";

} // namespace

QString LaserCodes::code(bool on, bool onTheFly) const
{
    // Channel 2 switches with M3 (on) and M4 (off), any other channel value with M1 and M2.
    const int m = (channel == 2 ? 3 : 1) + (on ? 0 : 1);
    QString text = QStringLiteral("M%1").arg(m);
    // %f would print a non-finite delay as text, so both append functions check the two delays
    // before they call this.
    if (delays)
        text += QString::asprintf("D%f", on ? onDelay : offDelay);
    // tied adds S1 to each switch; tieOnTheFly adds it just to those the caller reports as on the
    // fly.
    if (tied || (tieOnTheFly && onTheFly))
        text += QLatin1String("S1");
    return text + QLatin1Char('|');
}

QString LaserCodes::positioned(bool on, const QPointF &card) const
{
    QString text = code(on);
    // Drops the closing '|' so that the position lands in the same element: M2| at (1, 2) becomes
    // M2X1.000000Y2.000000|.
    text.chop(1);
    return text + QString::asprintf("X%fY%f|", card.x(), card.y());
}

QString lineElement(const QPointF &end, const char *laser)
{
    return QString::asprintf("G01X%fY%f%s|", end.x(), end.y(), laser);
}

QString arcElement(bool clockwise, const QPointF &end, const QPointF &offset, const char *laser)
{
    return QString::asprintf(clockwise ? "G02X%fY%fI%fJ%f%s|" : "G03X%fY%fI%fJ%f%s|", end.x(), end.y(), offset.x(),
                             offset.y(), laser);
}

// Gives one arc when the mapped samples still lie on a circle, else lines through them. The
// samples must include start and end, since the line branch leaves out the first and replaces the
// last by end.
QStringList mappedArcElements(bool clockwise, const QPointF &start, const QPointF &end, const QPointF &centre,
                          const QPolygonF &samples, double tolerance)
{
    QPointF c = centre;
    const QPointF chord = end - start;
    const double length = std::hypot(chord.x(), chord.y());
    const double r0 = QLineF(c, start).length(), r1 = QLineF(c, end).length();
    // A zero chord has no perpendicular and would divide by zero; a full circle, with start equal
    // to end, keeps its centre.
    if (length > 0 && std::fabs(r1 - r0) > 1e-9) {
        // The nearest point of the middle perpendicular: equal radii, the
        // centre moved by about half their difference.
        const QPointF middle = (start + end) / 2, across(-chord.y() / length, chord.x() / length);
        const QPointF d = c - middle;
        // Projects the centre onto the perpendicular. Start (0, 0), end (10, 0) and centre (5.1,
        // 3) give radii of about 5.917 and 5.745; the centre becomes (5, 3), at 5.831 from both
        // ends.
        c = middle + across * (d.x() * across.x() + d.y() * across.y());
    }
    const double r = QLineF(c, start).length();
    bool circular = true;
    for (const QPointF &p : samples)
        circular = circular && std::fabs(QLineF(c, p).length() - r) <= tolerance;
    // One sample off the radius by more than the tolerance rules out the arc for the whole curve.
    if (circular)
        return {arcElement(clockwise, end, c - start)};
    QStringList out;
    // Sample 0 is the start, which the previous element already reached. With fewer than three
    // samples the result is a single line to end.
    for (int i = 1; i + 1 < samples.size(); ++i)
        out << lineElement(samples.at(i));
    return out << lineElement(end);
}

void CardSink::sendLine(const QString &line)
{
    KMotionManager::ins()->sendLine(line);
}

void CardSink::sendCommand(const QString &text)
{
    // The card's reply is dropped; appendSmoothed paces itself by pendingLines instead.
    KMotionManager::ins()->getResponse(text);
}

int CardSink::pendingLines()
{
    return KMotionManager::ins()->getBufferCount();
}

bool CardSink::ending() const
{
    // The program's end, as distinct from a stop of the job: it releases the wait in
    // appendSmoothed without a Stopped result.
    return KCutter::ins()->mainThreadStop();
}

void CardSink::sleepMs(int ms)
{
    QThread::msleep(ms);
}

QPolygonF ringLoopPolygon(const KCutSegment &first, const KCutSegment &second, double tolerance)
{
    // Two ring pieces together describe one cubic. The floor of 0.001 also catches a zero,
    // negative or NaN tolerance, as std::max keeps its first argument when the comparison fails.
    return cubicToPolygon(ringLoopCubic(first, second), std::max(0.001, tolerance));
}

Builder::Builder(const PathStyle &style, LineSink &sink)
    : m_style(style)
    , m_sink(sink)
{
}

// Only records the message and hands back Failed. Ending the job is left to the caller, which
// reads error().
Result Builder::fail(const QString &what)
{
    m_error = QStringLiteral("%1 不是有限数值，加工结束").arg(what);
    return Result::Failed;
}

bool Builder::cardOfMachine(const QPointF &machine, QPointF &card)
{
    card = QPointF(machine.x() * m_style.scaleX, machine.y() * m_style.scaleY);
    // Checked after the scaling, because a finite coordinate can still overflow when multiplied.
    return isFinitePoint(card);
}

// An unset map leaves the point as drawn. The machine position is written even when the result is
// false, but card stays untouched if the mapped point is not finite.
bool Builder::toCard(const QPointF &drawing, QPointF &card, QPointF *machine)
{
    const QPointF m = m_style.map ? m_style.map(drawing) : drawing;
    if (machine)
        *machine = m;
    return isFinitePoint(m) && cardOfMachine(m, card);
}

// Every point is mapped before the first element is added, so a false return leaves out as it was.
bool Builder::appendArc(const KCutSegment &s, QString &out)
{
    QPointF centre, start, end;
    if (!toCard(QPointF(s.cx, s.cy), centre) || !toCard(s.startPoint(), start) || !toCard(s.endPoint(), end))
        return false;
    // A fit that stretches (three or four marks) or unequal axis scales turn
    // the circle into an ellipse: its mapped points decide whether an arc
    // still runs within the chord tolerance. The first and last samples are
    // start and end.
    const QPolygonF drawn = arcToPolygon(s.cx, s.cy, s.r, s.arcStart, s.arcStart + s.sweep, m_style.tolerance);
    QPolygonF samples;
    samples.reserve(drawn.size());
    samples.append(start);
    for (int i = 1; i + 1 < drawn.size(); ++i) {
        QPointF c;
        if (!toCard(drawn.at(i), c))
            return false;
        samples.append(c);
    }
    samples.append(end);
    const QStringList elements = mappedArcElements(s.sweep < 0, start, end, centre, samples, m_style.tolerance);
    // A long curve sent as lines may fill a text on the way.
    for (int i = 0; i < elements.size(); ++i) {
        // The first element needs no check here: appendPath has just split the text if it was
        // full.
        if (i > 0)
            splitIfFull(out);
        out += elements.at(i);
    }
    return true;
}

void Builder::attach(QString &text, const QString &code, bool onTheFly) const
{
    // Joins the switch to the motion before it: G01X1.000000Y2.000000| and M2| become
    // G01X1.000000Y2.000000M2|. A text freshly begun with "$" has no bar to remove, so the code
    // then stands on its own.
    if (onTheFly && text.endsWith(QLatin1Char('|')))
        text.chop(1);
    text += code;
}

void Builder::splitIfFull(QString &text)
{
    // Tested between elements, so no element is cut in two, but a text may run past TextLimit by
    // what was added last.
    if (text.size() > TextLimit) {
        m_full.append(text);
        text = QStringLiteral("$");
    }
}

Result Builder::close(QString &text)
{
    // The off code is added whatever the current laser state is. The text is not sent here.
    if (m_style.closingInText && !m_style.laserless)
        text += m_style.laser.code(false);
    return Result::Done;
}

// Appends the path as lines and arcs. Elements carry just their end point, so the card must
// already stand at the path's start and the segments must join up. An empty path adds nothing, not
// even the closing switch.
Result Builder::appendPath(const KCutPath &path, QString &text)
{
    if (path.segments.empty())
        return Result::Done;
    if (!std::isfinite(m_style.laser.onDelay))
        return fail(QString::fromLatin1(m_style.laser.onDelayName));
    if (!std::isfinite(m_style.laser.offDelay))
        return fail(QString::fromLatin1(m_style.laser.offDelayName));

    // Built apart, full texts held back: a failure sends nothing of the path.
    QString out = text;
    // A path that failed returns with its held texts still in the list; without this they would go
    // out with the next path.
    m_full.clear();
    const KCutSegment &first = path.segments.front();
    const bool dark = m_style.startsDark;
    // Lead and fly start out equal to the first segment's flags, so its opening switch is not
    // taken for a change of lead. A dark start begins with both false, and there a first segment
    // with Lead does count as a change.
    bool lead = !dark && (first.flags & KCutSegment::Lead);
    bool fly = !dark && (first.flags & KCutSegment::FlyCut);
    // Unless the path starts dark, the first segment always switches.
    bool laserOff = dark || !(first.flags & KCutSegment::LaserOff);
    const KCutSegment *ringPiece = nullptr;

    for (const KCutSegment &s : path.segments) {
        const bool off = s.flags & KCutSegment::LaserOff;
        const bool sLead = s.flags & KCutSegment::Lead;
        const bool sFly = s.flags & KCutSegment::FlyCut;
        if (off != laserOff && !m_style.laserless) {
            // A lit contour after a dark lead-in is on the fly, as is a switch between two FlyCut
            // segments; one between two plain segments is not. With joinEverySwitch the code is
            // joined each time, yet just a change of lead is reported as on the fly.
            const bool onTheFly = m_style.joinEverySwitch ? sLead != lead
                                                          : sLead != lead || sFly != fly || (sFly && fly);
            attach(out, m_style.laser.code(!off, onTheFly), onTheFly || m_style.joinEverySwitch);
        }
        // Tracked in laserless mode too, where no code is written.
        laserOff = off;
        lead = sLead;
        fly = sFly;
        splitIfFull(out);

        if (s.flags & KCutSegment::isRing) {
            // The first piece draws nothing by itself; it waits for the second, and the pair gives
            // the loop.
            if (!ringPiece) {
                ringPiece = &s;
                continue;
            }
            const QPolygonF loop = ringLoopPolygon(*ringPiece, s, m_style.tolerance);
            ringPiece = nullptr;
            // Starts at 1 because point 0 is the loop's beginning, and a line element names just
            // its end.
            for (int i = 1; i < loop.size(); ++i) {
                QPointF c;
                if (!toCard(loop.at(i), c))
                    return fail(QString::fromUtf8(pointName));
                out += lineElement(c);
                splitIfFull(out);
            }
            continue;
        }
        if (ringPiece) {
            // A ring piece without a partner is left out of the path, and the current segment is
            // drawn as usual.
            qWarning("环切只有一段，跳过");
            ringPiece = nullptr;
        }
        if (s.isArc()) {
            if (!appendArc(s, out))
                return fail(QString::fromUtf8(pointName));
        } else {
            QPointF end;
            if (!toCard(s.endPoint(), end))
                return fail(QString::fromUtf8(pointName));
            out += lineElement(end);
        }
    }
    if (ringPiece)
        qWarning("环切只有一段，跳过");
    // Reached only once the whole path is built. A path that fills two texts sends both here, in
    // order, and leaves the third in text for the caller.
    for (const QString &full : qAsConst(m_full))
        m_sink.sendLine(full);
    m_full.clear();
    text = out;
    return close(text);
}

// Appends the path as closely spaced G30 points. Until the point loop begins a failure leaves text
// unchanged and sends nothing; a stop inside that loop can come after some texts have gone out.
Result Builder::appendSmoothed(const KCutPath &path, const KInterpolationParams &params, QString &text)
{
    if (!std::isfinite(m_style.laser.onDelay))
        return fail(QString::fromLatin1(m_style.laser.onDelayName));
    if (!std::isfinite(m_style.laser.offDelay))
        return fail(QString::fromLatin1(m_style.laser.offDelayName));

    // Pieces of constant laser state in machine mm.
    std::vector<KPathPoints> pieces;
    std::vector<bool> ptsLaserList; // true: the piece runs with the laser off
    std::vector<bool> needFly; // the switch into the piece happens on the fly
    std::vector<QPointF> pieceStarts; // drawing mm, of every piece after the first
    const KCutSegment *previous = nullptr;
    const KCutSegment *ringPiece = nullptr;
    const double tolerance = m_style.tolerance;

    auto add = [&](const QPointF &drawing) {
        QPointF machine = m_style.map ? m_style.map(drawing) : drawing;
        // The point is stored even when it is not finite; the segment loop then fails before the
        // interpolation sees it.
        pieces.back().push_back(machine);
        return isFinitePoint(machine);
    };

    for (const KCutSegment &s : path.segments) {
        const bool off = s.flags & KCutSegment::LaserOff;
        if (!previous) {
            pieces.emplace_back();
            ptsLaserList.push_back(off);
            // The first piece has no switch into it, hence false here and no entry in pieceStarts,
            // which stays one shorter than pieces.
            needFly.push_back(false);
        } else if (off != ptsLaserList.back()) {
            pieces.emplace_back();
            ptsLaserList.push_back(off);
            // A Lead or FlyCut flag on either side of the switch is enough.
            needFly.push_back((previous->flags | s.flags) & (KCutSegment::Lead | KCutSegment::FlyCut));
            pieceStarts.push_back(s.startPoint());
        }
        previous = &s;

        bool ok = true;
        if (s.flags & KCutSegment::isRing) {
            if (!ringPiece) {
                ringPiece = &s;
                continue;
            }
            for (const QPointF &p : ringLoopPolygon(*ringPiece, s, tolerance))
                ok = add(p) && ok;
            ringPiece = nullptr;
        } else {
            if (ringPiece) {
                qWarning("环切只有一段，跳过");
                ringPiece = nullptr;
            }
            if (s.isArc()) {
                for (const QPointF &p : arcToPolygon(s.cx, s.cy, s.r, s.arcStart, s.arcStart + s.sweep, tolerance))
                    ok = add(p) && ok;
            } else {
                // Start and end are both added, so where two segments meet the shared point occurs
                // twice.
                ok = add(s.startPoint()) && add(s.endPoint());
            }
        }
        if (!ok)
            return fail(QString::fromUtf8(pointName));
    }
    if (ringPiece)
        qWarning("环切只有一段，跳过");

    const std::vector<KPathPoints> res = interpolateCutPaths(params, pieces, m_sink.stopFlag());
    // Comes before the size test, so that a result cut short by a stop is not logged as a
    // calculation error.
    if (m_sink.stopRequested())
        return Result::Stopped;
    // An empty path also ends here, with Done and text as it came, without a closing switch.
    if (res.size() < ptsLaserList.size() || res.size() < needFly.size() || ptsLaserList.empty()) {
        qInfo("上层插补计算越界，联系程序员修改");
        qInfo("res.size()==%d", int(res.size()));
        qInfo("ptsLaserList.size()=%d", int(ptsLaserList.size()));
        qInfo("needFly.size()=%d", int(needFly.size()));
        return Result::Done;
    }

    // Positioned switches go where the card is, like every motion point.
    std::vector<QPointF> startsOnCard;
    startsOnCard.reserve(pieceStarts.size());
    for (const QPointF &p : pieceStarts) {
        QPointF c;
        if (!toCard(p, c))
            return fail(QString::fromUtf8(pointName));
        startsOnCard.push_back(c);
    }

    // Every Z before the first text leaves, so that a failure sends nothing.
    std::vector<double> zs;
    if (m_style.z) {
        for (const KPathPoints &run : res) {
            for (const QPointF &p : run) {
                // One height per point, in run order; the point loop reads them back with a single
                // running index, so both loops must visit the points in the same order.
                zs.push_back(m_style.z(p));
                if (!std::isfinite(zs.back()))
                    return fail(QStringLiteral("球面高度（circleFace_StartZ、currentFocusHeight）"));
            }
        }
    }

    // Sets the laser state before the first point, also when the path begins with the laser off.
    text += m_style.laser.code(!ptsLaserList[0]);
    size_t point = 0;
    bool laserOff = ptsLaserList[0];
    size_t k = 0;
    for (size_t i = 0; i < res.size(); ++i) {
        if (ptsLaserList[i] != laserOff) {
            if (needFly[i] && text.endsWith(QLatin1Char('|')))
                text.chop(1);
            // Neighbouring pieces differ in laser state by construction, so each piece after the
            // first takes the next start position.
            text += m_style.laser.positioned(!ptsLaserList[i], startsOnCard.at(k));
            // For pieces on, off, on there are two starts: the switches use 0 and then 1, and k
            // stays at 1 instead of running past the end.
            k = std::min(k + 1, startsOnCard.size() - 1);
            laserOff = ptsLaserList[i];
        }
        for (const QPointF &p : res[i]) {
            if (text.size() > TextLimit) {
                // Waits until the card holds fewer than PendingLimit lines, looking again every
                // PendingPollMs. At the program's end the loop is left without sending and the
                // text just grows.
                while (!m_sink.ending()) {
                    if (m_sink.stopRequested())
                        return Result::Stopped;
                    if (m_sink.pendingLines() < PendingLimit) {
                        m_sink.sendCommand(text);
                        text = QStringLiteral("$");
                        break;
                    }
                    m_sink.sleepMs(PendingPollMs);
                }
            }
            QPointF c;
            cardOfMachine(p, c); // finite: the interpolation gives no other
            if (m_style.z) {
                text += QString::asprintf("G30X%fY%fZ%f|", c.x(), c.y(), zs[point++]);
            } else {
                text += QString::asprintf("G30X%fY%f|", c.x(), c.y());
            }
        }
    }
    return close(text);
}

} // namespace motionlines

// The job thread's use of the builder: the style from the entity's layer.

#include "cutting/kcuttingprocess.h"
#include "motion/kwarning.h"
#include "settings/facadesettings.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"

// Collects what the builder needs for one layer. Channel 0 uses the first laser and its delays,
// any other value the second with the s_ settings.
motionlines::PathStyle KCuttingProcess::layerStyle(int layer, int channel, int group, const QPointF &offset)
{
    const KProcessParameter *process = KProcessParameter::ins();
    const KLayerParameter *layers = KLayerParameter::ins();
    motionlines::PathStyle style;
    style.laser.channel = channel == 0 ? 1 : 2;
    if (channel == 0) {
        style.laser.onDelay = layers->layerLaserOpenDelay().value(layer);
        style.laser.offDelay = process->laserOffDelay().value(layer);
    } else {
        style.laser.onDelay = layers->s_layerLaserOpenDelay().value(layer);
        style.laser.offDelay = process->s_laserOffDelay().value(layer);
        // Replaces the names too, so that an error message points to the setting that was read.
        style.laser.onDelayName = "s_layerLaserOpenDelay";
        style.laser.offDelayName = "s_laserOffDelay";
    }
    style.tolerance = KUserSetting::ins()->splineToPolylineTol();
    // Drawing mm to machine mm: the mark mapping of the group being cut,
    // less the offset of the laser from the head.
    style.map = [group, offset](const QPointF &drawing) {
        // getMappingPoint changes its argument in place, hence the copy.
        QPointF p = drawing;
        KCutter::ins()->getMappingPoint(p, group);
        return p - offset;
    };
    // The builder multiplies by this value, so the conversion is taken as proportional, without an
    // offset.
    style.scaleX = KCuttingProcess::scaleX(1.0);
    style.scaleY = KCuttingProcess::scaleY(1.0);
    return style;
}

// Returns normally after stopping the job, so the caller must leave its own work; the callers here
// do so by returning false.
void KCuttingProcess::failJob(const QString &warning)
{
    qWarning().noquote() << warning;
    m_failed = true;
    requestStop();
    // Ends as the operator's stop does, from this thread: laser off, axes and
    // buffers stopped, outputs, air and vacuum at rest, an exchange-table run
    // over. The warning follows, so that the stop still finds no alarm.
    KCutter::ins()->dellStop();
    KWarning::ins()->showWarningDelay(warning, true);
}

// Every number that goes into a line passes here first.
bool KCuttingProcess::finiteOrFail(double value, const char *setting)
{
    if (std::isfinite(value))
        return true;
    // The job is already ended when false comes back; the caller has nothing left to report.
    failJob(QStringLiteral("%1 不是有限数值，加工结束").arg(QString::fromUtf8(setting)));
    return false;
}

// Sends the layer's speed at once, then builds the path into text. False means the job failed or a
// stop was requested, and what is in text is then not a result to go on with.
bool KCuttingProcess::sendPathLines(const KEntityPtr &entity, QString &text)
{
    const int layer = entity->layer();
    const double speed = KProcessParameter::ins()->lineSpeed().value(layer);
    if (!std::isfinite(speed)) {
        failJob(QStringLiteral("lineSpeed 不是有限数值，加工结束"));
        return false;
    }
    KMotionManager::ins()->sendLine(QString::asprintf("G06D%f", speed));
    // Smooth cutting takes the interpolated route on the first laser, with no offset from the
    // head.
    if (KUserSetting::ins()->useMicroStep())
        return buildLaserPathLines(entity, text, 0);

    const motionlines::PathStyle style = layerStyle(layer, 0, jobGroup());
    motionlines::CardSink sink(stopRequest);
    motionlines::Builder builder(style, sink);
    // appendPath never reports Stopped; a stop shows only in stopRequest, tested on return.
    if (builder.appendPath(entity->cutPathWithTolerance(style.tolerance), text) == motionlines::Result::Failed) {
        failJob(builder.error());
        return false;
    }
    return !stopRequest;
}

// Builds the smoothed path for either laser; offset is the laser's distance from the head, taken
// off each mapped point.
bool KCuttingProcess::buildLaserPathLines(const KEntityPtr &entity, QString &text, int channel,
                                          const QPointF &offset)
{
    const int layer = entity->layer();
    const KProcessParameter *process = KProcessParameter::ins();
    const KLayerParameter *layers = KLayerParameter::ins();
    motionlines::PathStyle style = layerStyle(layer, channel, jobGroup(), offset);
    const KUserSetting *user = KUserSetting::ins();
    // Without both settings style.z stays unset and the points go out with X and Y alone.
    if (user->circleFace_Enable() && layers->useAxisZ()) {
        // The sphere's height over its start height, on the focus height the job moved to.
        const double startZ = user->circleFace_StartZ();
        const double focus = facadeSettings().currentFocusHeight();
        style.z = [startZ, focus](const QPointF &p) {
            // p is in machine mm. With a sphere height of 12, a start height of 10 and a focus
            // height of 50 the point gets Z 52.
            return sphereface::getRefeltZ(p.x(), p.y()) - startZ + focus;
        };
    }
    const KInterpolationParams params(process->lineSpeed().value(layer), process->lineAccelerate().value(layer),
                                      layers->cornerError(), layers->curveError(), double(layers->lowpassFreq()),
                                      0.001);
    // Settings that cannot be interpolated end the job here, before the path is sampled.
    const QString problem = params.check();
    if (!problem.isEmpty()) {
        failJob(QStringLiteral("平滑路径参数不可用（%1），加工结束").arg(problem));
        return false;
    }
    motionlines::CardSink sink(stopRequest);
    motionlines::Builder builder(style, sink);
    const motionlines::Result result =
        builder.appendSmoothed(entity->cutPathWithTolerance(style.tolerance), params, text);
    // Stopped does not go through failJob, as the stop is already under way; it just returns false
    // below.
    if (result == motionlines::Result::Failed) {
        failJob(builder.error());
        return false;
    }
    return result == motionlines::Result::Done && !stopRequest;
}
