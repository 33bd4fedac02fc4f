// The line flying cut: candidates, direction classes, the column sweep and
// the one record it pushes.
#include "document/klineentity.h"
#include "editor/lineflycut.h"
#include "flycutfixture.h"

#include <QRandomGenerator>

#include <cmath>

namespace {

// Checks how selected lines and straight polylines become fly-cut groups: which shapes qualify,
// how their segments are gathered into columns, and in which order and direction the pieces are
// cut. Most tests select shapes, call the dispatcher and read the resulting layout and its one
// undo record. Two call buildLineFlyCutGroups directly, which lets them choose the tolerances and
// skip the document. pieces() flattens the groups into one list in cutting order, so a test can
// compare the whole path whatever the grouping.
class LineFlyCut : public FlyCutFixture
{
protected:
    static QLineF lineOf(const KEntityPtr &e)
    {
        const auto *l = dynamic_cast<const KEntityLine *>(e.data());
        // A piece that is not a line becomes a null line, so it shows up as a failed comparison
        // and not as a crash.
        return l ? QLineF(l->p1(), l->p2()) : QLineF();
    }
    // The pieces of every fly-cut group, in cutting order.
    static QList<QLineF> pieces(const KEntityList &groups)
    {
        QList<QLineF> out;
        for (const KEntityPtr &g : groups)
            for (const KEntityPtr &p : membersOf(g))
                out << lineOf(p);
        return out;
    }
};

TEST_F(LineFlyCut, SelectionsWithoutCandidatesChangeNothing)
{
    QList<KPolylineVertex> eleven;
    // A zigzag of ten straight segments. Polylines of three vertices with zero third values are
    // accepted elsewhere in these tests.
    for (int i = 0; i < 11; ++i)
        eleven.append({double(i), double(i % 2), 0});
    // Kept as functions so that each selection is added after restore() and stands alone in the
    // document.
    const QList<std::function<void()>> selections {
        [&] { add(new KEntityPolyline(eleven), true); },
        [&] {
            // The third value of the middle vertex is not zero, unlike in the polylines that are
            // accepted.
            add(new KEntityPolyline({{0, 0, 0}, {10, 0, 0.5}, {20, 0, 0}}), true);
        },
        [&] {
            add(circle(0, 0, 5), true);
            add(circle(20, 0, 5), true);
        },
    };
    for (int i = 0; i < selections.size(); ++i) {
        restore();
        selections.at(i)();
        const int count = doc()->count();
        dispatch()->lineFlyCut();
        EXPECT_EQ(dispatch()->count(), 0) << "selection " << i;
        EXPECT_EQ(doc()->count(), count) << "selection " << i;
    }
}

TEST_F(LineFlyCut, StackedLinesFormColumnsTopmostFirstAlternating)
{
    struct Case
    {
        double spacing; // mm between the lines
        QList<int> groupSizes;
    };
    // The spacing changes only the grouping: 10 mm apart each line is its own group, 3 mm apart
    // all six share one. Order and directions are the same in both cases.
    for (const Case &c : {Case {10, {1, 1, 1, 1, 1, 1}}, Case {3, {6}}}) {
        restore();
        for (int i = 0; i < 6; ++i)
            add(line(0, i * c.spacing, 20, i * c.spacing), true);
        dispatch()->lineFlyCut();
        ASSERT_EQ(dispatch()->count(), 1);
        EXPECT_EQ(lastRecord()->text(), "lineFlyCut");
        const KEntityList groups = layout();
        QList<int> sizes;
        for (const KEntityPtr &g : groups) {
            EXPECT_TRUE(isFlyCutGroupOf(g, KEntity::FlyCutLine));
            sizes << membersOf(g).size();
        }
        EXPECT_EQ(sizes, c.groupSizes) << "spacing " << c.spacing;
        const QList<QLineF> cut = pieces(groups);
        ASSERT_EQ(cut.size(), 6);
        for (int i = 0; i < 6; ++i) {
            // The lines were added from the bottom up, so the first piece is the last one added:
            // at 3 mm spacing it lies at y = 15 and the last at y = 0.
            EXPECT_NEAR(cut.at(i).y1(), (5 - i) * c.spacing, 1e-9) << "topmost first";
            // The lines are drawn toward +x, so pieces 0, 2 and 4 come out turned round and the
            // others as drawn.
            EXPECT_NEAR(cut.at(i).dx(), i % 2 == 0 ? -20 : 20, 1e-9)
                << "piece " << i << " spacing " << c.spacing;
        }
    }
}

TEST_F(LineFlyCut, CollinearAndOpposedLinesShareOneColumnAlongItsTravel)
{
    // End to end, drawn the same way or against each other.
    for (bool opposed : {false, true}) {
        restore();
        add(line(0, 0, 10, 0), true);
        // Both forms cover the same stretch, 2 mm beyond the first line, and must give the same
        // cut, so the drawn direction does not matter.
        add(opposed ? line(22, 0, 12, 0) : line(12, 0, 22, 0), true);
        dispatch()->lineFlyCut();
        const KEntityList groups = layout();
        ASSERT_EQ(groups.size(), 1);
        const QList<QLineF> cut = pieces(groups);
        ASSERT_EQ(cut.size(), 2);
        // The column runs toward -x, so the right-hand line comes first.
        EXPECT_EQ(cut.at(0), QLineF(22, 0, 12, 0));
        // Within one column the travel does not alternate: both pieces run toward -x, with the gap
        // from 12 to 10 between them.
        EXPECT_EQ(cut.at(1), QLineF(10, 0, 0, 0));
    }
}

TEST_F(LineFlyCut, LargerClassFirstAndTheTravelFlagCarriesOn)
{
    // Cut alone, this line shows the direction it gets from the initial travel flag. The test
    // compares against that and does not fix a direction of its own.
    const KEntityList alone = buildLineFlyCutGroups({KEntityPtr(line(100, 0, 110, 10))}, 5, 1);
    ASSERT_EQ(alone.size(), 1);
    const QLineF aloneCut = pieces(alone).first();

    // Two collinear lines on one diagonal make one column, which flips the flag.
    const KEntityList groups =
        buildLineFlyCutGroups({KEntityPtr(line(100, 0, 110, 10)), KEntityPtr(line(0, 10, 10, 0)),
                               KEntityPtr(line(20, -10, 30, -20))},
                              5, 1);
    ASSERT_EQ(groups.size(), 2);
    // The pair lies on x + y = 10 and comes first although the single line was passed in ahead of
    // it, because its direction class holds more lines.
    EXPECT_EQ(membersOf(groups.at(0)).size(), 2);
    const QLineF second = pieces({groups.at(1)}).first();
    // The pair's single column has flipped the flag once, so the same line now runs opposite to
    // its lone cut.
    EXPECT_NEAR(second.dx(), -aloneCut.dx(), 1e-9);
    EXPECT_NEAR(second.dy(), -aloneCut.dy(), 1e-9);
}

TEST_F(LineFlyCut, TinyLineLeavesTheDrawingAndNoGroup)
{
    // About 0.00007 mm long, too short to become a piece.
    const KEntityPtr tiny = add(line(5, 5, 5.00005, 5.00005), true);
    const KEntityPtr keep = add(line(0, 0, 10, 0), true);
    dispatch()->lineFlyCut();
    ASSERT_EQ(dispatch()->count(), 1);
    // The tiny line is in the record's before list, so it is taken out along with the lines that
    // were replaced, though no piece stands for it.
    EXPECT_TRUE(lastRecord()->before().contains(tiny));
    EXPECT_FALSE(inDocument(tiny));
    EXPECT_EQ(pieces(layout()), (QList<QLineF> {QLineF(10, 0, 0, 0)}));
}

TEST_F(LineFlyCut, OnlyDegenerateLinesPushNothing)
{
    add(line(5, 5, 5.00005, 5.00005), true);
    dispatch()->lineFlyCut();
    EXPECT_EQ(dispatch()->count(), 0);
    // With no piece to cut there is no record, so here the tiny line stays in the drawing, unlike
    // beside a usable line.
    EXPECT_EQ(doc()->count(), 1);
}

TEST_F(LineFlyCut, PiecesAreBareOnLayerOneAndUndoRedoSwap)
{
    // The sources sit on layers 4 and 5 and carry a craft value, so pieces that kept either would
    // fail the checks below.
    const KEntityPtr a = add(line(0, 0, 10, 0), true, 4);
    const KEntityPtr b = add(new KEntityPolyline({{0, 10, 0}, {10, 10, 0}, {10, 20, 0}}), true, 5);
    a->setCraftValue("cs", 1);
    b->setCraftValue("cs", 1);
    dispatch()->lineFlyCut();
    const KEntityPtr outer = lastRecord()->after().first();
    int count = 0;
    for (const KEntityPtr &g : layout()) {
        EXPECT_EQ(g->layer(), 1);
        for (const KEntityPtr &p : membersOf(g)) {
            EXPECT_EQ(p->layer(), 1);
            EXPECT_TRUE(p->craftMap().isEmpty());
            ++count;
        }
    }
    // One piece from the line and two from the corner polyline.
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(inDocument(outer));
    // Fails if even one source is left; after the undo both have to be back.
    EXPECT_FALSE(inDocument(a) || inDocument(b));
    dispatch()->undo();
    EXPECT_FALSE(inDocument(outer));
    EXPECT_TRUE(inDocument(a) && inDocument(b));
    dispatch()->redo();
    EXPECT_TRUE(inDocument(outer));
    EXPECT_FALSE(inDocument(a) || inDocument(b));
}

// Every piece is one input segment, possibly turned round, and no segment
// but the degenerate ones is lost.
TEST_F(LineFlyCut, PiecesAreTheInputSegmentsUpToDirection)
{
    // A new seed on each run widens the coverage, and the trace prints it so that a failing input
    // can be built again.
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    auto coord = [&] { return std::round(random.bounded(200.0)) / 2; }; // half-mm grid: many parallels
    KEntityList input;
    QList<QLineF> segments;
    for (int i = 0; i < 60; ++i) {
        // One time in four the second point repeats the first, which makes a zero-length segment
        // that the layout must drop.
        const QPointF p(coord(), coord()), q = random.bounded(4) == 0 ? p : QPointF(coord(), coord());
        if (random.bounded(3) == 0) {
            const QPointF r(coord(), coord());
            input.append(
                KEntityPtr(new KEntityPolyline({{p.x(), p.y(), 0}, {q.x(), q.y(), 0}, {r.x(), r.y(), 0}})));
            // A polyline counts as two segments, and either can be degenerate while the other
            // still has to be cut.
            segments << QLineF(p, q) << QLineF(q, r);
        } else {
            input.append(KEntityPtr(new KEntityLine(p.x(), p.y(), q.x(), q.y())));
            segments << QLineF(p, q);
        }
    }
    QList<QLineF> expected;
    for (const QLineF &s : segments)
        if (s.length() > 0)
            expected << s;
    const QList<QLineF> cut = pieces(buildLineFlyCutGroups(input, random.bounded(10.0), random.bounded(3.0)));
    ASSERT_EQ(cut.size(), expected.size());
    // Matched segments are struck from this copy, so duplicates each need a piece of their own.
    // With the sizes equal, the match is one to one.
    QList<QLineF> left = expected;
    for (const QLineF &piece : cut) {
        const auto match = std::find_if(left.begin(), left.end(), [&](const QLineF &s) {
            return (near(s.p1(), piece.p1(), 1e-6) && near(s.p2(), piece.p2(), 1e-6)) ||
                (near(s.p1(), piece.p2(), 1e-6) && near(s.p2(), piece.p1(), 1e-6));
        });
        ASSERT_NE(match, left.end()) << "piece " << piece.x1() << "," << piece.y1() << " " << piece.x2()
                                     << "," << piece.y2();
        left.erase(match);
    }
}

// A negative column tolerance once made the sweep run forever.
TEST_F(LineFlyCut, NegativeTolerancesAreRefusedZeroLaysOut)
{
    struct Case
    {
        double disTol;
        bool laidOut;
    };
    // Zero is the lowest value accepted: it gives a record and no message, while -1 gives a
    // message and no record.
    for (const Case &c : {Case {-1, false}, Case {0, true}}) {
        restore();
        KUserSetting::ins()->set_rectFlyCutDisTol(c.disTol);
        add(line(0, 0, 10, 0), true);
        add(line(0, 3, 10, 3), true);
        Seen seen;
        dispatch()->lineFlyCut();
        EXPECT_EQ(dispatch()->count(), c.laidOut ? 1 : 0) << c.disTol;
        EXPECT_EQ(seen.drawInfo.size(), c.laidOut ? 0 : 1) << c.disTol;
        if (!c.laidOut) {
            // The message has to name the setting at fault. value(0) yields an empty string when
            // no message came, so the check fails without reading past the list.
            EXPECT_TRUE(seen.drawInfo.value(0).contains("rectFlyCutDisTol"));
        }
    }
}

} // namespace
