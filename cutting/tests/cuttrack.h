#pragma once

// The oracle of cutting jobs on the simulated card: the laser-on track the
// card recorded against the laser-on runs of the entities' cut paths.

#include "document/kentity.h"
#include "document/ringcuts.h"
#include "geometry/curves.h"
#include "platform/mccdll/mccsim.h"

#include <gtest/gtest.h>

#include <QPointF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cuttrack {

using Run = std::vector<QPointF>; // mm, in travel order

// The runs of one path the laser is to be on for, in order: ring loops as
// their cubic, arcs as chords, a lone ring piece left out.
inline std::vector<Run> laserRuns(const KCutPath &path, double tolerance)
{
    std::vector<Run> runs;
    bool on = false;
    const KCutSegment *ring = nullptr;
    auto add = [&](const QPointF &p) {
        if (runs.back().empty() || runs.back().back() != p)
            runs.back().push_back(p);
    };
    for (const KCutSegment &s : path.segments) {
        const bool off = s.flags & KCutSegment::LaserOff;
        if (!off && !on)
            runs.emplace_back();
        on = !off;
        if (s.flags & KCutSegment::isRing) {
            if (!ring) {
                ring = &s;
                continue;
            }
            if (on)
                for (const QPointF &p : cubicToPolygon(ringLoopCubic(*ring, s), std::max(0.001, tolerance)))
                    add(p);
            ring = nullptr;
            continue;
        }
        ring = nullptr;
        if (!on)
            continue;
        if (s.isArc()) {
            for (const QPointF &p : arcToPolygon(s.cx, s.cy, s.r, s.arcStart, s.arcStart + s.sweep, tolerance))
                add(p);
        } else {
            add(s.startPoint());
            add(s.endPoint());
        }
    }
    runs.erase(std::remove_if(runs.begin(), runs.end(), [](const Run &r) { return r.size() < 2; }), runs.end());
    return runs;
}

// The laser-on pieces of channel on card 1, as the card ran them.
struct Piece
{
    Run points;
    double dwellUs = 0; // stationary emission (a drilled hole)
};

inline std::vector<Piece> trackPieces(int channel = 1)
{
    // The track may grow between the count and the copy (the card still runs
    // what it was sent): copy again until the copy holds the whole track.
    int n = 0;
    mccsim_track(1, channel, 0.01, nullptr, 0, &n);
    std::vector<mccsim_track_point> points;
    do {
        points.resize(size_t(std::max(n, 1)));
        mccsim_track(1, channel, 0.01, points.data(), int(points.size()), &n);
    } while (size_t(n) > points.size());
    std::vector<Piece> pieces;
    for (int i = 0; i < n; ++i) {
        if (points[i].piece_break || pieces.empty())
            pieces.emplace_back();
        pieces.back().points.push_back(QPointF(points[i].x_mm, points[i].y_mm));
        pieces.back().dwellUs += points[i].dwell_us;
    }
    return pieces;
}

inline double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF q = KCutSegment(a, b).nearestPoint(p) - p;
    return std::hypot(q.x(), q.y());
}

inline double distanceToRun(const QPointF &p, const Run &run)
{
    double best = INFINITY;
    for (size_t i = 1; i < run.size(); ++i)
        best = std::min(best, distanceToSegment(p, run[i - 1], run[i]));
    if (run.size() == 1)
        best = std::hypot(p.x() - run[0].x(), p.y() - run[0].y());
    return best;
}

inline double hausdorff(const Run &a, const Run &b)
{
    double worst = 0;
    for (const QPointF &p : a)
        worst = std::max(worst, distanceToRun(p, b));
    for (const QPointF &p : b)
        worst = std::max(worst, distanceToRun(p, a));
    return worst;
}

// The point at ratio t (0..1) of the run's length.
inline QPointF along(const Run &run, double t)
{
    double total = 0;
    for (size_t i = 1; i < run.size(); ++i)
        total += std::hypot(run[i].x() - run[i - 1].x(), run[i].y() - run[i - 1].y());
    double left = t * total;
    for (size_t i = 1; i < run.size(); ++i) {
        const double len = std::hypot(run[i].x() - run[i - 1].x(), run[i].y() - run[i - 1].y());
        if (left <= len && len > 0)
            return run[i - 1] + (run[i] - run[i - 1]) * (left / len);
        left -= len;
    }
    return run.back();
}

// Empty when the piece runs the run: within tolerance both ways, in the same
// direction (points at the same share of the length lie together).
inline QString compare(const Run &track, const Run &expected, double tolerance)
{
    const double h = hausdorff(track, expected);
    if (!(h <= tolerance))
        return QStringLiteral("Hausdorff distance %1 mm above %2").arg(h).arg(tolerance);
    for (double t : {0.0, 0.2, 0.45, 0.7, 1.0}) {
        const QPointF a = along(track, t), b = along(expected, t);
        const double d = std::hypot(a.x() - b.x(), a.y() - b.y());
        if (d > 20 * tolerance + 0.05)
            return QStringLiteral("at %1 of the length the track is %2 mm away: another direction").arg(t).arg(d);
    }
    return QString();
}

// Every laser-on piece of channel is the matching run, in order and direction.
inline void expectChannelRuns(int channel, const std::vector<Run> &expected, double tolerance)
{
    const std::vector<Piece> pieces = trackPieces(channel);
    ASSERT_EQ(pieces.size(), expected.size()) << "laser-on pieces of channel " << channel;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const QString problem = compare(pieces[i].points, expected[i], tolerance);
        EXPECT_TRUE(problem.isEmpty()) << "channel " << channel << " run " << i << ": " << qPrintable(problem);
    }
}

// Whatever the laser burnt lies on some run that was to be cut.
inline QString burntOnlyWhereCut(const std::vector<Run> &allowed, double tolerance)
{
    for (const Piece &piece : trackPieces(1)) {
        for (const QPointF &p : piece.points) {
            double best = INFINITY;
            for (const Run &r : allowed)
                best = std::min(best, distanceToRun(p, r));
            if (!(best <= tolerance))
                return QStringLiteral("laser on at (%1, %2), %3 mm from any cut").arg(p.x()).arg(p.y()).arg(best);
        }
    }
    return QString();
}

// The property every cutting transcript keeps: no travel with the laser on,
// and the laser off at the end.
inline QString laserOnlyWhereCut(const std::vector<Run> &allowed, double tolerance)
{
    for (int channel : {1, 2}) {
        if (mccsim_laser_on(1, channel) > 0)
            return QStringLiteral("laser channel %1 still on at the end").arg(channel);
    }
    return burntOnlyWhereCut(allowed, tolerance);
}

} // namespace cuttrack
