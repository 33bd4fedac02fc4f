// Times the galvo block partition of 10^3 to 10^5 small squares, sparse (one
// per block, so the plain form makes one block per pass) and dense (a grid of
// many per block), for the indexed form the job uses and the plain scan, on
// the same input in the same run, and checks that both give the same blocks.
//   galvoblocks_bench [largest count, default 100000] [plain limit, default 30000]
// The plain form costs blocks x entities tests; above the limit it is skipped
// for sparse drawings, where that is counted in billions.
#include "cutting/galvoblocks.h"
#include "document/kpolylineentity.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

constexpr double blockSize = 50; // mm

KEntityPtr square(double x, double y, double side)
{
    return KEntityPtr(
        new KEntityPolyline({{x, y, 0}, {x + side, y, 0}, {x + side, y + side, 0}, {x, y + side, 0}, {x, y, 0}}));
}

// sparse: one 5 mm square per 60 mm cell; dense: 2 mm squares every 4 mm,
// shuffled so that blocks do not come in input order.
KEntityList drawing(int count, bool dense)
{
    KEntityList out;
    const int side = int(std::ceil(std::sqrt(double(count))));
    for (int i = 0; i < count; ++i) {
        const int row = i / side, column = i % side;
        out << (dense ? square(column * 4.0, row * 4.0, 2) : square(column * 60.0, row * 60.0, 5));
    }
    std::mt19937 rng(7);
    std::shuffle(out.begin(), out.end(), rng);
    return out;
}

bool same(const galvoblocks::Partition &a, const galvoblocks::Partition &b)
{
    return a.blocks == b.blocks && a.overRange == b.overRange;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int largest = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int plainLimit = argc > 2 ? std::atoi(argv[2]) : 30000;
    std::printf("%-7s %8s %8s %12s %12s %8s\n", "drawing", "entities", "blocks", "indexed ms", "plain ms", "ratio");
    for (bool dense : {false, true}) {
        for (int count = 1000; count <= largest; count *= 10) {
            const KEntityList entities = drawing(count, dense);
            QElapsedTimer timer;
            timer.start();
            const galvoblocks::Partition indexed = galvoblocks::partitionIndexed(entities, blockSize, blockSize);
            const double indexedMs = timer.nsecsElapsed() / 1e6;
            if (!dense && count > plainLimit) {
                std::printf("%-7s %8d %8d %12.2f %12s %8s\n", "sparse", count, indexed.blocks.size(), indexedMs,
                            "skipped", "-");
                continue;
            }
            timer.restart();
            const galvoblocks::Partition plain = galvoblocks::partition(entities, blockSize, blockSize);
            const double plainMs = timer.nsecsElapsed() / 1e6;
            std::printf("%-7s %8d %8d %12.2f %12.2f %8.1f%s\n", dense ? "dense" : "sparse", count,
                        indexed.blocks.size(), indexedMs, plainMs, plainMs / std::max(indexedMs, 1e-3),
                        same(indexed, plain) ? "" : "  DIFFERENT BLOCKS");
            if (!same(indexed, plain))
                return 1;
        }
    }
    return 0;
}
