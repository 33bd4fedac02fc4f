/*
 * Fits the map of one mark group and then applies it to points. calculate() sends two marks to the
 * rigid fit; for four or more it walks the 4-mark subsets, where degenerate() drops the unusable
 * ones, solveSubset() writes its result into the candidate and scoreCandidate() copies a better
 * candidate into the stored map. mapPoint() then follows m_rigidFit to either the angle and
 * offsets or that map. Each solved subset overwrites the candidate, so scoring must directly
 * follow solving.
 */
#include "vision/cprojection.h"

#include "vision/kmodifyfunction.h"
#include "vision/twopointfit.h"

#include <QtGlobal>

#include <cmath>

namespace {

// Below this size a coordinate becomes exactly 0, so that 0.00003 can only show up as a zero
// pivot, which solveSubset() swaps away, and not as a tiny divisor.
constexpr double clampLimit = 0.0001;
constexpr double collinearLimit = 0.000001;

double clamped(double v)
{
    return std::fabs(v) < clampLimit ? 0.0 : v;
}

bool isZero(const mpf_class &v)
{
    // Judged as a double: what cancellation leaves at 2000 bits, somewhere near 1e-600, lies below
    // the double range and reads as 0.
    return v.get_d() == 0.0;
}

void setPrecision(mpf_class &v, int bits)
{
    // GMP keeps a result to the precision of its destination, so a number must get its bits here
    // before it is first calculated with.
    v.set_prec(static_cast<mp_bitcnt_t>(bits));
    v = 0;
}

// One projective map h0..h7 applied to (x, y); every number at the caller's
// precision, evaluated as ((h0·x + h1·y) + h2) / ((h6·x + h7·y) + 1).
struct MapScratch
{
    explicit MapScratch(int bits)
    {
        for (mpf_class *v : {&x, &y, &t, &num, &den})
            setPrecision(*v, bits);
    }
    template<class H>
    void map(const H &h, double px, double py, mpf_class &X, mpf_class &Y)
    {
        x = px;
        y = py;
        // The denominator comes first and stays in den, because both linear() calls reuse t and
        // num.
        mpf_mul(den.get_mpf_t(), h[6].get_mpf_t(), x.get_mpf_t());
        mpf_mul(t.get_mpf_t(), h[7].get_mpf_t(), y.get_mpf_t());
        mpf_add(den.get_mpf_t(), den.get_mpf_t(), t.get_mpf_t());
        mpf_add_ui(den.get_mpf_t(), den.get_mpf_t(), 1);
        linear(h[0], h[1], h[2], num);
        mpf_div(X.get_mpf_t(), num.get_mpf_t(), den.get_mpf_t());
        linear(h[3], h[4], h[5], num);
        mpf_div(Y.get_mpf_t(), num.get_mpf_t(), den.get_mpf_t());
    }
    void linear(const mpf_class &a, const mpf_class &b, const mpf_class &c, mpf_class &out)
    {
        // out is written before b, c and y are read, so it must be none of these, nor t.
        mpf_mul(out.get_mpf_t(), a.get_mpf_t(), x.get_mpf_t());
        mpf_mul(t.get_mpf_t(), b.get_mpf_t(), y.get_mpf_t());
        mpf_add(out.get_mpf_t(), out.get_mpf_t(), t.get_mpf_t());
        mpf_add(out.get_mpf_t(), out.get_mpf_t(), c.get_mpf_t());
    }
    mpf_class x, y, t, num, den;
};

} // namespace

struct CProjection::Work
{
    explicit Work(int bits)
        : scratch(bits)
    {
        for (auto &row : a)
            for (mpf_class &v : row)
                setPrecision(v, bits);
        for (mpf_class *v : {&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &f, &t, &X, &Y, &sum})
            setPrecision(*v, bits);
    }
    std::array<std::array<mpf_class, 8>, 8> a;
    std::array<mpf_class, 8> b;
    mpf_class f, t, X, Y, sum;
    MapScratch scratch;
};

QString CProjection::statusText(int status)
{
    switch (status) {
    case Ok:
        return QStringLiteral("正常");
    case TooFew:
        return QStringLiteral("数据太少");
    case TooMany:
        return QStringLiteral("数据太多");
    case Collinear:
        return QStringLiteral("三点共线");
    case OverTolerance:
        return QStringLiteral("偏差超限");
    }
    return QString();
}

int CProjection::calculate(int n, const QPointF *theory, const QPointF *actual, double tolerance, int precisionBits)
{
    m_fitStatus = Ok;
    m_generalPositionSeen = false;
    m_precisionBits = precisionBits;
    m_markCount = n;
    m_theoryPoints.clear();
    m_actualPoints.clear();

    m_rigidFit = n == 2;
    if (!m_rigidFit) {
        // The tolerance is the score to beat: with 0.1, sums of 0.12, 0.08, 0.09 and 0.05 keep the
        // second and the fourth subset and end with an improvement count of 2. A two-mark fit does
        // not use it.
        m_bestScore = tolerance;
        m_improvementCount = 0;
        for (int i = 0; i < 8; ++i) {
            setPrecision(m_fitCoefficients[i], precisionBits);
            setPrecision(m_candidateCoefficients[i], precisionBits);
        }
        if (n < 4)
            return m_fitStatus = TooFew;
        if (n > maxMarks)
            return m_fitStatus = TooMany;
    }

    // A mark that was not measured to a number would carry NaN into every
    // subset's score and into the stored map: refuse the fit instead.
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(theory[i].x()) || !std::isfinite(theory[i].y()) || !std::isfinite(actual[i].x())
            || !std::isfinite(actual[i].y())) {
            qWarning("第%d个mark点坐标无效", i + 1);
            return m_fitStatus = TooFew;
        }
    }
    for (int i = 0; i < n; ++i) {
        m_theoryPoints.append(QPointF(clamped(theory[i].x()), clamped(theory[i].y())));
        m_actualPoints.append(QPointF(clamped(actual[i].x()), clamped(actual[i].y())));
    }

    if (m_rigidFit)
        return m_fitStatus = fitTwoPoints() ? Ok : TooFew;

    Work w(precisionBits);
    std::array<int, 4> s {};
    for (s[0] = 0; s[0] < n; ++s[0])
        for (s[1] = s[0] + 1; s[1] < n; ++s[1])
            for (s[2] = s[1] + 1; s[2] < n; ++s[2])
                for (s[3] = s[2] + 1; s[3] < n; ++s[3]) {
                    // Collinear is reported only while no subset has been in general position;
                    // after the first such subset a degenerate one no longer changes the status,
                    // which is then Ok or OverTolerance.
                    if (degenerate(s)) {
                        if (!m_generalPositionSeen)
                            m_fitStatus = Collinear;
                        continue;
                    }
                    m_generalPositionSeen = true;
                    if (solveSubset(s, w))
                        scoreCandidate(s, w);
                    m_fitStatus = m_improvementCount > 0 ? Ok : OverTolerance;
                }
    return m_fitStatus;
}

bool CProjection::fitTwoPoints()
{
    // The :: picks the free function, which the member of the same name hides.
    const TwoPointFit fit =
        ::fitTwoPoints(m_theoryPoints.at(0), m_theoryPoints.at(1), m_actualPoints.at(0), m_actualPoints.at(1));
    if (!fit.ok)
        return false;
    m_rigidAngle = fit.angle;
    m_rigidOffsetX = fit.offsetX;
    m_rigidOffsetY = fit.offsetY;
    // The shared KModifyFunction instance gets the result too, with the angle in degrees; a failed
    // fit leaves it unchanged.
    KModifyFunction *modify = KModifyFunction::ins();
    modify->set_twoPointAngle(fit.angle * 180 / M_PI);
    modify->set_twoPointOffsetX(fit.offsetX);
    modify->set_twoPointOffsetY(fit.offsetY);
    return true;
}

bool CProjection::degenerate(const std::array<int, 4> &s) const
{
    // The longest side equals the sum of the other two only in a flat triangle: sides 1, 2, 3 give
    // 0, sides 3, 4, 5 give 2. Two coinciding points also give 0, so a subset with a duplicate
    // mark is dropped.
    auto collinear = [](const QPointF &a, const QPointF &b, const QPointF &c) {
        const double ab = std::hypot(b.x() - a.x(), b.y() - a.y());
        const double ac = std::hypot(c.x() - a.x(), c.y() - a.y());
        const double bc = std::hypot(c.x() - b.x(), c.y() - b.y());
        const double longest = std::max({ab, ac, bc});
        const double shortest = std::min({ab, ac, bc});
        const double middle = ab + ac + bc - longest - shortest;
        return std::fabs(longest - shortest - middle) < collinearLimit;
    };
    for (const QVector<QPointF> *points : {&m_theoryPoints, &m_actualPoints}) {
        const QVector<QPointF> &p = *points;
        for (int k = 0; k < 4; ++k)
            if (collinear(p.at(s[k]), p.at(s[(k + 1) % 4]), p.at(s[(k + 2) % 4])))
                return true;
    }
    return false;
}

bool CProjection::solveSubset(const std::array<int, 4> &s, Work &w)
{
    auto &A = w.a;
    auto &b = w.b;
    for (int k = 0; k < 4; ++k) {
        // X·(h6·x + h7·y + 1) = h0·x + h1·y + h2, rearranged, is linear in h0..h7; rows 0 to 3
        // hold it for X, rows 4 to 7 hold the same for Y.
        const double x = m_theoryPoints.at(s[k]).x(), y = m_theoryPoints.at(s[k]).y();
        const double X = m_actualPoints.at(s[k]).x(), Y = m_actualPoints.at(s[k]).y();
        // The products are formed in double, then widened.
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
        // Rows are swapped only for a zero pivot, as when the first mark has x = 0, and the lowest
        // usable row is taken, not the one with the largest entry; accuracy rests on the working
        // precision. The right-hand side must move along.
        if (isZero(A[i][i])) {
            for (int r = 7; r > i; --r) {
                if (!isZero(A[r][i])) {
                    std::swap(A[r], A[i]);
                    mpf_swap(b[r].get_mpf_t(), b[i].get_mpf_t());
                    break;
                }
            }
        }
        if (isZero(A[i][i]))
            return false;
        for (int r = i + 1; r < 8; ++r) {
            if (isZero(A[r][i]))
                continue;
            // f is taken before the loop, which overwrites A[r][i] when c reaches i.
            mpf_div(w.f.get_mpf_t(), A[r][i].get_mpf_t(), A[i][i].get_mpf_t());
            for (int c = 0; c < 8; ++c) {
                mpf_mul(w.t.get_mpf_t(), w.f.get_mpf_t(), A[i][c].get_mpf_t());
                mpf_sub(A[r][c].get_mpf_t(), A[r][c].get_mpf_t(), w.t.get_mpf_t());
            }
            mpf_mul(w.t.get_mpf_t(), w.f.get_mpf_t(), b[i].get_mpf_t());
            mpf_sub(b[r].get_mpf_t(), b[r].get_mpf_t(), w.t.get_mpf_t());
        }
    }

    Coefficients &h = m_candidateCoefficients;
    // Back substitution from h7 down to h0: each step needs the h[c] with c > k already found, and
    // the elimination has left no zero pivot to divide by.
    for (int k = 7; k >= 0; --k) {
        mpf_set(w.f.get_mpf_t(), b[k].get_mpf_t());
        for (int c = k + 1; c < 8; ++c) {
            mpf_mul(w.t.get_mpf_t(), A[k][c].get_mpf_t(), h[c].get_mpf_t());
            mpf_sub(w.f.get_mpf_t(), w.f.get_mpf_t(), w.t.get_mpf_t());
        }
        mpf_div(h[k].get_mpf_t(), w.f.get_mpf_t(), A[k][k].get_mpf_t());
    }
    return true;
}

void CProjection::scoreCandidate(const std::array<int, 4> &subset, Work &w)
{
    mpf_set_ui(w.sum.get_mpf_t(), 0);
    // The score adds up the distances between mapped and measured positions: a mark off by 0.03
    // and 0.04 adds 0.05. The four marks of the subset itself add only rounding.
    for (int j = 0; j < m_theoryPoints.size(); ++j) {
        const QPointF &t = m_theoryPoints.at(j);
        const QPointF &a = m_actualPoints.at(j);
        w.scratch.map(m_candidateCoefficients, t.x(), t.y(), w.X, w.Y);
        w.t = a.x();
        mpf_sub(w.X.get_mpf_t(), w.X.get_mpf_t(), w.t.get_mpf_t());
        w.t = a.y();
        mpf_sub(w.Y.get_mpf_t(), w.Y.get_mpf_t(), w.t.get_mpf_t());
        mpf_mul(w.X.get_mpf_t(), w.X.get_mpf_t(), w.X.get_mpf_t());
        mpf_mul(w.Y.get_mpf_t(), w.Y.get_mpf_t(), w.Y.get_mpf_t());
        mpf_add(w.X.get_mpf_t(), w.X.get_mpf_t(), w.Y.get_mpf_t());
        mpf_sqrt(w.X.get_mpf_t(), w.X.get_mpf_t());
        mpf_add(w.sum.get_mpf_t(), w.sum.get_mpf_t(), w.X.get_mpf_t());
    }
    const double sum = w.sum.get_d();
    // Strictly smaller, so of equal sums the earlier subset stays.
    if (sum < m_bestScore) {
        m_bestScore = sum;
        ++m_improvementCount;
        m_bestSubset = subset;
        for (int i = 0; i < 8; ++i)
            mpf_set(m_fitCoefficients[i].get_mpf_t(), m_candidateCoefficients[i].get_mpf_t());
    }
}

void CProjection::mapPoint(double x, double y, double &X, double &Y) const
{
    if (m_rigidFit) {
        const double c = std::cos(m_rigidAngle), s = std::sin(m_rigidAngle);
        X = x * c - y * s + m_rigidOffsetX;
        Y = x * s + y * c + m_rigidOffsetY;
        return;
    }
    // After a projective fit that did not end in Ok the coefficients are still 0 and every point
    // maps to (0, 0), so the status has to be checked first.
    MapScratch scratch(m_precisionBits);
    mpf_class mx(0, m_precisionBits), my(0, m_precisionBits);
    scratch.map(m_fitCoefficients, x, y, mx, my);
    X = mx.get_d();
    Y = my.get_d();
}

QPointF CProjection::mapPoint(const QPointF &p) const
{
    double X = 0, Y = 0;
    mapPoint(p.x(), p.y(), X, Y);
    return QPointF(X, Y);
}

void CProjection::mapPoints(int n, const QPointF *in, QPointF *out) const
{
    // Each result is returned by value before it is stored, so in and out may be the same array.
    for (int i = 0; i < n; ++i)
        out[i] = mapPoint(in[i]);
}

std::array<double, 8> CProjection::coefficients() const
{
    // A rigid fit does not write these; its map is in the angle and the offsets.
    std::array<double, 8> h {};
    for (int i = 0; i < 8; ++i)
        h[i] = m_fitCoefficients[i].get_d();
    return h;
}
