#include "document/blocksplit.h"
#include "document/gridpartition.h"
#include "document/klineentity.h"
#include "document/kpolylineentity.h"
#include "document/polylinechain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gridpartition_test {

namespace {

KEntityPtr polyline(const QList<QPointF> &points, int layer = 1)
{
    QList<KPolylineVertex> v;
    for (const QPointF &p : points)
        v.append({p.x(), p.y(), 0});
    KEntityPtr e(new KEntityPolyline(v));
    e->setLayer(unsigned(layer));
    return e;
}

KEntityPtr rectangle(double x0, double y0, double x1, double y1, int layer = 1)
{
    return polyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}, layer);
}

QList<QPointF> pointsOf(const KEntityPtr &e)
{
    QList<QPointF> out;
    for (const KPolylineVertex &v : static_cast<const KEntityPolyline *>(e.data())->vertices())
        out.append(QPointF(v.x, v.y));
    return out;
}

::testing::AssertionResult samePoints(const QList<QPointF> &got, const QList<QPointF> &expected)
{
    bool same = got.size() == expected.size();
    for (int i = 0; same && i < got.size(); ++i)
        same = std::hypot(got[i].x() - expected[i].x(), got[i].y() - expected[i].y()) < 1e-9;
    if (same)
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "got";
    for (const QPointF &p : got)
        failure << " (" << p.x() << "," << p.y() << ")";
    return failure;
}

} // namespace

TEST(GridPartition, GridSizeFromTheArea)
{
    struct Case
    {
        const char *name;
        KEntityPtr entity;
        int rows, columns;
    };
    const Case cases[] = {
        {"25 x 10 gives 3 columns", rectangle(0, 0, 25, 10), 1, 3},
        {"exactly 20 wide gives 2", rectangle(0, 0, 20, 10), 1, 2},
        {"a remainder of 1e-7 adds none", rectangle(0, 0, 20 + 1e-7, 10), 1, 2},
        // A quarter block above and below makes a line of zero height a row.
        {"zero height", polyline({{0, 5}, {25, 5}}), 1, 3},
        {"zero width", polyline({{3, 0}, {3, 35}}), 4, 1},
    };
    for (const Case &c : cases) {
        SplitBlockGrid grid;
        ASSERT_TRUE(splitBlocksByGrid(SplitBlockSettings(10, 10, 1), grid, {c.entity}, 0.01, 0.01)) << c.name;
        EXPECT_EQ(grid.rows, c.rows) << c.name;
        EXPECT_EQ(grid.columns, c.columns) << c.name;
        ASSERT_EQ(grid.cells.size(), c.rows * c.columns) << c.name;
        int held = 0;
        for (const SplitBlockCellPtr &cell : grid.cells)
            held += cell->entities.size();
        EXPECT_GT(held, 0) << c.name;
    }
    SplitBlockGrid flat;
    ASSERT_TRUE(
        splitBlocksByGrid(SplitBlockSettings(10, 10, 1), flat, {polyline({{0, 5}, {25, 5}})}, 0.01, 0));
    EXPECT_EQ(flat.rows, 1) << "zero height at split tolerance 0";
}

TEST(GridPartition, CellsRunRowByRowWithOutlines)
{
    SplitBlockSettings settings(10, 10, 1);
    settings.centred = true;
    SplitBlockGrid grid;
    ASSERT_TRUE(splitBlocksByGrid(settings, grid, {rectangle(0, 0, 25, 15)}, 0.01, 0.01));
    ASSERT_EQ(grid.cells.size(), 6);
    // Centred: the 30 x 20 grid sticks out 2.5 on each side in x, 2.5 in y.
    EXPECT_DOUBLE_EQ(grid.cells[0]->centreX, 2.5);
    EXPECT_DOUBLE_EQ(grid.cells[0]->centreY, 2.5);
    EXPECT_EQ(grid.cells[1]->column, 2);
    EXPECT_EQ(grid.cells[3]->row, 2);
    EXPECT_EQ(grid.cells[3]->column, 1);
    const SplitBlockCell &cell = *grid.cells[4];
    ASSERT_TRUE(cell.outline->isClosed());
    EXPECT_TRUE(
        samePoints(pointsOf(cell.outline), {{7.5, 7.5}, {17.5, 7.5}, {17.5, 17.5}, {7.5, 17.5}, {7.5, 7.5}}));
}

TEST(GridPartition, UnusableBlockSizesAreRefused)
{
    const KEntityList entities {rectangle(0, 0, 25, 10)};
    for (double size : {0.0, -10.0, double(NAN), 1e-9}) {
        SplitBlockGrid grid;
        grid.rows = 7;
        EXPECT_FALSE(splitBlocksByGrid(SplitBlockSettings(size, 10, 1), grid, entities, 0.01, 0.01)) << size;
        EXPECT_EQ(grid.rows, 0);
        EXPECT_TRUE(grid.cells.isEmpty());
    }
}

TEST(GridPartition, BoundaryLinesInEitherOrder)
{
    const KEntityList entities {rectangle(1, 1, 4, 4), rectangle(12, 2, 18, 8)};
    SplitBlockGrid up, down;
    ASSERT_TRUE(
        splitBlocksByLines(SplitBlockSettings(10, 10, 1), up, entities, {0, 10, 20}, {0, 10}, 0.01, 0.01));
    ASSERT_TRUE(
        splitBlocksByLines(SplitBlockSettings(10, 10, 1), down, entities, {20, 10, 0}, {10, 0}, 0.01, 0.01));
    ASSERT_EQ(up.cells.size(), 2);
    ASSERT_EQ(down.cells.size(), 2);
    EXPECT_EQ(up.columns, 2);
    EXPECT_EQ(up.rows, 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(up.cells[i]->rect(), down.cells[i]->rect());
        EXPECT_EQ(up.cells[i]->entities.size(), 1);
        EXPECT_EQ(down.cells[i]->entities.size(), 1);
    }
    SplitBlockGrid refused;
    const auto lines = [&](const QVector<double> &xs, const QVector<double> &ys) {
        return splitBlocksByLines(SplitBlockSettings(10, 10, 1), refused, entities, xs, ys, 0.01, 0.01);
    };
    EXPECT_FALSE(lines({0, 10, 15}, {0, 10})) << "entities past the last boundary";
    EXPECT_FALSE(lines({0}, {0, 10})) << "one boundary";
    EXPECT_FALSE(lines({}, {})) << "no boundaries";
    EXPECT_FALSE(lines({0, NAN, 20}, {0, 10})) << "boundary not finite";
    EXPECT_TRUE(refused.cells.isEmpty());
}

// The first block takes the line up to the boundary and the overlap past it;
// the rest, from the boundary on, lies in the second block, edges included,
// and is assigned to it unextended.
TEST(GridPartition, LineIntoTheNextBlockOverlapsIt)
{
    SplitBlockGrid grid;
    const KEntityList entities {polyline({{2, 5}, {18, 5}}, 3)};
    ASSERT_TRUE(
        splitBlocksByLines(SplitBlockSettings(10, 10, 1), grid, entities, {0, 10, 20}, {0, 10}, 0.01, 0.01));
    ASSERT_EQ(grid.cells[0]->entities.size(), 1);
    ASSERT_EQ(grid.cells[1]->entities.size(), 1);
    EXPECT_TRUE(samePoints(pointsOf(grid.cells[0]->entities[0]), {{2, 5}, {10, 5}, {11, 5}}));
    EXPECT_TRUE(samePoints(pointsOf(grid.cells[1]->entities[0]), {{10, 5}, {18, 5}}));
    EXPECT_EQ(grid.cells[0]->entities[0]->layer(), 3);
}

// The contour's part in the first block comes back as one piece, both ends
// reaching the overlap past the boundary; the rest is the second block's.
TEST(GridPartition, ClosedContourAcrossABoundary)
{
    SplitBlockGrid grid;
    ASSERT_TRUE(splitBlocksByLines(SplitBlockSettings(10, 10, 1), grid, {rectangle(5, 2, 15, 8)}, {0, 10, 20},
                                   {0, 10}, 0.01, 0.01));
    ASSERT_EQ(grid.cells[0]->entities.size(), 1);
    EXPECT_TRUE(samePoints(pointsOf(grid.cells[0]->entities[0]),
                           {{11, 8}, {10, 8}, {5, 8}, {5, 2}, {10, 2}, {11, 2}}));
    ASSERT_EQ(grid.cells[1]->entities.size(), 1);
    EXPECT_TRUE(samePoints(pointsOf(grid.cells[1]->entities[0]), {{10, 2}, {15, 2}, {15, 8}, {10, 8}}));
}

TEST(GridPartition, WholeEntitiesAndLayerZero)
{
    SplitBlockGrid grid;
    const KEntityPtr inside = rectangle(1, 1, 4, 4);
    const KEntityPtr ignored = rectangle(5, 5, 8, 8, 0);
    const KEntityPtr line(new KEntityLine(12, 2, 18, 2));
    ASSERT_TRUE(splitBlocksByLines(SplitBlockSettings(10, 10, 1), grid, {inside, ignored, line}, {0, 10, 20},
                                   {0, 10}, 0.01, 0.01));
    ASSERT_EQ(grid.cells[0]->entities.size(), 1);
    const KEntityPtr held = grid.cells[0]->entities[0];
    EXPECT_NE(held, inside) << "a clone";
    EXPECT_TRUE(held->isClosed());
    EXPECT_TRUE(samePoints(pointsOf(held), pointsOf(inside)));
    ASSERT_EQ(grid.cells[1]->entities.size(), 1);
    EXPECT_EQ(grid.cells[1]->entities[0]->type(), KEntity::LineType);
}

// A piece sticking out of its block by less than the margin belongs to it.
TEST(GridPartition, MarginsKeepSmallExcursionsInTheBlock)
{
    SplitBlockSettings settings(10, 10, 1);
    settings.tolerantX = 0.5;
    SplitBlockGrid grid;
    ASSERT_TRUE(splitBlocksByLines(settings, grid, {polyline({{2, 5}, {10.3, 5}})}, {0, 10, 20}, {0, 10},
                                   0.01, 0.01));
    ASSERT_EQ(grid.cells[0]->entities.size(), 1);
    EXPECT_TRUE(samePoints(pointsOf(grid.cells[0]->entities[0]), {{2, 5}, {10.3, 5}}));
    EXPECT_TRUE(grid.cells[1]->entities.isEmpty());

    // Cut at the block, the excursion past the right edge stays inside: its
    // inside runs meet end to end and chain into one piece.
    KEntityList in, out;
    const KEntityPtr piece = polyline({{2, 5}, {10.2, 6}, {2, 7}, {15, 8}});
    splitPieceAtBlock(settings, piece, QRectF(0, 0, 10, 10), 0.01, in, out);
    EXPECT_EQ(in.size(), 3);
    chainPolylines(in, 0.01);
    ASSERT_EQ(in.size(), 1);
    const QList<QPointF> kept = pointsOf(in[0]);
    EXPECT_TRUE(kept.contains(QPointF(10.2, 6)));
    EXPECT_NEAR(kept.last().x(), 11, 0.01);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(pointsOf(out[0]).last(), QPointF(15, 8));
}

TEST(GridPartition, LineThroughABlockIsExtendedAtBothEnds)
{
    KEntityList in, out;
    splitPieceAtBlock(SplitBlockSettings(10, 10, 1), polyline({{-5, 5}, {15, 5}}), QRectF(0, 0, 10, 10), 0.01,
                      in, out);
    ASSERT_EQ(in.size(), 1);
    EXPECT_TRUE(samePoints(pointsOf(in[0]), {{-1, 5}, {0, 5}, {10, 5}, {11, 5}}));
    EXPECT_EQ(out.size(), 2);
    // Apart from the block: nothing either way.
    in.clear();
    out.clear();
    splitPieceAtBlock(SplitBlockSettings(10, 10, 1), polyline({{20, 5}, {30, 5}}), QRectF(0, 0, 10, 10), 0.01,
                      in, out);
    EXPECT_TRUE(in.isEmpty());
    EXPECT_TRUE(out.isEmpty());
}

TEST(GridPartition, PointToward)
{
    EXPECT_EQ(pointToward({0, 0}, {0.5, 0}, 1), QPointF(0.5, 0));
    EXPECT_EQ(pointToward({0, 0}, {3, 4}, 1), QPointF(0.6, 0.8));
    const QPointF snapped = pointToward({0.0004, 5}, {0.0004, 10}, 1);
    EXPECT_EQ(snapped.x(), 0.0);
    EXPECT_EQ(snapped.y(), 6);
}

TEST(GridPartition, ChainingJoinsOpenPiecesEndToEnd)
{
    const KEntityPtr closed = rectangle(0, 5, 1, 6);
    KEntityList list {polyline({{0, 0}, {1, 0}}, 4), polyline({{2, 0}, {1, 0}}), closed,
                      polyline({{2, 0}, {3, 0}}), polyline({{-1, 0}, {0, 0}})};
    chainPolylines(list, 0.01);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], closed);
    EXPECT_TRUE(samePoints(pointsOf(list[1]), {{-1, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(list[1]->layer(), 4);
}

TEST(GridPartition, SortByLayerChainsEachLayer)
{
    SplitBlockGrid grid;
    SplitBlockCellPtr cell(new SplitBlockCell);
    const KEntityPtr line(new KEntityLine(0, 0, 1, 1));
    const KEntityPtr high = polyline({{5, 5}, {6, 5}});
    high->setMaskedFlags(KEntity::LayerMask, 40); // past every layer table
    cell->entities = {polyline({{0, 0}, {1, 0}}, 3), high, line, polyline({{1, 0}, {2, 0}}, 3),
                      polyline({{9, 9}, {8, 9}}, 2)};
    grid.cells.append(cell);
    sortBlocksByLayer(grid, 0.01);
    ASSERT_EQ(cell->entities.size(), 4);
    EXPECT_EQ(cell->entities[0], line);
    EXPECT_EQ(cell->entities[1]->layer(), 2);
    EXPECT_EQ(cell->entities[2]->layer(), 3);
    EXPECT_TRUE(samePoints(pointsOf(cell->entities[2]), {{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(cell->entities[3], high);
}

TEST(GridPartition, OneBlockPerEntity)
{
    SplitBlockGrid grid;
    const KEntityPtr a = rectangle(0, 0, 4, 2, 0);
    const KEntityPtr b = rectangle(10, 10, 12, 16);
    ASSERT_TRUE(splitBlocksPerEntity(SplitBlockSettings(20, 30, 1), grid, {a, b}));
    EXPECT_EQ(grid.rows, 1);
    EXPECT_EQ(grid.columns, 2);
    ASSERT_EQ(grid.cells.size(), 2);
    EXPECT_EQ(grid.cells[1]->column, 2);
    EXPECT_EQ(grid.cells[1]->rect(), QRectF(1, -2, 20, 30));
    ASSERT_EQ(grid.cells[0]->entities.size(), 1);
    EXPECT_NE(grid.cells[0]->entities[0], a);
}

} // namespace gridpartition_test
