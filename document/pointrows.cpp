/*
 * Sorts the points so that those of one row follow each other, then makes a single greedy pass
 * that compares a point only with the last point of the open row. finishRow closes a row: it adds
 * to the result and, for a line, may write the layer's dot pitch. It runs at each break and once
 * more after the loop for the row still open.
 */
#include "document/pointrows.h"

#include "document/klineentity.h"

#include <algorithm>
#include <cmath>

namespace {

struct Row
{
    KEntityPtr first;
    KEntityPtr last;
    double pitch = -1; // mm; below 0 while the row holds one point
};

} // namespace

KPointRows pointsToLines(const KEntityList &points, bool alongX, const QList<double> &dotPitch)
{
    const double t = pointrows::RowTolerance;
    KPointRows out;
    out.dotPitch = dotPitch;
    // along: the coordinate along the row; across: the one that names the row.
    const auto along = [alongX](const KEntityPtr &e) { return alongX ? e->startPoint().x() : e->startPoint().y(); };
    const auto across = [alongX](const KEntityPtr &e) { return alongX ? e->startPoint().y() : e->startPoint().x(); };
    out.points = points;
    // Stable, so that a comparison that is not quite transitive near the
    // tolerance still yields a permutation.
    std::stable_sort(out.points.begin(), out.points.end(), [&](const KEntityPtr &a, const KEntityPtr &b) {
        const double ya = across(a), yb = across(b);
        return ya < yb - t || (ya < yb + t && along(a) < along(b));
    });

    const auto finishRow = [&](const Row &row) {
        if (row.pitch < 0) {
            out.result.append(row.first);
            return;
        }
        const QPointF s = row.first->startPoint(), q = row.last->startPoint();
        const KEntityPtr line(new KEntityLine(s.x(), s.y(), q.x(), q.y()));
        const int layer = row.last->layer();
        line->setLayer(unsigned(layer));
        out.result.append(line);
        // Rounds to a thousandth of a um: 0.12345678 mm gives 123.457. Coinciding points give 0
        // and leave the old pitch; a later row on the same layer overwrites an earlier one.
        const double um = std::floor(row.pitch * 1e6 + 0.5) / 1000;
        if (um > 0 && layer >= 0 && layer < out.dotPitch.size())
            out.dotPitch[layer] = um;
    };
    Row row;
    for (const KEntityPtr &c : qAsConst(out.points)) {
        if (!row.first) {
            row = {c, c, -1};
            continue;
        }
        const bool inRow = std::fabs(across(c) - across(row.last)) < t;
        const double step = std::fabs(along(c) - along(row.last));
        // Any step is accepted as the pitch here, so positions 0, 10, 11, 12 become the rows 0 to
        // 10 and 11 to 12.
        if (inRow && row.pitch < 0) {
            row.pitch = step;
            row.last = c;
        } else if (inRow && std::fabs(step - row.pitch) <= t) {
            row.last = c;
        } else {
            finishRow(row);
            row = {c, c, -1};
        }
    }
    if (row.first)
        finishRow(row);
    return out;
}
