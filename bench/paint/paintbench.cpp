// One canvas frame of 1e4, 1e5 and 1e6 entities into a 2000 x 2000 image:
// circles and rectangles of 10 to 40 px with a lead-in, arrows on, strewn at
// random. The floor draws the same outlines, flattened beforehand at one
// pixel, as one batched drawLines call with one pen and the same transform;
// the counter "x floor" is the frame's time over the floor's. The entities'
// records are made by a first frame, as on a canvas that repaints; panning
// moves a fitted drawing by 10 px a frame, and each pan frame is set beside
// the whole frame.

#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "document/kentitytree.h"
#include "document/kpolylineentity.h"
#include "editor/canvaspainter.h"
#include "editor/kdrawingview.h"
#include "editor/keptframe.h"
#include "facade/kaddnewfunction.h"
#include "settings/klayerparameter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

constexpr int ImageSide = 2000; // px, and mm at factor 1

struct Scene
{
    KTreeEntries hits;
    std::vector<QPolygonF> outlines; // mm, flattened at one pixel
    QVector<QLineF> segments; // the same outlines as lines
};

Scene makeScene(int n)
{
    std::mt19937 random(20261214u + unsigned(n));
    std::uniform_real_distribution<double> place(20, ImageSide - 60), size(10, 40);
    const QVariantMap lead {{"t", 1}, {"a", 0.7}, {"l", 4.0}, {"n", false}};
    Scene scene;
    scene.hits.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const double x = place(random), y = place(random), s = size(random);
        KEntityPtr e;
        if (i % 2)
            e.reset(new KEntityCircle(x + s / 2, y + s / 2, s / 2, 0, false));
        else
            e.reset(new KEntityPolyline(
                {{x, y, 0}, {x + s, y, 0}, {x + s, y + s * 0.6, 0}, {x, y + s * 0.6, 0}, {x, y, 0}}));
        e->setCraftValue("li", lead);
        scene.hits.emplace_back(entityTreeBox(*e), e);
        const KCutPath path = e->cutPath();
        scene.outlines.push_back(QPolygonF(pathToPoints(path, 1.0)));
        const QPolygonF &outline = scene.outlines.back();
        for (int k = 1; k < outline.size(); ++k)
            scene.segments.append(QLineF(outline[k - 1], outline[k]));
    }
    return scene;
}

const Scene &scene(int n)
{
    static std::map<int, Scene> scenes;
    auto it = scenes.find(n);
    if (it == scenes.end())
        it = scenes.emplace(n, makeScene(n)).first;
    return it->second;
}

KCanvasFrame frame()
{
    KCanvasFrame f;
    f.view.factor = 1;
    f.view.offset = QPointF(0, ImageSide);
    f.size = QSizeF(ImageSide, ImageSide);
    f.entityStyle.factor = 1;
    f.startPointVisible = false;
    f.sphereGuide = false;
    return f;
}

void paintFrame(QImage &image, const Scene &s)
{
    image.fill(Qt::black);
    QPainter painter(&image);
    const KCanvasFrame f = frame();
    KCanvasPainter(&painter, f).paint(s.hits);
}

void paintFloor(QImage &image, const Scene &s)
{
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setTransform(QTransform(1, 0, 0, -1, 0, ImageSide));
    painter.setPen(QPen(QBrush(Qt::white), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLines(s.segments);
}

template<typename F> double bestSeconds(int reps, F &&f)
{
    double best = 1e300;
    for (int r = 0; r < reps; ++r) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, t.nsecsElapsed() * 1e-9);
    }
    return best;
}

void BM_CanvasFrame(benchmark::State &state)
{
    const Scene &s = scene(int(state.range(0)));
    QImage image(ImageSide, ImageSide, QImage::Format_ARGB32_Premultiplied);
    paintFrame(image, s); // builds the cut-path caches
    const double floor = bestSeconds(3, [&] { paintFloor(image, s); });
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        paintFrame(image, s);
        total += t.nsecsElapsed() * 1e-9;
    }
    state.counters["floor ms"] = floor * 1e3;
    state.counters["x floor"] = total / double(state.iterations()) / floor;
}

// The scene in the document, painted through the window query as the item does.
class DocumentFrames
{
public:
    explicit DocumentFrames(const Scene &s)
        : m_image(ImageSide, ImageSide, QImage::Format_ARGB32_Premultiplied)
    {
        KDocument::ins()->clear();
        for (const KTreeEntry &hit : s.hits)
            KDocument::ins()->addEntity(hit.second);
        paint(); // makes the records
    }
    ~DocumentFrames() { KDocument::ins()->clear(); }
    // The whole frame.
    void paint()
    {
        m_image.fill(Qt::black);
        QPainter painter(&m_image);
        KCanvasPainter(&painter, frame).paint();
    }
    // As the item paints: the entity layer kept from the frame before.
    void paintKept()
    {
        m_image.fill(Qt::black);
        QPainter painter(&m_image);
        KCanvasPainter(&painter, frame).paint(m_kept);
    }
    KCanvasFrame frame = ::frame();
    const KKeptFrame &kept() const { return m_kept; }

private:
    QImage m_image;
    KKeptFrame m_kept;
};

void BM_CanvasFrameWithQuery(benchmark::State &state)
{
    DocumentFrames frames(scene(int(state.range(0))));
    for (auto _ : state)
        frames.paint();
}

// Panning the fitted drawing by 10 px a frame, the zoom kept: each frame
// shifts the kept entity layer and renders the strip that came into view.
// The counter "x full" is a pan frame's time over the whole frame's.
void BM_Panning(benchmark::State &state)
{
    DocumentFrames frames(scene(int(state.range(0))));
    frames.paintKept();
    int step = 0, shifted = 0;
    double pans = 0, wholes = 0;
    for (auto _ : state) {
        // Right and back, so that the drawing stays in view.
        frames.frame.view.offset = QPointF(10 * std::abs(step % 40 - 20) - 100, ImageSide);
        ++step;
        pans += bestSeconds(1, [&] { frames.paintKept(); });
        shifted += frames.kept().lastUpdate() == KKeptFrame::Update::Shifted;
        // The whole frame at the same view, in turn, so that both see the same machine.
        wholes += bestSeconds(1, [&] { frames.paint(); });
    }
    state.counters["full ms"] = wholes / double(state.iterations()) * 1e3;
    state.counters["x full"] = pans / wholes;
    state.counters["shifted"] = double(shifted) / double(state.iterations());
}

void BM_Floor(benchmark::State &state)
{
    const Scene &s = scene(int(state.range(0)));
    QImage image(ImageSide, ImageSide, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paintFloor(image, s);
}

// The facade's group and block overlays on a grid of small circles, every
// entity in a mark group and on a galvo layer with both block frames shown:
// sparse grids put one entity in each 50 mm block, dense ones a hundred. The
// counter "x plain" is a frame's time over the same frame without overlays,
// once the first ("first ms") has worked the frames out; "x plain moved" is
// the same for frames whose view moved, where the kept frames are stroked
// again rather than composed.
void BM_Overlays(benchmark::State &state)
{
    const int n = int(state.range(0));
    const bool dense = state.range(1) != 0;
    const double pitch = dense ? 5 : 60; // mm between grid points
    const int columns = int(std::ceil(std::sqrt(double(n))));
    KDocument::ins()->clear();
    for (int i = 0; i < n; ++i) {
        KEntityPtr e(new KEntityCircle(10 + pitch * (i % columns), 10 + pitch * (i / columns), 1, 0, false));
        e->setGroupId(1 + i % 100);
        KDocument::ins()->addEntity(e);
    }
    KLayerParameter *layers = KLayerParameter::ins();
    QList<int> cut = layers->cutTypeIndex(), split = layers->ceasmaTypeIndex();
    cut[1] = 2;
    split[1] = 1;
    layers->set_cutTypeIndex(cut);
    layers->set_ceasmaTypeIndex(split);
    layers->set_splitBlockWidth(50);
    layers->set_splitBlockHight(50);
    layers->set_s_splitBlockWidth(50);
    layers->set_s_splitBlockHight(50);
    layers->set_displayCutRange(true);

    // The whole grid in view.
    KCanvasFrame plain = frame();
    plain.view.factor = ImageSide / (pitch * columns + 20);
    plain.entityStyle.factor = plain.view.factor;
    const auto withOverlays = [](KCanvasFrame f) {
        KAddNewFunction *facade = KAddNewFunction::ins();
        const KViewTransform view = f.view;
        f.overlays.push_back([facade, view](QPainter *p) { facade->drawGroupDisplay(p, view); });
        f.overlays.push_back([facade, view](QPainter *p) { facade->drawBlockDisplay(p, view); });
        return f;
    };
    const KCanvasFrame overlaid = withOverlays(plain);

    QImage image(ImageSide, ImageSide, QImage::Format_ARGB32_Premultiplied);
    auto paintWith = [&image](const KCanvasFrame &f) {
        image.fill(Qt::black);
        QPainter painter(&image);
        KCanvasPainter(&painter, f).paint();
    };
    paintWith(plain); // makes the records
    // The first frame works the groups and blocks out; the others stroke them.
    const double first = bestSeconds(1, [&] { paintWith(overlaid); });
    // Frames with and without in turn, so that both see the same machine.
    double with = 0, without = 0;
    for (auto _ : state) {
        without += bestSeconds(1, [&] { paintWith(plain); });
        with += bestSeconds(1, [&] { paintWith(overlaid); });
    }
    // A view that moved by 10 px: the kept frames are stroked again.
    double movedWith = 0, movedWithout = 0;
    for (int i = 0; i < 5; ++i) {
        KCanvasFrame moved = plain;
        moved.view.offset += QPointF(10 * (i + 1), 0);
        movedWithout += bestSeconds(1, [&] { paintWith(moved); });
        const KCanvasFrame movedOverlaid = withOverlays(moved);
        movedWith += bestSeconds(1, [&] { paintWith(movedOverlaid); });
    }
    state.counters["plain ms"] = without / double(state.iterations()) * 1e3;
    state.counters["first ms"] = first * 1e3;
    state.counters["x plain"] = with / without;
    state.counters["x plain moved"] = movedWith / movedWithout;
    layers->restoreDefaults();
    KDocument::ins()->clear();
}

} // namespace

BENCHMARK(BM_Overlays)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"entities", "dense"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasFrame)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasFrameWithQuery)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Panning)->Arg(100000)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);


int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    KDrawingView::ins(); // the colour rule lives on the canvas
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
