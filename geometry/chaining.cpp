/*
 * Orders cutting path pieces into one travel and joins them with connection pieces.
 * chainPathPieces prepares the pieces, lets orderPieces arrange them greedily, and inserts a
 * connection between neighbours. orderPieces keeps the unplaced pieces in a spatial index, scores
 * nearby ones by turning and distance, and may reverse an open piece or start a closed one at
 * another vertex. The current position is passed by reference, so successive calls continue where
 * the last one ended.
 */
#include "geometry/chaining.h"

#include "geometry/pointmath.h"

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

// Gives 0 for straight on, pi / 2 for a right angle and pi for turning back. A leg shorter than
// 1e-6 has no direction and counts as no turn.
double turnAngle(const QPointF &a, const QPointF &b, const QPointF &c)
{
    const QPointF u = b - a;
    const QPointF v = c - b;
    const double lu = std::hypot(u.x(), u.y());
    const double lv = std::hypot(v.x(), v.y());
    if (lu < 1e-6 || lv < 1e-6)
        return 0;
    const double d = u.x() * v.x() + u.y() * v.y();
    // Rounding can push the cosine a hair past 1, where acos has no value.
    const double angle = std::acos(std::min(1.0, std::fabs(d) / (lu * lv)));
    return d < 0 ? M_PI - angle : angle;
}

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BoxPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using Box = bg::model::box<BoxPoint>;
using Entry = std::pair<Box, std::size_t>;
using Tree = bgi::rtree<Entry, bgi::quadratic<16>>;

constexpr double ClosedGap = 0.001; // mm
constexpr double Far = -1e10; // mm, start of a travel from far outside any sheet

bool isClosedPiece(const KPathPiece &p)
{
    return p.size() >= 2 && distance(p.front(), p.back()) < ClosedGap;
}

Box pieceBox(const KPathPiece &p)
{
    double x0 = p.front().x(), y0 = p.front().y(), x1 = x0, y1 = y0;
    for (const QPointF &q : p) {
        x0 = std::min(x0, q.x());
        y0 = std::min(y0, q.y());
        x1 = std::max(x1, q.x());
        y1 = std::max(y1, q.y());
    }
    // The extra margin gives horizontal, vertical and single-point pieces a box with area.
    return Box(BoxPoint(x0, y0), BoxPoint(x1 + 0.001, y1 + 0.001));
}

struct Candidate
{
    std::size_t index = 0;
    int code = 0; // 0 as stored; a > 0 closed, from vertex a; < 0 reversed
    double cost = std::numeric_limits<double>::max();
};

double entryCost(const QPointF &q, const QPointF &c, const QPointF &p, const QPointF &next)
{
    // Turning is in radians and distance weighs 0.01 per mm, so 100 mm cost as much as 1 rad. A
    // start at the current position costs next to nothing whatever the corner, because turnAngle
    // returns 0 for the missing leg.
    return turnAngle(q, c, p) + turnAngle(c, p, next) + 0.01 * distance(p, c);
}

Candidate bestEntry(const KPathPiece &p, std::size_t index, const QPointF &q, const QPointF &c)
{
    Candidate best;
    best.index = index;
    const int n = int(p.size());
    if (isClosedPiece(p)) {
        // The last point repeats the first, so it is left out as a forward start; the backward
        // loop leaves out the first point instead.
        for (int i = 0; i <= n - 2; ++i) {
            const double cost = entryCost(q, c, p[i], p[i + 1]);
            if (cost < best.cost) {
                best.cost = cost;
                best.code = i;
            }
        }
        for (int j = 1; j <= n - 1; ++j) {
            const double cost = entryCost(q, c, p[j], p[j - 1]);
            if (cost < best.cost) {
                best.cost = cost;
                // Encodes start vertex j so that enteredPiece finds it after reversing: with n = 5
                // and j = 3 the code is -4, and -4 + 5 = 1 is where vertex 3 then stands.
                best.code = -(j + 1);
            }
        }
        return best;
    }
    // A single point is entered the same either way.
    const QPointF &second = n > 1 ? p[1] : p[0];
    const QPointF &beforeLast = n > 1 ? p[n - 2] : p[0];
    const double forward = std::min(entryCost(q, c, p[0], second), std::numeric_limits<double>::max());
    const double backward = entryCost(q, c, p[n - 1], beforeLast);
    best.cost = forward;
    if (backward < forward) {
        best.cost = backward;
        // -n becomes 0 in enteredPiece, a plain reversal. On equal cost the stored direction
        // stays.
        best.code = -n;
    }
    return best;
}

KPathPiece enteredPiece(const KPathPiece &piece, int code)
{
    KPathPiece copy = piece;
    if (code < 0) {
        std::reverse(copy.begin(), copy.end());
        code += int(copy.size());
    }
    if (code <= 0)
        return copy;
    // Rotates a closed piece. A B C D A with code 2 gives C D A, then B from the loop, then C
    // again to close it. The loop starts at 1 because the repeated first point is already there.
    KPathPiece out(copy.begin() + code, copy.end());
    for (int i = 1; i < code; ++i)
        out.push_back(copy[i]);
    if (isClosedPiece(copy) && distance(out.front(), out.back()) > ClosedGap)
        out.push_back(out.front());
    return out;
}

// The connection from the end of one piece to the start of the next, with a
// run-out and run-in that grow with the change of direction (at most 0.3 mm).
KPathPiece connection(const KPathPiece &from, const KPathPiece &to)
{
    const QPointF e = from.back();
    const QPointF a = from.size() > 1 ? from[from.size() - 2] : e;
    const QPointF s = to.front();
    const QPointF s2 = to.size() > 1 ? to[1] : s;
    KPathPiece out {e};
    const QPointF d1 = e - a;
    // The run-out continues the last leg by 0.3 * sin(turn / 2) mm: about 0.21 mm at a right
    // angle, nothing when going straight on. A single-point piece gives 0 / 0 here, and the
    // comparison with 0 drops that too.
    const double k1 = std::sin(turnAngle(a, e, s) / 2) * 0.3 / std::hypot(d1.x(), d1.y());
    if (k1 > 0)
        out.push_back(e + k1 * d1);
    // The run-in lies on the first leg of the next piece, extended backwards, so the path arrives
    // at s already in its direction.
    const QPointF d2 = s - s2;
    const double k2 = std::sin(turnAngle(s2, s, e) / 2) * 0.3 / std::hypot(d2.x(), d2.y());
    if (k2 > 0)
        out.push_back(s + k2 * d2);
    out.push_back(s);
    return out;
}

// q is dx / dy, so 0 stands for steep lines, 2 for flat ones, and 1 and 3 for the two diagonals.
// The ranges overlap between 2 and 2.5, where the order of the tests decides: 2.2 gives 1.
int directionClass(double q)
{
    if (q > 0.4 && q < 2.5)
        return 1;
    if (q < -0.4 && q > -2.5)
        return 3;
    if (q > 2 || q < -2)
        return 2;
    return 0;
}

} // namespace

// position is the start of the travel on entry and the end of the last placed piece on return.
// Empty pieces are dropped; with nothing to place, position stays as it was.
std::vector<KPathPiece> orderPieces(const std::vector<KPathPiece> &pieces, QPointF &position)
{
    std::vector<KPathPiece> out;
    Tree tree;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].empty())
            tree.insert(Entry(pieceBox(pieces[i]), i));
    }
    if (tree.empty())
        return out;

    std::vector<Entry> found;
    tree.query(bgi::nearest(BoxPoint(position.x(), position.y()), 1), std::back_inserter(found));
    {
        const KPathPiece &first = pieces[found.front().second];
        // No earlier piece gives a direction yet, so the first one is only turned to begin at its
        // nearer end.
        const bool reverse = distance(position, first.back()) < distance(position, first.front());
        out.push_back(enteredPiece(first, reverse ? -int(first.size()) : 0));
        tree.remove(found.front());
        position = out.back().back();
    }

    while (!tree.empty()) {
        // The queries append, so results of the last round, already removed from the tree, must go
        // first.
        found.clear();
        const Box near(BoxPoint(position.x() - 10, position.y() - 10),
                       BoxPoint(position.x() + 10, position.y() + 10));
        tree.query(bgi::intersects(near), std::back_inserter(found));
        // With nothing within the 10 mm window, the piece with the nearest box is taken, so each
        // round places one piece and the loop ends.
        if (found.empty())
            tree.query(bgi::nearest(BoxPoint(position.x(), position.y()), 1), std::back_inserter(found));
        const KPathPiece &last = out.back();
        const QPointF before = last.size() > 1 ? last[last.size() - 2] : position;
        Candidate best;
        std::size_t bestSlot = 0;
        for (std::size_t k = 0; k < found.size(); ++k) {
            const Candidate c = bestEntry(pieces[found[k].second], found[k].second, before, position);
            // The first candidate is accepted whatever its cost, so best names a piece that is
            // still in the tree.
            if (k == 0 || c.cost < best.cost) {
                best = c;
                bestSlot = k;
            }
        }
        out.push_back(enteredPiece(pieces[best.index], best.code));
        tree.remove(found[bestSlot]);
        position = out.back().back();
    }
    return out;
}

std::vector<KPathPiece> chainPathPieces(const std::vector<KPathPiece> &input)
{
    std::vector<KPathPiece> pieces;
    // One piece of more than 9 points keeps all pieces whole. Otherwise each is cut into two-point
    // lines, and a piece of one point yields nothing.
    const bool allShort =
        std::all_of(input.begin(), input.end(), [](const KPathPiece &p) { return p.size() <= 9; });
    for (const KPathPiece &p : input) {
        if (p.empty())
            continue;
        if (!allShort) {
            pieces.push_back(p);
            continue;
        }
        for (std::size_t i = 1; i < p.size(); ++i)
            pieces.push_back({p[i - 1], p[i]});
    }

    std::vector<KPathPiece> ordered;
    QPointF position(Far, Far);
    const bool allLines =
        std::all_of(pieces.begin(), pieces.end(), [](const KPathPiece &p) { return p.size() == 2; });
    if (!allLines) {
        ordered = orderPieces(pieces, position);
    } else {
        // Line pieces travel class by class of direction, so that a flying cut
        // runs many parallel lines in one sweep.
        std::vector<std::pair<double, std::size_t>> slopes;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const QPointF &a = pieces[i][0];
            const QPointF &b = pieces[i][1];
            // The quotient is the same for both directions of a line. Horizontal lines would
            // divide by 0 and get the largest value, which puts them in class 2.
            const double q =
                a.y() == b.y() ? std::numeric_limits<double>::max() : (a.x() - b.x()) / (a.y() - b.y());
            slopes.emplace_back(q, i);
        }
        std::stable_sort(slopes.begin(), slopes.end(),
                         [](const auto &l, const auto &r) { return l.first < r.first; });
        std::vector<KPathPiece> classes[4];
        for (const auto &s : slopes)
            classes[directionClass(s.first)].push_back(pieces[s.second]);
        // position carries over, so each class starts near the end of the one before.
        for (const std::vector<KPathPiece> &c : classes) {
            const std::vector<KPathPiece> part = orderPieces(c, position);
            ordered.insert(ordered.end(), part.begin(), part.end());
        }
    }

    std::vector<KPathPiece> out;
    for (const KPathPiece &p : ordered) {
        if (!out.empty())
            out.push_back(connection(out.back(), p));
        out.push_back(p);
    }
    return out;
}
