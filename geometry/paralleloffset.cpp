/*
 * Offsets a polyline of lines and arcs by cutting its raw offset into pieces and joining those
 * that keep their distance from the source. offsetBulgePolyline checks and prepares the source,
 * and offsetPrepared then slices, stitches, cleans and verifies. A closed source without
 * self-crossings is cut at the raw offset's own crossings; other sources are also cut where the
 * offset to the opposite side meets it. Segment numbers link polylines, cut points and spatial
 * indexes, so an index must be built from the very polyline it is used with.
 */
#include "paralleloffset.h"

#include "bulgeintersect.h"
#include "offsetsource.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace KBulgeTolerance;

// Points where a raw offset is to be cut, grouped by raw segment (ascending)
// and, within a segment, by squared distance from its start vertex.
class CutPointLookup
{
public:
    // Filled in two phases: add collects points in any order, then finish groups and sorts them.
    // count, point and empty give answers only after finish.
    explicit CutPointLookup(std::size_t segmentCount)
        : m_count(segmentCount)
    { }

    void add(std::size_t segment, KVec2 point)
    {
        if (segment < m_count)
            m_pending.push_back({segment, point});
    }

    // A counting sort by segment. Points on segments 2, 0 and 2 of three give the counts 0, 1, 0,
    // 2 and the running sums 0, 1, 1, 3, so segment 2 owns positions 1 and 2 and segment 1 owns
    // none.
    void finish(const KBulgePolyline &raw)
    {
        m_first.assign(m_count + 1, 0);
        for (const Entry &e : m_pending)
            ++m_first[e.segment + 1];
        for (std::size_t i = 0; i < m_count; ++i)
            m_first[i + 1] += m_first[i];
        m_points.resize(m_pending.size());
        std::vector<std::size_t> fill(m_first.begin(), m_first.end() - 1);
        for (const Entry &e : m_pending)
            m_points[fill[e.segment]++] = e.point;
        m_pending.clear();
        for (std::size_t s = 0; s < m_count; ++s) {
            const KVec2 start = raw[s].pos();
            // On a line, and on an arc of up to a half turn, distance from the start grows along
            // the segment, so this is also the order of travel.
            std::sort(
                m_points.begin() + m_first[s], m_points.begin() + m_first[s + 1],
                [&](KVec2 a, KVec2 b) { return squaredDistance(a, start) < squaredDistance(b, start); });
        }
    }

    bool empty() const { return m_points.empty(); }
    std::size_t segmentCount() const { return m_count; }
    std::size_t count(std::size_t segment) const
    {
        return segment < m_count ? m_first[segment + 1] - m_first[segment] : 0;
    }
    // Does no range check: k must be below count(segment).
    KVec2 point(std::size_t segment, std::size_t k) const { return m_points[m_first[segment] + k]; }

private:
    struct Entry
    {
        std::size_t segment;
        KVec2 point;
    };
    std::size_t m_count;
    std::vector<Entry> m_pending;
    std::vector<std::size_t> m_first;
    std::vector<KVec2> m_points;
};

// Bundles what the tests of one slicing run need. It keeps references, so the polylines and the
// index must outlive it, and the queries share one stack to avoid allocating for each point.
struct SliceContext
{
    SliceContext(const KBulgePolyline &src, const KHilbertBoxIndex &srcIndex, const KBulgePolyline &rawOffset,
                 double distance)
        : source(src)
        , sourceIndex(srcIndex)
        , raw(rawOffset)
        , d(distance)
    {
        stack.reserve(8);
    }

    const KBulgePolyline &source;
    const KHilbertBoxIndex &sourceIndex;
    const KBulgePolyline &raw;
    double d;
    std::vector<std::size_t> stack;

    bool valid(KVec2 p) { return pointValidForOffset(source, d, sourceIndex, p, stack); }
    bool crosses(const KBulgeVertex &a, const KBulgeVertex &b)
    {
        return segmentCrossesSource(source, sourceIndex, a, b, stack);
    }
};

// What a slice must have to be kept.
struct SliceRules
{
    bool loopLength = false; // a slice that closes on itself must be longer than 0.01 mm
    double minLength = 0; // mm; shorter slices are dropped
};

// Takes the slice over and drops it silently when it has fewer than two vertices or breaks a rule.
void emitSlice(std::size_t startIndex, KBulgePolyline &&slice, SliceRules rules,
               std::vector<KPolylineSlice> &out)
{
    if (slice.size() < 2)
        return;
    // The negated comparison drops a closed slice whose length is NaN as well.
    if (rules.loopLength && fuzzyEqual(slice[0].pos(), slice.lastVertex().pos()) &&
        !(polylinePathLength(slice) > 0.01))
        return;
    if (rules.minLength > 0 && polylinePathLength(slice) < rules.minLength)
        return;
    out.push_back({startIndex, std::move(slice)});
}

// Cuts the raw offset at the lookup's points and keeps the pieces that stay
// at distance. An open raw offset ends its walks at its last vertex.
void sliceAtCutPoints(SliceContext &ctx, const CutPointLookup &lookup, SliceRules rules,
                      std::vector<KPolylineSlice> &out)
{
    const KBulgePolyline &raw = ctx.raw;
    const std::size_t n = raw.size();
    const bool wraps = raw.isClosed();
    for (std::size_t i = 0; i < lookup.segmentCount(); ++i) {
        const std::size_t k = lookup.count(i);
        if (k == 0)
            continue;
        const KBulgeVertex &start = raw[i];
        const KBulgeVertex &next = raw[raw.nextWrappingIndex(i)];

        if (k != 1) {
            // The split vertex carries the bulge of the rest of the segment, so every further
            // split starts from the previous cut and not from the segment's start.
            KBulgeVertex prev = splitSegmentAtPoint(start, next, lookup.point(i, 0)).splitVertex;
            for (std::size_t m = 1; m < k; ++m) {
                const KSplitResult split = splitSegmentAtPoint(prev, next, lookup.point(i, m));
                const KBulgeVertex u = split.updatedStart;
                const KBulgeVertex s = split.splitVertex;
                // Moves on before the test for coinciding points; otherwise a skipped pair would
                // leave the next split starting from the wrong bulge.
                prev = s;
                if (fuzzyEqual(u.pos(), s.pos(), Precision))
                    continue;
                // Both ends can keep the distance while the middle comes too near the source, so
                // the midpoint is tested too, and the piece must not meet the source itself.
                if (ctx.valid(u.pos()) && ctx.valid(s.pos()) && ctx.valid(segmentMidpoint(u, s)) &&
                    !ctx.crosses(u, s)) {
                    KBulgePolyline piece(false);
                    piece.pushVertex(u);
                    piece.pushVertex(s);
                    emitSlice(i, std::move(piece), rules, out);
                }
            }
        }

        const KVec2 last = lookup.point(i, k - 1);
        // A walk that starts at a point too near the source could not be kept, so it is not begun.
        if (!ctx.valid(last))
            continue;
        KBulgePolyline slice(false);
        // The slice begins at the last cut with the remaining bulge, which leads on to the
        // segment's end.
        slice.pushVertex(splitSegmentAtPoint(start, next, last).splitVertex);
        std::size_t index = i + 1;
        if (index == n && wraps)
            index = 0;
        // One failed test discards the whole walk and not just its tail, since a slice must run
        // from cut to cut, or to the end of an open raw offset.
        bool keep = true;
        for (std::size_t loopCount = 0; index < n; ++loopCount) {
            if (!ctx.valid(raw[index].pos()) || ctx.crosses(slice.lastVertex(), raw[index])) {
                keep = false;
                break;
            }
            slice.addOrReplaceVertex(raw[index], Precision);
            // The first cut on this segment ends the walk. In a closed raw offset the walk meets
            // one at the latest when it comes back to segment i, which has a cut itself.
            if (lookup.count(index) > 0) {
                const KVec2 q = lookup.point(index, 0);
                if (!ctx.valid(q)) {
                    keep = false;
                    break;
                }
                const KBulgeVertex u =
                    splitSegmentAtPoint(slice.lastVertex(), raw[raw.nextWrappingIndex(index)], q)
                        .updatedStart;
                if (!ctx.valid(segmentMidpoint(u, {q.x, q.y, 0}))) {
                    keep = false;
                    break;
                }
                // The last vertex takes the bulge trimmed to the part before q; with the full
                // bulge the arc would bend too far for its shorter chord.
                slice.lastVertex() = u;
                slice.addOrReplaceVertex({q.x, q.y, 0}, Precision);
                break;
            }
            // Here an open raw offset ends its walk at its last vertex without a cut, and the
            // slice is still kept.
            if (index + 1 == n && !wraps)
                break;
            index = raw.nextWrappingIndex(index);
            if (loopCount > n)
                break;
        }
        if (keep)
            emitSlice(i, std::move(slice), rules, out);
    }
}

// Slices are open polylines, so a closed raw offset is opened and its first vertex repeated at the
// end. stitchOffsetSlices recognises the matching ends and closes it again.
KPolylineSlice wholeRawOffset(const KBulgePolyline &raw, bool closeIt)
{
    KPolylineSlice slice;
    slice.startIndex = KPolylineSlice::WholeRawOffset;
    slice.polyline = raw;
    slice.polyline.setClosed(false);
    if (closeIt) {
        KBulgeVertex first = raw[0];
        first.bulge = 0;
        slice.polyline.pushVertex(first);
    }
    return slice;
}

std::vector<KPolylineSlice> sliceClosed(const KBulgePolyline &source, const KHilbertBoxIndex &sourceIndex,
                                        const KBulgePolyline &raw, double d)
{
    std::vector<KPolylineSlice> out;
    if (raw.size() < 2)
        return out;
    SliceContext ctx(source, sourceIndex, raw, d);
    const KHilbertBoxIndex rawIndex = buildSegmentIndex(raw);
    const std::vector<KSegmentIntersect> self = allSelfIntersects(raw, rawIndex);
    // Without a crossing there is nothing to cut, and the first vertex decides whether the raw
    // offset is kept whole or dropped.
    if (self.empty()) {
        if (ctx.valid(raw[0].pos()))
            out.push_back(wholeRawOffset(raw, true));
        return out;
    }
    CutPointLookup lookup(raw.segmentCount());
    // A crossing lies on two segments and must cut both; otherwise a walk on the other segment
    // would run straight through it.
    for (const KSegmentIntersect &si : self) {
        lookup.add(si.sIndex1, si.pos);
        lookup.add(si.sIndex2, si.pos);
    }
    lookup.finish(raw);
    sliceAtCutPoints(ctx, lookup, SliceRules {true, Offset}, out);
    return out;
}

// Handles open sources and closed ones declared to cross themselves. Cuts come from the circles
// round an open source's ends, the raw offset's own crossings and its meetings with the offset on
// the other side.
std::vector<KPolylineSlice> sliceDual(const KBulgePolyline &source, const KHilbertBoxIndex &sourceIndex,
                                      const KBulgePolyline &raw, const KBulgePolyline &dualRaw, double d)
{
    std::vector<KPolylineSlice> out;
    if (raw.size() < 2)
        return out;
    SliceContext ctx(source, sourceIndex, raw, d);
    const KHilbertBoxIndex rawIndex = buildSegmentIndex(raw);
    CutPointLookup lookup(raw.segmentCount());
    if (!source.isClosed()) {
        for (const KEndCircleIntersect &e : endCircleIntersects(raw, d, source[0].pos(), rawIndex))
            lookup.add(e.segment, e.pos);
        for (const KEndCircleIntersect &e : endCircleIntersects(raw, d, source.lastVertex().pos(), rawIndex))
            lookup.add(e.segment, e.pos);
    }
    for (const KSegmentIntersect &si : allSelfIntersects(raw, rawIndex)) {
        lookup.add(si.sIndex1, si.pos);
        lookup.add(si.sIndex2, si.pos);
    }
    // raw is passed first, so sIndex1 refers to it. Segments of dualRaw are not cut, because no
    // slices are taken from it.
    const KIntersectSet dual = findIntersects(raw, dualRaw, rawIndex);
    for (const KSegmentIntersect &si : dual.intersects)
        lookup.add(si.sIndex1, si.pos);
    // Where the two run along each other there is no single crossing, so both ends of the shared
    // stretch become cuts.
    for (const KSegmentOverlap &so : dual.overlaps) {
        lookup.add(so.sIndex1, so.point1);
        lookup.add(so.sIndex1, so.point2);
    }
    lookup.finish(raw);

    if (lookup.empty()) {
        if (ctx.valid(raw[0].pos()))
            out.push_back(wholeRawOffset(raw, source.isClosed()));
        return out;
    }

    const SliceRules rules {false, Offset};
    // sliceAtCutPoints starts its walks at cuts, so the stretch before the first cut of an open
    // raw offset has to be collected here. A failed test leaves the loop without emitting
    // anything.
    if (!source.isClosed()) {
        // The piece from the start of the raw offset up to its first cut.
        KBulgePolyline first(false);
        for (std::size_t index = 0; index + 1 < raw.size(); ++index) {
            if (lookup.count(index) == 0) {
                if (!ctx.valid(raw[index].pos()) ||
                    (index > 0 && ctx.crosses(first.lastVertex(), raw[index])))
                    break;
                first.addOrReplaceVertex(raw[index], Precision);
                continue;
            }
            const KVec2 q = lookup.point(index, 0);
            const KBulgeVertex u = splitSegmentAtPoint(raw[index], raw[index + 1], q).updatedStart;
            const KBulgeVertex qv {q.x, q.y, 0};
            // At index 0 the piece has no earlier vertex yet, hence the guard before the crossing
            // test against it.
            if (!ctx.valid(q) || !ctx.valid(u.pos()) || !ctx.valid(segmentMidpoint(u, qv)) ||
                ctx.crosses(u, qv) || (index > 0 && ctx.crosses(first.lastVertex(), u)))
                break;
            first.addOrReplaceVertex(u, Precision);
            first.addOrReplaceVertex(qv, Precision);
            emitSlice(0, std::move(first), rules, out);
            break;
        }
    }
    sliceAtCutPoints(ctx, lookup, rules, out);
    return out;
}

} // namespace

bool pointValidForOffset(const KBulgePolyline &source, double d, const KHilbertBoxIndex &sourceIndex,
                         KVec2 point, std::vector<std::size_t> &stack, double tolerance)
{
    // The tolerance shrinks the forbidden zone, so a point exactly at the offset distance passes
    // despite rounding. With |d| = 2 and a tolerance of 0.1 the limit is 1.9: a point 1.85 from
    // the source fails and one at 1.95 passes. If the tolerance takes up all of |d|, every point
    // is valid.
    const double e = std::fabs(d) - tolerance;
    if (!(e > 0))
        return true;
    const double e2 = e * e;
    bool valid = true;
    // The first segment that is too near decides the answer and ends the query.
    sourceIndex.visitQuery(point.x - e, point.y - e, point.x + e, point.y + e, stack, [&](std::size_t i) {
        const KVec2 c = closestPointOnSegment(source[i], source[source.nextWrappingIndex(i)], point);
        if (squaredDistance(c, point) <= e2) {
            valid = false;
            return false;
        }
        return true;
    });
    return valid;
}

bool segmentCrossesSource(const KBulgePolyline &source, const KHilbertBoxIndex &sourceIndex,
                          const KBulgeVertex &a, const KBulgeVertex &b, std::vector<std::size_t> &stack)
{
    const KBox box = segmentApproxBox(a, b);
    bool crosses = false;
    sourceIndex.visitQuery(box.xMin, box.yMin, box.xMax, box.yMax, stack, [&](std::size_t i) {
        const KSegmentIntersectResult r =
            intersectSegments(a, b, source[i], source[source.nextWrappingIndex(i)]);
        // Any kind of meeting other than None counts, and the first one stops the search.
        crosses = r.kind != KSegmentIntersectKind::None;
        return !crosses;
    });
    return crosses;
}

std::vector<KPolylineSlice> sliceRawOffset(const KBulgePolyline &source, const KBulgePolyline &raw, double d)
{
    return sliceClosed(source, buildSegmentIndex(source), raw, d);
}

std::vector<KPolylineSlice> sliceDualRawOffset(const KBulgePolyline &source, const KBulgePolyline &raw,
                                               const KBulgePolyline &dualRaw, double d)
{
    return sliceDual(source, buildSegmentIndex(source), raw, dualRaw, d);
}

// Chains slices whose start lies near the end of the one before. Every slice is used at most once,
// and a chain ends when no unused slice starts near its end. Each slice must have at least one
// vertex, since its first is read without a check.
std::vector<KBulgePolyline> stitchOffsetSlices(std::vector<KPolylineSlice> slices, bool sourceClosed,
                                               std::size_t largestIndex, double joinThreshold)
{
    std::vector<KBulgePolyline> results;
    if (slices.empty())
        return results;
    // A lone slice is closed if its ends meet; the repeated last vertex goes, as a closed polyline
    // returns to its first by itself.
    if (slices.size() == 1) {
        KBulgePolyline pl = std::move(slices[0].polyline);
        if (sourceClosed && pl.size() >= 2 && fuzzyEqual(pl[0].pos(), pl.lastVertex().pos(), joinThreshold)) {
            pl.popVertex();
            pl.setClosed(true);
        }
        results.push_back(std::move(pl));
        return results;
    }

    const double e = joinThreshold;
    KHilbertBoxIndex startIndex(slices.size());
    for (const KPolylineSlice &s : slices) {
        const KVec2 p = s.polyline[0].pos();
        startIndex.add(p.x - e, p.y - e, p.x + e, p.y + e);
    }
    startIndex.finish();

    std::vector<bool> visited(slices.size(), false);
    std::vector<std::size_t> hits;
    std::vector<std::size_t> stack;
    stack.reserve(8);
    for (std::size_t i = 0; i < slices.size(); ++i) {
        if (visited[i])
            continue;
        // The starting slice is marked as used at once, so a chain that comes back to its
        // beginning finds no continuation there and can be closed.
        visited[i] = true;
        KBulgePolyline current(false);
        const KVec2 initialStart = slices[i].polyline[0].pos();
        std::size_t index = i;
        for (std::size_t loopCount = 0;;) {
            const std::vector<KBulgeVertex> &add = slices[index].polyline.vertices();
            current.vertices().insert(current.vertices().end(), add.begin(), add.end());
            const KVec2 end = current.lastVertex().pos();
            hits.clear();
            startIndex.query(end.x - e, end.y - e, end.x + e, end.y + e, hits, stack);
            hits.erase(std::remove_if(hits.begin(), hits.end(), [&](std::size_t h) { return visited[h]; }),
                       hits.end());
            if (hits.empty()) {
                if (current.size() >= 2) {
                    if (sourceClosed && fuzzyEqual(current[0].pos(), current.lastVertex().pos(), Precision)) {
                        current.popVertex();
                        current.setClosed(true);
                    }
                    results.push_back(std::move(current));
                }
                break;
            }
            // Prefer the slice that follows soonest along the raw offset, and
            // among those one that does not close the loop early.
            const std::size_t from = slices[index].startIndex;
            auto key = [&](std::size_t h) {
                const std::size_t to = slices[h].startIndex;
                // The distance wraps past the end of the raw offset: from 7 to 2 with largestIndex
                // 9 it is 9 - 7 + 2 = 4.
                const std::size_t distance = from <= to ? to - from : largestIndex - from + to;
                const bool endsAtStart =
                    fuzzyEqual(slices[h].polyline.lastVertex().pos(), initialStart, Precision);
                // Pairs compare by distance first. On a tie false sorts before true, which puts a
                // slice that would return to the start last.
                return std::make_pair(distance, endsAtStart);
            };
            std::stable_sort(hits.begin(), hits.end(),
                             [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
            visited[hits[0]] = true;
            // The next slice begins at this same point and its first vertex holds the bulge
            // leading on, so the old end with its bulge of zero is removed.
            current.popVertex();
            index = hits[0];
            if (++loopCount > slices.size())
                break;
        }
    }
    return results;
}

namespace {

// The offset of a prepared, checked source.
std::vector<KBulgePolyline> offsetPrepared(const KBulgePolyline &src, const KHilbertBoxIndex &sourceIndex,
                                           double d, bool closedPath, KOffsetStatus &status)
{
    status = KOffsetStatus::Ok;
    const KBulgePolyline raw = rawOffsetBulgePolyline(src, d);
    // The dual way also needs the raw offset at -d, which is built only for that case.
    std::vector<KPolylineSlice> slices = closedPath
        ? sliceClosed(src, sourceIndex, raw, d)
        : sliceDual(src, sourceIndex, raw, rawOffsetBulgePolyline(src, -d), d);
    std::vector<KBulgePolyline> results =
        stitchOffsetSlices(std::move(slices), src.isClosed(), raw.empty() ? 0 : raw.size() - 1, Offset);
    if (src.isClosed()) {
        // Where two fronts met exactly a loop can carry zero-width spikes or
        // pass a point twice; loops split off there without area go.
        std::vector<KBulgePolyline> split;
        for (KBulgePolyline &stitched : results) {
            if (!stitched.isClosed()) {
                split.push_back(std::move(stitched));
                continue;
            }
            // Spikes go before the split so that their tips do not pass for pinches, and again
            // after it because cutting a loop open can leave new ones at the shared point.
            removeFoldBacks(stitched);
            for (KBulgePolyline &pl : splitAtPinches(std::move(stitched))) {
                removeFoldBacks(pl);
                // Loops of tiny area are dropped whichever way they run, as the sign of the area
                // is ignored.
                if (!pl.empty() && !(std::fabs(polylineArea(pl)) < KOffsetMinLoopArea))
                    split.push_back(std::move(pl));
            }
        }
        results = std::move(split);
        // Open leftovers of a closed source that are mere slivers go too.
        results.erase(std::remove_if(results.begin(), results.end(),
                                     [](const KBulgePolyline &pl) {
                                         return pl.isClosed() ? pl.empty()
                                                              : polylinePathLength(pl) < KOffsetSliverLength;
                                     }),
                      results.end());
    }
    // Set before the checks below, which an empty result skips, so Consumed stays the answer.
    if (results.empty())
        status = KOffsetStatus::Consumed;
    std::vector<std::size_t> stack;
    stack.reserve(8);
    for (KBulgePolyline &pl : results) {
        // A closed source must give closed loops. An open piece that was too long to be a sliver
        // means the stitching missed a join.
        if (src.isClosed() && !pl.isClosed()) {
            status = KOffsetStatus::Unstitched;
            break;
        }
        if (!pl.isClosed())
            pl.lastVertex().bulge = 0;
        // Checked last, on the cleaned loops, because removing vertices and splitting can move a
        // segment off the distance.
        if (!offsetKeepsDistance(src, sourceIndex, d, pl, Offset, stack)) {
            status = KOffsetStatus::OffDistance;
            break;
        }
    }
    if (status != KOffsetStatus::Ok)
        results.clear();
    return results;
}

// Copies pl with vertex first in front. The modulo lets first exceed the size; pl must be closed
// for the shape to stay the same, as the seam moves.
KBulgePolyline rotated(const KBulgePolyline &pl, std::size_t first)
{
    KBulgePolyline out(pl.isClosed());
    out.reserve(pl.size());
    for (std::size_t k = 0; k < pl.size(); ++k)
        out.pushVertex(pl[(first + k) % pl.size()]);
    return out;
}

} // namespace

std::vector<KBulgePolyline> offsetBulgePolyline(const KBulgePolyline &source, double d,
                                                bool hasSelfIntersects, KOffsetStatus *status)
{
    // Every exit goes through here, so a status pointer that was given is always written, on
    // success too.
    auto finish = [&](KOffsetStatus s, std::vector<KBulgePolyline> results) {
        if (status)
            *status = s;
        return results;
    };
    if (!std::isfinite(d) || std::fabs(d) > KOffsetCoordinateLimit)
        return finish(KOffsetStatus::NonFiniteValue, {});
    KBulgePolyline src;
    const KOffsetStatus prepared = prepareOffsetSource(source, src);
    if (prepared != KOffsetStatus::Ok)
        return finish(prepared, {});
    const KHilbertBoxIndex sourceIndex = buildSegmentIndex(src);
    const bool closedPath = src.isClosed() && !hasSelfIntersects;
    // Only a source that the caller has not declared self-crossing is tested; a declared one goes
    // the dual way instead.
    if (closedPath && !allSelfIntersects(src, sourceIndex).empty())
        return finish(KOffsetStatus::SelfIntersecting, {});

    KOffsetStatus s = KOffsetStatus::Ok;
    std::vector<KBulgePolyline> results = offsetPrepared(src, sourceIndex, d, closedPath, s);
    // A loop's offset does not depend on where it starts, but a start on an
    // exactly degenerate corner can spoil the raw offset's seam: start
    // elsewhere before giving up.
    for (std::size_t attempt = 1; src.isClosed() && attempt <= 2 &&
         (s == KOffsetStatus::Unstitched || s == KOffsetStatus::OffDistance);
         ++attempt) {
        const KBulgePolyline other = rotated(src, attempt * src.size() / 3 + 1);
        // Rotating renumbers the segments, so the index of src would not fit and a new one is
        // built.
        results = offsetPrepared(other, buildSegmentIndex(other), d, closedPath, s);
    }
    return finish(s, std::move(results));
}
