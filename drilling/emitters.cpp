/*
 * Turns drill contours and fill patterns into scanner commands, or estimates how long they take.
 * The time pointer selects the mode: when it is set, seconds are added to it and nothing is sent.
 * Both modes run through the same methods and share the scan position fScanX, fScanY, from which
 * the next segment starts. A contour is a jump, laser on, its segments and laser off, in that
 * order; a pattern carries its speed, laser and delay commands among its own elements.
 */
#include "arcgeom.h"
#include "flyengine.h"

#include <cmath>
#include <cstring>

namespace NS_ORV_OTV2 {

namespace {

// Rotation by the angle whose cosine and sine are c and s; the defaults leave a point as it is.
struct TRot
{
    double c = 1;
    double s = 0;
    TPointD operator()(double x, double y) const { return {c * x - s * y, s * x + c * y}; }
};

double Time(const TPointD &a, const TPointD &b, double speed)
{
    return Distance(a, b) / speed;
}

} // namespace

// When timing, the position moves only if update is set; when sending, only after all three
// commands have gone out.
int CFlyEngine::emitJump(double x, double y, const TLayerPara &layer, double *time, bool update)
{
    TPointD q;
    userTransform(x, y, q.x, q.y);
    // Delays are in microseconds, so 200 adds 0.0002 s.
    if (time) {
        *time += Time(q, {fScanX, fScanY}, layer.fJumpSpeed) + layer.nJumpDelay / 1000000.0;
        if (update) {
            fScanX = q.x;
            fScanY = q.y;
        }
        return 1;
    }
    if (!text("G06D%.3f", layer.fJumpSpeed) || !text("G01X%.3fY%.3f", q.x, q.y) ||
        !text("G04D%d", layer.nJumpDelay))
        return 0;
    fScanX = q.x;
    fScanY = q.y;
    return 1;
}

int CFlyEngine::emitMark(double x, double y, int kind, double cx, double cy, const TLayerPara &layer,
                         double *time, bool update)
{
    TPointD q, c;
    userTransform(x, y, q.x, q.y);
    // The scan position is already transformed, so only the target and the centre go through
    // userTransform.
    const TPointD from {fScanX, fScanY};
    const bool arc = kind == 1 || kind == 2;
    double seconds;
    if (arc) {
        userTransform(cx, cy, c.x, c.y);
        const CArc path(from, q, {kind, c});
        // Arc length over speed: radius 2 with an angle of pi at speed 100 takes about 0.063 s.
        seconds = path.GetRadius() * path.GetAngle() / layer.fMarkSpeed;
    } else {
        seconds = Time(from, q, layer.fMarkSpeed);
    }
    if (time) {
        *time += seconds;
    } else {
        // The centre is sent relative to the arc's start. The values pass through float first,
        // which can decide the last printed digit.
        const int sent = arc ? text(kind == 1 ? "G02X%.3fY%.3fI%.3fJ%.3f" : "G03X%.3fY%.3fI%.3fJ%.3f",
                                    double(float(q.x)), double(float(q.y)), double(float(c.x - from.x)),
                                    double(float(c.y - from.y)))
                             : text("G01X%.3fY%.3f", double(float(q.x)), double(float(q.y)));
        if (!sent)
            return 0;
    }
    if (!time || update) {
        fScanX = q.x;
        fScanY = q.y;
    }
    return 1;
}

int CFlyEngine::emitLaserOn(const TLayerPara &layer, double *time)
{
    if (time) {
        *time += 0.00001;
        return 1;
    }
    // The mark speed has to be set here, since emitJump left the jump speed active and emitMark
    // sends no speed. The chain stops at the first command that fails.
    return text("G06D%.3f", layer.fMarkSpeed) && scanner->setLaserPulse(layer.nFreq, layer.fPower, true) &&
            text("M1D%d", layer.nLaserOnDelay)
        ? 1
        : 0;
}

int CFlyEngine::emitLaserOff(const TLayerPara &layer, double *time)
{
    if (time) {
        *time += 0.00001;
        *time += layer.nMarkDelay / 1000000.0;
        return 1;
    }
    return text("M2D%d", layer.nLaserOffDelay) && text("G04D%d", layer.nMarkDelay) ? 1 : 0;
}

int CFlyEngine::emitDrillPath(const CDrill &drill, const TLayerPara &layer, double *time)
{
    const size_t n = drill.dqElems.size();
    // Fewer than two points make no contour: timing adds nothing and succeeds, sending reports 0.
    if (n < 2)
        return time ? 1 : 0;
    const TDrillElem &first = *drill.dqElems[0];
    // The position is updated even when timing, because the length of each segment is measured
    // from the end of the one before.
    if (!emitJump(first.fX, first.fY, layer, time, true) || !emitLaserOn(layer, time))
        return 0;
    for (size_t i = 1; i < n; ++i) {
        const TDrillElem &e = *drill.dqElems[i];
        if (!emitMark(e.fX, e.fY, e.nType, e.fCx, e.fCy, layer, time, true))
            return 0;
    }
    return emitLaserOff(layer, time);
}

int CFlyEngine::emitDrillPattern(CDrill &drill, const TLayerPara &layer, double *time)
{
    // The drill must have fill elements set; an empty list counts as done. The pattern is placed
    // on the centre of the drill's box.
    const TFillElemList &list = *drill.spFillElems;
    if (list.vElems.empty())
        return 1;
    const TOutsideRect box = drill.GetBounds(false);
    return emitElements(list, (box.fMinX + box.fMaxX) / 2, (box.fMinY + box.fMaxY) / 2, layer, nullptr, time);
}

// Element coordinates are relative to the placement point o; with an angle the
// pattern is turned about o, arc centres and spiral centres with it.
int CFlyEngine::emitElements(const TFillElemList &list, double ox, double oy, const TLayerPara &layer,
                             const double *angle, double *time)
{
    TRot rot;
    if (angle) {
        rot.c = std::cos(*angle);
        rot.s = std::sin(*angle);
    }
    const double turn = angle ? *angle : 0.0;
    double v = layer.fMarkSpeed;
    // Position relative to o. After each move it holds the unturned pattern coordinates, while
    // fScanX and fScanY hold the turned and placed ones. Times can use the unturned values because
    // a rotation keeps lengths.
    TPointD l {fScanX - ox, fScanY - oy};
    int result = 1;
    // A failure is remembered in the result, but the elements after it are still sent.
    auto send = [&](int sent) {
        if (!sent)
            result = 0;
    };
    for (const TFillElement &e : list.vElems) {
        const double w1 = e.fW1, w2 = e.fW2, w3 = e.fW3, w4 = e.fW4;
        switch (e.nKind) {
        case 0:
            // The speed stays in force for the later elements, in the time estimate as well.
            v = w1;
            if (!time)
                send(text("G06D%.3f", v));
            break;
        case 1: {
            const TPointD to {w1, w2};
            const TPointD r = rot(w1, w2);
            const TPointD at {r.x + ox, r.y + oy};
            if (time)
                *time += Time(to, l, v);
            else
                send(text("G01X%.3fY%.3f", double(float(at.x)), double(float(at.y))));
            fScanX = at.x;
            fScanY = at.y;
            l = to;
            break;
        }
        case 2:
        case 3: {
            const TPointD to {w1, w2};
            const TPointD r = rot(w1, w2);
            const TPointD at {r.x + ox, r.y + oy};
            if (time) {
                const CArc arc(l, to, {e.nKind == 2 ? 1 : 2, {w3, w4}});
                *time += arc.GetRadius() * arc.GetAngle() / v;
            } else {
                // The offset to the centre is a direction, so it is turned but not moved by o:
                // from (1, 0) around (0, 0) at 90 degrees, (-1, 0) becomes (0, -1).
                const TPointD ij = rot(w3 - l.x, w4 - l.y);
                send(text(e.nKind == 2 ? "G02X%.3fY%.3fI%.3fJ%.3f" : "G03X%.3fY%.3fI%.3fJ%.3f",
                          double(float(at.x)), double(float(at.y)), double(float(ij.x)), double(float(ij.y))));
            }
            fScanX = at.x;
            fScanY = at.y;
            l = to;
            break;
        }
        case 4:
        case 5: {
            // A spiral around the current position, from radius w1 at angle w4 to radius w3, where
            // w2 is the change of radius per turn and must not be 0. Radii 0.1 to 0.5 with 0.1 per
            // turn make 4 turns, a sweep of about 25.13 rad. Kind 4 turns clockwise, kind 5 the
            // other way.
            const TPointD c {l.x + ox, l.y + oy};
            const double phi0 = w4;
            const double sweep = std::fabs(w3 - w1) * 2 * M_PI / w2;
            const double phi1 = e.nKind == 4 ? phi0 - sweep : phi0 + sweep;
            const TPointD s {c.x + w1 * double(std::cos(float(phi0))), c.y + w1 * double(std::sin(float(phi0)))};
            const TPointD end {c.x + w3 * double(std::cos(float(phi1))), c.y + w3 * double(std::sin(float(phi1)))};
            auto turned = [&](const TPointD &p) {
                const TPointD r = rot(p.x - ox, p.y - oy);
                return TPointD {r.x + ox, r.y + oy};
            };
            const TPointD s1 = turned(s), c1 = turned(c), e1 = turned(end);
            if (time) {
                *time += (Distance(s, c) + (w3 + w1) / 2 * sweep) / v;
            } else {
                send(text("G01X%.3fY%.3f", double(float(s1.x)), double(float(s1.y))));
                // Radii and pitch do not change with the rotation; only the centre and the start
                // angle carry it.
                send(text("G16X%.3fY%.3fZ%.3fI%.3fJ%.3fS%.3fD%d", w1, w2, w3, c1.x, c1.y, w4 + turn,
                          e.nKind == 4 ? 1 : 0));
                unsigned char flag;
                // The flag is the first byte of fW5 as stored, not its value as a number. If set,
                // an arc that ends at its own start follows, a full circle at the final radius.
                std::memcpy(&flag, &e.fW5, 1);
                if (flag)
                    send(text("G0%dX%.3fY%.3fI%.3fJ%.3f", e.nKind == 4 ? 2 : 3, double(float(e1.x)),
                              double(float(e1.y)), double(float(c1.x - e1.x)), double(float(c1.y - e1.y))));
            }
            fScanX = e1.x;
            fScanY = e1.y;
            l = {end.x - ox, end.y - oy};
            break;
        }
        case 6:
            if (time)
                *time += w1 / 1000000;
            else if (std::fabs(w1) > 0.000001)
                send(text("G04D%g", w1));
            break;
        case 7:
            if (time) {
                *time += 0.00002;
            } else {
                send(scanner->setLaserPulse(w1, w2, true));
                // Scales a percentage to 0 ... 255, cutting off the fraction: 50 gives 127.
                send(text("M6D%d", int(w2 * 255 / 100) & 0xFF));
            }
            break;
        case 8:
        case 9:
            if (time)
                *time += 0.00001;
            else
                send(text(e.nKind == 8 ? "M1D%g" : "M2D%g", w1));
            break;
        default:
            break;
        }
    }
    return result;
}

// Time for one pattern of a row, including the jump from the end of the one before, which is
// fFillDist away.
double CFlyEngine::patternTime(const TFillElemList &list, const TLayerPara &layer, const TSkarvelPara &skarvel)
{
    TPointD f {0, 0};
    for (const TFillElement &e : list.vElems)
        if (e.nKind == 1) {
            f = {e.fW1, e.fW2};
            break;
        }
    const TPointD end {list.fEndX, list.fEndY};
    double d;
    if (skarvel.nFillAngleType == 1) {
        const TRot rot {std::cos(skarvel.fFillAngle), std::sin(skarvel.fFillAngle)};
        const TPointD r = rot(end.x, end.y);
        d = Distance(f, {r.x - skarvel.fFillDist, r.y});
    } else {
        d = Distance(f, end) + skarvel.fFillDist;
    }
    const double jump = d / layer.fJumpSpeed;
    // Timing moves the scan position, so it is saved here and put back afterwards. Starting at the
    // target of the first move makes that move cost nothing, as the jump already covers it.
    const double keepX = fScanX, keepY = fScanY;
    fScanX = f.x;
    fScanY = f.y;
    double seconds = 0;
    emitElements(list, 0, 0, layer, &skarvel.fFillAngle, &seconds);
    fScanX = keepX;
    fScanY = keepY;
    return seconds + jump + 0.0005;
}

} // namespace NS_ORV_OTV2
