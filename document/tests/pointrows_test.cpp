// Rows of points turned into lines, with the pitch each row writes.
#include "document/klineentity.h"
#include "document/kpointentity.h"
#include "document/pointrows.h"

#include <gtest/gtest.h>

#include <QVector>

namespace pointrows_test {

namespace {

struct Dot
{
    double x, y;
    int layer;
};

KEntityList dots(const std::vector<Dot> &list)
{
    KEntityList out;
    for (const Dot &d : list) {
        KEntityPtr p(new KEntityPoint(d.x, d.y));
        p->setLayer(unsigned(d.layer));
        out << p;
    }
    return out;
}

// n points from (x, y) on, pitch apart along x.
std::vector<Dot> row(int n, double x, double y, double pitch, int layer)
{
    std::vector<Dot> out;
    for (int i = 0; i < n; ++i)
        out.push_back({x + i * pitch, y, layer});
    return out;
}

// Takes the first list by value, so the rows named in a case stay unchanged.
std::vector<Dot> operator+(std::vector<Dot> a, const std::vector<Dot> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// "L x1,y1-x2,y2@layer" per line, "P x,y" per point left as it was.
QStringList described(const KEntityList &list)
{
    // %g prints six significant digits, which hides the rounding of sums such as 3 * 0.1 in the
    // expected text.
    QStringList out;
    for (const KEntityPtr &e : list) {
        const QList<double> p = e->params();
        if (e->type() == KEntity::LineType)
            out << QString::asprintf("L %g,%g-%g,%g@%d", p[0], p[1], p[2], p[3], e->layer());
        else
            out << QString::asprintf("P %g,%g", e->startPoint().x(), e->startPoint().y());
    }
    return out;
}

} // namespace

TEST(PointRows, RowsBecomeLinesAndWriteTheirPitch)
{
    struct Case
    {
        const char *what;
        std::vector<Dot> points;
        QStringList lines;
        QList<double> pitches; // of layers 1 .. 4 afterwards
    };
    // In the case of the lone last point, layer 4 keeps its 5, because a single point has no
    // distance to write. Two equal points do make a line, of no length, but their distance of 0 is
    // not written either.
    const Case cases[] = {
        {"eleven points 0.1 apart", row(11, 0, 5, 0.1, 3), {"L 0,5-1,5@3"}, {5, 5, 100, 5}},
        {"two rows of five", row(5, 0, 0, 0.1, 2) + row(5, 0, 10, 0.2, 4), {"L 0,0-0.4,0@2", "L 0,10-0.8,10@4"},
         {5, 100, 5, 200}},
        {"a row holds at 0.004", row(2, 0, 0, 0.1, 1) + std::vector<Dot> {{0.2, 0.004, 1}}, {"L 0,0-0.2,0.004@1"},
         {100, 5, 5, 5}},
        {"and breaks at 0.006", row(3, 0, 0, 0.1, 1) + std::vector<Dot> {{0.3, 0.006, 1}, {0.4, 0.006, 1}},
         {"L 0,0-0.2,0@1", "L 0.3,0.006-0.4,0.006@1"}, {100, 5, 5, 5}},
        {"a gap starts a new row with the point after it",
         row(3, 0, 0, 0.1, 1) + row(3, 0.4, 0, 0.1, 2), {"L 0,0-0.2,0@1", "L 0.4,0-0.6,0@2"}, {100, 100, 5, 5}},
        {"after a break the next point must lie in the row", row(3, 0, 0, 0.1, 1) + std::vector<Dot> {{5, 0, 2}, {5.3, 3, 2}},
         {"L 0,0-0.2,0@1", "P 5,0", "P 5.3,3"}, {100, 5, 5, 5}},
        {"a lone last point stays a point", row(3, 0, 0, 0.1, 1) + std::vector<Dot> {{1, 0, 4}},
         {"L 0,0-0.2,0@1", "P 1,0"}, {100, 5, 5, 5}},
        {"duplicate points write no pitch", std::vector<Dot> {{1, 1, 2}, {1, 1, 2}}, {"L 1,1-1,1@2"}, {5, 5, 5, 5}},
    };
    for (const Case &c : cases) {
        // True looks for rows along x, false for columns along y. The list has 17 entries so that
        // layer numbers can index it directly.
        const KPointRows r = pointsToLines(dots(c.points), true, QVector<double>(17, 5.0).toList());
        EXPECT_EQ(described(r.result), c.lines) << c.what;
        EXPECT_EQ(r.dotPitch.mid(1, 4), c.pitches) << c.what;
        // The returned points include those that stayed points, so the count equals that of the
        // input in every case.
        EXPECT_EQ(r.points.size(), int(c.points.size())) << c.what;
    }
}

TEST(PointRows, ColumnsRunAlongY)
{
    std::vector<Dot> column;
    // The points run downwards from y = 3 to 2.25, yet the expected line starts at 2.25: columns
    // are read by ascending y. The step of 0.25 becomes a pitch of 250.
    for (int i = 0; i < 4; ++i)
        column.push_back({7, 3 - 0.25 * i, 1});
    const KPointRows r = pointsToLines(dots(column), false, QVector<double>(17, 5.0).toList());
    EXPECT_EQ(described(r.result), QStringList({"L 7,2.25-7,3@1"}));
    EXPECT_DOUBLE_EQ(r.dotPitch[1], 250);
}

} // namespace pointrows_test
