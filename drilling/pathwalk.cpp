/*
 * Finds points at given distances along a path of straights and arcs. PathLength sums the
 * segments; Advance moves a walker on and carries the unused rest of a step over the segment
 * joints. Both measure a segment through the same helper, which also turns a distance into
 * position and direction. The walker keeps the state between calls, so each path needs a fresh
 * one.
 */
#include "pathwalk.h"

#include <cmath>

namespace NS_ORV_OTV2 {

namespace {

// The segment ending at path point i (i >= 1) with its length, and where the
// point at distance p from its start lies.
struct TWalkSeg
{
    // Members are initialised in the order of their declaration. shape is built from start, so
    // start must stay declared before it.
    TWalkSeg(const CDrill &drill, int i)
        : start(PointOf(*drill.dqElems[size_t(i - 1)]))
        , shape(MakeSegmentShape(start, PointOf(*drill.dqElems[size_t(i)]), SegDataOf(*drill.dqElems[size_t(i)])))
        , type(drill.dqElems[size_t(i)]->nType)
    {
        if (shape.line) {
            length = Distance(shape.line->start, shape.line->end);
        } else {
            const CCircArc &c = arcOf();
            length = c.GetRadius() * c.GetAngle();
        }
    }

    const CCircArc &arcOf() const
    {
        return shape.arc ? static_cast<const CCircArc &>(*shape.arc) : static_cast<const CCircArc &>(*shape.circle);
    }
    int arcType() const { return shape.arc ? type : shape.circle->GetType(); }

    // Needs a length above 0, which Advance ensures. On an arc the heading is the tangent, a
    // quarter turn from the radius: half-way round a counter-clockwise quarter circle from angle
    // 0, theta is pi/4 and the heading 3pi/4. It is not brought back into one turn.
    void pointAt(double p, THolePoint &out) const
    {
        const double u = p / length;
        double x, y, heading;
        if (shape.line) {
            const TPointD &a = shape.line->start, &b = shape.line->end;
            x = a.x + u * (b.x - a.x);
            y = a.y + u * (b.y - a.y);
            heading = VectorAngle(a, b);
        } else {
            const CCircArc &c = arcOf();
            const TPointD centre = c.GetCenter();
            const double r = c.GetRadius(), sweep = c.GetAngle();
            const double theta0 = VectorAngle(centre, start);
            const bool ccw = arcType() == 2;
            const double theta = ccw ? theta0 + u * sweep : theta0 - u * sweep;
            x = centre.x + r * std::cos(theta);
            y = centre.y + r * std::sin(theta);
            heading = ccw ? theta + kPi / 2 : theta - kPi / 2;
        }
        out.fX = float(x);
        out.fY = float(y);
        out.fDir = float(heading);
    }

    TPointD start;
    TSegShape shape;
    int type;
    double length = 0;
};

} // namespace

double PathLength(const CDrill &drill)
{
    double sum = 0;
    for (size_t i = 1; i < drill.dqElems.size(); ++i) {
        const double length = TWalkSeg(drill, int(i)).length;
        if (length > 0)
            sum += length;
    }
    return sum;
}

bool Advance(TPathWalker &w, double a, THolePoint &result)
{
    const CDrill &drill = *w.spDrill;
    for (;;) {
        if (size_t(w.nSeg) + 1 >= drill.dqElems.size())
            return false;
        TWalkSeg seg(drill, w.nSeg + 1);
        double p;
        if (w.bEnter) {
            w.fSegLen = seg.length;
            // A segment without length has no point to report: step over it.
            if (w.fSegLen > 0 && a <= w.fSegLen + w.fCarry) {
                // The carry is what earlier segments already covered: from 8 on a 10 mm segment, a
                // step of 5 leaves a carry of 2 and lands at 3 on the next.
                p = a - w.fCarry;
                w.fCarry = 0;
                w.bEnter = false;
            } else {
                if (w.fSegLen > 0)
                    w.fCarry += w.fSegLen;
                w.fWalked += w.fPos;
                w.fPos = 0;
                ++w.nSeg;
                continue;
            }
        } else if (a <= w.fSegLen - w.fPos) {
            p = w.fPos + a;
        } else {
            ++w.nSeg;
            w.fCarry = w.fSegLen - w.fPos;
            w.fWalked += w.fPos;
            w.fPos = 0;
            w.bEnter = true;
            continue;
        }
        // The path's end is never a hole: on a closed path it is the start again.
        if (size_t(w.nSeg) + 2 == drill.dqElems.size() && p >= w.fSegLen - 1e-9)
            return false;
        w.fPos = p;
        seg.pointAt(p, result);
        result.nSeg = w.nSeg;
        return true;
    }
}

} // namespace NS_ORV_OTV2
