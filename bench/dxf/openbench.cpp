// Opening a generated DXF drawing of 10^5 loose pieces (squares of four
// lines, some reversed, some doubled, and tiny strays) with every automatic
// optimisation on, beside opening it with all of them off: the import alone.
// The table at the end gives the ratio (aim: within 3x).

#include "cutting/kcutter.h"
#include "editor/kactiondispatch.h"
#include "settings/koperatornotice.h"
#include "settings/kusersetting.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// A lower bound, tested only between squares: twenty squares give 83 pieces, so generate() stops
// after 24097 squares with 100003 pieces.
constexpr int Pieces = 100000;

// The fastest iteration of each case; 0 means not measured yet, which main() relies on when a
// benchmark filter leaves one case out.
double bestImport = 0, bestOptimised = 0; // s
int stepsAfter = 0;

// One LINE entity as pairs of group code and value: 8 is the layer, 10/20 the start, 11/21 the
// end. number() keeps six significant digits, so 3806.05 survives, but from 10000 mm on a stray
// would lose its 0.05 offset.
QByteArray line(double x1, double y1, double x2, double y2)
{
    return "0\nLINE\n8\n0\n10\n" + QByteArray::number(x1) + "\n20\n" + QByteArray::number(y1) + "\n11\n" +
        QByteArray::number(x2) + "\n21\n" + QByteArray::number(y2) + "\n";
}

// Squares of side 4 mm on a 10 mm grid; every third square has a reversed
// side, every tenth a doubled one, and every twentieth place a tiny stray.
QString generate(const QString &folder)
{
    QByteArray out = "0\nSECTION\n2\nENTITIES\n";
    out.reserve(12'000'000);
    int pieces = 0;
    for (int i = 0; pieces < Pieces; ++i) {
        const double x = (i % 400) * 10.0, y = (i / 400) * 10.0;
        out += line(x, y, x + 4, y);
        // The reversed side starts where the next side starts, so the four lines run head to tail
        // only if this one is flipped.
        out += i % 3 ? line(x + 4, y, x + 4, y + 4) : line(x + 4, y + 4, x + 4, y);
        out += line(x + 4, y + 4, x, y + 4);
        out += line(x, y + 4, x, y);
        pieces += 4;
        if (i % 10 == 0) {
            out += line(x, y, x + 4, y);
            ++pieces;
        }
        if (i % 20 == 0) {
            // About 0.07 mm long and in the gap between squares, so it touches no other piece.
            out += line(x + 6, y + 6, x + 6.05, y + 6.05);
            ++pieces;
        }
    }
    out += "0\nENDSEC\n0\nEOF\n";
    const QString path = folder + "/loose.dxf";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(out);
    return path;
}

// autoNear and autoUpToDown stay off in both cases, so left-to-right is the only one of the three
// cutter switches that follows the flag.
void setOptimisation(bool on)
{
    KUserSetting *u = KUserSetting::ins();
    u->set_autoSplineToPolyline(on);
    u->set_autoDropOverlap(on);
    u->set_autoJoin(on);
    u->set_autoDropTiny(on);
    u->set_autoPointsToLines(on);
    KCutter::ins()->set_autoNear(false);
    KCutter::ins()->set_autoUpToDown(false);
    KCutter::ins()->set_autoLeftToRight(on);
}

// Times each open twice over: the library reports its mean, while best keeps the minimum, which a
// single slow pass cannot raise.
void open(benchmark::State &state, const QString &path, bool optimise, double *best)
{
    setOptimisation(optimise);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(KActionDispatch::ins()->openFile(path, optimise));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        *best = *best == 0 ? seconds : std::min(*best, seconds);
        if (optimise)
            stepsAfter = KActionDispatch::ins()->count();
    }
}

void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{ }

class Silent : public KOperatorNotice
{
public:
    void informationBox(const QString &, const QString &) override { }
    void warning(const QString &, int) override { }
};

} // namespace

int main(int argc, char **argv)
{
    // Qt reads this when the application object is built, so it must be set before that; no
    // display is then needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    Silent silent;
    KOperatorNotice::install(&silent);
    KUserSetting::ins()->set_saveZeroFollowDraw(false);
    QTemporaryDir scratch;
    // Files written under relative names land in the scratch folder, which is removed when main()
    // ends.
    QDir::setCurrent(scratch.path());
    const QString path = generate(scratch.path());

    benchmark::RegisterBenchmark("open/importOnly", open, path, false, &bestImport)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("open/everyOptimisation", open, path, true, &bestOptimised)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-24s %12s %12s %8s\n", "pieces", "import ms", "optimised ms", "ratio");
    if (bestImport > 0 && bestOptimised > 0)
        std::printf("%-24d %12.1f %12.1f %8.2f (aim: within 3x)\n", Pieces, bestImport * 1e3, bestOptimised * 1e3,
                    bestOptimised / bestImport);
    std::printf("undo steps after the optimised open: %d\n", stepsAfter);
    // silent lives in this stack frame, so it is taken out before it is destroyed.
    KOperatorNotice::install(nullptr);
    return 0;
}
