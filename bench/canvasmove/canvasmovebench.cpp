// Replays 1000 mouse moves over the main view with 1e5 entities in the
// drawing, once with the line tool's rubber band and once in "select". Prints
// the mean and worst time per move (the view's own handling, and with the
// frame that follows it) beside the mean time of one snap query alone, and how
// many repaints of the canvas the moves asked for (none is the aim). A move
// should stay well under a 60 Hz frame (16.7 ms).

#include "app/kapplicationshell.h"
#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "document/kpolylineentity.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int EntityCount = 100000;
constexpr int Moves = 1000;
// Edge length of the square sheet that fillDrawing scatters the shapes over.
constexpr double Side = 2000; // mm

void fillDrawing()
{
    // The fixed seed gives the same drawing on every run, so timings of separate runs can be
    // compared.
    std::mt19937 random(20261214u);
    // Corners stop 40 mm short of the edge and shapes stay under 15 mm, so nothing reaches beyond
    // 1960 + 15 = 1975 mm.
    std::uniform_real_distribution<double> place(0, Side - 40), size(2, 15);
    KDocument *doc = KDocument::ins();
    doc->clear();
    for (int i = 0; i < EntityCount; ++i) {
        const double x = place(random), y = place(random), s = size(random);
        KEntityPtr e;
        // Odd indices give a circle and even ones a closed square, 50,000 of each. Both fill the
        // same box from (x, y) to (x + s, y + s); the square repeats its first corner to close.
        if (i % 2)
            e.reset(new KEntityCircle(x + s / 2, y + s / 2, s / 2, 0, false));
        else
            e.reset(new KEntityPolyline({{x, y, 0}, {x + s, y, 0}, {x + s, y + s, 0}, {x, y + s, 0}, {x, y, 0}}));
        doc->addEntity(e);
    }
}

// Mouse positions over the view: a figure that crosses it many times.
std::vector<QPointF> path(double w, double h)
{
    std::vector<QPointF> out;
    for (int i = 0; i < Moves; ++i) {
        // One full turn in 1000 steps. The last step stops just short of 2 pi, so the starting
        // point is not visited twice.
        const double t = i / double(Moves) * 2 * M_PI;
        // Three sweeps across against four down trace a looping curve. The factor 0.45 keeps a 5%
        // margin on each side: for w = 1000, x runs from 50 to 950.
        out.emplace_back(w / 2 + 0.45 * w * std::sin(3 * t), h / 2 + 0.45 * h * std::sin(4 * t + 0.3));
    }
    return out;
}

struct Result
{
    // While replay runs, the two mean fields hold running sums; they become means only at its end.
    double meanMs = 0, worstMs = 0, meanFrameMs = 0, worstFrameMs = 0;
    int canvasRepaints = 0;
};

// Sends the points, given in the layer's own coordinates, to the window one at a time and times
// each. The list must not be empty, because the means are divided by its size.
Result replay(QQuickView &window, QQuickItem *layer, const std::vector<QPointF> &points)
{
    Result r;
    int repaints = 0;
    // The lambda writes to a local variable by reference, so this connection has to be cut before
    // the function returns.
    const QMetaObject::Connection counting = QObject::connect(KDrawingView::ins(), &KDrawingView::notifyUpdate,
                                                              [&repaints] { ++repaints; });
    for (const QPointF &p : points) {
        const QPointF scene = layer->mapToScene(p);
        // No button is held, so the view sees hovering and not a drag.
        QMouseEvent move(QEvent::MouseMove, scene, scene, window.mapToGlobal(scene.toPoint()), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QElapsedTimer t;
        t.start();
        // sendEvent returns only after the handlers have run, so the time read next covers the
        // whole handling. A posted event would still be waiting in the queue at that point.
        QCoreApplication::sendEvent(&window, &move);
        const double handled = t.nsecsElapsed() * 1e-6;
        // Works off what the move left pending. The timer is not restarted, so the framed time
        // includes the handling: 0.2 ms of handling and 3 ms here count as 3.2 ms.
        QCoreApplication::processEvents();
        const double framed = t.nsecsElapsed() * 1e-6;
        r.meanMs += handled;
        r.worstMs = std::max(r.worstMs, handled);
        r.meanFrameMs += framed;
        r.worstFrameMs = std::max(r.worstFrameMs, framed);
    }
    QObject::disconnect(counting);
    r.meanMs /= double(points.size());
    r.meanFrameMs /= double(points.size());
    r.canvasRepaints = repaints;
    return r;
}

// Mean time of one snap query over the same points, without event delivery or drawing; main uses
// it as the yardstick for the handling time.
double snapAloneMs(const std::vector<QPointF> &points)
{
    QElapsedTimer t;
    t.start();
    double sink = 0;
    for (const QPointF &p : points)
        sink += KActionDispatch::ins()->getSnapPoint(p).x();
    const double ms = t.nsecsElapsed() * 1e-6 / double(points.size());
    // Making the result depend on the sum keeps the compiler from dropping the queries.
    return sink == -1 ? 0 : ms;
}

} // namespace

int main(int argc, char **argv)
{
    // Set only when empty, so a caller can choose another platform. It must come before the
    // application object, which reads the variable when constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    shell::initResources();
    shell::registerQmlTypes();
    fillDrawing();

    QQuickView window;
    // The services have to be in the context before setSource, as the QML looks them up by name
    // while it loads.
    shell::publishServices(window.rootContext());
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    window.resize(1600, 1000);
    window.setSource(QUrl(QStringLiteral("qrc:/src/resource/MainView.qml")));
    if (window.status() != QQuickView::Ready) {
        std::fprintf(stderr, "the main view did not load\n");
        return 1;
    }
    window.show();
    auto *layer = window.rootObject()->findChild<QQuickItem *>(QStringLiteral("previewLayer"));
    if (!layer)
        return 1;
    // Loaded, fitted and painted once before the moves.
    auto settle = [] {
        // Spins the event loop for half a second; a plain sleep would leave layout and painting
        // undone.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 500)
            QCoreApplication::processEvents();
    };
    settle();
    // Fitting comes after the first settle, when the view has its size. The second settle drains
    // the resulting repaints so that the first replay does not count them.
    KDrawingView::ins()->fitAll();
    settle();

    const std::vector<QPointF> points = path(layer->width(), layer->height());
    const double snap = snapAloneMs(points);
    std::printf("%d entities, %d moves over %.0f x %.0f px\n", KDocument::ins()->count(), Moves, layer->width(),
                layer->height());
    std::printf("getSnapPoint alone: %.4f ms per call\n", snap);

    for (const char *op : {"drawLine", "select"}) {
        KActionDispatch::ins()->set_currentOperation(QString::fromLatin1(op));
        if (QLatin1String(op) == QLatin1String("drawLine")) {
            // The points are in view pixels, while the cached points are given in world
            // coordinates, hence the conversion.
            const QPointF start = KDrawingView::ins()->screenToWorld(points.front());
            window.rootObject()->setProperty("cachePoints", QVariantList {start, QPointF(0, 0), start});
        }
        const Result r = replay(window, layer, points);
        std::printf("%-8s handling: mean %.4f ms, worst %.4f ms (x%.1f snap); with frame: mean %.4f ms, worst %.4f "
                    "ms; canvas repaints asked: %d\n",
                    op, r.meanMs, r.worstMs, snap > 0 ? r.meanMs / snap : 0.0, r.meanFrameMs, r.worstFrameMs,
                    r.canvasRepaints);
        // Cleared so that the "select" run does not inherit the points of the line run.
        window.rootObject()->setProperty("cachePoints", QVariantList {});
    }
    return 0;
}
