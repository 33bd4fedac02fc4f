/*
 * Runs applyCraftMap on small paths whose result can be worked out by hand. Helpers build the
 * craft values and make the call on copies. The tables compare describe(), which lists kind, hex
 * flags and length for each segment, and check some end points separately, since lengths do not
 * say where a segment lies. Later tests combine keys to fix the order of the steps, then feed
 * broken and random values, where an unchanged or merely finite path is enough. The user setting
 * is process-wide, so the test that changes it puts it back.
 */
#include "craftfixtures.h"
#include "document/craftmap.h"
#include "document/microjoints.h"
#include "settings/kusersetting.h"

#include "logcapture.h"

#include <gtest/gtest.h>

#include <iostream>
#include <iterator>
#include <limits>
#include <random>

namespace craftmap_test {

using namespace craftfixtures;

namespace {

// Builds the value of "li" or "lo". The angle is in radians, and type 1 is a straight lead.
QVariantMap lead(int type, double angle, double length, bool noLaser = false)
{
    return {{"t", type}, {"a", angle}, {"l", length}, {"n", noLaser}};
}

// Builds the "mmj" value for one joint, keyed by its position as a fraction of the path length:
// 0.125 on the 40 mm square is 5 mm from the start. A leadLen of 1 turns the last 1 mm of a 2 mm
// gap into a lead.
QVariant oneJoint(double position, double mjLen, int leadType = 0, double leadLen = 0)
{
    ManualMicroJoint j;
    j.mjLen = mjLen;
    j.leadLen = leadLen;
    j.setLeadType(leadType);
    ManualMicroJointMap m;
    m.insert(position, j);
    return toVariant(m);
}

// The two 20 mm sides tie for longest, so the "longest middle" case also fixes that the first one
// wins: its middle is (10, 0), the other's is (10, 10).
KCutPath rectangle()
{
    return path({line(0, 0, 20, 0), line(20, 0, 20, 10), line(20, 10, 0, 10), line(0, 10, 0, 0)}, false,
                true);
}

// Works on copies, because applyCraftMap edits the path in place and may remove keys from the map.
// A test that looks at the keys afterwards has to call applyCraftMap itself.
KCutPath applied(KCutPath p, QVariantMap craft, int compensateType = 0)
{
    applyCraftMap(p, craft, compensateType);
    return p;
}

} // namespace

TEST(CraftMap, KeysInTheirFixedOrder)
{
    // The list order is not the order of the steps: "li" stands before "rc" here, yet ring cuts
    // are made before the lead-in.
    EXPECT_EQ(craftKeys(),
              QStringList({"li", "lo", "lp", "rc", "mj", "cs", "co", "fi", "mjli", "sp", "invLead", "oc",
                           "mmj", "usrExt", "fixed"}));
}

TEST(CraftMap, CompensationFollowsTheUserType)
{
    struct Case
    {
        const char *name;
        KCutPath source;
        double v;
        int type;
        bool compensated, keepsKey;
        const char *catches;
    };
    // Type 0 compensates closed paths only, 1 open ones too, 2 none. In the consumed case -6 moves
    // the sides of the 10 mm square inward past its middle at 5 mm, so nothing is left.
    const Case cases[] = {
        {"open, closed only", openLine(), 1, 0, false, true,
         "open paths compensated, or the key dropped unused"},
        {"open, open too", openLine(), 1, 1, true, true, "open paths never compensated"},
        {"closed, closed only", square(true), 1, 0, true, true, "closed paths skipped"},
        {"closed, none", square(true), 1, 2, false, true, "another type read as compensating"},
        {"consumed", square(false), -6, 0, false, false, "a failed compensation kept for the next rebuild"},
        {"NaN", square(false), std::nan(""), 0, false, false, "a NaN offset reaching the path"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": would catch " + c.catches);
        LogCapture log;
        KCutPath p = c.source;
        QVariantMap craft {{"cs", QVariantMap {{"t", 0}, {"ur", false}, {"v", c.v}}}};
        applyCraftMap(p, craft, c.type);
        EXPECT_EQ(p.segments.front().flags == KCutSegment::Compensated, c.compensated);
        EXPECT_EQ(craft.contains("cs"), c.keepsKey);
        // A failed compensation drops the key and logs a message, while one skipped because of the
        // type keeps the key and logs no failure.
        EXPECT_EQ(log.contains(QStringLiteral("补偿失败")), !c.keepsKey);
    }

    // The two-argument form asks the user settings.
    KUserSetting *user = KUserSetting::ins();
    const int saved = user->compensateType();
    user->set_compensateType(1);
    KCutPath p = openLine();
    QVariantMap craft {{"cs", QVariantMap {{"v", 1.0}}}};
    applyCraftMap(p, craft);
    user->set_compensateType(saved);
    expectPoint(p.segments.front().startPoint(), QPointF(0, -1));
}

TEST(CraftMap, StartPoint)
{
    struct Case
    {
        const char *name;
        KCutPath source;
        QVariantMap sp;
        const char *expected;
        QPointF start;
        const char *catches;
    };
    // Ratio 0.625 of 40 mm is 25 mm, 5 mm into the third side, so that side is split and its first
    // half goes to the end of the path. Ratio 0.5 is 20 mm, exactly a corner, where nothing may be
    // split. The unknown type also carries 0.5, so reading it as a ratio would show as a start at
    // (10, 10).
    const Case cases[] = {
        {"ratio 0.625",
         square(false),
         {{"t", 2}, {"r", 0.625}},
         "L00:5.000 L00:10.000 L00:10.000 L00:10.000 L00:5.000",
         QPointF(5, 10),
         "a split at the wrong length"},
        {"ratio 0.5",
         square(false),
         {{"t", 2}, {"r", 0.5}},
         "L00:10.000 L00:10.000 L00:10.000 L00:10.000",
         QPointF(10, 10),
         "a sliver split off at a segment's start"},
        {"longest middle",
         rectangle(),
         {{"t", 1}},
         "L00:10.000 L00:10.000 L00:20.000 L00:10.000 L00:10.000",
         QPointF(10, 0),
         "the middle of the wrong segment"},
        {"first line of a circle",
         circle(false),
         {{"t", 0}},
         "A00:31.416",
         QPointF(5, 0),
         "a circle rotated although it has no line"},
        {"unknown type",
         square(false),
         {{"t", 9}, {"r", 0.5}},
         "L00:10.000 L00:10.000 L00:10.000 L00:10.000",
         QPointF(0, 0),
         "an unknown type read as a ratio"},
        {"missing ratio",
         square(false),
         {{"t", 2}},
         "L00:10.000 L00:10.000 L00:10.000 L00:10.000",
         QPointF(0, 0),
         "a missing ratio moving the start"},
        {"negative ratio",
         square(false),
         {{"t", 2}, {"r", -0.3}},
         "L00:10.000 L00:10.000 L00:10.000 L00:10.000",
         QPointF(0, 0),
         "a split at a negative length"},
        {"open path",
         path({line(0, 0, 10, 0), line(10, 0, 10, 10)}, false, false),
         {{"t", 2}, {"r", 0.5}},
         "L00:10.000 L00:10.000",
         QPointF(0, 0),
         "the start of an open path moved"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": would catch " + c.catches);
        const KCutPath p = applied(c.source, {{"sp", c.sp}});
        EXPECT_EQ(describe(p).toStdString(), c.expected);
        // The square describes alike from each of its corners; only the start point tells whether
        // it was turned.
        expectPoint(p.segments.front().startPoint(), c.start);
        expectContinuous(p);
    }

    // Starting on a line, a line lead-in continues it straight back whatever its angle.
    const KCutPath onLine =
        applied(square(false), {{"sp", QVariantMap {{"t", 0}}}, {"li", lead(1, M_PI / 2, 2)}});
    expectPoint(onLine.segments.front().startPoint(), QPointF(-2, 0));
    const KCutPath onArc =
        applied(circle(false), {{"sp", QVariantMap {{"t", 0}}}, {"li", lead(1, M_PI / 2, 2)}});
    // The circle has no line to continue, so the angle counts and the lead begins 2 mm outside the
    // 5 mm radius. Straight back along the tangent, x would have stayed 5.
    expectPoint(onArc.segments.front().startPoint(), QPointF(7, 0));
}

TEST(CraftMap, OverCutAndGap)
{
    struct Case
    {
        const char *name;
        KCutPath source;
        QVariantMap craft;
        const char *expected;
        const char *catches;
    };
    // A positive value cuts the first millimetres of the contour again, a negative one leaves out
    // the last. At the square's full 40 mm a gap removes everything; beyond it, -50 and +50 are
    // ignored, not clipped. On the open line a laser-off move, flag 02, leads the 10 mm back to
    // the start first.
    const Case cases[] = {
        {"+2",
         square(false),
         {{"oc", 2.0}},
         "L00:10.000 L00:10.000 L00:10.000 L00:10.000 L00:2.000",
         "a travel line added although the ends meet, or the wrong length retraced"},
        {"-2",
         square(false),
         {{"oc", -2.0}},
         "L00:10.000 L00:10.000 L00:10.000 L00:8.000",
         "the gap cut from the wrong end"},
        {"-40", square(false), {{"oc", -40.0}}, "", "a whole-length gap leaving a piece"},
        {"-50",
         square(false),
         {{"oc", -50.0}},
         "L00:10.000 L00:10.000 L00:10.000 L00:10.000",
         "a gap longer than the path emptying it"},
        {"+50",
         square(false),
         {{"oc", 50.0}},
         "L00:10.000 L00:10.000 L00:10.000 L00:10.000",
         "an over-cut longer than the path going round again"},
        {"+2 after a lead-in",
         square(false),
         {{"oc", 2.0}, {"li", lead(1, 0, 3)}},
         "L08:3.000 L00:10.000 L00:10.000 L00:10.000 L00:10.000 L00:2.000",
         "the lead-in retraced instead of the contour"},
        {"+2 open",
         openLine(),
         {{"oc", 2.0}},
         "L00:10.000 L02:10.000 L00:2.000",
         "an over-cut jumping back to the start with the laser on"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": would catch " + c.catches);
        const KCutPath p = applied(c.source, c.craft);
        EXPECT_EQ(describe(p).toStdString(), c.expected);
        expectContinuous(p);
    }
    const KCutPath gap = applied(square(false), {{"oc", -2.0}});
    expectPoint(gap.segments.back().endPoint(), QPointF(0, 2));
    const KCutPath over = applied(square(false), {{"oc", 2.0}, {"li", lead(1, 0, 3)}});
    // The retraced piece begins at the contour's corner, not at (-3, 0), where the lead-in begins.
    expectPoint(over.segments.back().startPoint(), QPointF(0, 0));
    expectPoint(over.segments.back().endPoint(), QPointF(2, 0));
}

// The steps run in their fixed order: ring cuts before the lead-in, the
// over-cut before the lead-out, compensation before the micro-joints.
TEST(CraftMap, StepsInTheirOrder)
{
    // A QVariantMap sorts by key, so the order written here has no effect; the sequence comes from
    // applyCraftMap alone. Ring cuts, flag 10, appear at three corners but not at the one where
    // the contour starts and ends.
    const KCutPath p = applied(square(false),
                               {{"rc", QVariantMap {{"n", false}, {"l", 1.0}, {"a", 120.0}}},
                                {"li", lead(1, M_PI / 2, 2)},
                                {"oc", 2.0},
                                {"lo", lead(1, M_PI / 2, 2)}});
    EXPECT_EQ(describe(p).toStdString(),
              "L08:2.000 L00:10.000 L10:1.414 L10:0.000 L00:10.000 L10:1.414 L10:0.000 L00:10.000 L10:1.414 "
              "L10:0.000 L00:10.000 L00:2.000 L08:2.000");
    expectPoint(p.segments.front().startPoint(), QPointF(0, -2));
    // The over-cut ends at (2, 0) and the lead-out goes on from there; made earlier, it would have
    // started from (0, 0).
    expectPoint(p.segments.back().endPoint(), QPointF(2, -2));

    // Inward by 1: an 8 x 8 square of 32 mm, so the joint at half way starts its third side.
    QVariantMap craft {{"cs", QVariantMap {{"v", -1.0}}}, {"mj", QVariantMap()}, {"mmj", oneJoint(0.5, 2)}};
    // Flag 20 marks the compensated pieces. The 2 mm gap comes off the 8 mm third side and leaves
    // 6.
    const KCutPath q = applied(square(false), craft);
    // The gap, replaced by its travel move, starts at the inward square's corner.
    EXPECT_EQ(describe(q).toStdString(), "L20:8.000 L20:8.000 L02:2.000 L20:6.000 L20:8.000");
    expectPoint(std::next(q.segments.begin(), 2)->startPoint(), QPointF(9, 9));
}

// A lead-in without laser stays the lead-in; only the joint's own gap gets a joint lead.
TEST(CraftMap, MicroJointsKeepALaserOffLeadIn)
{
    QVariantMap craft {{"li", lead(1, 0, 2, true)}, {"mj", QVariantMap()}, {"mmj", oneJoint(0.125, 2, 1, 1)}};
    // The position leaves the lead-in out: 0.125 of 40 mm is 5, while 0.125 of 42 would be 5.25.
    // After 1 mm of travel and 1 mm of lead, 3 mm of the side remain. The lead-in's 0a is 08 for a
    // lead plus 02 for laser off.
    const KCutPath p = applied(square(false), craft);
    EXPECT_EQ(describe(p).toStdString(),
              "L0a:2.000 L00:5.000 L02:1.000 L08:1.000 L00:3.000 L00:10.000 L00:10.000 L00:10.000");
    expectPoint(p.segments.front().startPoint(), QPointF(-2, 0));
    expectContinuous(p);
}

TEST(CraftMap, InvertedLeads)
{
    struct Case
    {
        QVariantList numbers;
        std::vector<int> flags; // of the lead-in, the joint's lead and the lead-out
        const char *catches;
    };
    // -1 names the lead-in, -2 the lead of the last piece, here the lead-out, and 0 the first
    // joint's lead. Bit 0x40 on top of the lead bit 0x08 marks an inverted one. In the last row
    // both entries convert to 0, so naming a lead twice must leave it inverted, not toggle it
    // back.
    const Case cases[] = {
        {{-1, 0}, {0x48, 0x48, 0x08}, "the numbering shifted by the lead-in, or -1 not consumed"},
        {{-2}, {0x08, 0x08, 0x48}, "-2 not meaning the last piece"},
        {{0}, {0x08, 0x48, 0x08}, "the lead-in counted as number 0"},
        {{"x", QVariantMap()}, {0x08, 0x48, 0x08}, "garbage (read as 0) taken for -1 or -2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.catches);
        const KCutPath p = applied(square(false),
                                   {{"li", lead(1, 0, 2)},
                                    {"mj", QVariantMap()},
                                    {"mmj", oneJoint(0.375, 2, 1, 1)},
                                    {"lo", lead(1, 0, 2)},
                                    {"invLead", c.numbers}});
        std::vector<int> flags;
        for (const KCutSegment &s : p.segments) {
            if (s.flags & KCutSegment::Lead)
                flags.push_back(s.flags);
        }
        EXPECT_EQ(flags, c.flags);
    }
}

// Broken or hostile values give a defined path: no crash, no NaN, mostly no change.
TEST(CraftMap, BadInput)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // Every ordering comparison with NaN is false, so a test such as position >= 1 would let this
    // joint through.
    ManualMicroJointMap nanKey;
    nanKey.insert(nan, ManualMicroJoint {2, 0, 0, 0});
    struct Case
    {
        const char *name;
        QVariantMap craft;
    };
    const Case unchanged[] = {
        {"lead-in without sub-keys", {{"li", QVariantMap()}}},
        {"lead-out arc of no radius", {{"lo", QVariantMap {{"t", 2}}}}},
        {"lead-in NaN angle", {{"li", lead(1, nan, 2)}}},
        {"lead-out infinite length", {{"lo", lead(1, 0, inf)}}},
        {"lead types unknown", {{"li", lead(7, 0, 2)}, {"lo", lead(-1, 0, 2)}}},
        {"start point not a map", {{"sp", QStringLiteral("middle")}}},
        {"start ratio NaN", {{"sp", QVariantMap {{"t", 2}, {"r", nan}}}}},
        {"over-cut NaN", {{"oc", nan}}},
        {"over-cut text", {{"oc", QStringLiteral("lots")}}},
        {"ring cut NaN length", {{"rc", QVariantMap {{"l", nan}, {"a", 170.0}}}}},
        {"ring cut without sub-keys", {{"rc", QVariantMap()}}},
        {"joints at and past the end", {{"mj", QVariantMap()}, {"mmj", oneJoint(1.0, 2)}}},
        {"joint past the end", {{"mj", QVariantMap()}, {"mmj", oneJoint(1.5, 2)}}},
        {"joint at a NaN position", {{"mj", QVariantMap()}, {"mmj", toVariant(nanKey)}}},
        {"joints not a map", {{"mj", QVariantMap()}, {"mmj", QVariantList {0.5}}}},
        {"inverted leads not a list", {{"invLead", 3}}},
        {"kept-only keys", {{"lp", 1}, {"co", "x"}, {"fi", QVariantMap()}, {"usrExt", 2}, {"fixed", true}}},
    };
    for (const Case &c : unchanged) {
        SCOPED_TRACE(c.name);
        const KCutPath p = applied(square(false), c.craft);
        EXPECT_EQ(describe(p), describe(square(false)));
        expectPoint(p.segments.front().startPoint(), QPointF(0, 0));
    }

    // Everything at once on paths of no length: defined, finite, no crash.
    QVariantMap all {{"cs", QVariantMap {{"v", 1.0}}},
                     {"mj", QVariantMap {{"avoidAngle", 90.0}, {"avoidLen", 1.0}}},
                     {"mmj", oneJoint(0.5, 2, 1, 1)},
                     {"sp", QVariantMap {{"t", 1}}},
                     {"rc", QVariantMap {{"l", 1.0}, {"a", 170.0}}},
                     {"li", lead(2, 1, 2)},
                     {"oc", 2.0},
                     {"lo", lead(3, 0, 2)},
                     {"invLead", QVariantList {-1, 0, -2}}};
    // No segments, one line of no length, and two of them. Dividing by a total length of 0 or
    // normalising a direction of length 0 would give NaN or infinity here.
    const KCutPath degenerate[] = {KCutPath(false, true, false), path({line(1, 1, 1, 1)}, false, true),
                                   path({line(1, 1, 1, 1), line(1, 1, 1, 1)}, true, true, true)};
    for (const KCutPath &source : degenerate) {
        LogCapture log;
        const KCutPath p = applied(source, all, 1);
        EXPECT_TRUE(allFinite(p)) << describe(p).toStdString();
    }
    // Infinity needs the same care as NaN: its sine and cosine are NaN, so an infinite lead angle
    // would spoil the end points.
    for (const double bad : {nan, inf, -inf}) {
        // The joints from the full map stay valid and may change the path, so the check asks for
        // finite values, not for an unchanged path.
        QVariantMap craft = all;
        craft["oc"] = bad;
        craft["li"] = lead(1, bad, bad);
        craft["lo"] = lead(2, bad, 1);
        craft["rc"] = QVariantMap {{"l", bad}, {"a", bad}};
        craft["sp"] = QVariantMap {{"t", 2}, {"r", bad}};
        craft.remove("cs");
        EXPECT_TRUE(allFinite(applied(square(true), craft)));
    }
}

// Random craft maps of legal and hostile values on every fixture: the path
// always stays finite. Pass CRAFT_SEED to replay a run.
TEST(CraftMap, RandomMapsStayFinite)
{
    const unsigned seed = qEnvironmentVariableIsSet("CRAFT_SEED")
        ? unsigned(qEnvironmentVariableIntValue("CRAFT_SEED"))
        : std::random_device()();
    std::cout << "CRAFT_SEED=" << seed << std::endl;
    // One generator feeds all the draws, so adding, removing or reordering one changes the maps
    // that a given seed yields.
    std::mt19937 rng(seed);
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    const double numbers[] = {0, 1, -1, 2.5, 0.3, 0.999, 1e-9, 1e9, -1e9, nan, inf, -inf};
    auto number = [&] { return numbers[rng() % std::size(numbers)]; };
    // Half of the range lies outside 0 to 1, so positions before the start and past the end turn
    // up often.
    auto ratio = [&] { return std::uniform_real_distribution<double>(-0.5, 1.5)(rng); };
    // Gives -1 to 4. The cast comes before the subtraction because rng() is unsigned, where 0 - 1
    // would wrap.
    auto type = [&] { return int(rng() % 6) - 1; };
    auto coin = [&] { return rng() % 2 == 0; };
    // Braced initialisers are evaluated from left to right, so the four draws come in a fixed
    // order.
    auto leadMap = [&] {
        return QVariantMap {{"t", type()}, {"a", number()}, {"l", number()}, {"n", coin()}};
    };

    for (int round = 0; round < 400; ++round) {
        const KCutPath fixtures[] = {square(true),    square(false), circle(true),
                                     triangle(false), openLine(),    ell()};
        KCutPath p = fixtures[rng() % std::size(fixtures)];
        p.negative = coin();
        QVariantMap craft;
        if (coin())
            craft["cs"] = QVariantMap {{"v", coin() ? number() : ratio()}, {"ur", coin()}};
        if (coin())
            craft["mj"] = QVariantMap {{"avoidAngle", number()}, {"avoidLen", number()}};
        if (coin()) {
            ManualMicroJointMap joints;
            for (int j = int(rng() % 5); j > 0; --j) {
                ManualMicroJoint joint {coin() ? number() : ratio() * 5, number(), number(),
                                        quint8(rng() % 16)};
                joints.insert(ratio(), joint);
            }
            craft["mmj"] = toVariant(joints);
        }
        if (coin())
            craft["sp"] = QVariantMap {{"t", type()}, {"r", coin() ? number() : ratio()}};
        if (coin())
            craft["rc"] = QVariantMap {{"n", coin()}, {"l", number()}, {"a", coin() ? number() : 179.0}};
        if (coin())
            craft["li"] = leadMap();
        // ratio() * 10 spans -5 to 15, which gives both gaps and over-cuts shorter than the
        // square's 40 mm.
        if (coin())
            craft["oc"] = coin() ? number() : ratio() * 10;
        if (coin())
            craft["lo"] = leadMap();
        if (coin())
            craft["invLead"] = QVariantList {type(), type(), -2};
        LogCapture quiet;
        const QString before = describe(p);
        applyCraftMap(p, craft, int(rng() % 3));
        // Stops at the first bad round. The message shows the path before and after, but not the
        // craft map.
        ASSERT_TRUE(allFinite(p)) << "round " << round << " from " << before.toStdString() << " to "
                                  << describe(p).toStdString();
    }
}

} // namespace craftmap_test
