/*
 * Improves a closed tour by chains of segment reversals and random segment swaps, with node
 * distances supplied through a template parameter. run() loads a start tour, which may come from
 * greedyStart(), then either enumerates a small instance or drains a queue of nodes to search from
 * and goes on to kicks. Every reversal is recorded in m_log, so a fruitless chain or a kick that
 * lengthens the tour is taken back from the log's end. m_length is adjusted by gains rather than
 * summed again, so it must move in step with the tour.
 */
#pragma once

// The search itself, written once for both distance forms.

#include "arraytour.h"
#include "candidates.h"
#include "linkern.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

namespace linkern {

// A tour's length: up to 2^24 edges of up to kMissingEdgeLength each, which an
// int64 cannot hold.
__extension__ using TourLength = __int128;

// Reported lengths beyond the int64 range read as its largest value.
inline std::int64_t reportedLength(TourLength length)
{
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    return length > TourLength(top) ? top : std::int64_t(length);
}

// splitmix64: small, fast and the same sequence on every platform.
class Random
{
public:
    explicit Random(std::uint64_t seed)
        : m_state(seed)
    { }
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must be positive, since the remainder by zero is undefined; the result lies in 0 .. n-1.
    int below(int n) { return int(next() % std::uint64_t(n)); }

private:
    std::uint64_t m_state;
};

// Keeps references to the lengths and candidates, so both must outlive the object; the options are
// copied.
template<class Lengths> class ChainedLk
{
public:
    ChainedLk(int n, const Lengths &lengths, const Candidates &candidates, const Options &options)
        : m_n(n)
        , m_len(lengths)
        , m_cand(candidates)
        , m_opt(options)
        , m_random(options.seed)
    {
        // An edge from a node to itself leaves both members at -1, which no node number equals, so
        // forced() then holds for no pair.
        if (options.forcedA >= 0 && options.forcedB >= 0 && options.forcedA != options.forcedB) {
            m_forcedA = options.forcedA;
            m_forcedB = options.forcedB;
        }
    }

    TourLength tourLength(const std::vector<int> &order) const
    {
        TourLength sum = 0;
        for (std::size_t i = 0; i < order.size(); ++i)
            sum += m_len(order[i], order[i + 1 == order.size() ? 0 : i + 1]);
        return sum;
    }

    // A greedy matching of the candidate edges (the forced edge first), its fragments joined
    // nearest end first.
    std::vector<int> greedyStart() const
    {
        std::vector<int> order;
        if (m_n <= 3) {
            order.resize(std::size_t(m_n));
            std::iota(order.begin(), order.end(), 0);
            return order;
        }
        struct Cand
        {
            std::int64_t len;
            int a, b;
        };
        std::vector<Cand> edges;
        // A pair found in both nodes' lists is taken once, from the lower node; the higher node
        // adds it only when the lower one's list lacks it.
        for (int i = 0; i < m_n; ++i)
            for (int s = m_cand.first[i]; s < m_cand.first[i + 1]; ++s)
                if (i < m_cand.node[s] || !listed(m_cand.node[s], i))
                    edges.push_back({m_cand.length[s], i, m_cand.node[s]});
        std::sort(edges.begin(), edges.end(), [](const Cand &x, const Cand &y) {
            return x.len != y.len ? x.len < y.len : (x.a != y.a ? x.a < y.a : x.b < y.b);
        });
        // Inserted after the sort, so it is taken while both nodes are still free. A listed copy
        // further on is dropped because its ends already share a fragment.
        if (m_forcedA >= 0)
            edges.insert(edges.begin(), Cand {0, m_forcedA, m_forcedB});
        // Each node has two link slots, 2x and 2x+1, filled in that order; root is a union-find
        // forest over the fragments.
        std::vector<int> link(std::size_t(2) * m_n, -1), root(static_cast<std::size_t>(m_n));
        std::iota(root.begin(), root.end(), 0);
        auto find = [&](int x) {
            while (root[x] != x)
                x = root[x] = root[root[x]];
            return x;
        };
        auto degree = [&](int x) { return (link[2 * x] >= 0) + (link[2 * x + 1] >= 0); };
        auto attach = [&](int x, int y) { link[2 * x + (link[2 * x] >= 0)] = y; };
        for (const Cand &e : edges) {
            // A third link would make a branch, and a link inside one fragment would close a ring
            // short of the full tour.
            if (degree(e.a) == 2 || degree(e.b) == 2 || find(e.a) == find(e.b))
                continue;
            attach(e.a, e.b);
            attach(e.b, e.a);
            root[find(e.a)] = find(e.b);
        }
        std::vector<int> ends;
        for (int i = 0; i < m_n; ++i)
            if (degree(i) < 2)
                ends.push_back(i);
        std::vector<char> used(static_cast<std::size_t>(m_n), 0);
        // Follows a fragment from one end and returns the other. A single node has both slots at
        // -1, so it is its own far end.
        auto walk = [&](int from) {
            int prev = -1, cur = from;
            for (;;) {
                used[cur] = 1;
                order.push_back(cur);
                int nx = link[2 * cur] != prev ? link[2 * cur] : link[2 * cur + 1];
                if (nx < 0 || used[nx])
                    return cur;
                prev = cur;
                cur = nx;
            }
        };
        int last = walk(ends.empty() ? 0 : ends[0]);
        for (;;) {
            int bestEnd = -1;
            std::int64_t best = 0;
            // Ends are in node order and only a strictly smaller distance replaces the best, so
            // ties go to the lowest number.
            for (int e : ends) {
                if (used[e])
                    continue;
                const std::int64_t d = m_len(last, e);
                if (bestEnd < 0 || d < best) {
                    best = d;
                    bestEnd = e;
                }
            }
            if (bestEnd < 0)
                break;
            last = walk(bestEnd);
        }
        return order;
    }

    Result run(const std::vector<int> &start)
    {
        Result r;
        r.ok = true;
        m_tour.assign(start);
        m_length = tourLength(start);
        r.startLength = reportedLength(m_length);
        // A limit of 0 counts as a deadline and allows no kicks. The clock is consulted only
        // between kicks, so the first local search runs to its end regardless.
        m_deadline = m_opt.timeLimitSeconds >= 0.0;
        m_t0 = std::chrono::steady_clock::now();
        // Up to three nodes have a single cyclic order, so the start is returned as it is.
        if (m_n <= 8) {
            if (m_n >= 4)
                exactSmall();
        } else {
            localSearchAll();
            r.kicks = kicks();
        }
        r.tour = m_tour.order();
        r.length = reportedLength(m_length);
        return r;
    }

private:
    // Reversing the same positions twice restores the order, so the range alone is enough to undo
    // a flip.
    struct Flip
    {
        ArrayTour::Range range;
        int ends[4]; // the nodes whose tour edges it changed
    };

    bool forced(int a, int b) const
    {
        return (a == m_forcedA && b == m_forcedB) || (a == m_forcedB && b == m_forcedA);
    }
    bool listed(int a, int b) const
    {
        for (int s = m_cand.first[a]; s < m_cand.first[a + 1]; ++s)
            if (m_cand.node[s] == b)
                return true;
        return false;
    }
    bool outOfTime() const
    {
        if (!m_deadline)
            return false;
        const std::chrono::duration<double> t = std::chrono::steady_clock::now() - m_t0;
        return t.count() >= m_opt.timeLimitSeconds;
    }
    bool boundReached() const { return m_opt.lengthBound >= 0 && m_length <= m_opt.lengthBound; }

    // Every tour of up to eight nodes, node 0 first: cheap, and optimal where it matters most.
    void exactSmall()
    {
        std::vector<int> perm(m_tour.order());
        std::sort(perm.begin(), perm.end());
        std::vector<int> best;
        TourLength bestLen = m_length;
        // Fixing the first node leaves 7! = 5040 orders for eight nodes. The continue below still
        // advances the permutation, and best stays empty when nothing is strictly shorter, which
        // keeps the start.
        do {
            if (m_forcedA >= 0) {
                bool kept = false;
                for (int i = 0; i < m_n && !kept; ++i)
                    kept = forced(perm[i], perm[(i + 1) % m_n]);
                if (!kept)
                    continue;
            }
            const TourLength len = tourLength(perm);
            if (len < bestLen) {
                bestLen = len;
                best = perm;
            }
        } while (std::next_permutation(perm.begin() + 1, perm.end()));
        if (!best.empty()) {
            m_tour.assign(best);
            m_length = bestLen;
        }
    }

    void flipPath(int a, int b)
    {
        // The outer neighbours have to be read before the reversal changes them.
        Flip f;
        f.ends[0] = m_tour.prev(a);
        f.ends[1] = a;
        f.ends[2] = b;
        f.ends[3] = m_tour.next(b);
        f.range = m_tour.reversePath(a, b);
        m_log.push_back(f);
    }
    void flipRange(int first, int count)
    {
        Flip f;
        f.range = {first, count};
        // Ranges wrap around the array: with 10 nodes, first 8 and count 4, the last position is
        // 11 % 10 = 1.
        const int last = (first + count - 1) % m_n;
        f.ends[0] = m_tour.at((first + m_n - 1) % m_n);
        f.ends[1] = m_tour.at(first);
        f.ends[2] = m_tour.at(last);
        f.ends[3] = m_tour.at((last + 1) % m_n);
        m_tour.reverseRange(first, count);
        m_log.push_back(f);
    }
    void undoTo(std::size_t mark)
    {
        // Newest first, because each range names positions as they stood when that flip was made.
        while (m_log.size() > mark) {
            m_tour.reverseRange(m_log.back().range.first, m_log.back().range.count);
            m_log.pop_back();
        }
    }

    void push(int node)
    {
        // A node is queued at most once, so a ring of m_n slots cannot overflow.
        if (m_queued[node])
            return;
        m_queued[node] = 1;
        m_queue[m_tail] = node;
        m_tail = m_tail + 1 == m_n ? 0 : m_tail + 1;
        ++m_queueSize;
    }
    int pop()
    {
        const int node = m_queue[m_head];
        m_head = m_head + 1 == m_n ? 0 : m_head + 1;
        --m_queueSize;
        // Cleared on removal, so a move found from this very node can queue it again.
        m_queued[node] = 0;
        return node;
    }

    bool added(int a, int b) const
    {
        for (const auto &e : m_added)
            if ((e.first == a && e.second == b) || (e.first == b && e.second == a))
                return true;
        return false;
    }

    // One level of the Lin-Kernighan search: the tour is read as the path t2 .. t1 whose
    // closing edge (t1, t2) is open; gain is what the removed edges weigh more than the
    // added ones, the open edge counted as removed.
    void search(int t1, int t2, std::int64_t gain, int depth)
    {
        const int breadth = depth == 0 ? kFirstBreadth : 1;
        // Read from the tour at each level, as it decides on which side of t3 the node t4 lies.
        // With tour 0 1 2 3 4 5, t1 = 0, t2 = 1 and t3 = 4, t4 is 3; reversing 1 .. 3 gives 0 3 2
        // 1 4 5, which swaps edges 0-1 and 3-4 for 1-4 and 0-3.
        const bool forward = m_tour.next(t1) == t2;
        const int afterT2 = forward ? m_tour.next(t2) : m_tour.prev(t2);
        struct Step
        {
            int t3, t4;
            std::int64_t gain;
        };
        Step steps[kFirstBreadth];
        int count = 0;
        for (int s = m_cand.first[t2]; s < m_cand.first[t2 + 1]; ++s) {
            // Candidates come nearest first, so once the partial gain is used up no later one can
            // leave any.
            const std::int64_t g1 = gain - m_cand.length[s];
            if (g1 <= 0)
                break;
            const int t3 = m_cand.node[s];
            // Either node is already t2's neighbour: t1 would put the open edge back, and afterT2
            // would make t4 equal to t2.
            if (t3 == t1 || t3 == afterT2)
                continue;
            const int t4 = forward ? m_tour.prev(t3) : m_tour.next(t3);
            // Keeps the forced edge in the tour, and stops a chain from removing an edge it has
            // just added.
            if (forced(t3, t4) || added(t3, t4))
                continue;
            const Step st {t3, t4, g1 + m_len(t3, t4)};
            // Keeps the best steps by falling gain; on a tie the earlier candidate stays ahead. At
            // breadth 3, gains 5, 9, 7 and then 8 leave 9, 8, 7.
            int at = count < breadth ? count++ : breadth;
            if (at == breadth && st.gain <= steps[breadth - 1].gain)
                continue;
            if (at == breadth)
                at = breadth - 1;
            while (at > 0 && steps[at - 1].gain < st.gain) {
                steps[at] = steps[at - 1];
                --at;
            }
            steps[at] = st;
        }
        for (int i = 0; i < count; ++i) {
            const Step st = steps[i];
            const std::size_t mark = m_log.size();
            if (forward)
                flipPath(t2, st.t4);
            else
                flipPath(st.t4, t2);
            m_added.push_back({t2, st.t3});
            // With gain 10, an added edge of 4, a removed one of 7 and a closing one of 5, the
            // open chain stands at 13 and the closed tour saves 8.
            const std::int64_t closed = st.gain - m_len(st.t4, t1);
            if (closed > m_bestGain) {
                m_bestGain = closed;
                m_bestMark = m_log.size();
            }
            if (depth + 1 < kMaxDepth)
                search(t1, st.t4, st.gain, depth + 1);
            m_added.pop_back();
            // Returns with the flips still applied; improveFrom() cuts the log back to m_bestMark,
            // which may lie before the deepest step.
            if (m_bestGain > 0)
                return;
            undoTo(mark);
        }
    }

    bool improveFrom(int t1)
    {
        for (int side = 0; side < 2; ++side) {
            const int t2 = side == 0 ? m_tour.next(t1) : m_tour.prev(t1);
            if (forced(t1, t2))
                continue;
            // During a kick the log already holds earlier flips, so the chain is measured from
            // here and not from zero.
            const std::size_t base = m_log.size();
            m_bestGain = 0;
            m_bestMark = base;
            search(t1, t2, m_len(t1, t2), 0);
            if (m_bestGain > 0) {
                undoTo(m_bestMark);
                m_length -= m_bestGain;
                // Only nodes whose tour edges changed can offer new moves, so just the ends of the
                // surviving flips are queued.
                for (std::size_t i = base; i < m_log.size(); ++i)
                    for (int e : m_log[i].ends)
                        push(e);
                return true;
            }
            undoTo(base);
        }
        return false;
    }

    void drainQueue()
    {
        while (m_queueSize > 0) {
            const int t1 = pop();
            // Ends because lengths are integers and each success shortens the tour by at least 1.
            while (improveFrom(t1)) { }
        }
    }

    void localSearchAll()
    {
        m_queue.assign(std::size_t(m_n), 0);
        m_queued.assign(std::size_t(m_n), 0);
        m_head = m_tail = m_queueSize = 0;
        for (int i = 0; i < m_n; ++i)
            push(m_tour.at(i));
        drainQueue();
        // These moves are final; left in the log, they would be undone by the first rejected kick.
        m_log.clear();
    }

    // Segment swap of two short neighbouring tour pieces (a double bridge): A B C -> A C B,
    // then local search from the six changed ends; kept unless the tour got longer.
    std::int64_t kicks()
    {
        const std::int64_t limit = m_opt.maxKicks < 0 ? std::int64_t(m_n) : m_opt.maxKicks;
        // Both segments together cover at most m_n - 2 positions, so a and d are different nodes.
        // Nine nodes give segments of up to 3.
        const int maxSeg = std::max(1, std::min(kMaxSegment, (m_n - 2) / 2));
        std::int64_t done = 0;
        while (done < limit && !boundReached() && !outOfTime()) {
            ++done;
            const int p = m_random.below(m_n);
            const int l1 = 1 + m_random.below(maxSeg);
            const int l2 = 1 + m_random.below(maxSeg);
            const int q = (p + l1) % m_n, r = (p + l1 + l2) % m_n;
            const int a = m_tour.at(p), b1 = m_tour.at((p + 1) % m_n);
            const int b2 = m_tour.at(q), c1 = m_tour.at((q + 1) % m_n);
            const int c2 = m_tour.at(r), d = m_tour.at((r + 1) % m_n);
            // The attempt still counts as a kick, so the loop ends even if every draw hits the
            // forced edge.
            if (forced(a, b1) || forced(b2, c1) || forced(c2, d))
                continue;
            const TourLength before = m_length;
            m_length +=
                m_len(a, c1) + m_len(c2, b1) + m_len(b2, d) - m_len(a, b1) - m_len(b2, c1) - m_len(c2, d);
            // Reversing each piece and then both together swaps them with their directions kept: 1
            // 2 | 3 4 5 becomes 2 1 | 5 4 3, then 3 4 5 1 2.
            const int first = (p + 1) % m_n;
            flipRange(first, l1);
            flipRange((q + 1) % m_n, l2);
            flipRange(first, l1 + l2);
            for (int e : {a, b1, b2, c1, c2, d})
                push(e);
            drainQueue();
            // An equally long tour is kept, which lets the search drift between ties. Otherwise
            // the whole log goes, the kick's three flips included.
            if (m_length > before) {
                undoTo(0);
                m_length = before;
            }
            m_log.clear();
        }
        return done;
    }

    // Alternatives at the first step only, and short chains: on the drilling instances more
    // kicks a second found shorter tours than a wider or deeper search.
    static constexpr int kFirstBreadth = 3;
    // A chain removes at most 11 edges of up to 2^56 each, so its gain stays below 2^60 and fits
    // an int64, unlike m_length.
    static constexpr int kMaxDepth = 10;
    static constexpr int kMaxSegment = 50; // positions

    int m_n;
    const Lengths &m_len;
    const Candidates &m_cand;
    Options m_opt;
    Random m_random;
    int m_forcedA = -1;
    int m_forcedB = -1;

    ArrayTour m_tour;
    TourLength m_length = 0;
    std::vector<Flip> m_log;
    std::vector<std::pair<int, int>> m_added;
    std::int64_t m_bestGain = 0;
    std::size_t m_bestMark = 0;

    // A ring buffer of nodes still to search from, with m_queued marking those inside it.
    std::vector<int> m_queue;
    std::vector<char> m_queued;
    int m_head = 0, m_tail = 0, m_queueSize = 0;

    bool m_deadline = false;
    std::chrono::steady_clock::time_point m_t0;
};

} // namespace linkern
