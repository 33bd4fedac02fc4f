/*
 * Runs both solver forms on random, grid, circle, ring and malformed inputs and compares the
 * results with independently computed answers. The helpers recompute tour lengths, look for edges
 * and enumerate small instances, so the lengths the solver reports are not taken on trust. Tests
 * with a known optimum use the default options apart from the metric, and so depend on the default
 * seed and kick count. Only the first test draws a new seed on each run; the others use fixed
 * inputs.
 */
#include "platform/linkern/linkern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

using namespace linkern;

namespace {

std::int64_t closedLength(const std::vector<int> &tour, const std::function<std::int64_t(int, int)> &len)
{
    std::int64_t sum = 0;
    // An empty tour never enters the loop, so the remainder by its size is not evaluated.
    for (std::size_t i = 0; i < tour.size(); ++i)
        sum += len(tour[i], tour[(i + 1) % tour.size()]);
    return sum;
}

// Takes the tour by value because it sorts it.
bool isPermutation(std::vector<int> tour, int n)
{
    std::vector<int> want(static_cast<std::size_t>(n));
    std::iota(want.begin(), want.end(), 0);
    std::sort(tour.begin(), tour.end());
    return tour == want;
}

bool hasEdge(const std::vector<int> &tour, int a, int b)
{
    for (std::size_t i = 0; i < tour.size(); ++i) {
        // The wrap counts the closing pair as an edge, and either direction matches.
        const int x = tour[i], y = tour[(i + 1) % tour.size()];
        if ((x == a && y == b) || (x == b && y == a))
            return true;
    }
    return false;
}

// The shortest tour that keeps the edge (a, b); -1 for none.
std::int64_t bruteForceOptimum(int n, const std::function<std::int64_t(int, int)> &len, int a, int b)
{
    // Without nodes, p.begin() + 1 below would point past the end.
    if (n == 0)
        return 0;
    std::vector<int> p(static_cast<std::size_t>(n));
    std::iota(p.begin(), p.end(), 0);
    std::int64_t best = -1;
    // The first node stays in place, since rotating a cycle does not change its length. A skipped
    // order still reaches next_permutation, as continue jumps to the loop condition.
    do {
        if (a >= 0 && !hasEdge(p, a, b))
            continue;
        const std::int64_t l = closedLength(p, len);
        if (best < 0 || l < best)
            best = l;
    } while (std::next_permutation(p.begin() + 1, p.end()));
    return best;
}

std::vector<Point> gridPoints(int cols, int rows, double pitch)
{
    std::vector<Point> pts;
    // Points are numbered row by row, so the one in row r and column c is node r * cols + c.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            pts.push_back({c * pitch, r * pitch});
    return pts;
}

std::vector<Edge> completeGraph(int n, const std::function<std::int64_t(int, int)> &len)
{
    std::vector<Edge> edges;
    // Lists each pair once, from its lower node. Lengths are narrowed to int, so len must stay
    // within that range.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            edges.push_back({i, j, int(len(i, j))});
    return edges;
}

} // namespace

// Both forms, random instances of many sizes, random start tours with one forced edge: the
// result is a permutation, keeps the forced edge, reports its true length and is never longer
// than its start (the graph form's lengths are not even metric).
TEST(Linkern, TourIsPermutationKeepsForcedEdgeAndNeverGrows)
{
    // A new seed each run widens the coverage over time; it is printed so that a failing run can
    // be repeated.
    const unsigned seed = std::random_device {}();
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    // The sizes reach both sides of the solver's limits: up to 3 nodes nothing is searched, up to
    // 8 all orders are tried, and beyond that local search and kicks take over.
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 9, 12, 40, 300}) {
        for (bool graph : {false, true}) {
            SCOPED_TRACE("n " + std::to_string(n) + (graph ? " graph" : " points"));
            std::vector<Point> pts;
            std::uniform_real_distribution<double> coord(0.0, 100.0);
            for (int i = 0; i < n; ++i)
                pts.push_back({coord(rng), coord(rng)});
            std::vector<int> weight(std::size_t(n) * std::size_t(n));
            std::uniform_int_distribution<int> w(0, 1000);
            // Both halves of the matrix get the same weight, as edges have no direction.
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < i; ++j)
                    weight[std::size_t(i) * n + j] = weight[std::size_t(j) * n + i] = w(rng);
            std::function<std::int64_t(int, int)> len = [&](int a, int b) -> std::int64_t {
                if (a == b)
                    return 0;
                return graph ? weight[std::size_t(a) * n + b] : pointDistance(pts[a], pts[b], {});
            };
            std::vector<int> start(static_cast<std::size_t>(n));
            std::iota(start.begin(), start.end(), 0);
            std::shuffle(start.begin(), start.end(), rng);
            Options o;
            o.seed = rng();
            if (n >= 2) {
                // Drawing the last position picks the closing pair of the start tour, so that edge
                // gets forced as well.
                const int at = int(rng() % unsigned(n));
                o.forcedA = start[std::size_t(at)];
                o.forcedB = start[std::size_t((at + 1) % n)];
            }
            Result r;
            if (graph)
                r = solveGraph(n, completeGraph(n, len), start, o);
            else
                r = solvePoints(pts, {}, start, o);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_TRUE(isPermutation(r.tour, n));
            if (n >= 2) {
                EXPECT_TRUE(hasEdge(r.tour, o.forcedA, o.forcedB));
            }
            // Compares against a fresh sum, which would expose a running length that had drifted
            // from the tour.
            EXPECT_EQ(r.length, closedLength(r.tour, len));
            EXPECT_EQ(r.startLength, closedLength(start, len));
            EXPECT_LE(r.length, r.startLength);
            // At 7 nodes the reference tries 6! = 720 orders, few enough to enumerate on each run.
            if (n <= 7) {
                EXPECT_EQ(r.length, bruteForceOptimum(n, len, o.forcedA, o.forcedB))
                    << "small tours are optimal";
            }
        }
    }
}

// The closed tour of an even number of rows of a grid goes along the rows and back up one
// column: rows * cols * pitch, which no tour beats.
TEST(Linkern, EvenGridComesOutOptimal)
{
    struct Case
    {
        int cols, rows;
        bool graphForm;
    };
    for (const Case c : {Case {4, 4, false}, Case {5, 6, false}, Case {10, 10, false}, Case {30, 20, false},
                         Case {7, 8, true}, Case {15, 12, true}}) {
        SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
        const double pitch = 2.5;
        // One step of 2.5 becomes a length of 250, while a diagonal step becomes 354, so a tour of
        // straight steps alone is the shortest possible.
        const PointMetric metric {1.0, 100.0};
        const auto pts = gridPoints(c.cols, c.rows, pitch);
        const int n = int(pts.size());
        std::vector<int> start(static_cast<std::size_t>(n));
        std::iota(start.begin(), start.end(), 0);
        // The fixed seed gives the same shuffle each run, so the outcome does not vary between
        // runs of one build.
        std::shuffle(start.begin(), start.end(), std::mt19937(7));
        Result r;
        if (c.graphForm) {
            r = solveGraph(
                n, completeGraph(n, [&](int a, int b) { return pointDistance(pts[a], pts[b], metric); }),
                start, Options());
        } else {
            r = solvePoints(pts, metric, start, Options());
        }
        ASSERT_TRUE(r.ok) << r.error;
        // A tour has as many edges as points, each at least 250 long: 5 x 6 points give 30 * 250 =
        // 7500.
        EXPECT_EQ(r.length, std::int64_t(c.cols * c.rows * 250));
    }
}

// Points on a circle: the only optimal tour is the polygon around it.
TEST(Linkern, CircleComesOutAsItsPerimeter)
{
    // Nine is the smallest size that goes through local search instead of the enumeration.
    for (int n : {9, 60, 500}) {
        SCOPED_TRACE(n);
        std::vector<Point> pts;
        for (int i = 0; i < n; ++i) {
            const double a = 2.0 * M_PI * i / n;
            pts.push_back({50.0 * std::cos(a), 50.0 * std::sin(a)});
        }
        std::vector<int> around(static_cast<std::size_t>(n));
        std::iota(around.begin(), around.end(), 0);
        // The large scale keeps three decimals of each chord, so rounding hardly blurs the
        // difference between tours.
        const PointMetric metric {1.0, 1000.0};
        const auto len = [&](int a, int b) { return pointDistance(pts[a], pts[b], metric); };
        std::vector<int> shuffled = around;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(n));
        const Result fromShuffle = solvePoints(pts, metric, shuffled, Options());
        // An empty start tour makes the solver build its own, so both ways of starting must reach
        // the same length.
        const Result fromGreedy = solvePoints(pts, metric, {}, Options());
        ASSERT_TRUE(fromShuffle.ok && fromGreedy.ok);
        EXPECT_EQ(fromShuffle.length, closedLength(around, len));
        EXPECT_EQ(fromGreedy.length, closedLength(around, len));
        // The perimeter is n chords of 2 * 50 * sin(pi / n). Rounding shifts each by at most
        // 0.0005, well inside the tolerance of 0.001 per edge.
        EXPECT_NEAR(fromShuffle.length / 1000.0, 2.0 * n * 50.0 * std::sin(M_PI / n), 0.001 * n);
    }
}

TEST(Linkern, SameSeedSameTour)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(0.0, 1000.0);
    std::vector<Point> pts(800);
    for (Point &p : pts)
        p = {coord(rng), coord(rng)};
    // No time limit is set, as a clock would make the number of kicks differ between the two
    // calls.
    Options o;
    o.seed = 42;
    const Result a = solvePoints(pts, {}, {}, o);
    const Result b = solvePoints(pts, {}, {}, o);
    EXPECT_EQ(a.tour, b.tour);
    // The default is one kick per node, and with neither a bound nor a deadline all 800 are made.
    EXPECT_EQ(a.kicks, 800);
}

// More nodes than the length matrix takes: the listed pairs go to a hash, and the tour
// follows the only listed ring even from a start that leaves it everywhere.
TEST(Linkern, SparseGraphTourAvoidsUnlistedPairs)
{
    const int n = 5000;
    std::vector<Edge> ring;
    // Lengths run through 3 .. 7 and average 5, so the whole ring measures 25000.
    for (int i = 0; i < n; ++i)
        ring.push_back({i, (i + 1) % n, 3 + i % 5});
    std::int64_t ringLength = 0;
    for (const Edge &e : ring)
        ringLength += e.length;
    const Result greedy = solveGraph(n, ring, {}, Options());
    ASSERT_TRUE(greedy.ok);
    // A single unlisted pair would add 2^56, so equality shows that the tour uses ring edges only.
    EXPECT_EQ(greedy.length, ringLength);

    // Every second node swapped with its neighbour: half the tour's pairs are unlisted.
    std::vector<int> start(static_cast<std::size_t>(n));
    std::iota(start.begin(), start.end(), 0);
    // The start begins 1 0 2 3 5 4 6 7: pairs 1-0 and 2-3 are on the ring, 0-2 and 3-5 are not.
    for (int i = 0; i + 1 < n; i += 4)
        std::swap(start[std::size_t(i)], start[std::size_t(i + 1)]);
    const Result fixed = solveGraph(n, ring, start, Options());
    ASSERT_TRUE(fixed.ok);
    EXPECT_EQ(fixed.length, ringLength);
    // 2500 unlisted pairs weigh more than an int64 holds: reported as its largest value.
    EXPECT_EQ(fixed.startLength, std::numeric_limits<std::int64_t>::max());
}

TEST(Linkern, RefusesBadInput)
{
    const std::vector<Edge> edges {{0, 1, 5}, {1, 2, 5}, {2, 3, 5}, {3, 0, 5}};
    // Nodes 0 and 2 are both in range but not neighbours in the start 0 1 2 3, so only the start
    // tour check can refuse this edge.
    Options forced;
    forced.forcedA = 0;
    forced.forcedB = 2;
    struct Case
    {
        const char *what;
        int n;
        std::vector<Edge> edges;
        std::vector<int> start;
        Options options;
    };
    const Case cases[] = {
        {"not a permutation", 4, edges, {0, 1, 1, 3}, Options()},
        {"short start", 4, edges, {0, 1, 2}, Options()},
        {"forced edge not in start", 4, edges, {0, 1, 2, 3}, forced},
        {"edge outside the nodes", 4, {{0, 4, 1}}, {}, Options()},
        {"negative length", 4, {{0, 1, -1}}, {}, Options()},
    };
    for (const Case &c : cases) {
        // Each case departs from valid input in one respect, and what names it if the expectation
        // fails.
        const Result r = solveGraph(c.n, c.edges, c.start, c.options);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
    }
    EXPECT_FALSE(solvePoints({{0, 0}, {std::nan(""), 1}}, {}, {}, Options()).ok);
    // Lengths that would pass the unlisted-pair length, or the double range.
    EXPECT_FALSE(solvePoints({{0, 0}, {1e17, 0}}, {}, {}, Options()).ok);
    // The difference of the two coordinates overflows to infinity, which the extent check must
    // turn into a refusal.
    EXPECT_FALSE(solvePoints({{-1e308, 0}, {1e308, 0}}, {}, {}, Options()).ok);
    PointMetric scaled;
    // Brings a distance of 1e6 to 1e18, above the limit of 2^55, about 3.6e16.
    scaled.lengthScale = 1e12;
    EXPECT_FALSE(solvePoints({{0, 0}, {1e6, 0}}, scaled, {}, Options()).ok);
    // The same points pass with the default metric, so the refusal above came from the scale
    // alone.
    EXPECT_TRUE(solvePoints({{0, 0}, {1e6, 0}}, {}, {}, Options()).ok);
}
