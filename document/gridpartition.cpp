/*
 * Lays blocks over a drawing and shares the entities out among them. The blocks come from a block
 * size, from given lines or from the entities, one each. In the first two ways each new cell takes
 * the whole entities it can hold off a pending list; fillBlocks then turns the rest into
 * polylines, cuts them at the block borders and may sort by layer. Those two ways leave out layer
 * 0, the third does not. Cells receive copies of whole entities, so the source list keeps its own.
 */
#include "document/gridpartition.h"

#include "document/blocksplit.h"
#include "document/explode.h"
#include "document/kpolylineentity.h"
#include "document/polylinechain.h"

#include <QMap>

#include <algorithm>
#include <cmath>

namespace {

bool usableSize(double v)
{
    return std::isfinite(v) && v > 0;
}

// Whole blocks covering length, counting a remainder above 1e-6 of a block.
qint64 blockCount(double length, double block)
{
    // Length 100 in blocks of 30 is 3.33 and gives 4; 90.00000001 is a hair above 3 and stays 3,
    // so rounding noise adds no row. A quotient too large or not finite returns one more than the
    // limit, which makes the caller refuse, and is not converted to an integer.
    const double q = length / block;
    if (!std::isfinite(q) || q > double(MaxGridBlocks))
        return MaxGridBlocks + 1;
    const double whole = std::floor(q);
    return qint64(whole) + (q - whole > 1e-6 ? 1 : 0);
}

SplitBlockCellPtr makeCell(double x, double y, double width, double height, int row, int column)
{
    SplitBlockCellPtr cell(new SplitBlockCell);
    cell->blockWidth = width;
    cell->blockHeight = height;
    cell->centreX = x;
    cell->centreY = y;
    cell->row = row;
    cell->column = column;
    // This comes last because blockOutline reads the centre and size set above; it has to be
    // called again if those change.
    blockOutline(*cell);
    return cell;
}

KEntityList layeredEntities(const KEntityList &entities)
{
    KEntityList out;
    for (const KEntityPtr &e : entities) {
        if (e && e->layer() != 0)
            out.append(e);
    }
    return out;
}

// Blocks are filled whole first; what is left is flattened and cut.
void fillBlocks(const SplitBlockSettings &settings, SplitBlockGrid &grid, KEntityList &pending,
                double flattenTolerance, double splitTolerance)
{
    if (!pending.isEmpty()) {
        KEntityList pieces = entitiesToPolylines(pending, flattenTolerance);
        splitPiecesIntoBlocks(settings, grid, pieces, splitTolerance);
    }
    if (settings.sortByLayer)
        sortBlocksByLayer(grid, splitTolerance);
}

} // namespace

void blockOutline(SplitBlockCell &cell)
{
    const double l = cell.centreX - cell.blockWidth / 2, r = cell.centreX + cell.blockWidth / 2;
    const double b = cell.centreY - cell.blockHeight / 2, t = cell.centreY + cell.blockHeight / 2;
    cell.outline = KEntityPtr(new KEntityPolyline({{l, b, 0}, {r, b, 0}, {r, t, 0}, {l, t, 0}, {l, b, 0}}));
}

bool splitBlocksByGrid(const SplitBlockSettings &settings, SplitBlockGrid &grid, const KEntityList &entities,
                       double flattenTolerance, double splitTolerance)
{
    // Cleared before the checks, so a refusal leaves an empty grid and not the previous one.
    grid = SplitBlockGrid();
    const double bw = settings.blockWidth, bh = settings.blockHeight;
    if (!usableSize(bw) || !usableSize(bh))
        return false;
    QRectF area = entitiesBoundingRect(entities).adjusted(-settings.marginLeft, -settings.marginTop,
                                                          settings.marginRight, settings.marginBottom);
    // An area of no height or width gets blocks even at a split tolerance of 0.
    if (area.height() < splitTolerance || area.height() <= 0)
        area.adjust(0, -bh / 4, 0, bh / 4);
    // A quarter block on either side gives a flat area half a block: width 0 with blocks of 20
    // becomes 10, a quotient of 0.5 and so one column.
    if (area.width() < splitTolerance || area.width() <= 0)
        area.adjust(-bw / 4, 0, bw / 4, 0);
    const qint64 rows = blockCount(area.height(), bh);
    const qint64 columns = blockCount(area.width(), bw);
    if (rows < 1 || columns < 1 || rows * columns > MaxGridBlocks)
        return false;
    double x0 = area.left(), y0 = area.top();
    // The surplus goes half to each side: 4 columns of 30 over a width of 100 leave 20, so x0
    // moves 10 to the left. Uncentred blocks start at the area's edge and leave the surplus at the
    // far end.
    if (settings.centred) {
        x0 -= (columns * bw - area.width()) / 2;
        y0 -= (rows * bh - area.height()) / 2;
    }
    grid.blockWidth = bw;
    grid.blockHeight = bh;
    grid.rows = qint32(rows);
    grid.columns = qint32(columns);
    // The list shares the pointers, so removing from it leaves the caller's list alone. An entity
    // that would suit two blocks goes to the one made first.
    KEntityList pending = layeredEntities(entities);
    for (int i = 1; i <= rows; ++i) {
        for (int j = 1; j <= columns; ++j) {
            SplitBlockCellPtr cell =
                makeCell(x0 + (j - 1) * bw + bw / 2, y0 + (i - 1) * bh + bh / 2, bw, bh, i, j);
            assignWholeEntities(settings, *cell, pending);
            grid.cells.append(cell);
        }
    }
    fillBlocks(settings, grid, pending, flattenTolerance, splitTolerance);
    return true;
}

bool splitBlocksByLines(const SplitBlockSettings &settings, SplitBlockGrid &grid, const KEntityList &entities,
                        QVector<double> xs, QVector<double> ys, double flattenTolerance,
                        double splitTolerance)
{
    grid = SplitBlockGrid();
    if (xs.size() < 2 || ys.size() < 2 || qint64(xs.size() - 1) * qint64(ys.size() - 1) > MaxGridBlocks)
        return false;
    const auto finite = [](double v) { return std::isfinite(v); };
    // NaN has to be ruled out before std::sort, whose ordering it would break.
    if (!std::all_of(xs.begin(), xs.end(), finite) || !std::all_of(ys.begin(), ys.end(), finite))
        return false;
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    // An entity beyond the outer lines would have no block to go to. Repeated lines are kept: 0,
    // 10, 10, 20 gives three columns, the middle one of no width.
    const QRectF box = entitiesBoundingRect(entities);
    if (box.left() < xs.first() || box.right() > xs.last() || box.top() < ys.first() ||
        box.bottom() > ys.last())
        return false;
    grid.blockWidth = settings.blockWidth;
    grid.blockHeight = settings.blockHeight;
    grid.rows = ys.size() - 1;
    grid.columns = xs.size() - 1;
    KEntityList pending = layeredEntities(entities);
    for (int k = 1; k < ys.size(); ++k) {
        for (int j = 1; j < xs.size(); ++j) {
            SplitBlockCellPtr cell = makeCell((xs[j - 1] + xs[j]) / 2, (ys[k - 1] + ys[k]) / 2,
                                              xs[j] - xs[j - 1], ys[k] - ys[k - 1], k, j);
            assignWholeEntities(settings, *cell, pending);
            grid.cells.append(cell);
        }
    }
    fillBlocks(settings, grid, pending, flattenTolerance, splitTolerance);
    return true;
}

bool splitBlocksPerEntity(const SplitBlockSettings &settings, SplitBlockGrid &grid,
                          const KEntityList &entities)
{
    grid = SplitBlockGrid();
    grid.blockWidth = settings.blockWidth;
    grid.blockHeight = settings.blockHeight;
    grid.rows = 1;
    for (const KEntityPtr &e : entities) {
        if (!e)
            continue;
        // The block is centred on the entity's box whether or not the entity fits in it. Null
        // entities use up no column, so the numbering has no gaps.
        const QPointF c = e->boundingRect().center();
        SplitBlockCellPtr cell =
            makeCell(c.x(), c.y(), settings.blockWidth, settings.blockHeight, 1, grid.columns + 1);
        cell->entities.append(e->clone());
        grid.cells.append(cell);
        ++grid.columns;
    }
    return true;
}

void assignWholeEntities(const SplitBlockSettings &settings, SplitBlockCell &cell, KEntityList &pending)
{
    const QRectF r = cell.rect();
    const QRectF x =
        r.adjusted(-settings.tolerantX, -settings.tolerantY, settings.tolerantX, settings.tolerantY);
    for (int i = 0; i < pending.size();) {
        const KEntityPtr &e = pending.at(i);
        if (!e || e->layer() == 0) {
            ++i;
            continue;
        }
        QRectF b = e->boundingRect();
        // The box is padded only after the plain test fails, so a flat entity that already fits is
        // not pushed over the border. The padding gives it an area for the overlap test.
        if (!boxContains(r, b)) {
            if (b.height() < 0.001)
                b.adjust(0, -0.01, 0, 0.01);
            if (b.width() < 0.001)
                b.adjust(-0.01, 0, 0.01, 0);
        }
        // An entity that sticks out is still taken if it stays within the widened block and its
        // centre is inside the real one. With a block from 0 to 10 and tolerantX 1, a box from 8
        // to 10.5 (centre 9.25) belongs; one from 9.6 to 10.8 (centre 10.2) does not.
        const bool belongs = boxContains(r, b) ||
            (boxesOverlap(r, b) && boxContains(x, b) && boxContains(r, QRectF(b.center(), b.center())));
        if (belongs) {
            // e refers into pending, so the copy is made before removeAt. The index stays, as the
            // next entity has moved to it.
            cell.entities.append(e->clone());
            pending.removeAt(i);
        } else {
            ++i;
        }
    }
}

KEntityList entitiesToPolylines(const KEntityList &entities, double tolerance)
{
    KEntityList pieces;
    for (const KEntityPtr &e : entities) {
        if (!e)
            continue;
        for (const KEntityPtr &primitive : explodeEntity(e, false, false)) {
            // The new polyline takes the primitive's layer, not that of the composite it came
            // from.
            KEntityPtr piece = polylineFromPointVector(primitive->toPoints(tolerance));
            piece->setLayer(unsigned(primitive->layer()));
            pieces.append(piece);
        }
    }
    return pieces;
}

void splitPiecesIntoBlocks(const SplitBlockSettings &settings, SplitBlockGrid &grid, KEntityList &pieces,
                           double tolerance)
{
    for (const SplitBlockCellPtr &cell : grid.cells) {
        if (pieces.isEmpty())
            break;
        const QRectF r = cell->rect();
        // Remainders wait until the block is done; added at once, they would be tried against the
        // same block again. A line from 0 to 30 over blocks of 10 leaves 0 to 10 in the first, and
        // the rest goes on to the second and third.
        KEntityList remainders;
        for (int i = 0; i < pieces.size();) {
            const KEntityPtr piece = pieces.at(i);
            if (piece->layer() == 0) {
                ++i;
                continue;
            }
            KEntityList inside, outside;
            splitPieceAtBlock(settings, piece, r, tolerance, inside, outside);
            if (inside.isEmpty()) {
                ++i;
                continue;
            }
            chainPolylines(inside, tolerance);
            cell->entities += inside;
            pieces.removeAt(i);
            chainPolylines(outside, tolerance);
            remainders += outside;
        }
        pieces += remainders;
    }
}

void sortBlocksByLayer(SplitBlockGrid &grid, double tolerance)
{
    for (const SplitBlockCellPtr &cell : grid.cells) {
        KEntityList others;
        // Keyed by the layer itself, so that no layer indexes past a table.
        QMap<int, KEntityList> byLayer;
        for (const KEntityPtr &e : cell->entities) {
            if (e && e->type() == KEntity::PolylineType)
                byLayer[e->layer()].append(e);
            else
                others.append(e);
        }
        // QMap iterates by rising key, so after the other entities, in their old order, come the
        // polylines from the lowest layer up. Chaining each layer by itself keeps polylines of
        // different layers from being joined.
        for (auto it = byLayer.begin(); it != byLayer.end(); ++it) {
            chainPolylines(it.value(), tolerance);
            others += it.value();
        }
        cell->entities = others;
    }
}
