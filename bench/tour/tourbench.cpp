// Tour length over the known optimum and time of the tour solver, on the TSPLIB drilling
// instances pcb3038 and pr2392 (EUC_2D lengths) and on random holes.
//   tour_bench [tsplib folder] [seed]

#include "platform/linkern/linkern.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Measures how far the solver's tours lie above a reference length under four time limits. main
// loads each library instance with readTsp, or draws random points, and passes them to report,
// which calls solve once per limit and prints a line for each run. readTsp appends to the vector
// it is given, so main hands it a fresh one per instance, and it fails when the file does not open
// or yields no point. One seed drives both the solver and the random points, so a run can be
// repeated from the seed it prints.
bool readTsp(const std::string &path, std::vector<linkern::Point> &points)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    bool coords = false;
    while (std::getline(in, line)) {
        // rfind with position 0 is a prefix test, so trailing blanks or a carriage return after
        // the keyword do no harm.
        if (line.rfind("NODE_COORD_SECTION", 0) == 0) {
            coords = true;
            continue;
        }
        if (!coords)
            continue;
        if (line.rfind("EOF", 0) == 0)
            break;
        std::istringstream s(line);
        int id;
        linkern::Point p;
        if (s >> id >> p.x >> p.y)
            points.push_back(p);
    }
    return !points.empty();
}

struct Run
{
    std::int64_t length;
    double seconds;
    std::int64_t kicks;
};

Run solve(const std::vector<linkern::Point> &points, double timeLimit, std::uint64_t seed)
{
    linkern::Options o;
    o.seed = seed;
    o.timeLimitSeconds = timeLimit;
    // Any limit from 0 up, 0 included, gets a cap of 2^40 kicks, about 1.1e12, far more than a run
    // of 2 s can make. Only a negative limit passes -1, and report uses none.
    o.maxKicks = timeLimit < 0 ? -1 : std::int64_t(1) << 40;
    const auto t0 = std::chrono::steady_clock::now();
    const linkern::Result r = linkern::solvePoints(points, {}, {}, o);
    const std::chrono::duration<double> t = std::chrono::steady_clock::now() - t0;
    if (!r.ok) {
        std::fprintf(stderr, "solver refused the instance: %s\n", r.error.c_str());
        std::exit(1);
    }
    return {r.length, t.count(), r.kicks};
}

void report(const char *name, const std::vector<linkern::Point> &points, double optimum, std::uint64_t seed,
            const char *optimumNote)
{
    const double limits[] = {0.0, 0.1, 0.5, 2.0};
    for (double limit : limits) {
        const Run r = solve(points, limit, seed);
        // The excess is relative to the reference: a length of 144579 against 137694 prints 5.00
        // %. Against the estimate it can come out negative, as that is no lower bound.
        std::printf("%-10s n %6zu  limit %4.1f s  length %10lld  over %s %6.2f %%  time %.3f s  kicks %lld\n",
                    name, points.size(), limit, (long long)r.length, optimumNote,
                    100.0 * (double(r.length) / optimum - 1.0), r.seconds, (long long)r.kicks);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::string dir = argc > 1 ? argv[1] : PRANIX_TSPLIB_DIR;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    std::printf("seed %llu\n", (unsigned long long)seed);
    struct Instance
    {
        const char *name;
        double optimum;
    };
    for (const Instance inst : {Instance {"pcb3038", 137694}, Instance {"pr2392", 378032}}) {
        std::vector<linkern::Point> points;
        if (!readTsp(dir + "/" + inst.name + ".tsp", points)) {
            std::fprintf(stderr, "cannot read %s/%s.tsp\n", dir.c_str(), inst.name);
            return 1;
        }
        report(inst.name, points, inst.optimum, seed, "optimum");
    }

    // Uniform random holes in a square: the optimum is about 0.7124 * sqrt(n * area) for large n.
    const int n = 10000;
    // With this side the estimate is 0.7124 * 1e8 = 71240000, about 7124 per edge, so rounding
    // lengths to whole numbers hardly shows in the percentage.
    const double side = 1.0e6;
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> coord(0.0, side);
    std::vector<linkern::Point> points(static_cast<std::size_t>(n));
    for (auto &p : points)
        p = {coord(rng), coord(rng)};
    report("random", points, 0.7124 * std::sqrt(double(n) * side * side), seed, "estimate");
    return 0;
}
