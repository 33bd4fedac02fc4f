/*
 * Checks the pieces that addLeadIn, addLeadOut and addRingCuts add to a path. The contours come
 * from the fixtures, are changed in place and are compared by end points, flags or describe's
 * text, which gives a letter for line or arc, the flag bits in hex and the length. In that text 08
 * marks a lead, 10 a ring piece and 02 laser-off, so L12:1.000 is a laser-off ring line of 1 mm.
 */
#include "craftfixtures.h"
#include "document/craftleads.h"
#include "document/ringcuts.h"

#include <gtest/gtest.h>

namespace craftleads_test {

using namespace craftfixtures;

// A line lead comes in from outside a part and from inside a hole, on both orientations.
TEST(CraftLeads, LineLeadInSides)
{
    struct Case
    {
        bool clockwise, negative;
        QPointF start; // of a 2 mm lead at a right angle onto the start (0, 0)
        const char *catches;
    };
    // From (0, 0) the clockwise square sets off along +y and the other along +x. The outside next
    // to that first side is thus at negative x or negative y, where a part's lead starts; a hole's
    // lead starts on the opposite side.
    const Case cases[] = {
        {true, false, QPointF(-2, 0), "a clockwise part led in from inside"},
        {false, false, QPointF(0, -2), "a counter-clockwise part led in from inside"},
        {true, true, QPointF(2, 0), "a clockwise hole led in from outside"},
        {false, true, QPointF(0, 2), "a counter-clockwise hole led in from outside"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.catches);
        KCutPath p = square(c.clockwise);
        p.negative = c.negative;
        addLeadIn(p, KLeadLine, M_PI / 2, 2, false);
        ASSERT_EQ(p.segments.size(), 5u);
        EXPECT_EQ(p.segments.front().flags, KCutSegment::Lead);
        expectPoint(p.segments.front().startPoint(), c.start);
        expectContinuous(p);
    }
    KCutPath off = square(false);
    // An angle of 0 extends the first side straight backwards, so the 2 mm lead starts at (-2, 0).
    addLeadIn(off, KLeadLine, 0, 2, true);
    EXPECT_EQ(off.segments.front().flags, KCutSegment::Lead | KCutSegment::LaserOff);
    expectPoint(off.segments.front().startPoint(), QPointF(-2, 0));
}

TEST(CraftLeads, ArcLeadInEndsTangent)
{
    KCutPath p = square(false);
    // For an arc the length argument is the radius: 2 mm through a right angle makes a lead of pi
    // mm, here about the centre (0, -2), arriving along +x as the first side leaves.
    addLeadIn(p, KLeadArc, M_PI / 2, 2, false);
    const KCutSegment &lead = p.segments.front();
    ASSERT_TRUE(lead.isArc());
    EXPECT_NEAR(lead.length(), M_PI, 1e-9); // a quarter of radius 2
    expectPoint(lead.startPoint(), QPointF(-2, -2));
    expectPoint(lead.endPoint(), QPointF(0, 0));
    EXPECT_NEAR(std::remainder(lead.endAngle() - std::next(p.segments.begin())->startAngle(), 2 * M_PI), 0,
                1e-9);

    KCutPath flat = square(true);
    addLeadIn(flat, KLeadArc, 0, 2, false);
    // An arc of no angle is still inserted, as a lead of length 0; ten characters cover its text
    // and the space after it.
    EXPECT_EQ(describe(flat).left(10), "A08:0.000 ");
    expectPoint(flat.segments.front().startPoint(), QPointF(0, 0));
}

TEST(CraftLeads, LeadOuts)
{
    struct Case
    {
        const char *name;
        KCutPath source;
        int type;
        double angle, length;
        const char *expected; // the appended piece
        QPointF end;
        const char *catches;
    };
    const double r2 = std::sqrt(2.0);
    // The line and the arc leave (10, 0) to the right of the travel, the arc about the centre (10,
    // -2). The re-cuts follow the square's first side again, and the one of 25 mm stops at that
    // side's 10 mm.
    const Case cases[] = {
        {"line", openLine(), KLeadLine, M_PI / 4, 2, "L08:2.000", QPointF(10 + r2, -r2),
         "a lead-out turning inward"},
        {"arc", openLine(), KLeadArc, M_PI / 2, 2, "A08:3.142", QPointF(12, -2),
         "an arc not leaving the end tangent"},
        {"re-cut short", square(false), KLeadRecut, 4, 4, "L08:4.000", QPointF(4, 0),
         "a re-cut of the wrong length"},
        {"re-cut long", square(false), KLeadRecut, 0, 25, "L08:10.000", QPointF(10, 0),
         "a re-cut running on past the first segment"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": would catch " + c.catches);
        KCutPath p = c.source;
        addLeadOut(p, c.type, c.angle, c.length, false);
        ASSERT_EQ(p.segments.size(), c.source.segments.size() + 1);
        KCutPath last;
        last.segments.push_back(p.segments.back());
        EXPECT_EQ(describe(last).toStdString(), c.expected);
        expectPoint(p.segments.back().endPoint(), c.end);
        expectContinuous(p);
    }

    // The re-cut starts the contour again, not the lead-in, and keeps its bits.
    KCutPath led = square(false);
    led.segments.front().flags = KCutSegment::Compensated;
    addLeadIn(led, KLeadLine, 0, 3, false);
    addLeadOut(led, KLeadRecut, std::nan(""), 2, true); // a re-cut has no angle to spoil it
    // The re-cut takes the first side's Compensated bit and adds Lead, and LaserOff for the last
    // argument.
    EXPECT_EQ(led.segments.back().flags,
              KCutSegment::Compensated | KCutSegment::Lead | KCutSegment::LaserOff);
    // The lead-in starts at (-3, 0), so a re-cut of that piece instead of the contour would show
    // here.
    expectPoint(led.segments.back().startPoint(), QPointF(0, 0));

    // No re-cut on an open path, no lead of an unknown type or of no finite size.
    for (int type : {int(KLeadRecut), 7}) {
        KCutPath p = openLine();
        addLeadOut(p, type, 0, 2, false);
        EXPECT_EQ(p.segments.size(), 1u);
    }
    // The next four calls work on one path, so a piece added by any of them spoils the count.
    KCutPath p = openLine();
    addLeadOut(p, KLeadArc, 0, 0, false);
    addLeadOut(p, KLeadLine, std::nan(""), 2, false);
    addLeadIn(p, KLeadLine, 0, std::nan(""), false);
    addLeadIn(p, 5, 0, 2, false);
    EXPECT_EQ(p.segments.size(), 1u);
    KCutPath empty;
    addLeadIn(empty, KLeadLine, 0, 2, false);
    addLeadOut(empty, KLeadLine, 0, 2, false);
    EXPECT_TRUE(empty.segments.empty());
}

TEST(RingCuts, OnlyBelowTheMaximumAngle)
{
    struct Case
    {
        const char *name;
        KCutPath source;
        double maxAngle; // degrees
        bool noLaser;
        const char *expected;
        const char *catches;
    };
    // A named variable, since a case keeps a bare pointer into its text. A treated corner adds two
    // pieces, a ring line and a return piece of length 0. The ring line joins two points 1 mm from
    // the corner, which makes it 1.414 mm long at a right angle and 1 mm at the triangle's 60
    // degrees.
    const QByteArray square120 = "L00:10.000 L10:1.414 L10:0.000 L00:10.000 L10:1.414 L10:0.000 "
                                 "L00:10.000 L10:1.414 L10:0.000 L00:10.000";
    // The closing corner gets no ring cut, so the square has at most three and the triangle two.
    const Case cases[] = {
        {"square at 90", square(false), 90, false, "L00:10.000 L00:10.000 L00:10.000 L00:10.000",
         "a right angle counted as below a maximum of 90"},
        {"square at 120", square(false), 120, false, square120.constData(),
         "ring cuts around the closing corner, or missing at the others"},
        {"triangle ccw", triangle(false), 90, false,
         "L00:10.000 L10:1.000 L10:0.000 L00:10.000 L10:1.000 L10:0.000 L00:10.000",
         "outer corners of a counter-clockwise part cut laser-off"},
        {"triangle cw", triangle(true), 90, false,
         "L00:10.000 L10:1.000 L10:0.000 L00:10.000 L10:1.000 L10:0.000 L00:10.000",
         "outer corners of a clockwise part cut laser-off"},
        {"no laser", triangle(false), 90, true,
         "L00:10.000 L12:1.000 L12:0.000 L00:10.000 L12:1.000 L12:0.000 L00:10.000", "noLaser ignored"},
        {"open line", openLine(), 170, false, "L00:10.000", "a ring cut at the end of a single piece"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": would catch " + c.catches);
        KCutPath p = c.source;
        addRingCuts(p, c.noLaser, 1, c.maxAngle);
        EXPECT_EQ(describe(p).toStdString(), c.expected);
    }

    // The ring line runs from past the corner along the incoming side to past
    // it along the outgoing one; the return piece sits on the corner.
    KCutPath p = square(false);
    addRingCuts(p, false, 1, 120);
    const std::vector<KCutSegment> s = p.segments();
    expectPoint(s[1].startPoint(), QPointF(11, 0));
    expectPoint(s[1].endPoint(), QPointF(10, -1));
    expectPoint(s[2].startPoint(), QPointF(10, 0));

    // The concave corner of an L-shaped part is an inner one: laser-off.
    KCutPath l = ell();
    addRingCuts(l, false, 1, 120);
    QVector<int> ringFlags;
    for (const KCutSegment &seg : l.segments) {
        // Return pieces carry the ring bit too, but have length 0; leaving them out gives one flag
        // per treated corner.
        if (seg.flags & KCutSegment::isRing && seg.length() > 0)
            ringFlags.append(seg.flags);
    }
    // Six corners less the closing one leave five; the third, at (10, 10), is the concave one.
    EXPECT_EQ(ringFlags, QVector<int>({0x10, 0x10, 0x12, 0x10, 0x10}));

    // Nothing next to laser-off or lead pieces, and nothing from a NaN length.
    KCutPath gap = path({line(0, 0, 10, 0), line(10, 0, 10, 10, KCutSegment::LaserOff), line(10, 10, 0, 10)},
                        false, false);
    KCutPath lead = path({line(0, 0, 10, 0), line(10, 0, 10, 10, KCutSegment::Lead)}, false, false);
    for (KCutPath *q : {&gap, &lead}) {
        const QString before = describe(*q);
        // Both corners of each path touch the middle piece, and a maximum of 170 degrees would
        // admit their right angles, so its flag alone must prevent the ring cuts.
        addRingCuts(*q, false, 1, 170);
        EXPECT_EQ(describe(*q), before);
    }
    KCutPath nan = square(false);
    addRingCuts(nan, false, std::nan(""), 120);
    EXPECT_EQ(describe(nan), describe(square(false)));
}

} // namespace craftleads_test
