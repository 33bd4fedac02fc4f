/*
 * Tests two treatments of a polyline's corner: releaseAngle, which leads round it in a loop, and
 * applyReverseAngle, which rounds it off with an arc. The tests build small polylines, pass the
 * handle with a vertex index and a radius, and read the vertices back through the same handle.
 * Success shows as true and a handle with the new shape, refusal as false and a handle equal to
 * the one passed in.
 */
#include "document/cornertreatment.h"

#include "document/klineentity.h"
#include "document/kpolylineentity.h"
#include "settings/kusersetting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cornertreatment_test {

namespace {

KEntityPtr polyline(const QList<KPolylineVertex> &vertices)
{
    return KEntityPtr(new KEntityPolyline(vertices));
}

QList<KPolylineVertex> verticesOf(const KEntityPtr &e)
{
    return static_cast<const KEntityPolyline *>(e.data())->vertices();
}

double norm(const KPolylineVertex &v)
{
    return std::hypot(v.x, v.y);
}

// The signed angle the points sweep about the origin, rad.
double sweptAngle(const QList<KPolylineVertex> &points)
{
    double total = 0;
    for (int i = 1; i < points.size(); ++i) {
        const double a = std::atan2(points[i - 1].y, points[i - 1].x);
        const double b = std::atan2(points[i].y, points[i].x);
        // The remainder lies within half a turn either way, so a step from 170 to -170 degrees
        // counts as 20 and not as -340. Neighbouring points must therefore be less than half a
        // turn apart.
        total += std::remainder(b - a, 2 * M_PI);
    }
    return total;
}

// Counter-clockwise and closed by repeating the first vertex, so indices 0 and 4 name the same
// corner.
const QList<KPolylineVertex> square {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};

} // namespace

// Incoming along +x into the corner at the origin, then out in each
// direction: the loop of radius 2 runs the long way round outside.
TEST(CornerLoop, LoopSweepsByTurn)
{
    struct Case
    {
        const char *name;
        QPointF next;
        // 360 less the angle between the legs, negative for a right turn: legs 90 degrees apart
        // give 270, and the sharp case, with legs 45 apart, gives 315. Straight on, at 180, is
        // expected to go round like a right turn.
        double sweepDeg;
    };
    const Case cases[] = {
        {"right-angle right turn", {0, -10}, -270},
        {"right-angle left turn", {0, 10}, 270},
        {"straight on", {10, 0}, -180},
        {"sharp right turn", {-10, -10}, -315},
    };
    for (const Case &c : cases) {
        KEntityPtr e = polyline({{-10, 0, 0}, {0, 0, 0}, {c.next.x(), c.next.y(), 0}});
        ASSERT_TRUE(releaseAngle(e, 1, 2, 0.01)) << c.name;
        const QList<KPolylineVertex> v = verticesOf(e);
        ASSERT_GT(v.size(), 10) << c.name;
        EXPECT_EQ(v.first().x, -10);
        EXPECT_EQ(v.last().x, c.next.x());
        // Dropping the two far ends leaves the loop's own points.
        const QList<KPolylineVertex> loop = v.mid(1, v.size() - 2);
        EXPECT_NEAR(loop.first().x, -2, 1e-9) << c.name;
        EXPECT_NEAR(loop.first().y, 0, 1e-9) << c.name;
        const QPointF p2 = c.next / std::hypot(c.next.x(), c.next.y()) * 2;
        EXPECT_NEAR(loop.last().x, p2.x(), 1e-9) << c.name;
        EXPECT_NEAR(loop.last().y, p2.y(), 1e-9) << c.name;
        for (const KPolylineVertex &p : loop) {
            EXPECT_NEAR(norm(p), 2, 1e-9) << c.name;
            EXPECT_EQ(p.bulge, 0);
        }
        EXPECT_NEAR(sweptAngle(loop) * 180 / M_PI, c.sweepDeg, 1e-6) << c.name;
        // The corner itself is gone.
        for (const KPolylineVertex &p : v)
            EXPECT_GT(norm(p), 1.9) << c.name;
    }
}

TEST(CornerLoop, RefusedCornersLeaveTheHandle)
{
    const KEntityPtr open = polyline({{-10, 0, 0}, {0, 0, 0}, {0, -10, 0}});
    const KEntityPtr arcLeg = polyline({{-10, 0, 0.3}, {0, 0, 0}, {0, -10, 0}});
    struct Case
    {
        const char *name;
        KEntityPtr entity;
        int index;
        double radius;
    };
    const Case cases[] = {
        {"loop longer than a leg", open, 1, 11},
        {"first vertex of an open polyline", open, 0, 2},
        {"last vertex of an open polyline", open, 2, 2},
        {"index past the list", polyline(square), 5, 2},
        {"negative index", polyline(square), -1, 2},
        {"arc leg", arcLeg, 1, 2},
        {"zero radius", open, 1, 0},
        {"not a polyline", KEntityPtr(new KEntityLine(0, 0, 1, 1)), 1, 0.1},
        {"no entity", KEntityPtr(), 1, 2},
    };
    for (const Case &c : cases) {
        // A copy, because a successful call would change the handle; comparing it with the case's
        // own shows that it still holds the same entity.
        KEntityPtr handle = c.entity;
        EXPECT_FALSE(releaseAngle(handle, c.index, c.radius, 0.01)) << c.name;
        EXPECT_EQ(handle, c.entity) << c.name;
        EXPECT_FALSE(applyReverseAngle(handle, c.index, c.radius)) << c.name;
        EXPECT_EQ(handle, c.entity) << c.name;
    }
}

// On a closed polyline the repeated last vertex is the first corner: both
// indices give the same closed result, which never reads past the list.
TEST(CornerLoop, ClosedPolylineAtItsFirstVertex)
{
    KEntityPtr first = polyline(square);
    KEntityPtr repeated = polyline(square);
    first->setLayer(5);
    ASSERT_TRUE(releaseAngle(first, 0, 2, 0.01));
    ASSERT_TRUE(releaseAngle(repeated, 4, 2, 0.01));
    const QList<KPolylineVertex> a = verticesOf(first);
    const QList<KPolylineVertex> b = verticesOf(repeated);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(first->isClosed());
    EXPECT_EQ(first->layer(), 5);
    EXPECT_NEAR(a.first().x, 0, 1e-9);
    EXPECT_NEAR(a.first().y, 2, 1e-9); // on the incoming leg from (0, 10)
    EXPECT_EQ(a.last().x, a.first().x);
    EXPECT_EQ(a.last().y, a.first().y);
    for (int i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
    }
    // The other three corners survive.
    EXPECT_EQ(a[a.size() - 4].x, 10);
    // The list ends with (10, 0), (10, 10), (0, 10) and the repeated first point, so size - 4 and
    // size - 2 pick two of those corners.
    EXPECT_EQ(a[a.size() - 2].y, 10);
}

TEST(Fillet, RightAngleGetsAQuarterArc)
{
    struct Case
    {
        const char *name;
        QPointF next;
        // The tangent of a quarter of the arc's angle: 90 / 4 = 22.5 degrees gives 0.414, positive
        // for a counter-clockwise arc.
        double bulge;
    };
    const Case cases[] = {
        {"right turn", {0, -10}, std::tan(-M_PI / 8)},
        {"left turn", {0, 10}, std::tan(M_PI / 8)},
    };
    for (const Case &c : cases) {
        KEntityPtr e = polyline({{-10, 0, 0}, {0, 0, 0}, {c.next.x(), c.next.y(), 0}});
        ASSERT_TRUE(applyReverseAngle(e, 1, 2)) << c.name;
        const QList<KPolylineVertex> v = verticesOf(e);
        // The corner vertex gives way to two tangent points, each 2 / tan(45) = 2 mm from it.
        ASSERT_EQ(v.size(), 4) << c.name;
        EXPECT_NEAR(v[1].x, -2, 1e-9);
        EXPECT_NEAR(v[1].y, 0, 1e-9);
        EXPECT_NEAR(v[1].bulge, c.bulge, 1e-12) << c.name;
        EXPECT_NEAR(v[2].x, 0, 1e-9);
        EXPECT_NEAR(v[2].y, c.next.y() / 5, 1e-9);
        EXPECT_EQ(v[2].bulge, 0);
    }
}

TEST(Fillet, NearlyStraightOrShortLegsAreRefused)
{
    const double a = 0.9 * M_PI / 180; // legs 0.9 degrees from straight
    KEntityPtr flat = polyline({{-10, 0, 0}, {0, 0, 0}, {10 * std::cos(a), -10 * std::sin(a), 0}});
    const KEntityPtr before = flat;
    // The tangent points would lie just 2 * tan(0.45) = 0.016 mm out, so the legs are long enough
    // and the refusal comes from the angle.
    EXPECT_FALSE(applyReverseAngle(flat, 1, 2));
    EXPECT_EQ(flat, before);
    KEntityPtr straight = polyline({{-10, 0, 0}, {0, 0, 0}, {10, 0, 0}});
    EXPECT_FALSE(applyReverseAngle(straight, 1, 2));
    // A 60 degree corner needs tangent points 2 / tan(30) = 3.46 mm out.
    KEntityPtr sharp =
        polyline({{-3, 0, 0}, {0, 0, 0}, {-10 * std::cos(M_PI / 3), 10 * std::sin(M_PI / 3), 0}});
    EXPECT_FALSE(applyReverseAngle(sharp, 1, 2));
    // 1.5 / tan(30) = 2.6 mm fits on the 3 mm leg.
    EXPECT_TRUE(applyReverseAngle(sharp, 1, 1.5));
}

TEST(CornerTreatment, RadiusComesFromTheUserSettings)
{
    KUserSetting *settings = KUserSetting::ins();
    // The settings outlive this test, so the old radius is kept and put back before the vertices
    // are read. The checks in between use EXPECT, since a failing ASSERT would leave the test with
    // the radius still at 3.
    const double oldRadius = settings->releaseOrReverseAngle();
    settings->set_releaseOrReverseAngle(3);
    KEntityPtr loop = polyline({{-10, 0, 0}, {0, 0, 0}, {0, -10, 0}});
    // Both handles start on one entity, so the fillet meets the original corner only if
    // releaseAngle leaves that entity alone and puts a new one in its handle.
    KEntityPtr fillet = loop;
    EXPECT_TRUE(releaseAngle(loop, 1));
    EXPECT_TRUE(applyReverseAngle(fillet, 1));
    settings->set_releaseOrReverseAngle(oldRadius);
    EXPECT_NEAR(verticesOf(loop)[1].x, -3, 1e-9);
    EXPECT_NEAR(verticesOf(fillet)[1].x, -3, 1e-9);
}

} // namespace cornertreatment_test
