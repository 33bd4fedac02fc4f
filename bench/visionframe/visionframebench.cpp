// Grab, pipeline and repaint of the vision view at 1280 x 960, 2592 x 1944
// and 5472 x 3648. Frames come from the virtual camera (a picture standing in
// for the camera), so the grab is the copy of the frame plus the pipeline;
// "copy" is a bare deep copy of the same frame, the floor of any grab. The
// repaint draws into an image of the dialog's picture area (860 x 680); it
// must stay well under the dialog's 50 ms repaint period.

#include "settings/koperatornotice.h"
#include "vision/kvisionview.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

namespace {

const int sizes[][2] = {{1280, 960}, {2592, 1944}, {5472, 3648}};

class PictureAnswer : public KOperatorNotice
{
public:
    void informationBox(const QString &, const QString &) override {}
    void warning(const QString &, int) override {}
    QString openFileName(const QString &, const QString &, const QString &) override { return path; }
    QString path;
};

// The view showing a w x h picture with a few marks, its settings as in the
// field (gamma 2.2, camera 0 mirrored and turned a little).
void showPicture(int w, int h)
{
    static QTemporaryDir folder;
    static PictureAnswer answer;
    QImage picture(w, h, QImage::Format_Grayscale8);
    picture.fill(90);
    QPainter painter(&picture);
    painter.setBrush(QColor(230, 230, 230));
    for (int i = 0; i < 5; ++i)
        painter.drawEllipse(QPointF(w * (i + 1) / 6.0, h / 2.0), w / 40.0, w / 40.0);
    painter.end();
    answer.path = QDir(folder.path()).filePath(QStringLiteral("frame.png"));
    picture.save(answer.path);
    KOperatorNotice::install(&answer);
    KVisionView *view = KVisionView::ins();
    view->set_imgWidth(w);
    view->set_imgHeight(h);
    view->set_mirrorX(true);
    view->set_angle(0.5);
    view->set_gamma(2.2);
    view->openTestFile();
    KOperatorNotice::install(nullptr);
    view->setSize(QSizeF(860, 680));
    view->fitAll();
}

void Copy(benchmark::State &state)
{
    const int w = sizes[state.range(0)][0], h = sizes[state.range(0)][1];
    const cv::Mat frame(h, w, CV_8UC1, cv::Scalar(90));
    for (auto _ : state) {
        cv::Mat copy = frame.clone();
        benchmark::DoNotOptimize(copy.data);
    }
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}

void Grab(benchmark::State &state)
{
    const int w = sizes[state.range(0)][0], h = sizes[state.range(0)][1];
    showPicture(w, h);
    for (auto _ : state)
        KVisionView::ins()->grabFrame(0);
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}

void GrabStraight(benchmark::State &state)
{
    const int w = sizes[state.range(0)][0], h = sizes[state.range(0)][1];
    showPicture(w, h);
    KVisionView *view = KVisionView::ins();
    view->set_mirrorX(false);
    view->set_angle(0);
    for (auto _ : state)
        view->grabFrame(0);
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + " no mirror or turn");
}

void Repaint(benchmark::State &state)
{
    const int w = sizes[state.range(0)][0], h = sizes[state.range(0)][1];
    showPicture(w, h);
    KVisionView *view = KVisionView::ins();
    view->grabFrame(0);
    view->set_hasRuler(true);
    QImage target(860, 680, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        view->paintView(&painter, QSizeF(target.size()));
    }
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}

BENCHMARK(Copy)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Grab)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(GrabStraight)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Repaint)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
