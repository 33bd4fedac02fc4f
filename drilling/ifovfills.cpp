/*
 * Lays lines, a spiral or short strokes over a region's bounding box and keeps what falls inside
 * the region. Scan lines and the spiral are clipped directly, while bandStrokeFill sends each band
 * from bandStrokes through clipAndOrderStrokes, which also sorts the clipped pieces into rows. The
 * bands have to be used in the order they are generated, because direction and bReverse alternate
 * from one to the next.
 */
#include "ifovfills.h"

#include "ifovorder.h"
#include "ifovregions.h"
#include "planmath.h"

#include <algorithm>
#include <cmath>

namespace NS_ORV_OTV2 {

std::vector<PlanPolyline> scanLineFill(const PlanMultiPolygon &region, const TIfovPlanPara &para, bool vertical)
{
    const TRegionBox b = RegionBox(region);
    const double w = b.Width(), h = b.Height();
    const double across = vertical ? w : h;
    // A side of 10 with fFillDist 3 gives n = 3 and lines at 2.5, 5 and 7.5: dividing by n + 1
    // keeps them off the edges and the gap within fFillDist. A side shorter than fFillDist gets no
    // line.
    const long n = para.fFillDist > 0 ? long(across / para.fFillDist) : 0;
    std::vector<PlanPolyline> lines;
    for (long i = 1; i <= n; ++i) {
        PlanPolyline line;
        if (vertical) {
            const double x = b.minX + double(i) * w / double(n + 1);
            line = {{x, b.minY}, {x, b.minY + h}};
        } else {
            const double y = b.minY + double(i) * h / double(n + 1);
            line = {{b.minX, y}, {b.minX + w, y}};
        }
        if (i % 2 == 0)
            std::reverse(line.begin(), line.end());
        lines.push_back(std::move(line));
    }
    return clipLinesToRegion(region, lines);
}

PlanPolyline archimedeanSpiral(const PlanPoint &c, double R, double fillDist)
{
    double r = fillDist / 2;
    // A zero fillDist must stop here: r would never grow and the loop below never end.
    if (!(R > r) || !(fillDist > 0))
        return {};
    PlanPolyline spiral;
    do {
        // The angle whose chord strays 0.001 from a circle of radius r; at r = 1 it is about
        // 0.0447, which makes 140 points per turn. The lower bound of -1 keeps acos defined for a
        // tiny r.
        const double step = std::acos(std::max(-1.0, 1 - 0.001 / r));
        const long m = std::max(long(kTurn / step), 1L);
        for (long i = 0; i < m; ++i) {
            r += fillDist / double(m);
            const double angle = double(i) / double(m) * kTurn;
            spiral.push_back({c.x + r * std::cos(angle), c.y + r * std::sin(angle)});
        }
    } while (R > r);
    // R is tested only between whole turns, so the spiral can pass it by up to one fillDist.
    return spiral;
}

std::vector<PlanPolyline> spiralFill(const PlanMultiPolygon &region, const TIfovPlanPara &para)
{
    const TRegionBox b = RegionBox(region);
    const PlanPolyline spiral = archimedeanSpiral({(b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2},
                                                  std::hypot(b.Width(), b.Height()) / 2, para.fFillDist);
    return spiral.empty() ? std::vector<PlanPolyline> {} : clipLinesToRegion(region, {spiral});
}

std::vector<TStrokeBand> bandStrokes(const PlanMultiPolygon &region, const TIfovPlanPara &para)
{
    const TRegionBox b = RegionBox(region);
    const double w = b.Width(), h = b.Height(), e = para.fCompensate, S = 2 * para.fHalfScan;
    const bool manyBands = para.fProcVel > 2 * para.fJumpVel;
    const bool widthFirst = (w >= h) != (w < para.fHalfScan && h < para.fHalfScan);
    std::vector<TStrokeBand> bands;
    bool o = false;
    auto stroke = [](PlanPoint from, PlanPoint to, bool &f) {
        PlanPolyline s {from, to};
        if (f)
            std::reverse(s.begin(), s.end());
        f = !f;
        return s;
    };
    auto strokeCount = [&](double across) {
        // Rounded up to an even number, so 10 / 3 gives 4 strokes. A count of 1 would divide by
        // zero in the spacing across / (count - 1), and the flip of f after each band relies on an
        // even count.
        long u = para.fFillDist > 0 ? long(across / para.fFillDist) : 0;
        return u % 2 ? u + 1 : u;
    };
    if (para.bCrossFill || widthFirst) {
        // A height of 50 with S = 20 gives long(3.5) = 3 bands, each lower than S. Without
        // manyBands one band spans the whole box.
        const long nb = manyBands && S > 0 ? long(h / S + 1) : 1;
        const double bh = h / double(nb);
        const long u = strokeCount(w);
        const double px = w / double(u - 1);
        bool f = true;
        for (long i = 0; i < nb && u > 0; ++i) {
            TStrokeBand band;
            const double y0 = b.minY + double(i) * bh;
            for (long j = 0; j < u; ++j) {
                const double x = b.minX + (double(j) + 0.5) * px;
                band.strokes.push_back(stroke({x, y0}, {x, y0 + bh + e}, f));
            }
            band.bReverse = o;
            bands.push_back(std::move(band));
            o = !o;
            f = !f; // the next band starts the way this one ended
        }
    }
    if (para.bCrossFill || !widthFirst) {
        const long nb = manyBands && S > 0 ? long(w / S + 1) : 1;
        const double bw = w / double(nb);
        const long c = strokeCount(h);
        const double py = h / double(c - 1);
        bool f = !o, B = true;
        for (long step = 0; step < nb && c > 0; ++step) {
            // After pass A, o tells whether it made an odd number of bands. If so, the columns are
            // taken from the far side: three of them in the order 2, 1, 0 instead of 0, 1, 2.
            const long k = o ? nb - 1 - step : step;
            TStrokeBand band;
            const double x0 = b.minX + double(k) * bw;
            for (long i = 0; i < c; ++i) {
                const double y = b.minY + (double(i) + 0.5) * py;
                band.strokes.push_back(stroke({x0, y}, {x0 + bw + e, y}, f));
            }
            band.bReverse = B;
            bands.push_back(std::move(band));
            B = !B;
            f = !f;
        }
    }
    return bands;
}

std::vector<PlanPolyline> bandStrokeFill(const PlanMultiPolygon &region, const TIfovPlanPara &para)
{
    std::vector<PlanPolyline> out;
    for (const TStrokeBand &band : bandStrokes(region, para)) {
        std::vector<PlanPolyline> pieces = clipAndOrderStrokes(band.strokes, region, band.bReverse);
        // The points inside each piece were already reversed by clipAndOrderStrokes; reversing the
        // list as well makes the band run fully backwards.
        if (band.bReverse)
            std::reverse(pieces.begin(), pieces.end());
        for (PlanPolyline &p : pieces)
            out.push_back(std::move(p));
    }
    return out;
}

std::vector<PlanPolyline> clipAndOrderStrokes(const std::vector<PlanPolyline> &strokes,
                                              const PlanMultiPolygon &region, bool reversePieces)
{
    if (strokes.empty() || strokes.front().size() < 2)
        return {};
    std::vector<PlanPolyline> pieces =
        ClipInShares(strokes, [&](size_t begin, size_t end, std::vector<PlanPolyline> &out) {
            clipLinesToRegionWorker(region, strokes, begin, end, out);
        });
    // Sorting and grouping read the first point of each piece, so empty ones have to go first.
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [](const PlanPolyline &p) { return p.empty(); }),
                 pieces.end());
    if (pieces.empty())
        return {};
    const PlanPolyline &first = strokes.front();
    const bool horizontal = std::fabs(first[1].x - first[0].x) > std::fabs(first[1].y - first[0].y);
    // key is the coordinate across the strokes, which names the row, and along the one in their
    // direction. Sorting follows the sense from the first stroke to the last.
    auto key = [&](const PlanPoint &p) { return horizontal ? p.y : p.x; };
    auto along = [&](const PlanPoint &p) { return horizontal ? p.x : p.y; };
    const bool descending = key(first[0]) >= key(strokes.back()[0]);
    // Equal keys go by position along the stroke, so that the order never
    // depends on which worker clipped a piece.
    std::sort(pieces.begin(), pieces.end(), [&](const PlanPolyline &a, const PlanPolyline &b) {
        const double ka = key(a[0]), kb = key(b[0]);
        if (ka != kb)
            return descending ? ka > kb : ka < kb;
        if (along(a[0]) != along(b[0]))
            return along(a[0]) < along(b[0]);
        if (a.back().x != b.back().x)
            return a.back().x < b.back().x;
        return a.back().y < b.back().y;
    });

    std::vector<PlanPolyline> out;
    PlanPoint cur = first[0], ref = first[0];
    std::vector<PlanPolyline> row {std::move(pieces[0])};
    std::vector<int> index;
    auto flush = [&] {
        orderByNearestEndpoint(row, cur, index, true);
        for (PlanPolyline &p : row)
            out.push_back(std::move(p));
        row.clear();
    };
    for (size_t i = 1; i < pieces.size(); ++i) {
        PlanPolyline &q = pieces[i];
        // Pieces cut from one stroke share its key and form a row, for example the two parts left
        // and right of a hole.
        if (std::fabs(key(q[0]) - key(ref)) < 0.001) {
            row.push_back(std::move(q));
            continue;
        }
        flush();
        // The row just flushed held at least one piece, so out is not empty, and its last point is
        // where the search through the next row starts. ref has to be read before q is moved into
        // the row.
        cur = out.back().back();
        ref = q.back();
        row.push_back(std::move(q));
    }
    flush();
    // Done last, because the nearest-end search above works with the points in their unreversed
    // order.
    if (reversePieces)
        for (PlanPolyline &p : out)
            std::reverse(p.begin(), p.end());
    return out;
}

} // namespace NS_ORV_OTV2
