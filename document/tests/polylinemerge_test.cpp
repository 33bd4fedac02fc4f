// Joining loose pieces into polylines: which pieces join, the path the
// polyline runs, and what passes untouched.
#include "document/craftmap.h"
#include "document/karcentity.h"
#include "document/kcircleentity.h"
#include "document/klineentity.h"
#include "document/kpolylineentity.h"
#include "document/polylinemerge.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>

namespace polylinemerge_test {

namespace {

KEntityPtr line(double x1, double y1, double x2, double y2, int layer = 1)
{
    KEntityPtr e(new KEntityLine(x1, y1, x2, y2));
    e->setLayer(unsigned(layer));
    return e;
}

// "x,y" per vertex, with ":b" where the bulge is not 0.
QString path(const KEntityPtr &e)
{
    // The cast is unchecked, so callers have to know that the entity is a polyline.
    QStringList out;
    for (const KPolylineVertex &v : static_cast<const KEntityPolyline &>(*e).vertices())
        out << QString::asprintf("%g,%g", v.x, v.y) + (v.bulge != 0 ? QString::asprintf(":%.4f", v.bulge) : QString());
    return out.join(' ');
}

// Only good for straight paths: a bulge belongs to the segment after its vertex and changes sign
// when the direction turns, while this just reorders the texts.
QString reversedPath(const QString &p)
{
    QStringList parts = p.split(' ');
    std::reverse(parts.begin(), parts.end());
    return parts.join(' ');
}

} // namespace

TEST(PolylineMerge, PiecesMeetingEndToEndBecomeOnePolyline)
{
    struct Case
    {
        const char *what;
        KEntityList pieces;
        QStringList paths; // each may also run the other way
    };
    // The tolerance is 0.01. Where two ends lie 0.005 apart, the joined path keeps the 10 of the
    // first line and drops 10.005, so no tiny segment appears between them.
    const Case cases[] = {
        {"an L", {line(0, 0, 10, 0), line(10, 0, 10, 5)}, {"0,0 10,0 10,5"}},
        {"a reversed neighbour", {line(0, 0, 10, 0), line(10, 5, 10, 0)}, {"0,0 10,0 10,5"}},
        {"0.005 apart joins at the chain's end", {line(0, 0, 10, 0), line(10.005, 0, 20, 0)}, {"0,0 10,0 20,0"}},
        {"0.02 apart stays two", {line(0, 0, 10, 0), line(10.02, 0, 20, 0)}, {"0,0 10,0", "10.02,0 20,0"}},
        {"a lonely line", {line(1, 2, 3, 4)}, {"1,2 3,4"}},
    };
    for (const Case &c : cases) {
        const KEntityList out = mergePieces(c.pieces, 0.01, 1);
        ASSERT_EQ(out.size(), c.paths.size()) << c.what;
        QStringList got;
        for (const KEntityPtr &e : out) {
            ASSERT_EQ(e->type(), KEntity::PolylineType) << c.what;
            const QString p = path(e);
            // Brings a path that runs the other way into the listed direction. One that matches
            // neither way stays different and fails below.
            got << (c.paths.contains(p) ? p : reversedPath(p));
        }
        // The order of the polylines is left open, so the paths of a case must be listed in sorted
        // order.
        got.sort();
        EXPECT_EQ(got, c.paths) << c.what;
    }
}

// The second and fourth side are drawn against the direction of the round, so closing it needs
// pieces to be turned.
TEST(PolylineMerge, FourSidesCloseIntoASquare)
{
    const KEntityList out =
        mergePieces({line(0, 0, 10, 0), line(10, 10, 10, 0), line(10, 10, 0, 10), line(0, 0, 0, 10)}, 0.01, 1);
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(out[0]->isClosed());
    // Five, because the closing vertex repeats the first one.
    EXPECT_EQ(static_cast<const KEntityPolyline &>(*out[0]).vertices().size(), 5);
}

TEST(PolylineMerge, ALonelyArcComesBackAsOneBulgedSegmentAndClosedShapesPass)
{
    const KEntityPtr arc(new KEntityArc(0, 0, 5, 0, M_PI / 2));
    const KEntityPtr closed(new KEntityPolyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}));
    const KEntityPtr circle(new KEntityCircle(50, 50, 2, 0, false));
    const KEntityList out = mergePieces({arc, closed, circle}, 0.01, 1);
    ASSERT_EQ(out.size(), 3);
    // Closed shapes come first, as the very entities passed in, although the arc was ahead of them
    // in the input.
    EXPECT_EQ(out[0], closed);
    EXPECT_EQ(out[1], circle);
    const QList<KPolylineVertex> v = static_cast<const KEntityPolyline &>(*out[2]).vertices();
    ASSERT_EQ(v.size(), 2);
    // A quarter circle has a bulge of tan(90 / 4 degrees), about 0.4142. It stands on the first
    // vertex, as that starts the segment from (5, 0) to (0, 5).
    EXPECT_DOUBLE_EQ(v[0].bulge, static_cast<const KEntityArc &>(*arc).bulge());
    EXPECT_NEAR(v[0].x, 5, 1e-9);
    EXPECT_NEAR(v[1].y, 5, 1e-9);
    EXPECT_TRUE(mergePieces({}, 0.01, 1).isEmpty());
}

TEST(PolylineMerge, EachPolylineTakesItsStartingPiecesLayerAndAFreshNumberAndThePiecesStayAsTheyWere)
{
    // Both joining lines are on layer 3, so the result does not depend on which of them the chain
    // starts from.
    const KEntityPtr a = line(0, 0, 10, 0, 3), b = line(10, 0, 10, 5, 3);
    const KEntityPtr c = line(100, 0, 110, 0, 6);
    a->setCraftValue(CraftKey::LeadIn, QVariantMap {{"type", 1}});
    const KEntityList out = mergePieces({a, b, c}, 0.01, 20);
    ASSERT_EQ(out.size(), 2);
    QList<int> layers {out[0]->layer(), out[1]->layer()};
    std::sort(layers.begin(), layers.end());
    EXPECT_EQ(layers, QList<int>({3, 6}));
    for (const KEntityPtr &e : out) {
        // The last argument of mergePieces is the first free cut number; the polylines must get
        // different numbers from there on.
        EXPECT_GE(e->cutOrder, 20);
        EXPECT_FALSE(e->hasCraft(CraftKey::LeadIn)) << "joined polylines carry no lead";
    }
    EXPECT_NE(out[0]->cutOrder, out[1]->cutOrder);
    EXPECT_TRUE(a->hasCraft(CraftKey::LeadIn)) << "the piece keeps its lead for undo";
}

} // namespace polylinemerge_test
