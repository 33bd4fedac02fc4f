#pragma once

#include "geometry/vqspline.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>

#include <algorithm>
#include <memory>
#include <vector>

// Speed-curve arithmetic in normalised coordinates (x and y from 0 to 1).
// Control points run in increasing x; show type 0 steps, 1 straight lines,
// 2 smooth (a natural cubic spline through the points).

// An abstract curve function over a list of control points; always held
// through a shared pointer.
template<typename PointList> class AbstractCurseFunc
{
public:
    virtual ~AbstractCurseFunc() = default;
    virtual void setPoints(const PointList &points) = 0;
    // Appends samples of the curve to out.
    virtual void sample(int count, double xFrom, double xTo, PointList &out) const = 0;
    virtual double value(double x) const = 0;

    // Index of the control interval that holds x: an x on an interior point
    // belongs to the interval that starts there, x left of the first point to
    // interval 0, x at or right of the last point gives n - 1; -1 for n < 2.
    static int segmentIndex(const PointList &points, double x)
    {
        const int n = int(points.size());
        if (n < 2)
            return -1;
        if (x < points[0].x())
            return 0;
        if (x > points[n - 1].x())
            return n - 1;
        int lo = 0;
        int hi = n - 1;
        while (hi - lo != 1) {
            const int mid = (lo + hi) / 2;
            if (points[lo].x() <= x && x <= points[mid].x())
                hi = mid;
            else
                lo = mid;
        }
        if (x == points[lo].x())
            return lo;
        if (x == points[hi].x())
            return hi;
        return lo;
    }
};

// The smooth curve: a natural cubic spline through the control points, each
// end point doubled 1e-5 further right so that the curve leaves the first
// point and reaches the last one almost level. Values are held inside the y
// range of their control interval, so the curve never overshoots a point.
// Points the spline cannot take (fewer than two, x not strictly increasing by
// more than 1e-5) are joined by straight lines instead.
template<typename PointList> class VqSplineFunc : public AbstractCurseFunc<PointList>
{
public:
    static constexpr double twinGap = 1e-5; // normalised x

    void setPoints(const PointList &points) override
    {
        m_points = points;
        const int n = int(points.size());
        std::vector<double> xs, ys;
        if (n >= 2) {
            xs.reserve(size_t(n) + 2);
            ys.reserve(size_t(n) + 2);
            for (int i = 0; i < n; ++i) {
                xs.push_back(points[i].x());
                ys.push_back(points[i].y());
                if (i == 0 || i == n - 1) {
                    xs.push_back(points[i].x() + twinGap);
                    ys.push_back(points[i].y());
                }
            }
        }
        auto fitted = std::make_shared<vq::spline>();
        fitted->fitPoints(xs, ys, vq::spline::Cubic);
        m_spline = fitted;
    }

    // xFrom and xTo play no part: every control interval gets count / n
    // samples, the first at its left end, and the last point closes the list.
    void sample(int count, double, double, PointList &out) const override
    {
        const int n = int(m_points.size());
        if (n == 0)
            return;
        const int per = std::max(count, 0) / n;
        for (int i = 0; i + 1 < n; ++i) {
            const QPointF a = m_points[i];
            const QPointF b = m_points[i + 1];
            if (!(b.x() > a.x()))
                continue;
            if (per == 0) {
                out.append(QPointF(a.x(), held(a.x(), a.y(), b.y())));
                continue;
            }
            const double step = (b.x() - a.x()) / per;
            for (int k = 0;; ++k) {
                const double x = a.x() + k * step;
                if (!(x < b.x()))
                    break;
                out.append(QPointF(x, held(x, a.y(), b.y())));
            }
        }
        out.append(m_points[n - 1]);
    }

    double value(double x) const override
    {
        const int n = int(m_points.size());
        if (n == 0)
            return 0;
        if (n == 1)
            return m_points[0].y();
        const int a = AbstractCurseFunc<PointList>::segmentIndex(m_points, x);
        if (a == n - 1)
            return raw(x);
        return held(x, m_points[a].y(), m_points[a + 1].y());
    }

private:
    // The spline, or straight lines where no spline could be fitted.
    double raw(double x) const
    {
        if (m_spline && m_spline->isFitted())
            return m_spline->valueAt(x);
        const int n = int(m_points.size());
        const int a = std::max(AbstractCurseFunc<PointList>::segmentIndex(m_points, x), 0);
        if (a >= n - 1)
            return m_points[n - 1].y();
        const QPointF p = m_points[a];
        const QPointF q = m_points[a + 1];
        if (!(q.x() > p.x()))
            return p.y();
        return p.y() + (q.y() - p.y()) * (x - p.x()) / (q.x() - p.x());
    }
    double held(double x, double yFrom, double yTo) const { return std::min(yTo, std::max(yFrom, raw(x))); }

    std::shared_ptr<vq::spline> m_spline; // empty until the first setPoints
    PointList m_points; // as last given
};

using KCursePoints = QList<QPointF>;
using KCurseFunc = AbstractCurseFunc<KCursePoints>;
using KCurseFuncPtr = std::shared_ptr<KCurseFunc>;

// y of the curve at x by show type: the function's value for show type 2 and
// above (compared unsigned, so a negative type counts as large), the left
// point's y (steps) or the straight line (1) otherwise; -1 outside the points'
// span or without an interval that holds x.
double curveValueAt(double x, const KCursePoints &points, KCurseFuncPtr func, int showType);

// The polyline to paint, from x 0 to 1: steps, the points themselves or
// count samples of func (refitted to points); empty for fewer than two
// points or an unknown show type.
QPolygonF curvePointsToPolygon(int count, const KCursePoints &points, KCurseFuncPtr func, int showType);
