/*
 * Turns the planner's input into the ordered list of pieces to fly. BuildPathPieces takes one
 * branch by mode: fill pieces, scan lines, circle sweeps, or plain paths that may be cut for a
 * slow jump axis and are then ordered in strips. It fills vOrder on the way and measures the
 * resulting pieces to give the job its centre and its one-block flag. The other functions are
 * steps of it: cutting, comparing two orders by jump cost, and lengthening pieces in a small
 * field.
 */
#include "ifovpieces.h"

#include "ifovhelpers.h"
#include "ifovorder.h"
#include "ifovsweep.h"
#include "planmath.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace NS_ORV_OTV2 {

namespace {

PlanPoint lerp(const PlanPoint &a, const PlanPoint &b, double f)
{
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
}

// A plain TBox starts without values, so reset with a first point must come before add, which only
// widens the box.
struct TBox
{
    double minX, minY, maxX, maxY;
    void reset(const PlanPoint &p) { minX = maxX = p.x, minY = maxY = p.y; }
    void add(const PlanPoint &p)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
};

} // namespace

// Jumps of 1 mm and 2 mm cost 1 + 20 = 21, so orders with few long jumps win. No jump is counted
// to or from an empty piece.
double JumpCost(const std::vector<PlanPolyline> &pieces)
{
    double cost = 0;
    for (size_t i = 1; i < pieces.size(); ++i) {
        if (pieces[i - 1].empty() || pieces[i].empty())
            continue;
        const double d = dist(pieces[i - 1].back(), pieces[i].front());
        cost += d < 1.5 ? d : 10 * d;
    }
    return cost;
}

// A cut point ends one part and starts the next, so the path stays without gaps. t flips at each
// overrun and carries on from piece to piece, which staggers the cuts.
std::vector<PlanPolyline> SplitForSlowJump(const std::vector<PlanPolyline> &pieces, const TIfovPlanPara &para)
{
    const double b = 0.8 * para.fHalfScan;
    std::vector<PlanPolyline> out;
    int t = 0;
    for (const PlanPolyline &piece : pieces) {
        if (piece.empty())
            continue;
        PlanPolyline part {piece[0]};
        TBox box;
        box.reset(piece[0]);
        for (size_t i = 1; i < piece.size(); ++i) {
            const PlanPoint &from = piece[i - 1], &to = piece[i];
            box.add(to);
            if (box.maxX - box.minX > b || box.maxY - box.minY > b) {
                t ^= 1;
                const double length = dist(from, to);
                if (length > b) {
                    // A segment longer than b is cut evenly: 10 mm with b = 4 gives n = 3 and cuts
                    // at 1/3 and 2/3. When t is 1, y shifts them by one period of travel.
                    const int n = int(length / b + 1);
                    const double y = t * para.fProcVel * para.fPeriod / length;
                    for (int k = 1; k < n; ++k) {
                        const PlanPoint cut = lerp(from, to, double(k) / n + y);
                        part.push_back(cut);
                        out.push_back(std::move(part));
                        part = {cut};
                    }
                } else {
                    // The cut lies 1 or 2 mm into the segment, depending on t. Dividing by at
                    // least 3 keeps it within the first two thirds of a shorter one.
                    const PlanPoint cut = lerp(from, to, (t + 1) / std::max(length, 3.0));
                    part.push_back(cut);
                    out.push_back(std::move(part));
                    part = {cut};
                }
                box.reset(part[0]);
            }
            part.push_back(to);
        }
        // A piece of a single point ends here without output, so the result can lack pieces of the
        // input.
        if (part.size() >= 2)
            out.push_back(std::move(part));
    }
    return out;
}

void OverlapSmallField(std::vector<PlanPolyline> &pieces, const TIfovPlanPara &para)
{
    const double target = 15 * para.fProcVel * para.fPeriod;
    for (PlanPolyline &p : pieces) {
        const size_t n0 = p.size();
        double added = 0;
        // p grows while i walks along it, so after the original points i reaches their copies and
        // goes round again: A B C A gains B, C, A, then B once more.
        for (size_t i = 1; i < p.size() && !(added > target); ++i) {
            // One pass over the piece's own points without any length: it never gets longer.
            if (i == n0 && !(added > 0))
                break;
            // Taken by value, because push_back may move the points to new storage.
            const PlanPoint q = p[i];
            added += dist(p.back(), q);
            p.push_back(q);
        }
    }
}

std::vector<PlanPolyline> BuildPathPieces(IFOVPlanContext &ctx, TPieceJob &job)
{
    TIfovPlanPara &para = *ctx.pPara;
    std::vector<PlanPolyline> pieces = para.bFill ? BuildFillPieces(ctx) : *ctx.pInput;
    // Starts as the identity, which remains for the branches that do not write vOrder.
    para.vOrder.resize(ctx.pInput->size());
    std::iota(para.vOrder.begin(), para.vOrder.end(), 0);
    if (para.bFill) {
        if (pieces.empty())
            return pieces;
    } else if (ctx.bCode9) {
        if (!pieces.empty() && pieces[0].size() >= 2) {
            const PlanPoint &a = pieces[0][0], &b = pieces[0][1];
            sweepOrderLines(pieces, std::fabs(b.y - a.y) > std::fabs(b.x - a.x), 0.01);
        }
    } else if (para.fWobbleRadius > ctx.fJoinTol) {
        if (!para.bKeepOrder) {
            PlanPoint start {-2147483647, -2147483647};
            orderByNearestEndpoint(pieces, start, para.vOrder, false);
        }
        joinLoopsThroughOneStart(pieces, true);
        pieces = buildCircleSweepPaths(pieces, para);
    } else {
        // With one value per piece, a piece shrinks to a 0.1 mm stroke in +x from its first point;
        // its other points are dropped.
        if (!para.vDrillValues.empty() && para.vDrillValues.size() == pieces.size()) {
            for (PlanPolyline &p : pieces)
                if (!p.empty())
                    p = {p[0], {p[0].x + 0.1, p[0].y}};
        }
        if (para.vDrillValues.empty() && ctx.bJumpSlow && !ctx.bSmallField) {
            pieces = SplitForSlowJump(pieces, para);
            // Cutting can change the number of pieces, so vOrder now counts the parts instead of
            // the inputs.
            para.vOrder.resize(pieces.size());
            std::iota(para.vOrder.begin(), para.vOrder.end(), 0);
        }
        if (ctx.bSmallField) {
            // Strips along both sides; the second only when its jumps cost less.
            std::vector<PlanPolyline> first = pieces;
            std::vector<int> firstIndex, secondIndex;
            orderInStrips(first, 0.5 * para.fHalfScan, firstIndex, 1, false, false);
            std::vector<PlanPolyline> second = first;
            orderInStrips(second, 0.5 * para.fHalfScan, secondIndex, 1, false, true);
            // Joined loops make the second order's positions ambiguous: the first order stays then.
            if (first.size() == pieces.size() && JumpCost(second) < JumpCost(first)) {
                // secondIndex holds positions in first, so they are looked up through firstIndex:
                // {1, 2, 0} over {2, 0, 1} gives {0, 1, 2}.
                para.vOrder.clear();
                for (int k : secondIndex)
                    para.vOrder.push_back(firstIndex[size_t(k)]);
                pieces = std::move(second);
            } else {
                para.vOrder = firstIndex;
                pieces = std::move(first);
            }
        } else if (!para.bKeepOrder) {
            // Strips become twice this deep. With fHalfBlock 10 and fHalfScan 5 the band is 5 for
            // a slow jump axis and 2.5 otherwise.
            const double band =
                ctx.bJumpSlow ? std::max(0.5 * para.fHalfBlock, 0.8 * para.fHalfScan) : 0.5 * para.fHalfScan;
            orderInStrips(pieces, band, para.vOrder, para.nSweepCode, false, false);
        }
    }
    if (ctx.bCode10)
        pieces = splitAtCorners(pieces);

    bool any = false;
    TBox box {0, 0, 0, 0};
    for (const PlanPolyline &p : pieces)
        for (const PlanPoint &q : p) {
            // The first point replaces the zeros, or the box would stretch to the origin. Without
            // points the centre stays at (0, 0).
            if (!any)
                box.reset(q);
            box.add(q);
            any = true;
        }
    job.centre = {(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2};
    job.bOneBlock = box.maxX - box.minX < 2 * para.fHalfBlock && box.maxY - box.minY < 2 * para.fHalfBlock;
    if (ctx.bSmallField)
        OverlapSmallField(pieces, para);
    return pieces;
}

} // namespace NS_ORV_OTV2
