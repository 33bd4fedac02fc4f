// Samples per CPU second of the path interpolation on long contours, beside
// the sampled motion time and the analytic minimum time of a jerk-limited
// move of the same length (a straight line: T = L/v + v/a + a/j).
// Real time needs 1000 samples a second at a 1 ms period.

#include "geometry/interpolation.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void appendArc(KPathPoints &out, double cx, double cy, double r, double from, double to, int steps)
{
    for (int i = 0; i <= steps; ++i) {
        const double a = from + (to - from) * i / steps;
        out.push_back(QPointF(cx + r * std::cos(a), cy + r * std::sin(a)));
    }
}

// Outline of a w x h plate with rounded corners of radius r, counter-clockwise
// from the middle of its bottom edge, as a polyline of 0.05 mm chord error.
KPathPoints roundedPlate(double x, double y, double w, double h, double r)
{
    const int arcSteps = 12;
    KPathPoints out {QPointF(x + w / 2, y)};
    appendArc(out, x + w - r, y + r, r, -M_PI / 2, 0, arcSteps);
    appendArc(out, x + w - r, y + h - r, r, 0, M_PI / 2, arcSteps);
    appendArc(out, x + r, y + h - r, r, M_PI / 2, M_PI, arcSteps);
    appendArc(out, x + r, y + r, r, M_PI, 3 * M_PI / 2, arcSteps);
    out.push_back(out.front());
    return out;
}

KPathPoints hole(double cx, double cy, double r)
{
    KPathPoints out;
    appendArc(out, cx, cy, r, 0, 2 * M_PI, 72);
    return out;
}

// A sheet of parts, each a plate with two round holes and a square window;
// inner contours before their outline. About 10 m of cut.
std::vector<KPathPoints> nestedSheet()
{
    std::vector<KPathPoints> paths;
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 5; ++col) {
            const double x = col * 90.0, y = row * 70.0;
            paths.push_back(hole(x + 20, y + 30, 8));
            paths.push_back(hole(x + 60, y + 30, 8));
            paths.push_back({QPointF(x + 35, y + 45), QPointF(x + 45, y + 45), QPointF(x + 45, y + 55),
                             QPointF(x + 35, y + 55), QPointF(x + 35, y + 45)});
            paths.push_back(roundedPlate(x, y, 80, 60, 5));
        }
    }
    return paths;
}

double cutLength(const std::vector<KPathPoints> &paths)
{
    double length = 0;
    for (const KPathPoints &p : paths) {
        for (size_t i = 1; i < p.size(); ++i)
            length += std::hypot(p[i].x() - p[i - 1].x(), p[i].y() - p[i - 1].y());
    }
    return length;
}

// The cut and the moves between the paths, which the joined motion travels too.
double travelLength(const std::vector<KPathPoints> &paths)
{
    double length = 0;
    const QPointF *last = nullptr;
    for (const KPathPoints &p : paths) {
        for (const QPointF &q : p) {
            if (last)
                length += std::hypot(q.x() - last->x(), q.y() - last->y());
            last = &q;
        }
    }
    return length;
}

void run(benchmark::State &state, const KInterpolationParams &params, const std::vector<KPathPoints> &paths)
{
    const std::atomic<bool> stop {false};
    size_t samples = 0;
    for (auto _ : state) {
        const std::vector<KPathPoints> lists = interpolateCutPaths(params, paths, stop);
        samples = 0;
        for (const KPathPoints &l : lists)
            samples += l.size();
        benchmark::DoNotOptimize(samples);
    }
    const double length = travelLength(paths);
    const double jerk = params.jerk * 1e4; // units/s^3
    const double minimum =
        length / params.lineSpeed + params.lineSpeed / params.lineAccelerate + params.lineAccelerate / jerk;
    const double sampled = double(samples - 1) * params.period;
    state.counters["cut_mm"] = cutLength(paths);
    state.counters["travel_mm"] = length;
    state.counters["samples_per_cpu_s"] =
        benchmark::Counter(double(samples) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["sampled_s"] = sampled;
    state.counters["minimum_s"] = minimum;
    state.counters["sampled_over_minimum"] = sampled / minimum;
}

const KInterpolationParams kNormal(200, 2000, 0.05, 0.05, 6, 0.001);
const KInterpolationParams kFast(1000, 20000, 0.05, 0.05, 20, 0.001);

void BM_NestedSheet(benchmark::State &state)
{
    static const std::vector<KPathPoints> sheet = nestedSheet();
    run(state, state.range(0) ? kFast : kNormal, sheet);
}
BENCHMARK(BM_NestedSheet)->Arg(0)->Arg(1)->ArgName("fast")->Unit(benchmark::kMillisecond);

void BM_StraightLine10m(benchmark::State &state)
{
    run(state, state.range(0) ? kFast : kNormal, {{QPointF(0, 0), QPointF(10000, 0)}});
}
BENCHMARK(BM_StraightLine10m)->Arg(0)->Arg(1)->ArgName("fast")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
