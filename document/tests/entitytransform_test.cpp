/*
 * Applies moves, rotations, scales, mirrors and shears to each kind of entity and checks that the
 * result is the image of the original curve. Each transform is held twice, as a call on the entity
 * and as a matrix; isImage flattens both curves, maps the original's points through the matrix and
 * compares the distance, the start and the end. Further tests pin down which type and parameters a
 * transform yields, such as an arc that stays an arc under a uniform scale. The last one repeats
 * the comparison for random conics from a seed that can be set again.
 */
#include "document/conicmap.h"
#include "document/karcentity.h"
#include "document/kcircleentity.h"
#include "document/kellipseentity.h"
#include "document/kgroupentity.h"
#include "document/klineentity.h"
#include "document/kpointentity.h"
#include "document/kpolylineentity.h"
#include "document/ksplineentity.h"
#include "entityfixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <random>

namespace entitytransform_test {

using entityfixtures::isImage;

namespace {

// apply and map must describe the same transform, since the matrix is what the entity's result is
// judged by.
struct Transform
{
    const char *name;
    std::function<KEntityPtr(const KEntity &)> apply;
    QTransform map; // the same map as a matrix
    // Has to stay above the error of flattening both curves. isImage flattens with 3e-4, a tenth
    // of this.
    double tolerance = 3e-3; // mm
};

// Lies away from the origin, so a transform that ignored its base point would miss the expected
// image.
const QPointF Base(3, -2);

std::vector<Transform> transforms()
{
    std::vector<Transform> out;
    out.push_back(
        {"move", [](const KEntity &e) { return e.translated(5, -7); }, QTransform::fromTranslate(5, -7)});
    out.push_back({"rotate 30", [](const KEntity &e) { return e.rotated(Base, 30); },
                   transformAbout(QTransform().rotate(30), Base)});
    out.push_back({"rotate -135", [](const KEntity &e) { return e.rotated(Base, -135); },
                   transformAbout(QTransform().rotate(-135), Base)});
    // Covers uniform and uneven scales, mirrors in one axis, which reverse the turning direction,
    // and negative factors in both axes, which keep it.
    const double scales[][2] = {{2, 2},   {2, 1},  {0.5, 3},  {-1, 1}, {1, -1},
                                {-1, -1}, {-2, 3}, {2, -0.5}, {-3, -1}};
    for (const auto &s : scales) {
        // Copied into locals that the lambda captures by value, because the table is gone once
        // this function has returned and the lambda is called later.
        const double sx = s[0], sy = s[1];
        out.push_back({"scale", [sx, sy](const KEntity &e) { return e.scaled(Base, sx, sy); },
                       transformAbout(QTransform::fromScale(sx, sy), Base)});
    }
    out.push_back({"shear", [](const KEntity &e) { return e.sheared(Base, 0.3, -0.2); },
                   transformAbout(QTransform().shear(0.3, -0.2), Base),
                   // Sheared arcs are Qt's cubic arcs, whose ends miss by a few 1e-4 of the radius.
                   1e-2});
    return out;
}

QPainterPath splinePath()
{
    // A cubic followed by a line, so that both kinds of path element are transformed.
    QPainterPath p;
    p.moveTo(0, 0);
    p.cubicTo(5, 10, 10, -10, 20, 0);
    p.lineTo(20, 5);
    return p;
}

struct Kind
{
    const char *name;
    // The transforms take the entity as const and return a new one, so one instance serves all of
    // them.
    KEntityPtr entity;
};

// Contains both turning directions, open and closed curves, and ellipses whose axis is not
// parallel to x. An end angle below the start angle makes an arc or ellipse clockwise, as in 4 to
// 1.
std::vector<Kind> kinds()
{
    return {
        {"point", KEntityPtr(new KEntityPoint(1, 2))},
        {"line", KEntityPtr(new KEntityLine(1, 2, 7, -3))},
        {"polyline", KEntityPtr(new KEntityPolyline({{0, 0, 0}, {10, 0, 0.4}, {10, 10, -0.2}, {0, 10, 0}}))},
        {"closed polyline", KEntityPtr(new KEntityPolyline({{0, 0, 0.3}, {10, 0, 0}, {5, 8, 0}, {0, 0, 0}}))},
        {"arc ccw", KEntityPtr(new KEntityArc(2, 1, 5, 0.3, 2.5))},
        {"arc cw", KEntityPtr(new KEntityArc(2, 1, 5, 4, 1))},
        {"circle ccw", KEntityPtr(new KEntityCircle(-1, 4, 3, 0.7, false))},
        {"circle cw", KEntityPtr(new KEntityCircle(-1, 4, 3, 0.7, true))},
        {"ellipse", KEntityPtr(new KEntityEllipse(1, 1, 6, 0, 0.5, 0.2, 4))},
        {"turned ellipse", KEntityPtr(new KEntityEllipse(1, 1, 4, 3, 0.4, -1, 2))},
        {"full turned ellipse cw", KEntityPtr(new KEntityEllipse(1, 1, 4, 3, 0.4, 1, 1 - 2 * M_PI))},
        {"spline", KEntityPtr(new KEntitySpline(splinePath()))},
    };
}

} // namespace

// Each transform of each kind gives the image of the original curve, with the
// same start and end: scales with negative factors, mirrors into ellipses and
// non-uniform scales of turned ellipses included.
TEST(EntityTransform, ResultIsTheImageOfTheCurve)
{
    for (const Kind &kind : kinds()) {
        for (const Transform &t : transforms()) {
            const KEntityPtr result = t.apply(*kind.entity);
            ASSERT_TRUE(result);
            // Every scale has the same name, so the two diagonal matrix entries are printed to
            // tell which one failed.
            EXPECT_TRUE(isImage(*kind.entity, *result, t.map, t.tolerance))
                << kind.name << " under " << t.name << " " << t.map.m11() << "," << t.map.m22();
        }
    }
}

TEST(EntityTransform, ArcScalesKeepTheirFamiliarForm)
{
    const KEntityArc arc(0, 0, 2, 0.5, 1.5);
    // Stretching the radius of 2 by 2 in x gives a half axis of 4 and a ratio of 2 / 4 = 0.5. The
    // angles stay as they are, because they are parameters of the ellipse: x = 4 cos t, y = 2 sin
    // t.
    const auto ellipse = arc.scaled(QPointF(0, 0), 2, 1).dynamicCast<KEntityEllipse>();
    ASSERT_TRUE(ellipse);
    const KConic c = ellipse->conic();
    EXPECT_DOUBLE_EQ(c.axis.x(), 4);
    EXPECT_DOUBLE_EQ(c.axis.y(), 0);
    EXPECT_DOUBLE_EQ(c.ratio, 0.5);
    EXPECT_DOUBLE_EQ(c.start, 0.5);
    EXPECT_DOUBLE_EQ(c.end, 1.5);

    // Mirroring in the x axis turns angle a into -a, stored as two pi minus a: 0.5 becomes about
    // 5.78 and 1.5 about 4.78. The start now exceeds the end, so the arc is clockwise.
    const auto mirrored = arc.scaled(QPointF(0, 0), 1, -1).dynamicCast<KEntityArc>();
    ASSERT_TRUE(mirrored);
    EXPECT_DOUBLE_EQ(mirrored->startAngle(), 2 * M_PI - 0.5);
    EXPECT_DOUBLE_EQ(mirrored->endAngle(), 2 * M_PI - 1.5);
    EXPECT_TRUE(mirrored->testFlag(KEntity::Clockwise));

    const auto doubled = arc.scaled(QPointF(0, 0), 2, 2).dynamicCast<KEntityArc>();
    ASSERT_TRUE(doubled);
    EXPECT_DOUBLE_EQ(doubled->radius(), 4);
    EXPECT_DOUBLE_EQ(doubled->startAngle(), 0.5);

    // Flattened onto a line, a circle still spans its whole diameter.
    const std::vector<QPointF> flat =
        KEntityCircle(0, 0, 2, 0, false).scaled(QPointF(), 0, 1)->toPoints(0.01);
    double low = 0, high = 0;
    for (const QPointF &p : flat) {
        EXPECT_NEAR(p.x(), 0, 1e-12);
        low = std::min(low, p.y());
        high = std::max(high, p.y());
    }
    // Flattening may cut the extreme points by up to the 0.01 passed to toPoints, hence the same
    // tolerance.
    EXPECT_NEAR(low, -2, 0.01);
    EXPECT_NEAR(high, 2, 0.01);

    // An ellipse scaled back to equal axes is a circle (full) or an arc (partial).
    const KEntityEllipse full(0, 0, 4, 0, 0.5, 0, 2 * M_PI);
    const KEntityEllipse part(0, 0, 4, 0, 0.5, 0, 1);
    // The half axes are 4 and 4 * 0.5 = 2, and doubling y makes both 4.
    EXPECT_EQ(full.scaled(QPointF(0, 0), 1, 2)->type(), KEntity::CircleType);
    EXPECT_EQ(part.scaled(QPointF(0, 0), 1, 2)->type(), KEntity::ArcType);
}

TEST(EntityTransform, ShearsGiveSplinesAndRotationsKeepEllipses)
{
    const KEntityCircle circle(0, 0, 1, 0, false);
    const auto spline = circle.sheared(QPointF(), 0.5, 0).dynamicCast<KEntitySpline>();
    ASSERT_TRUE(spline);
    const QPainterPath path = spline->path();
    // With a single element the loop below would check nothing and pass.
    ASSERT_GT(path.elementCount(), 1);
    // Element 0 is the move to the start. No line may follow, which shows that the circle was kept
    // as curves and not flattened.
    for (int i = 1; i < path.elementCount(); ++i)
        EXPECT_NE(path.elementAt(i).type, QPainterPath::LineToElement);

    const KEntityPolyline straight({{0, 0, 0}, {1, 0, 0}});
    // A shear yields a spline even when the polyline has no arcs at all.
    EXPECT_EQ(straight.sheared(QPointF(), 0.1, 0)->type(), KEntity::SplineType);

    const KEntityEllipse ellipse(0, 0, 10, 0, 0.5, 0, 1);
    const auto turned = ellipse.rotated(QPointF(0, 0), 90).dynamicCast<KEntityEllipse>();
    ASSERT_TRUE(turned);
    // The axis turns from (10, 0) to (0, 10). The ratio and the end angle are relative to that
    // axis and do not change.
    EXPECT_NEAR(turned->conic().axis.x(), 0, 1e-12);
    EXPECT_NEAR(turned->conic().axis.y(), 10, 1e-12);
    EXPECT_DOUBLE_EQ(turned->conic().ratio, 0.5);
    EXPECT_DOUBLE_EQ(turned->conic().end, 1);
}

TEST(EntityTransform, PolylineScalesKeepArcsWhenUniform)
{
    const KEntityPolyline p({{0, 0, 0.5}, {10, 0, 0}, {10, 5, 0}});
    const auto doubled = p.scaled(QPointF(), 2, 2).dynamicCast<KEntityPolyline>();
    const auto mirrored = p.scaled(QPointF(), -2, 2).dynamicCast<KEntityPolyline>();
    const auto stretched = p.scaled(QPointF(), 2, 1).dynamicCast<KEntityPolyline>();
    ASSERT_TRUE(doubled && mirrored && stretched);
    EXPECT_EQ(doubled->vertices().size(), 3);
    EXPECT_DOUBLE_EQ(doubled->vertices().at(0).bulge, 0.5);
    // A mirror reverses the turning direction, so the bulge keeps its size and changes sign.
    EXPECT_DOUBLE_EQ(mirrored->vertices().at(0).bulge, -0.5);
    // An uneven scale makes the arc elliptical, which a bulge cannot express, so it is replaced by
    // several straight segments.
    EXPECT_GT(stretched->vertices().size(), 3);
    for (const KPolylineVertex &v : stretched->vertices())
        EXPECT_EQ(v.bulge, 0);
}

TEST(EntityTransform, GroupTransformsEveryMemberInOrder)
{
    const KEntityPtr a(new KEntityLine(0, 0, 1, 0));
    const KEntityPtr b(new KEntityCircle(5, 5, 1, 0, false));
    const KEntityGroup group({a, b});
    const auto moved = group.translated(5, 0).dynamicCast<KEntityGroup>();
    ASSERT_TRUE(moved);
    ASSERT_EQ(moved->members().size(), 2);
    EXPECT_EQ(moved->members().at(0)->type(), KEntity::LineType);
    EXPECT_EQ(moved->members().at(0)->params(), (QList<double> {5, 0, 6, 0}));
    EXPECT_EQ(moved->members().at(1)->params().at(0), 10);
    // The group's box covers its moved members: the line starts at x = 5 and the circle at 10 - 1
    // = 9.
    EXPECT_DOUBLE_EQ(moved->xmin, 5);
}

// Random conics under random scales (either sign, about random bases) stay
// the image of the original curve. Pass a seed back through PRANIX_SEED.
TEST(EntityTransform, RandomConicScalesAreImages)
{
    const unsigned seed = qEnvironmentVariableIsSet("PRANIX_SEED")
        ? qEnvironmentVariableIntValue("PRANIX_SEED")
        : std::random_device {}();
    // Printed before the first case, so the seed is known even if a case crashes. The order in
    // which constructor arguments draw their numbers is up to the compiler, so a seed repeats the
    // same cases just with the same build tools.
    std::cout << "seed " << seed << std::endl;
    std::mt19937 rng(seed);
    // Angles reach past a full turn in both directions, and factors stay away from 0, which would
    // flatten the curve.
    std::uniform_real_distribution<double> coord(-20, 20), angle(-7, 7), factor(0.2, 3), unit(0, 1);
    for (int i = 0; i < 60; ++i) {
        KEntityPtr e;
        // Gives 20 arcs, 20 circles and 20 ellipses.
        switch (i % 3) {
        case 0:
            e.reset(new KEntityArc(coord(rng), coord(rng), 1 + 5 * unit(rng), angle(rng), angle(rng)));
            break;
        case 1:
            e.reset(
                new KEntityCircle(coord(rng), coord(rng), 1 + 5 * unit(rng), angle(rng), unit(rng) < 0.5));
            break;
        default:
            e.reset(new KEntityEllipse(coord(rng), coord(rng), coord(rng) / 3, coord(rng) / 3,
                                       0.1 + 0.9 * unit(rng), angle(rng), angle(rng)));
            break;
        }
        const double sx = factor(rng) * (unit(rng) < 0.5 ? -1 : 1);
        // About a third of the cases get equal magnitudes on purpose. Independent random factors
        // would practically never match, and the uniform scales that keep arcs and circles would
        // go untested.
        const double sy = (unit(rng) < 0.3 ? std::fabs(sx) : factor(rng)) * (unit(rng) < 0.5 ? -1 : 1);
        const QPointF base(coord(rng), coord(rng));
        const KEntityPtr scaled = e->scaled(base, sx, sy);
        EXPECT_TRUE(isImage(*e, *scaled, transformAbout(QTransform::fromScale(sx, sy), base), 3e-3))
            << "case " << i << " type " << e->type() << " scale " << sx << "," << sy;
    }
}

} // namespace entitytransform_test
