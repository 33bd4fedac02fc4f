/*
 * Checks the arithmetic that prepares a cutting job: the correction for fractional motor counts,
 * the refusal of unusable counts, and the ordering rules for points. The scaling tests write
 * counts into the shared device settings and read the effect back through static functions of the
 * cutting process, so each must set its counts before it calls them. The ordering tests are plain
 * tables of points and corners and touch no settings.
 */
#include "cutting/entityorder.h"
#include "cutting/kcuttingprocess.h"
#include "settings/kdeviceconfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Reads the whole list, replaces entries 1, 2 and 4 and writes it back, so the other motors keep
// their counts.
void setCounts(double x, double y, double secondY)
{
    QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    counts[1] = x;
    counts[2] = y;
    counts[4] = secondY;
    KDeviceConfig::ins()->set_countPerUnit(counts);
}

} // namespace

TEST(CuttingScale, StretchesMillimetresByTheFractionOfTheCounts)
{
    setCounts(1000.5, 800, 3);
    // The factor is the count over its whole part: 1000.5 / 1000 turns 10 mm into 10.005.
    EXPECT_DOUBLE_EQ(KCuttingProcess::scaleX(10), 10 * 1000.5 / 1000);
    EXPECT_DOUBLE_EQ(KCuttingProcess::scaleY(-2.5), -2.5);
    setCounts(-1000.5, 1.999, 3);
    EXPECT_DOUBLE_EQ(KCuttingProcess::scaleX(10), 10 * 1000.5 / 1000) << "an axis that counts the other way";
    // The fraction is cut off, not rounded: 1.999 over 1 gives 1.999, where rounding to 2 would
    // give about 1.
    EXPECT_DOUBLE_EQ(KCuttingProcess::scaleY(1), 1.999);
    // The settings outlive the test; whole counts bring the factor back to 1.
    setCounts(1000, 1000, 1000);
}

// Regression: counts below one made every coordinate an infinity.
TEST(CuttingScale, CountsTheCardCannotTakeRefuseTheStartNamingTheMotor)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double x, y, secondY;
        // Motor 4 counts only when this is set: the same 0.5 passes in the first case and is
        // refused in the fourth.
        bool secondPlatform;
        int badMotor; // 0: usable
    };
    // The limit is on the magnitude: -1 is usable, -0.9 has no whole count.
    const Case cases[] = {
        {1000, 1000, 0.5, false, 0},  {0.5, 1000, 1000, false, 1}, {1000, 0, 1000, false, 2},
        {1000, 1000, 0.5, true, 4},   {1000, nan, 1000, false, 2}, {-1, 1, 1, true, 0},
        {1000, -0.9, 1000, false, 2},
    };
    for (const Case &c : cases) {
        setCounts(c.x, c.y, c.secondY);
        const QString problem = KCuttingProcess::countPerUnitProblem(c.secondPlatform);
        if (c.badMotor == 0) {
            EXPECT_TRUE(problem.isEmpty()) << qPrintable(problem);
        } else {
            EXPECT_TRUE(problem.startsWith(QStringLiteral("电机%1").arg(c.badMotor))) << qPrintable(problem);
            const double scaled = c.badMotor == 1 ? KCuttingProcess::scaleX(3) : KCuttingProcess::scaleY(3);
            EXPECT_TRUE(std::isfinite(scaled)) << "nothing infinite reaches a program line meanwhile";
        }
    }
    setCounts(1000, 1000, 1000);
}

TEST(EntityOrder, RulesOrderOnlyPointsOnOneLine)
{
    using entityorder::Rule;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        Rule rule;
        QPointF a, b;
        bool before;
    };
    // Equal points come out false, as a strict ordering needs, and NaN never equals itself, so
    // such points share no line.
    const Case cases[] = {
        {Rule::RowLeftToRight, {1, 5}, {2, 5}, true},      {Rule::RowLeftToRight, {2, 5}, {1, 5}, false},
        {Rule::RowLeftToRight, {1, 5}, {2, 6}, false},     {Rule::RowLeftToRight, {1, 5}, {1, 5}, false},
        {Rule::RowRightToLeft, {2, 5}, {1, 5}, true},      {Rule::RowRightToLeft, {1, 5}, {2, 5}, false},
        {Rule::ColumnUpwards, {3, 1}, {3, 2}, true},       {Rule::ColumnUpwards, {3, 1}, {4, 2}, false},
        {Rule::ColumnDownwards, {3, 2}, {3, 1}, true},     {Rule::ColumnDownwards, {3, 1}, {3, 2}, false},
        {Rule::RowLeftToRight, {1, nan}, {2, nan}, false}, {Rule::ColumnUpwards, {nan, 1}, {nan, 2}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(entityorder::before(c.rule, c.a, c.b), c.before)
            << int(c.rule) << " " << c.a.x() << "," << c.a.y() << " " << c.b.x() << "," << c.b.y();

    // Odd corners reverse the row; corners 2 and 3 reverse the column.
    const Rule rows[] = {Rule::RowLeftToRight, Rule::RowRightToLeft, Rule::RowLeftToRight,
                         Rule::RowRightToLeft};
    const Rule columns[] = {Rule::ColumnUpwards, Rule::ColumnUpwards, Rule::ColumnDownwards,
                            Rule::ColumnDownwards};
    for (int corner = 0; corner < 4; ++corner) {
        EXPECT_EQ(entityorder::rowRule(corner), rows[corner]) << corner;
        EXPECT_EQ(entityorder::columnRule(corner), columns[corner]) << corner;
    }
}
