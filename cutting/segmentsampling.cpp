#include "cutting/segmentsampling.h"

#include "geometry/curves.h"

#include <QDebug>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double keptAngle = 135; // degrees: a point with a smaller angle goes
constexpr double cornerStep = 0.01; // mm between the samples of a rounded corner
constexpr double gentleTurn = 135; // degrees: |180 - |turn|| from here on a joint keeps its segments

// The angle (degrees) at p between the directions to a and to b; 180 when
// either has no length.
double angleAt(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF u = a - p, v = b - p;
    const double lu = std::hypot(u.x(), u.y()), lv = std::hypot(v.x(), v.y());
    if (lu == 0 || lv == 0)
        return 180;
    const double c = std::clamp((u.x() * v.x() + u.y() * v.y()) / (lu * lv), -1.0, 1.0);
    return std::acos(c) * 180 / M_PI;
}

// Why segment cannot go into a rounded path; empty when it can.
QString unusableSegment(const KCutSegment &segment)
{
    if (segment.length() == 0)
        return QStringLiteral("原图路径中存在点，失败");
    if (segment.flags2 & KCutSegment::Breakpoint)
        return QStringLiteral("原图路径中存在断点，失败");
    if (segment.flags & KCutSegment::FlyCut)
        return QStringLiteral("原图路径中存在飞切，失败");
    if (segment.flags & KCutSegment::Lead)
        return QStringLiteral("原图路径中存在引线，失败");
    if (segment.flags & KCutSegment::isRing)
        return QStringLiteral("原图路径中存在isRing，失败");
    return QString();
}

// The share (0 to 1) of the segment's length at which sample k of its n
// samples (sampleSegment, step cornerStep) lies.
double sampleShare(const KCutSegment &segment, int k, int n)
{
    const double length = segment.length();
    if (length <= 0 || (!segment.isArc() && k == n - 1))
        return 1;
    return std::min(1.0, k * cornerStep / length);
}

// Appends the part of segment between the shares from and to of its length,
// in its own direction. False, with the reason logged, when it cannot go in.
bool appendPart(QPainterPath &path, const KCutSegment &segment, double from, double to)
{
    const QString problem = unusableSegment(segment);
    if (!problem.isEmpty()) {
        qInfo().noquote() << problem;
        return false;
    }
    if (!segment.isArc()) {
        const QPointF start = segment.startPoint();
        path.lineTo(start + (segment.endPoint() - start) * to);
        return true;
    }
    const double a0 = segment.arcStart + segment.sweep * from;
    const double a1 = segment.arcStart + segment.sweep * to;
    const QPolygonF arc = arcToPolygon(segment.cx, segment.cy, segment.r, a0, a1, 0.001);
    for (int i = 1; i < arc.size(); ++i)
        path.lineTo(arc.at(i));
    return true;
}

// The direction change from a into b, degrees.
double turnDegrees(const KCutSegment &a, const KCutSegment &b)
{
    return std::fmod((a.endAngle() - b.startAngle()) * 180 / M_PI, 360.0);
}

} // namespace

bool roundSharpCorners(const std::vector<KCutSegment> &segments, QPainterPath &path)
{
    double from = 0; // where the next segment's appended part begins
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
        const KCutSegment &a = segments[i];
        const KCutSegment &b = segments[i + 1];
        const bool last = i + 2 == segments.size();
        if (std::fabs(180 - std::fabs(turnDegrees(a, b))) >= gentleTurn) {
            if (!appendPart(path, a, from, 1))
                return false;
            from = 0;
            if (last && !appendPart(path, b, 0, 1))
                return false;
            continue;
        }
        const std::vector<QPointF> sa = sampleSegment(a, cornerStep);
        const std::vector<QPointF> sb = sampleSegment(b, cornerStep);
        // Three samples each at least: the corner runs from A's third-last to B's third.
        if (sa.size() < 3 || sb.size() < 3) {
            qInfo("拆分出错");
            return false;
        }
        if (!appendPart(path, a, from, sampleShare(a, int(sa.size()) - 3, int(sa.size()))))
            return false;
        const QPointF b0 = sb[0], b2 = sb[2];
        path.cubicTo(b0, b2 + 0.1 * (b2 - b0), b2);
        from = sampleShare(b, 2, int(sb.size()));
        if (last) {
            qInfo("isLast");
            if (!appendPart(path, b, from, 1))
                return false;
        }
    }
    return true;
}

std::vector<QPointF> sampleSegment(const KCutSegment &segment, double step)
{
    std::vector<QPointF> out;
    if (!(step > 0))
        return out;
    if (segment.isArc()) {
        const double length = std::fabs(segment.sweep) * segment.r;
        if (!std::isfinite(length) || length / step > MaxSegmentSamples)
            return out;
        for (long k = 0; k * step <= length; ++k) {
            const double a = segment.arcStart + (length > 0 ? segment.sweep * k * step / length : 0);
            out.emplace_back(segment.cx + segment.r * std::cos(a), segment.cy + segment.r * std::sin(a));
            if (length == 0)
                break;
        }
        return out;
    }
    const QPointF start = segment.startPoint();
    const QPointF end = segment.endPoint();
    const double length = std::hypot(end.x() - start.x(), end.y() - start.y());
    if (!std::isfinite(length) || length / step > MaxSegmentSamples)
        return out;
    for (long k = 0; k * step < length; ++k)
        out.push_back(start + (end - start) * (k * step / length));
    if (out.empty() || out.back() != end)
        out.push_back(end);
    return out;
}

std::vector<QPointF> pruneSharpPoints(const std::vector<QPointF> &points)
{
    const size_t n = points.size();
    if (n <= 5)
        return points;
    std::vector<QPointF> kept(points.begin(), points.begin() + 3);
    size_t c = 3;
    for (; c + 2 < n; ++c)
        if (!(angleAt(points[c], kept.back(), points[c + 1]) < keptAngle))
            kept.push_back(points[c]);
    kept.insert(kept.end(), points.begin() + long(c), points.end());
    return kept;
}
