/*
 * Offsets closed loops, outer ones counter-clockwise and islands clockwise, by one distance and
 * merges the fronts that collide. The input is cleaned and checked; each loop is then offset
 * alone, the offset loops are intersected pairwise and cut into slices at the crossings, and
 * slices too close to another input loop are dropped. The rest is stitched end to start into new
 * loops, whose orientation tells outer from island. The offsetter keeps working lists and a
 * pointer to the input between steps, so they must run in the order compute gives them. A final
 * distance check decides whether the result is handed out.
 */
#include "offsetislands.h"

#include "offsetintersects.h"
#include "offsetsource.h"
#include "paralleloffset.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace KBulgeTolerance;

constexpr double JoinDistance = 1e-4; // mm, slices closer than this join

using LoopPoint = KLoopIntersect::Point;

// Splits the positions of the overlapping stretches of two loops into the
// starts and ends of joined pieces.
void joinCoincidentSlices(std::vector<KSegmentOverlap> overlaps, const KBulgePolyline &p1,
                          const KBulgePolyline &p2, std::vector<LoopPoint> &starts,
                          std::vector<LoopPoint> &ends)
{
    // The ends are ordered along p1, whichever way p2 runs, so that point1 is the one nearer the
    // segment's start. The sort and the joining below rely on it.
    for (KSegmentOverlap &o : overlaps) {
        const KVec2 v = p1[o.sIndex1].pos();
        if (squaredDistance(o.point1, v) > squaredDistance(o.point2, v))
            std::swap(o.point1, o.point2);
    }
    std::sort(overlaps.begin(), overlaps.end(), [&](const KSegmentOverlap &a, const KSegmentOverlap &b) {
        if (a.sIndex1 != b.sIndex1)
            return a.sIndex1 < b.sIndex1;
        return squaredDistance(a.point1, p1[a.sIndex1].pos()) <
            squaredDistance(b.point1, p1[b.sIndex1].pos());
    });
    auto splitPos = [&](const KSegmentOverlap &o, KVec2 at) {
        return splitSegmentAtPoint(p1[o.sIndex1], p1[p1.nextWrappingIndex(o.sIndex1)], at).splitVertex.pos();
    };
    // A start that falls on a vertex is credited to the segment that ends there. findIntersects
    // reports its points by the same rule, so both kinds of cut are keyed alike.
    auto pieceStart = [&](const KSegmentOverlap &o) {
        LoopPoint s;
        s.pos = splitPos(o, o.point1);
        s.sIndex1 = fuzzyEqual(p1[o.sIndex1].pos(), o.point1, Precision) ? p1.prevWrappingIndex(o.sIndex1)
                                                                         : o.sIndex1;
        s.sIndex2 =
            fuzzyEqual(p2[o.sIndex2].pos(), s.pos, Precision) ? p2.prevWrappingIndex(o.sIndex2) : o.sIndex2;
        return s;
    };
    // point2 is the far end along p1 and so is not that segment's start; only the index in p2 may
    // have to step back.
    auto pieceEnd = [&](const KSegmentOverlap &o) {
        LoopPoint e;
        e.pos = o.point2;
        e.sIndex1 = o.sIndex1;
        e.sIndex2 = fuzzyEqual(p2[o.sIndex2].pos(), o.point2, Precision) ? p2.prevWrappingIndex(o.sIndex2)
                                                                         : o.sIndex2;
        return e;
    };

    std::vector<std::pair<LoopPoint, LoopPoint>> pieces;
    if (overlaps.empty())
        return;
    LoopPoint start = pieceStart(overlaps[0]);
    KVec2 currentEnd = splitPos(overlaps[0], overlaps[0].point2);
    std::size_t previous = 0;
    // Stretches that touch end to start grow into one piece: 0 to 4, 4 to 7 and 9 to 10 along p1
    // give the pieces 0 to 7 and 9 to 10. Otherwise each joint inside a piece would become a cut.
    for (std::size_t k = 1; k < overlaps.size(); ++k) {
        const KSegmentOverlap &o = overlaps[k];
        if (fuzzyEqual(o.point1, currentEnd, Precision)) {
            currentEnd = splitPos(o, o.point2);
        } else {
            pieces.emplace_back(start, pieceEnd(overlaps[previous]));
            start = pieceStart(o);
            currentEnd = splitPos(o, o.point2);
        }
        previous = k;
    }
    pieces.emplace_back(start, pieceEnd(overlaps[previous]));
    // A stretch that runs over the loops' start is one piece.
    if (pieces.size() >= 2 && fuzzyEqual(pieces.back().second.pos, pieces.front().first.pos, Precision)) {
        // The last piece takes over the end of the first, which is then removed, so the place
        // where the numbering starts causes no cut.
        pieces.back().second = pieces.front().second;
        pieces.erase(pieces.begin());
    }
    for (const auto &p : pieces)
        starts.push_back(p.first);
    for (const auto &p : pieces)
        ends.push_back(p.second);
}

// Boxes that merely touch count as meeting.
bool boxesMeet(const KBox &a, const KBox &b)
{
    return !(a.xMax < b.xMin || b.xMax < a.xMin || a.yMax < b.yMin || b.yMax < a.yMin);
}

KOffsetStatus checkLoop(const KOffsetLoop &loop, bool outer, KOffsetLoop &out)
{
    KBulgePolyline clean;
    const KOffsetStatus prepared = prepareOffsetSource(loop.polyline, clean);
    if (prepared != KOffsetStatus::Ok)
        return prepared;
    if (!clean.isClosed())
        return KOffsetStatus::NotClosed;
    const double area = polylineArea(clean);
    // Written as a negation so that a zero or NaN area is refused as well.
    if (outer ? !(area > 0) : !(area < 0))
        return KOffsetStatus::WrongOrientation;
    const bool sameVertices =
        clean.size() == loop.polyline.size() && loop.spatialIndex.itemCount() == clean.segmentCount();
    out.parentLoopIndex = loop.parentLoopIndex;
    // The supplied index is reused only if cleaning left the vertex count alone and the index has
    // one item per segment. A new one has to be built before clean is moved from, and the
    // self-intersection test after that needs both members in place.
    out.spatialIndex = sameVertices ? loop.spatialIndex : buildSegmentIndex(clean);
    out.polyline = std::move(clean);
    if (!allSelfIntersects(out.polyline, out.spatialIndex).empty())
        return KOffsetStatus::SelfIntersecting;
    return KOffsetStatus::Ok;
}

// Cleans and checks every loop and that each island lies in an outer loop.
KOffsetStatus prepareLoopSet(const KOffsetLoopSet &input, KOffsetLoopSet &out)
{
    // Outer loops come first because the islands are tested against their cleaned copies. The
    // order within each list is kept, so a loop has the same number in out as in the input. After
    // an error out is only partly filled, and offsetIslands does not use it.
    for (const KOffsetLoop &loop : input.ccwLoops) {
        out.ccwLoops.emplace_back();
        const KOffsetStatus s = checkLoop(loop, true, out.ccwLoops.back());
        if (s != KOffsetStatus::Ok)
            return s;
    }
    for (const KOffsetLoop &loop : input.cwLoops) {
        out.cwLoops.emplace_back();
        const KOffsetStatus s = checkLoop(loop, false, out.cwLoops.back());
        if (s != KOffsetStatus::Ok)
            return s;
        // Inside an outer loop and crossing none: a crossing island lies
        // partly outside, and the offset of its inside would be wrong.
        const KOffsetLoop &island = out.cwLoops.back();
        // One point can stand for the whole island: since a contact with an outer loop is refused
        // below, the island lies either wholly inside or wholly outside each of them.
        const KVec2 probe = segmentMidpoint(island.polyline[0], island.polyline[1]);
        bool inside = false;
        for (const KOffsetLoop &outer : out.ccwLoops) {
            if (!boxesMeet(outer.spatialIndex.extent(), island.spatialIndex.extent()))
                continue;
            const KIntersectSet crossing =
                findIntersects(outer.polyline, island.polyline, outer.spatialIndex);
            if (!crossing.intersects.empty() || !crossing.overlaps.empty())
                return KOffsetStatus::IslandOutside;
            inside = inside || polylineWindingNumber(outer.polyline, probe) != 0;
        }
        if (!inside)
            return KOffsetStatus::IslandOutside;
    }
    return KOffsetStatus::Ok;
}

} // namespace

KOffsetLoop makeOffsetLoop(KBulgePolyline polyline, std::size_t parentLoopIndex)
{
    KOffsetLoop loop;
    loop.parentLoopIndex = parentLoopIndex;
    // Built while the parameter still holds its vertices; the move that follows takes them away.
    loop.spatialIndex = buildSegmentIndex(polyline);
    loop.polyline = std::move(polyline);
    return loop;
}

// Offset loops share one numbering, m_ccwOffsets first: with 2 loops there, number 3 is
// m_cwOffsets[1]. The loop index and the intersection records store these numbers, so neither list
// may change once buildLoopIndex has run.
const KOffsetLoop &KIslandOffsetter::offsetLoop(std::size_t i) const
{
    return i < m_ccwOffsets.size() ? m_ccwOffsets[i] : m_cwOffsets[i - m_ccwOffsets.size()];
}

// The same scheme for the input loops; parentLoopIndex of an offset loop is a number of this kind.
const KOffsetLoop &KIslandOffsetter::inputLoop(std::size_t i) const
{
    return i < m_input->ccwLoops.size() ? m_input->ccwLoops[i]
                                        : m_input->cwLoops[i - m_input->ccwLoops.size()];
}

void KIslandOffsetter::setInput(const KOffsetLoopSet &input)
{
    // Only the address is kept, so the input must outlive the steps that follow. The loops are
    // added in inputLoop order, which makes each hit of the index a loop number.
    m_input = &input;
    const std::size_t n = input.ccwLoops.size() + input.cwLoops.size();
    m_inputLoopIndex = KHilbertBoxIndex(n);
    for (std::size_t i = 0; i < n; ++i)
        m_inputLoopIndex.add(inputLoop(i).spatialIndex.extent());
    m_inputLoopIndex.finish();
}

void KIslandOffsetter::createOffsetLoops(const KOffsetLoopSet &input, double a)
{
    setInput(input);
    m_ccwOffsets.clear();
    m_cwOffsets.clear();
    m_offsetStatus = KOffsetStatus::Ok;
    std::size_t parent = 0;
    auto offsetOne = [&](const KOffsetLoop &loop) {
        KOffsetStatus status = KOffsetStatus::Ok;
        std::vector<KBulgePolyline> pieces = offsetBulgePolyline(loop.polyline, a, false, &status);
        // Consumed means that the loop vanished at this distance, which is no error. Another
        // failure is remembered while the remaining loops are still offset, and offsetIslands
        // reads it after compute.
        if (status != KOffsetStatus::Ok && status != KOffsetStatus::Consumed)
            m_offsetStatus = status;
        return pieces;
    };
    for (const KOffsetLoop &loop : input.ccwLoops) {
        for (KBulgePolyline &piece : offsetOne(loop)) {
            // An outer loop whose offset turned inside out adds nothing.
            if (piece.isClosed() && piece.size() >= 2 && polylineArea(piece) < 0)
                continue;
            m_ccwOffsets.push_back(makeOffsetLoop(std::move(piece), parent));
        }
        // Counts input loops, not pieces, so it advances even when a loop yields nothing.
        ++parent;
    }
    for (const KOffsetLoop &loop : input.cwLoops) {
        for (KBulgePolyline &piece : offsetOne(loop)) {
            // A piece of an island's offset that does not have negative area joins the outer list.
            // The place in that list therefore does not tell where a piece came from;
            // parentLoopIndex does. The area is taken before the piece is moved.
            const double area = piece.isClosed() && piece.size() > 1 ? polylineArea(piece) : 0;
            (area < 0 ? m_cwOffsets : m_ccwOffsets).push_back(makeOffsetLoop(std::move(piece), parent));
        }
        ++parent;
    }
}

void KIslandOffsetter::buildLoopIndex()
{
    const std::size_t n = offsetLoopCount();
    m_loopIndex = KHilbertBoxIndex(n);
    for (std::size_t i = 0; i < n; ++i)
        m_loopIndex.add(offsetLoop(i).spatialIndex.extent());
    m_loopIndex.finish();
}

void KIslandOffsetter::findLoopIntersects()
{
    const std::size_t n = offsetLoopCount();
    m_intersects.clear();
    m_loopRecords.assign(n, {});
    for (std::size_t i = 0; i < n; ++i) {
        const KOffsetLoop &loopI = offsetLoop(i);
        m_hits.clear();
        m_loopIndex.query(loopI.spatialIndex.extent(), m_hits, m_loopStack);
        for (std::size_t j : m_hits) {
            // The box query is symmetric: each unordered pair once.
            if (j <= i)
                continue;
            const KOffsetLoop &loopJ = offsetLoop(j);
            const KIntersectSet set = findIntersects(loopI.polyline, loopJ.polyline, loopI.spatialIndex);
            if (set.intersects.empty() && set.overlaps.empty())
                continue;
            KLoopIntersect record;
            record.loopIndex1 = i;
            record.loopIndex2 = j;
            for (const KSegmentIntersect &si : set.intersects)
                record.points.push_back({si.sIndex1, si.sIndex2, si.pos});
            if (!set.overlaps.empty()) {
                std::vector<LoopPoint> starts, ends;
                // Both ends of a coincident piece become cuts like ordinary crossings. Their order
                // in the record does not matter, as sliceOffsetLoop sorts them.
                joinCoincidentSlices(set.overlaps, loopI.polyline, loopJ.polyline, starts, ends);
                record.points.insert(record.points.end(), starts.begin(), starts.end());
                record.points.insert(record.points.end(), ends.begin(), ends.end());
            }
            // The size before the push is the number the new record is about to get. Both loops
            // refer to the same record, each reading its own segment index from it.
            m_loopRecords[i].push_back(m_intersects.size());
            m_loopRecords[j].push_back(m_intersects.size());
            m_intersects.push_back(std::move(record));
        }
    }
}

bool KIslandOffsetter::pointValidForLoops(std::size_t parentLoopIndex, KVec2 point, double a)
{
    // Only input loops whose box comes within reach can make the point invalid.
    const double reach = a;
    bool valid = true;
    m_inputLoopIndex.visitQuery(
        point.x - reach, point.y - reach, point.x + reach, point.y + reach, m_loopStack, [&](std::size_t i) {
            // The parent is left out because the loop under test is its own offset; only the other
            // input loops are of interest here.
            if (i == parentLoopIndex)
                return true;
            const KOffsetLoop &loop = inputLoop(i);
            // This query runs inside the walk that is using m_loopStack, so it gets a stack of its
            // own; sharing one would upset the outer walk. Returning valid ends that walk at the
            // first loop that is too close.
            valid = pointValidForOffset(loop.polyline, a, loop.spatialIndex, point, m_stack, Offset);
            return valid;
        });
    return valid;
}

// Cuts one offset loop at its crossings and appends the slices that pass the distance test. With
// cuts A and B on segment 2 and C on segment 5, A to B is a slice of its own, the next runs from B
// over vertices 3, 4 and 5 to C, and the last goes from C round the start of the loop to A.
void KIslandOffsetter::sliceOffsetLoop(std::size_t loopNumber, double a, std::vector<KBulgePolyline> &slices)
{
    const KOffsetLoop &loop = offsetLoop(loopNumber);
    const KBulgePolyline &pl = loop.polyline;
    const std::size_t parent = loop.parentLoopIndex;
    const std::size_t n = pl.size();

    // Dissection points keyed by this loop's segment, in segment order and
    // then by distance from the segment's start.
    m_dissection.clear();
    for (std::size_t r : m_loopRecords[loopNumber]) {
        const KLoopIntersect &rec = m_intersects[r];
        const bool first = rec.loopIndex1 == loopNumber;
        for (const LoopPoint &p : rec.points)
            m_dissection.emplace_back(first ? p.sIndex1 : p.sIndex2, p.pos);
    }
    std::sort(m_dissection.begin(), m_dissection.end(), [&](const auto &x, const auto &y) {
        if (x.first != y.first)
            return x.first < y.first;
        return squaredDistance(x.second, pl[x.first].pos()) < squaredDistance(y.second, pl[y.first].pos());
    });
    auto firstOf = [&](std::size_t segment) {
        return std::lower_bound(m_dissection.begin(), m_dissection.end(), segment,
                                [](const auto &e, std::size_t s) { return e.first < s; });
    };

    for (auto it = m_dissection.begin(); it != m_dissection.end();) {
        const std::size_t k = it->first;
        auto endIt = it;
        while (endIt != m_dissection.end() && endIt->first == k)
            ++endIt;
        const std::size_t m = std::size_t(endIt - it);
        const KBulgeVertex &start = pl[k];
        const KBulgeVertex &next = pl[pl.nextWrappingIndex(k)];
        if (m != 1) {
            // splitVertex begins the rest of the segment beyond the cut and carries the bulge of
            // that rest, so each further point is split off what remains. Every stretch between
            // two neighbouring cuts is tested at its midpoint.
            KBulgeVertex prev = splitSegmentAtPoint(start, next, it->second).splitVertex;
            for (auto q = it + 1; q != endIt; ++q) {
                const KSplitResult split = splitSegmentAtPoint(prev, next, q->second);
                prev = split.splitVertex;
                if (!fuzzyEqual(split.updatedStart.pos(), split.splitVertex.pos(), Precision) &&
                    pointValidForLoops(parent, segmentMidpoint(split.updatedStart, split.splitVertex), a)) {
                    KBulgePolyline piece(false);
                    piece.pushVertex(split.updatedStart);
                    piece.pushVertex(split.splitVertex);
                    slices.push_back(std::move(piece));
                }
            }
        }
        KBulgePolyline slice(false);
        // From the last cut on segment k the walk takes whole segments until it reaches one that
        // has a cut.
        slice.pushVertex(splitSegmentAtPoint(start, next, (endIt - 1)->second).splitVertex);
        std::size_t e = pl.nextWrappingIndex(k);
        // Every vertex and segment of the walk is tested, not only its end:
        // near a crossing the last segment can sit at distance although the
        // piece runs through another loop's reach.
        bool keep = true;
        // Segment k has an entry itself, so on a closed loop the walk ends there at the latest; a
        // loop with a single cut is walked once round. The count bounds the walk in any case.
        for (std::size_t loopCount = 0; loopCount <= n; ++loopCount) {
            slice.addOrReplaceVertex(pl[e], Precision);
            const std::size_t count = slice.size();
            if (count >= 2 &&
                !(pointValidForLoops(parent, pl[e].pos(), a) &&
                  pointValidForLoops(parent, segmentMidpoint(slice[count - 2], slice[count - 1]), a))) {
                keep = false;
                break;
            }
            const auto entry = firstOf(e);
            if (entry != m_dissection.end() && entry->first == e) {
                const KVec2 q = entry->second;
                // The last segment now ends at q, the first cut on it, and needs the bulge of the
                // part before q; with the old bulge a shortened arc would bow differently. The
                // vertex at q gets bulge 0 because no segment of the slice follows it.
                slice.lastVertex() =
                    splitSegmentAtPoint(slice.lastVertex(), pl[pl.nextWrappingIndex(e)], q).updatedStart;
                slice.addOrReplaceVertex({q.x, q.y, 0}, Precision);
                break;
            }
            e = pl.nextWrappingIndex(e);
        }
        const std::size_t s = slice.size();
        // The walk tests the segments before its last vertex, so the stretch from there to the cut
        // has not been looked at yet; its midpoint is tested here.
        if (keep && s >= 2 && pointValidForLoops(parent, segmentMidpoint(slice[s - 2], slice[s - 1]), a))
            slices.push_back(std::move(slice));
        it = endIt;
    }
}

std::vector<KBulgePolyline> KIslandOffsetter::stitchLoopSlices(const std::vector<KBulgePolyline> &slices,
                                                               double e)
{
    std::vector<KBulgePolyline> loops;
    if (slices.empty())
        return loops;
    // Only the starts are indexed, each as a box reaching e to every side. The end of a slice
    // finds its continuation by querying around itself.
    KHilbertBoxIndex index(slices.size());
    for (const KBulgePolyline &s : slices)
        index.add(s[0].x - e, s[0].y - e, s[0].x + e, s[0].y + e);
    index.finish();

    std::vector<bool> visited(slices.size(), false);
    std::vector<std::size_t> hits, stack;
    // Two fronts that overlap by less than the validity tolerance cross at
    // two points, and the stretch of each between them passes the test: a
    // pair of slices between the same two points, one each way, with no width
    // between them. Stitched first, each front would close on its own stretch
    // and leave two loops that cross; left out, the fronts join.
    auto near = [&](KVec2 p, KVec2 q) { return std::fabs(p.x - q.x) <= e && std::fabs(p.y - q.y) <= e; };
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const KVec2 end = slices[i].lastVertex().pos();
        hits.clear();
        index.query(end.x - e, end.y - e, end.x + e, end.y + e, hits, stack);
        for (std::size_t h : hits) {
            if (h == i || visited[h] || visited[i] || !near(slices[h].lastVertex().pos(), slices[i][0].pos()))
                continue;
            KBulgePolyline pair(true);
            // The last vertex of each slice repeats the start of the other, so it is left out of
            // the closed pair.
            for (const KBulgePolyline *s : {&slices[i], &slices[h]})
                pair.vertices().insert(pair.vertices().end(), s->vertices().begin(), s->vertices().end() - 1);
            // Mean width: twice the area over the perimeter.
            if (pair.size() >= 2 && 2 * std::fabs(polylineArea(pair)) < Offset * polylinePathLength(pair))
                visited[i] = visited[h] = true;
        }
    }
    for (std::size_t j = 0; j < slices.size(); ++j) {
        if (visited[j])
            continue;
        visited[j] = true;
        KBulgePolyline current = slices[j];
        current.setClosed(false);
        for (std::size_t loopCount = 0;;) {
            const KVec2 end = current.lastVertex().pos();
            hits.clear();
            index.query(end.x - e, end.y - e, end.x + e, end.y + e, hits, stack);
            // Slices already used are no candidates, but j stays although it is marked: coming
            // back to its start is what closes the loop.
            hits.erase(
                std::remove_if(hits.begin(), hits.end(), [&](std::size_t h) { return visited[h] && h != j; }),
                hits.end());
            if (hits.empty())
                break; // only closed loops come out
            const std::size_t f = hits.front();
            if (f == j) {
                // The last vertex repeats the first and is removed, so three vertices are needed
                // to leave a loop of two.
                if (current.size() >= 3) {
                    current.popVertex();
                    current.setClosed(true);
                    loops.push_back(std::move(current));
                }
                break;
            }
            // The joint is present in both slices. The copy at the current end goes, because the
            // start of the next slice carries the bulge of the segment that follows.
            current.popVertex();
            const std::vector<KBulgeVertex> &add = slices[f].vertices();
            current.vertices().insert(current.vertices().end(), add.begin(), add.end());
            visited[f] = true;
            if (++loopCount > slices.size())
                break;
        }
    }
    return loops;
}

KOffsetLoopSet KIslandOffsetter::compute(const KOffsetLoopSet &input, double delta)
{
    KOffsetLoopSet result;
    // The sign of delta is dropped, here and in the final distance check, so 5 and -5 give the
    // same result.
    const double a = std::fabs(delta);
    createOffsetLoops(input, a);
    if (offsetLoopCount() == 0)
        return result;
    buildLoopIndex();
    findLoopIntersects();

    std::vector<KBulgePolyline> slices;
    for (std::size_t i = 0; i < offsetLoopCount(); ++i) {
        if (!m_loopRecords[i].empty()) {
            sliceOffsetLoop(i, a, slices);
            continue;
        }
        // A loop that meets no other offset loop is kept or dropped as a whole, and its first
        // vertex decides.
        const KOffsetLoop &loop = offsetLoop(i);
        if (pointValidForLoops(loop.parentLoopIndex, loop.polyline[0].pos(), a))
            (i < m_ccwOffsets.size() ? result.ccwLoops : result.cwLoops).push_back(loop);
    }
    for (KBulgePolyline &stitched : stitchLoopSlices(slices, JoinDistance)) {
        removeFoldBacks(stitched); // where fronts met exactly
        // Fronts that meet at a point leave a loop that passes it twice: the
        // next pass would take it for a loop that crosses itself.
        for (KBulgePolyline &pl : splitAtPinches(std::move(stitched))) {
            removeFoldBacks(pl);
            // Slices are joined in their own direction, so the sign of the area still tells an
            // outer loop from an island. A stitched loop may stem from several input loops, and
            // its parent is simply set to 0.
            const double area = polylineArea(pl);
            if (std::fabs(area) < KOffsetMinLoopArea)
                continue;
            (area < 0 ? result.cwLoops : result.ccwLoops).push_back(makeOffsetLoop(std::move(pl), 0));
        }
    }
    return result;
}

namespace {

// Whether every vertex and segment midpoint of the result lies at a from
// the nearest input loop.
bool loopsKeepDistance(const KOffsetLoopSet &input, const KOffsetLoopSet &result, double a)
{
    std::vector<const KOffsetLoop *> inputs;
    for (const KOffsetLoop &l : input.ccwLoops)
        inputs.push_back(&l);
    for (const KOffsetLoop &l : input.cwLoops)
        inputs.push_back(&l);
    KHilbertBoxIndex loopIndex(inputs.size());
    for (const KOffsetLoop *l : inputs)
        loopIndex.add(l->spatialIndex.extent());
    loopIndex.finish();
    // Two stacks, since the nearest-segment query runs inside the walk over the loops.
    std::vector<std::size_t> loopStack, stack;
    const double tol = Offset;
    auto near = [&](KVec2 p) {
        const double r = a + tol;
        // The smallest distance to an input loop has to equal a within the tolerance: for a = 5
        // and a tolerance of 0.01, that would be 4.99 to 5.01. With no loop in reach best stays
        // infinite and the point fails.
        double best = std::numeric_limits<double>::infinity();
        loopIndex.visitQuery(p.x - r, p.y - r, p.x + r, p.y + r, loopStack, [&](std::size_t i) {
            best = std::min(
                best, nearestSegmentDistance(inputs[i]->polyline, inputs[i]->spatialIndex, p, r, stack));
            return true;
        });
        return best >= a - tol && best <= a + tol;
    };
    for (const auto *list : {&result.ccwLoops, &result.cwLoops}) {
        for (const KOffsetLoop &loop : *list) {
            bool ok = true;
            loop.polyline.visitSegments([&](std::size_t i, std::size_t j) {
                // Each segment contributes its start and its midpoint, which on a closed loop
                // covers every vertex. Returning ok stops at the first miss.
                ok =
                    near(loop.polyline[i].pos()) && near(segmentMidpoint(loop.polyline[i], loop.polyline[j]));
                return ok;
            });
            if (!ok)
                return false;
        }
    }
    return true;
}

} // namespace

KOffsetLoopSet offsetIslands(const KOffsetLoopSet &input, double delta, KOffsetStatus *status)
{
    // status may be null. The callers below pass a filled set only together with Ok; with every
    // other status the result is empty.
    auto finish = [&](KOffsetStatus s, KOffsetLoopSet set) {
        if (status)
            *status = s;
        return set;
    };
    // A finite delta beyond the coordinate limit gets the same status as NaN or infinity.
    if (!std::isfinite(delta) || std::fabs(delta) > KOffsetCoordinateLimit)
        return finish(KOffsetStatus::NonFiniteValue, {});
    KOffsetLoopSet clean;
    const KOffsetStatus prepared = prepareLoopSet(input, clean);
    if (prepared != KOffsetStatus::Ok)
        return finish(prepared, {});

    KIslandOffsetter offsetter;
    // The offsetter keeps a pointer to clean, which therefore has to stay in place while it works.
    KOffsetLoopSet result = offsetter.compute(clean, delta);
    // Asked before the test for an empty result; otherwise a loop that failed to offset could pass
    // for one that was consumed.
    if (offsetter.offsetStatus() != KOffsetStatus::Ok)
        return finish(offsetter.offsetStatus(), {});
    if (result.empty())
        return finish(KOffsetStatus::Consumed, {});
    if (!loopsKeepDistance(clean, result, std::fabs(delta)))
        return finish(KOffsetStatus::OffDistance, {});
    return finish(KOffsetStatus::Ok, std::move(result));
}
