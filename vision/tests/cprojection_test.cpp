// The registration fit of one mark group: status table, exactness against a
// rational solve, OpenCV's four-point map, the rigid two-mark fit.
#include "vision/cprojection.h"
#include "vision/kmodifyfunction.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <QVector>

#include <array>
#include <cmath>
#include <functional>

namespace {

using Pose = std::function<QPointF(const QPointF &)>;

// n marks on a jittered grid with decimals, no three in a line.
QVector<QPointF> decimalMarks(int n)
{
    // The columns repeat every five marks and the row is i / 5. The 0.731 * i * i and 1.913 * i
    // terms bend the grid: mark 5 would stand under mark 0 at x = 12.375, but lands at (30.65,
    // 48.19).
    QVector<QPointF> marks;
    for (int i = 0; i < n; ++i)
        marks.append(QPointF(12.375 + 61.25 * (i % 5) + 0.731 * i * i, -8.5 + 47.125 * (i / 5) + 1.913 * i));
    return marks;
}

QVector<QPointF> posed(const QVector<QPointF> &marks, const Pose &pose)
{
    QVector<QPointF> out;
    for (const QPointF &p : marks)
        out.append(pose(p));
    return out;
}

// The map through four marks solved exactly: the same rows as the
// fit builds (products in double), eliminated in rationals.
std::array<mpq_class, 8> exactSolve(const QVector<QPointF> &t, const QVector<QPointF> &a)
{
    // Each mark gives two rows in h0 to h7, with the ninth coefficient of the map fixed at 1: x*h0
    // + y*h1 + h2 - x*X*h6 - y*X*h7 = X, and the same with h3 to h5 for Y. The four marks must
    // make this system nonsingular, since the elimination relies on finding a nonzero pivot in
    // every column.
    mpq_class A[8][8];
    mpq_class b[8];
    for (int k = 0; k < 4; ++k) {
        const double x = t[k].x(), y = t[k].y(), X = a[k].x(), Y = a[k].y();
        const double rowX[8] = {x, y, 1, 0, 0, 0, -x * X, -y * X};
        const double rowY[8] = {0, 0, 0, x, y, 1, -x * Y, -y * Y};
        for (int c = 0; c < 8; ++c) {
            A[k][c] = rowX[c];
            A[4 + k][c] = rowY[c];
        }
        b[k] = X;
        b[4 + k] = Y;
    }
    for (int i = 0; i < 8; ++i) {
        int p = i;
        // Any nonzero pivot will do, because rationals lose nothing to a small one. The search is
        // still needed: a first mark with x = 0 puts a zero at A[0][0].
        while (A[p][i] == 0)
            ++p;
        std::swap(A[p], A[i]);
        std::swap(b[p], b[i]);
        for (int r = i + 1; r < 8; ++r) {
            // f has to be taken before the inner loop, which turns A[r][i] into zero.
            const mpq_class f = A[r][i] / A[i][i];
            for (int c = 0; c < 8; ++c)
                A[r][c] -= f * A[i][c];
            b[r] -= f * b[i];
        }
    }
    std::array<mpq_class, 8> h;
    for (int k = 7; k >= 0; --k) {
        mpq_class s = b[k];
        for (int c = k + 1; c < 8; ++c)
            s -= A[k][c] * h[c];
        h[k] = s / A[k][k];
    }
    return h;
}

QPointF exactMap(const std::array<mpq_class, 8> &h, const QPointF &p)
{
    const mpq_class x = p.x(), y = p.y();
    const mpq_class den = h[6] * x + h[7] * y + 1;
    // Rounding to double happens only here, after the exact division, so no error builds up in the
    // reference value.
    return QPointF(mpq_class((h[0] * x + h[1] * y + h[2]) / den).get_d(),
                   mpq_class((h[3] * x + h[4] * y + h[5]) / den).get_d());
}

// The count comes from t alone, so a must hold at least as many points. Every test here runs with
// the same limit of 0.1, which the expected statuses depend on.
int fit(CProjection &p, const QVector<QPointF> &t, const QVector<QPointF> &a, int bits = 2000)
{
    return p.calculate(t.size(), t.constData(), a.constData(), 0.1, bits);
}

// Listed around the outline, 100 by 80. Neighbouring corners are thus adjacent in the list, and no
// three of them are in a line.
const QVector<QPointF> squareCorners = {{0, 0}, {100, 0}, {100, 80}, {0, 80}};

} // namespace

// Each row is fitted by a fresh object, so no status carries over from the row before. The status
// is checked twice, as the return value and as what the object keeps.
TEST(RegistrationFit, StatusTable)
{
    struct Case
    {
        const char *name;
        QVector<QPointF> theory;
        QVector<QPointF> actual;
        int status;
    };
    // One mark more than the 20 that the pose test below still fits.
    const QVector<QPointF> many = decimalMarks(21);
    const QVector<QPointF> threeInLine = {{0, 0}, {50, 0}, {100, 0}, {0, 80}};
    // In the tolerance case the fifth mark is the centre of the rectangle, on both diagonals, so
    // every set of four that holds it has three marks in a line. That leaves the four corners,
    // which map onto themselves and miss the centre by 0.3, more than the 0.1 allowed.
    const Case cases[] = {
        {"none", {}, {}, CProjection::TooFew},
        {"one", {{1, 1}}, {{1, 1}}, CProjection::TooFew},
        {"three", squareCorners.mid(0, 3), squareCorners.mid(0, 3), CProjection::TooFew},
        {"twenty-one", many, many, CProjection::TooMany},
        {"two equal drawing marks", {{5, 5}, {5, 5}}, {{5, 5}, {6, 6}}, CProjection::TooFew},
        {"two equal measured marks", {{5, 5}, {9, 5}}, {{6, 6}, {6, 6}}, CProjection::TooFew},
        {"three in a line", threeInLine, threeInLine, CProjection::Collinear},
        {"measured three in a line", squareCorners, threeInLine, CProjection::Collinear},
        {"beyond the tolerance", squareCorners + QVector<QPointF>({{50, 40}}), squareCorners + QVector<QPointF>({{50, 40.3}}),
         CProjection::OverTolerance},
        {"a mark not measured", squareCorners, {{0, 0}, {100, 0}, {NAN, 80}, {0, 80}}, CProjection::TooFew},
        {"an infinite mark", {{0, 0}, {INFINITY, 0}}, {{0, 0}, {1, 0}}, CProjection::TooFew},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CProjection p;
        EXPECT_EQ(fit(p, c.theory, c.actual), c.status);
        EXPECT_EQ(p.fitStatus(), c.status);
        // Refused marks must not stay behind in the object. Cases with two marks are exempt: they
        // may keep theirs or not.
        if (c.status == CProjection::TooFew || c.status == CProjection::TooMany) {
            EXPECT_TRUE(p.theoryPoints().isEmpty() || c.theory.size() == 2);
        }
    }
    // Bare numbers instead of enumerators, so these lines pin which text belongs to 0, 3 and 4.
    EXPECT_EQ(CProjection::statusText(0), QStringLiteral("正常"));
    EXPECT_EQ(CProjection::statusText(3), QStringLiteral("三点共线"));
    EXPECT_EQ(CProjection::statusText(4), QStringLiteral("偏差超限"));
}

TEST(RegistrationFit, ShiftedMarksMapEveryPointByTheShift)
{
    QVector<QPointF> theory = decimalMarks(6);
    QVector<QPointF> actual = posed(theory, [](const QPointF &p) { return p + QPointF(5, -3); });
    // With 0.00009 taken as 0, the mark maps to (0 + 5, 3 - 3) = (5, 0) exactly. Taken as it is,
    // it would miss the shift by 0.00009, far above the 1e-12 allowed for the score.
    theory[0] = QPointF(0.00009, 3);
    actual[0] = QPointF(5, 0);
    CProjection p;
    ASSERT_EQ(fit(p, theory, actual), CProjection::Ok);
    EXPECT_FALSE(p.rigidFit());
    EXPECT_TRUE(p.generalPositionSeen());
    EXPECT_NEAR(p.bestScore(), 0, 1e-12);
    // A coordinate below 0.0001 is fitted as 0.
    EXPECT_EQ(p.theoryPoints().at(0), QPointF(0, 3));
    // Every subset fits as well; only the first lowers the score.
    EXPECT_EQ(p.improvementCount(), 1);
    for (const QPointF &q : {QPointF(0, 0), QPointF(250.5, -40.25), QPointF(-1000, 1000)}) {
        const QPointF m = p.mapPoint(q);
        EXPECT_NEAR(m.x(), q.x() + 5, 1e-9);
        EXPECT_NEAR(m.y(), q.y() - 3, 1e-9);
    }
}

TEST(RegistrationFit, PosesMatchTheExactSolveOfTheSameSystem)
{
    const double a = 0.5236;
    const std::pair<const char *, Pose> poses[] = {
        {"rotation", [a](const QPointF &p) {
             return QPointF(p.x() * std::cos(a) - p.y() * std::sin(a) + 20.5,
                            p.x() * std::sin(a) + p.y() * std::cos(a) - 7.25);
         }},
        {"scale", [](const QPointF &p) { return QPointF(p.x() * 1.0021 + 3.5, p.y() * 0.9987 - 1.125); }},
        {"perspective", [](const QPointF &p) {
             // The divisor changes across the field, from 1 at the origin to 1.012 at (600, 0), so
             // this pose needs nonzero h6 and h7, which rotation and scale do not.
             const double w = 1 + 2e-5 * p.x() - 1e-5 * p.y();
             return QPointF((1.001 * p.x() + 0.002 * p.y() + 4) / w, (-0.003 * p.x() + 0.999 * p.y() - 2) / w);
         }},
    };
    const QVector<QPointF> probes = {{0, 0}, {600, 0}, {600, 400}, {0, 400}, {123.456, 78.9}};
    for (const auto &pose : poses) {
        // Four marks offer a single set of four, twenty offer 4845.
        for (int n : {4, 5, 9, 20}) {
            SCOPED_TRACE(std::string(pose.first) + " with " + std::to_string(n) + " marks");
            const QVector<QPointF> theory = decimalMarks(n);
            const QVector<QPointF> actual = posed(theory, pose.second);
            CProjection p;
            ASSERT_EQ(fit(p, theory, actual), CProjection::Ok);
            // The reference is built from the marks as the fit stored them, since it may have set
            // tiny coordinates to 0, and from the set it chose. The list a hides the angle a from
            // here to the end of the loop body.
            QVector<QPointF> t, a;
            for (int i : p.bestSubset()) {
                t.append(p.theoryPoints().at(i));
                a.append(p.actualPoints().at(i));
            }
            const std::array<mpq_class, 8> exact = exactSolve(t, a);
            for (const QPointF &q : probes) {
                const QPointF got = p.mapPoint(q);
                const QPointF want = exactMap(exact, q);
                EXPECT_NEAR(got.x(), want.x(), 1e-9);
                EXPECT_NEAR(got.y(), want.y(), 1e-9);
            }
        }
    }
}

TEST(RegistrationFit, FourMarksAgreeWithOpenCvsPerspectiveMap)
{
    const QVector<QPointF> theory = {{10.5, 20.25}, {310.75, 15.5}, {305.125, 240.875}, {12.25, 250.5}};
    // Values that a float holds exactly: OpenCV takes the points as floats.
    const QVector<QPointF> actual = {{12.125, 18.875}, {312.375, 17.25}, {306.875, 243.3125}, {11.75, 251.125}};
    CProjection p;
    ASSERT_EQ(fit(p, theory, actual), CProjection::Ok);
    std::vector<cv::Point2f> src, dst;
    for (int i = 0; i < 4; ++i) {
        src.emplace_back(theory[i].x(), theory[i].y());
        dst.emplace_back(actual[i].x(), actual[i].y());
    }
    // OpenCV also fixes the last coefficient at 1 and returns a matrix of doubles. Its own solve
    // rounds, hence the wider limit of 1e-6 below instead of the 1e-9 used against the rationals.
    const cv::Mat h = cv::getPerspectiveTransform(src, dst);
    std::vector<cv::Point2d> probes = {{0, 0}, {150, 130}, {320, 260}}, mapped;
    cv::perspectiveTransform(probes, mapped, h);
    for (size_t i = 0; i < probes.size(); ++i) {
        const QPointF got = p.mapPoint(QPointF(probes[i].x, probes[i].y));
        EXPECT_NEAR(got.x(), mapped[i].x, 1e-6);
        EXPECT_NEAR(got.y(), mapped[i].y, 1e-6);
    }
}

TEST(RegistrationFit, TwoMarksGiveARigidFitPublishedInDegrees)
{
    KModifyFunction *modify = KModifyFunction::ins();
    // The object is shared, so the angle is cleared first; the 90 read below can then only come
    // from this fit.
    modify->set_twoPointAngle(0);
    // Turned a quarter about the first mark, then moved by (3, 4).
    const QVector<QPointF> theory = {{10, 0}, {10, 50}};
    // A quarter turn sends (x, y) to (-y, x): (10, 0) becomes (0, 10) and with (3, 4) added (3,
    // 14); (10, 50) becomes (-50, 10) and then (-47, 14). The probe (10, 25) below goes the same
    // way to (-22, 14).
    const QVector<QPointF> actual = {{3, 14}, {-47, 14}};
    CProjection p;
    ASSERT_EQ(fit(p, theory, actual), CProjection::Ok);
    EXPECT_TRUE(p.rigidFit());
    EXPECT_NEAR(p.rigidAngle(), M_PI / 2, 1e-12);
    EXPECT_NEAR(modify->twoPointAngle(), 90, 1e-9);
    EXPECT_DOUBLE_EQ(modify->twoPointOffsetX(), p.rigidOffsetX());
    EXPECT_DOUBLE_EQ(modify->twoPointOffsetY(), p.rigidOffsetY());
    const QPointF m = p.mapPoint(QPointF(10, 25));
    EXPECT_NEAR(m.x(), -22, 1e-9);
    EXPECT_NEAR(m.y(), 14, 1e-9);
}

// Three drawing marks exactly in a line, but so far out that the distance
// test misses it: the subset's system is singular. It must be skipped, not
// scored with coefficients it never got (all zero on the first subset, which
// sends every point to the origin, where the measured marks nearly are).
TEST(RegistrationFit, SingularSubsetIsSkipped)
{
    // Three points count as in a line when the longest distance equals the sum of the other two
    // within 0.000001.
    auto inLineByDistances = [](const QPointF &a, const QPointF &b, const QPointF &c) {
        const double ab = std::hypot(b.x() - a.x(), b.y() - a.y());
        const double ac = std::hypot(c.x() - a.x(), c.y() - a.y());
        const double bc = std::hypot(c.x() - b.x(), c.y() - b.y());
        const double longest = std::max({ab, ac, bc}), shortest = std::min({ab, ac, bc});
        return std::fabs(longest - shortest - (ab + ac + bc - longest - shortest)) < 0.000001;
    };
    // The distance from a to b is about 1.22e10, where neighbouring doubles are about 1.9e-6
    // apart, so one rounding step already exceeds the 0.000001. The loop looks for a multiple k
    // where that happens; k times whole numbers of this size is exact, so c stays truly on the
    // line.
    const QPointF a(0, 0), b(1e10, 7e9);
    QPointF c;
    bool found = false;
    for (int k = 2; k < 200 && !found; ++k) {
        c = QPointF(k * b.x(), k * b.y());
        found = !inLineByDistances(a, b, c);
    }
    ASSERT_TRUE(found);
    // The measured marks lie within 0.0221 of the origin, inside the limit of 0.1, so a map that
    // sends everything to the origin would pass as a good fit.
    const double s = 0.015625;
    const QVector<QPointF> theory = {a, b, c, {0, 1e10}};
    const QVector<QPointF> actual = {{0, 0}, {s, 0}, {s, s}, {0, s}};
    CProjection p;
    // Four marks make one set only. With that set skipped nothing lowers the score, so the
    // improvement count stays 0.
    EXPECT_EQ(fit(p, theory, actual), CProjection::OverTolerance);
    EXPECT_EQ(p.improvementCount(), 0);
}
