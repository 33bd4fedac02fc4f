// The mark-group registration fit against the true pose of a 600 x 400 mm
// sheet: fit time for 4 to 20 marks at 2000 and at 64 bits, and the largest
// deviation at the sheet's corners, computed exactly in rationals. Beside it,
// on the same marks with 0.002 mm of noise and one mark 1 mm off,
// OpenCV's least-squares and LMEDS homographies and its robust affine
// estimate: their time and corner deviation as ratios to ours.
//   bench_registration [seed]

#include "vision/cprojection.h"

#include <opencv2/calib3d.hpp>

#include <gmpxx.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

// The true pose: a slight perspective, turn and stretch, in rationals.
QPointF truePose(const QPointF &p)
{
    const mpq_class x = p.x(), y = p.y();
    // Within the sheet w stays near 1, from 0.9992 at (0, 400) to 1.0018 at (600, 0), so the
    // division cannot meet zero. Corner (600, 400) gives w = 1.001, X = 597.7 / 1.001 = 597.103
    // and Y = 414.48 / 1.001 = 414.066.
    const mpq_class w = mpq_class(1) + mpq_class(3, 1000000) * x - mpq_class(2, 1000000) * y;
    const mpq_class X = (mpq_class(9995, 10000) * x - mpq_class(35, 1000) * y + 12) / w;
    const mpq_class Y = (mpq_class(35, 1000) * x + mpq_class(10012, 10000) * y - 7) / w;
    return QPointF(X.get_d(), Y.get_d());
}

const QPointF corners[4] = {{0, 0}, {600, 0}, {600, 400}, {0, 400}};

// Takes the mapping as a callable, so that the registration fit and OpenCV's matrices are judged
// by the same measure; the worst corner counts, not the mean.
double cornerDeviation(const std::function<QPointF(const QPointF &)> &map)
{
    double worst = 0;
    for (const QPointF &c : corners) {
        const QPointF d = map(c) - truePose(c);
        worst = std::max(worst, std::hypot(d.x(), d.y()));
    }
    return worst;
}

template<class F> double seconds(F f)
{
    // A single run is timed, without warm-up or averaging.
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

QPointF viaMatrix(const cv::Mat &h, const QPointF &p)
{
    // Two rows mean an affine matrix, which has no divisor; the three rows of a homography need
    // the division by w below.
    if (h.rows == 2) {
        return QPointF(h.at<double>(0, 0) * p.x() + h.at<double>(0, 1) * p.y() + h.at<double>(0, 2),
                       h.at<double>(1, 0) * p.x() + h.at<double>(1, 1) * p.y() + h.at<double>(1, 2));
    }
    const double w = h.at<double>(2, 0) * p.x() + h.at<double>(2, 1) * p.y() + h.at<double>(2, 2);
    return QPointF((h.at<double>(0, 0) * p.x() + h.at<double>(0, 1) * p.y() + h.at<double>(0, 2)) / w,
                   (h.at<double>(1, 0) * p.x() + h.at<double>(1, 1) * p.y() + h.at<double>(1, 2)) / w);
}

} // namespace

int main(int argc, char **argv)
{
    const unsigned seed = argc > 1 ? unsigned(std::strtoul(argv[1], nullptr, 10)) : 1;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    // Marks keep 5 mm from the sheet's edges, so every corner lies outside them and the deviation
    // there shows how the fit extrapolates.
    std::uniform_real_distribution<double> along(5, 595), across(5, 395);
    std::normal_distribution<double> noise(0, 0.002);

    std::printf("%5s %12s %12s %14s %14s\n", "marks", "2000 bits s", "64 bits s", "2000 dev mm", "64 dev mm");
    std::vector<QPointF> theory, actual;
    // Steps by one up to 8 marks, then by four: 4, 5, 6, 7, 8, 12 and so on.
    for (int n = 4; n <= CProjection::maxMarks; n += (n < 8 ? 1 : 4)) {
        theory.clear();
        actual.clear();
        for (int i = 0; i < n; ++i) {
            theory.emplace_back(along(rng), across(rng));
            // No noise is added here, so what deviates later comes from the fit and from rounding
            // to double.
            actual.push_back(truePose(theory.back()));
        }
        double time[2], dev[2];
        int k = 0;
        for (int bits : {2000, 64}) {
            // A fresh object for each precision, so the second fit takes nothing over from the
            // first; both get the same marks.
            CProjection p;
            int status = 0;
            time[k] = seconds([&] { status = p.calculate(n, theory.data(), actual.data(), 0.1, bits); });
            // A fit that fails prints nan instead of a deviation.
            dev[k] = status == CProjection::Ok ? cornerDeviation([&](const QPointF &c) { return p.mapPoint(c); }) : NAN;
            ++k;
        }
        std::printf("%5d %12.4f %12.4f %14.3g %14.3g\n", n, time[0], time[1], dev[0], dev[1]);
    }

    // Noisy marks with one outlier: ours against OpenCV's estimates.
    const int n = 12;
    // The generator runs on from the table above, so changing the mark counts there also changes
    // these marks for the same seed.
    theory.clear();
    actual.clear();
    std::vector<cv::Point2d> src, dst;
    for (int i = 0; i < n; ++i) {
        theory.emplace_back(along(rng), across(rng));
        // Only the measured position gets noise; the theoretical one stays exact. The mark with
        // index 6 is then moved 1 mm along x.
        QPointF a = truePose(theory.back()) + QPointF(noise(rng), noise(rng));
        if (i == n / 2)
            a += QPointF(1, 0);
        actual.push_back(a);
        src.emplace_back(theory.back().x(), theory.back().y());
        dst.emplace_back(a.x(), a.y());
    }
    CProjection ours;
    int status = 0;
    const double ourTime = seconds([&] { status = ours.calculate(n, theory.data(), actual.data(), 10, 2000); });
    const double ourDev = cornerDeviation([&](const QPointF &c) { return ours.mapPoint(c); });
    std::printf("\n%d noisy marks, one 1 mm off (tolerance 10 so that a fit is kept; status %d)\n", n, status);
    std::printf("%-22s %10s %12s %10s %10s\n", "method", "time s", "corner mm", "time/ours", "dev/ours");
    std::printf("%-22s %10.4f %12.4g %10.3g %10.3g\n", "ours, 2000 bits", ourTime, ourDev, 1.0, 1.0);
    struct Other
    {
        const char *name;
        std::function<cv::Mat()> fit;
    };
    // The lambdas only hold references to src and dst; the fits run inside the timed call below.
    // An affine map cannot follow the divisor in truePose, so part of its deviation would remain
    // even on perfect marks.
    const Other others[] = {
        {"homography, squares", [&] { return cv::findHomography(src, dst, 0); }},
        {"homography, LMEDS", [&] { return cv::findHomography(src, dst, cv::LMEDS); }},
        {"affine, RANSAC", [&] { return cv::estimateAffine2D(src, dst, cv::noArray(), cv::RANSAC, 3.0, 2000, 0.99, 10); }},
    };
    for (const Other &o : others) {
        cv::Mat h;
        const double t = seconds([&] { h = o.fit(); });
        // OpenCV returns an empty matrix when it finds no estimate, and viaMatrix must not read
        // from one.
        const double dev = h.empty() ? NAN : cornerDeviation([&](const QPointF &c) { return viaMatrix(h, c); });
        // Ratios above 1 mean slower, or farther off at the corners, than our fit.
        std::printf("%-22s %10.4f %12.4g %10.3g %10.3g\n", o.name, t, dev, t / ourTime, dev / ourDev);
    }
    return 0;
}
