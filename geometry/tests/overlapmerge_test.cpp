/*
 * Pins down two operations that take entities as flat number lists, four values for a line's two
 * end points and five for an arc's centre, radius, start and end angle. Both rewrite their first
 * list in place, so the tests check the returned flag and the list left behind. Merging keeps one
 * entity in that list, while splitting can leave several lines there, one after another. Most
 * checks are tables of named cases, and the name is printed when a case fails.
 */
#include "geometry/overlapmerge.h"

#include <gtest/gtest.h>

#include <cmath>

namespace overlapmerge_test {

namespace {

constexpr double TwoPi = 2 * M_PI;

::testing::AssertionResult sameValues(const QList<double> &got, const QList<double> &expected)
{
    // Comparing sizes first keeps the loop below from indexing past the end of the shorter list.
    if (got.size() != expected.size())
        return ::testing::AssertionFailure() << got.size() << " values, expected " << expected.size();
    for (int i = 0; i < got.size(); ++i) {
        // Written as a negated "less than" so that a NaN fails: every comparison with NaN is
        // false, and a plain ">=" test would let it through.
        if (!(std::fabs(got[i] - expected[i]) < 1e-9))
            return ::testing::AssertionFailure()
                << "value " << i << " is " << got[i] << ", expected " << expected[i];
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(OverlapMerge, CollinearLines)
{
    struct Case
    {
        const char *name;
        QList<double> a, b;
        bool merged;
        QList<double> result; // A afterwards
    };
    const Case cases[] = {
        {"overlap grows A to B's far end", {0, 0, 10, 0}, {5, 0, 15, 0}, true, {0, 0, 15, 0}},
        {"overlap from the other side", {5, 0, 15, 0}, {0, 0, 10, 0}, true, {0, 0, 15, 0}},
        {"B reversed", {0, 0, 10, 0}, {15, 0, 5, 0}, true, {0, 0, 15, 0}},
        {"touching ends are not merged", {0, 0, 10, 0}, {10, 0, 20, 0}, false, {0, 0, 10, 0}},
        {"apart on one line", {0, 0, 10, 0}, {11, 0, 20, 0}, false, {0, 0, 10, 0}},
        {"B inside A", {0, 0, 10, 0}, {2, 0, 8, 0}, true, {0, 0, 10, 0}},
        {"A inside B becomes B", {2, 0, 8, 0}, {0, 0, 10, 0}, true, {0, 0, 10, 0}},
        {"parallel, offset sideways", {0, 0, 10, 0}, {5, 1, 15, 1}, false, {0, 0, 10, 0}},
        {"crossing", {0, 0, 10, 0}, {5, -5, 5, 5}, false, {0, 0, 10, 0}},
        {"diagonal overlap", {0, 0, 4, 4}, {2, 2, 6, 6}, true, {0, 0, 6, 6}},
    };
    for (const Case &c : cases) {
        // The call writes to its first argument and the table is const, so each case works on a
        // copy.
        QList<double> a = c.a;
        EXPECT_EQ(entitiesOverlap(a, c.b, 0.001), c.merged) << c.name;
        // Checked for refused cases too, where the expected result equals the input: a false
        // return must leave A as it was.
        EXPECT_TRUE(sameValues(a, c.result)) << c.name;
    }
}

TEST(OverlapMerge, ConcentricArcsAndCircles)
{
    struct Case
    {
        const char *name;
        QList<double> a, b;
        bool merged;
        QList<double> result;
    };
    const Case cases[] = {
        {"identical full circles", {0, 0, 5, 0, TwoPi}, {0, 0, 5, 0, TwoPi}, true, {0, 0, 5, 0, TwoPi}},
        {"radii 5 and 10", {0, 0, 5, 0, TwoPi}, {0, 0, 10, 0, TwoPi}, false, {0, 0, 5, 0, TwoPi}},
        {"other centre", {0, 0, 5, 0, 1}, {1, 0, 5, 0, 1}, false, {0, 0, 5, 0, 1}},
        {"B inside A", {0, 0, 5, 0, 2}, {0, 0, 5, 0.5, 1.5}, true, {0, 0, 5, 0, 2}},
        {"A inside B becomes B", {0, 0, 5, 0.5, 1.5}, {0, 0, 5, 0, 2}, true, {0, 0, 5, 0, 2}},
        {"disjoint", {0, 0, 5, 0, 1}, {0, 0, 5, 2, 3}, false, {0, 0, 5, 0, 1}},
        // A's end lies in B, B's start in A: A runs on to B's end.
        {"A's end in B", {0, 0, 5, 0, 1.5}, {0, 0, 5, 1, 2}, true, {0, 0, 5, 0, 2}},
    };
    for (const Case &c : cases) {
        QList<double> a = c.a;
        EXPECT_EQ(entitiesOverlap(a, c.b, 0.001), c.merged) << c.name;
        EXPECT_TRUE(sameValues(a, c.result)) << c.name;
    }
}

// Each arc holds both ends of the other, going round opposite sides: the
// merge is the full circle from A's start.
TEST(OverlapMerge, ArcsCoveringTheCircleTogether)
{
    QList<double> a {0, 0, 5, 0, 4};
    // B runs from 3 to about 7.28, which is 1 past a full turn. The arcs therefore share 3 to 4
    // and also 0 to 1, and their sweeps add up to a full turn plus 2.
    EXPECT_TRUE(entitiesOverlap(a, {0, 0, 5, 3, 3 + TwoPi - 2}, 0.001));
    EXPECT_TRUE(sameValues(a, {0, 0, 5, 0, TwoPi}));
}

TEST(OverlapMerge, UnusableListsAreRefused)
{
    QList<double> a {0, 0, 10, 0};
    EXPECT_FALSE(entitiesOverlap(a, {0, 0, 5, 0, 1}, 0.001));
    EXPECT_FALSE(entitiesOverlap(a, {0, 0, NAN, 0}, 0.001));
    // Both lists are the same here, so the refusal comes from their length and not from a
    // difference between them.
    QList<double> three {0, 0, 1};
    EXPECT_FALSE(entitiesOverlap(three, {0, 0, 1}, 0.001));
    EXPECT_TRUE(sameValues(a, {0, 0, 10, 0}));
}

TEST(OverlapMerge, CrossingLinesSplitIntoFour)
{
    QList<double> a {-1, 0, 1, 0};
    EXPECT_TRUE(splitLinesAtIntersection(a, {0, -1, 0, 1}, 0.001));
    // Sixteen values make four lines: A's halves, then B's, each running in its source line's
    // direction and meeting at (0, 0).
    EXPECT_TRUE(sameValues(a, {-1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}));
}

TEST(OverlapMerge, SplitAtAnEndOrWithoutCrossing)
{
    // B ends on A's middle: only A is split.
    QList<double> t {-1, 0, 1, 0};
    EXPECT_TRUE(splitLinesAtIntersection(t, {0, 0, 0, 1}, 0.001));
    EXPECT_TRUE(sameValues(t, {-1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    // Meeting end to end splits nothing, but A still lists both lines.
    QList<double> l {0, 0, 1, 0};
    EXPECT_FALSE(splitLinesAtIntersection(l, {1, 0, 1, 1}, 0.001));
    // The false return does not mean an untouched list here: A grows from four values to eight.
    EXPECT_TRUE(sameValues(l, {0, 0, 1, 0, 1, 0, 1, 1}));
    // Apart or parallel: nothing changes.
    QList<double> p {0, 0, 1, 0};
    EXPECT_FALSE(splitLinesAtIntersection(p, {0, 1, 1, 1}, 0.001));
    // B crosses A's line extended, at (2, 0), but A ends at x = 1.
    EXPECT_FALSE(splitLinesAtIntersection(p, {2, -1, 2, 1}, 0.001));
    EXPECT_TRUE(sameValues(p, {0, 0, 1, 0}));
}

} // namespace overlapmerge_test
