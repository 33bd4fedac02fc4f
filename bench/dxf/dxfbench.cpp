// Import of the largest drawings of the CAD package's library, of a
// generated drawing of 10^5 mixed curves and of one of 10^6 lines, each
// beside the DXF library's parse of the same file into a receiver that does
// nothing: the floor no import can beat. The table at the end gives the
// ratio (aim: within 1.5x), and the peak resident memory of a process that
// imports the 10^6 lines and nothing else. Both sides are timed in processor
// time of this process (both run on one thread), so that a machine loaded by
// other work moves the ratio less than wall time would.

#include "document/dxfimport.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Times
{
    double import = 0; // s of processor time, best run
    double floor = 0; // s of processor time, best run
    qint64 entities = 0;
};
std::map<std::string, Times> times;

// 10^5 curves: lines, arcs, circles, closed polylines of 6 vertices with
// bulges, in a grid over 20 layers. Seed fixed so runs compare.
QString generate(const QString &folder)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> jitter(-2, 2);
    QString path = folder + "/generated.dxf";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray out = "0\nSECTION\n2\nENTITIES\n";
    out.reserve(40'000'000);
    for (int i = 0; i < 100000; ++i) {
        const double x = (i % 300) * 10 + jitter(rng);
        const double y = (i / 300) * 10 + jitter(rng);
        const QByteArray layer = "L" + QByteArray::number(i % 20);
        switch (i % 4) {
        case 0:
            out += "0\nLINE\n8\n" + layer + "\n10\n" + QByteArray::number(x) + "\n20\n" +
                QByteArray::number(y) + "\n11\n" + QByteArray::number(x + 5) + "\n21\n" +
                QByteArray::number(y + 3) + "\n";
            break;
        case 1:
            out += "0\nARC\n8\n" + layer + "\n10\n" + QByteArray::number(x) + "\n20\n" +
                QByteArray::number(y) + "\n40\n3\n50\n30\n51\n300\n";
            break;
        case 2:
            out += "0\nCIRCLE\n8\n" + layer + "\n10\n" + QByteArray::number(x) + "\n20\n" +
                QByteArray::number(y) + "\n40\n2.5\n";
            break;
        default:
            out += "0\nLWPOLYLINE\n8\n" + layer + "\n90\n6\n70\n1\n";
            for (int k = 0; k < 6; ++k)
                out += "10\n" + QByteArray::number(x + 4 * std::cos(k)) + "\n20\n" +
                    QByteArray::number(y + 4 * std::sin(k)) + "\n42\n" +
                    QByteArray::number(k % 2 ? 0.3 : 0.0) + "\n";
            break;
        }
    }
    out += "0\nENDSEC\n0\nEOF\n";
    f.write(out);
    return path;
}

// 10^6 lines over 16 layers.
QString generateLines(const QString &folder)
{
    QString path = folder + "/lines.dxf";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray out = "0\nSECTION\n2\nENTITIES\n";
    out.reserve(80'000'000);
    for (int i = 0; i < 1000000; ++i) {
        const double x = (i % 1000) * 3.5;
        const double y = (i / 1000) * 2.25;
        out += "0\nLINE\n8\nL" + QByteArray::number(i % 16) + "\n10\n" + QByteArray::number(x) + "\n20\n" +
            QByteArray::number(y) + "\n11\n" + QByteArray::number(x + 3) + "\n21\n" + QByteArray::number(y + 1) +
            "\n";
    }
    out += "0\nENDSEC\n0\nEOF\n";
    f.write(out);
    return path;
}

// Peak resident memory (MB) of a child process that only imports path.
double importPeakMb(const QString &path)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        KDxfImport receiver;
        readDxfFile(path, receiver);
        KDxfLayerNumbering numbering;
        const KEntityList entities = receiver.finish(numbering);
        ::_exit(entities.isEmpty() ? 1 : 0);
    }
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss / 1024.0;
}

double processorSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void record(double &best, double seconds)
{
    best = best == 0 ? seconds : std::min(best, seconds);
}

void importFile(benchmark::State &state, const QString &path, const std::string &name)
{
    for (auto _ : state) {
        const double start = processorSeconds();
        KDxfImport receiver;
        readDxfFile(path, receiver);
        KDxfLayerNumbering numbering;
        const KEntityList entities = receiver.finish(numbering);
        benchmark::DoNotOptimize(entities.size());
        record(times[name].import, processorSeconds() - start);
        times[name].entities = entities.size();
    }
}

void parseOnly(benchmark::State &state, const QString &path, const std::string &name)
{
    const std::string file = QFile::encodeName(path).toStdString();
    for (auto _ : state) {
        const double start = processorSeconds();
        DL_CreationAdapter nothing;
        DL_Dxf reader;
        benchmark::DoNotOptimize(reader.in(file, &nothing));
        record(times[name].floor, processorSeconds() - start);
    }
}

void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{ }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet); // layer-0 notices of the generated drawing
    QTemporaryDir scratch;
    const QString lines = generateLines(scratch.path());
    const double peak = importPeakMb(lines);
    QStringList files {generate(scratch.path()), lines};
    QList<QFileInfo> library;
    QDirIterator it("/usr/share/librecad/library", {"*.dxf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        library.append(QFileInfo(it.next()));
    std::sort(library.begin(), library.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.size() > b.size(); });
    for (int i = 0; i < std::min(3, int(library.size())); ++i)
        files.append(library[i].filePath());

    for (const QString &path : files) {
        const std::string name = QFileInfo(path).fileName().toStdString();
        benchmark::RegisterBenchmark(("import/" + name).c_str(), importFile, path, name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("dxflibParse/" + name).c_str(), parseOnly, path, name)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-24s %10s %12s %12s %8s\n", "file", "entities", "import ms", "floor ms", "ratio");
    for (const auto &[name, t] : times) {
        if (t.import > 0 && t.floor > 0)
            std::printf("%-24s %10lld %12.2f %12.2f %8.2f\n", name.c_str(), t.entities, t.import * 1e3,
                        t.floor * 1e3, t.import / t.floor);
    }
    std::printf("peak resident memory of the 10^6-line import: %.0f MB\n", peak);
    return 0;
}
