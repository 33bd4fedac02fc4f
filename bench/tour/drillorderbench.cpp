// Time of the whole drill ordering (grid, greedy paths, block tours, start and direction) for
// growing numbers of holes at one density: it should grow about linearly.
//   drillorder_bench [seed]

#include "drillorder.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace NS_ORV_OTV2;

int main(int argc, char **argv)
{
    const std::uint64_t seed = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1;
    std::printf("seed %llu\n", (unsigned long long)seed);
    const double spacing = 10.0; // mm, mean distance between holes
    double firstPerHole = 0.0;
    for (int n : {10000, 30000, 100000}) {
        const double side = std::sqrt(double(n)) * spacing;
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> coord(0.0, side);
        CDrillList list; // default blocks of 255 x 255 mm
        CErrInfoStack errors;
        for (int i = 0; i < n; ++i) {
            // A 1 mm round hole as four arcs.
            const double x = coord(rng), y = coord(rng);
            shared_ptr<CDrill> drill(new CDrill);
            drill->AddElem(x + 0.5, y, 0, 0, 0);
            drill->AddElem(x, y + 0.5, 2, x, y);
            drill->AddElem(x - 0.5, y, 2, x, y);
            drill->AddElem(x, y - 0.5, 2, x, y);
            drill->AddElem(x + 0.5, y, 2, x, y);
            list.AddDrill(drill, errors);
        }
        CDrillOrdering ordering;
        ordering.SetRatio(list.skarvel.fXYRatio);
        const auto t0 = std::chrono::steady_clock::now();
        if (!ordering.Order(list, 0, 0, errors)) {
            std::string text;
            errors.GetErrString(text);
            std::fprintf(stderr, "%s", text.c_str());
            return 1;
        }
        const std::chrono::duration<double> t = std::chrono::steady_clock::now() - t0;
        const double perHole = t.count() / n * 1e6;
        if (firstPerHole == 0.0)
            firstPerHole = perHole;
        std::printf(
            "holes %6d  blocks %4zu  time %.3f s  %.1f us per hole (x%.2f of the first)  path %.0f mm\n", n,
            list.vCells.size(), t.count(), perHole, perHole / firstPerHole,
            CDrillOrdering::DrillPathLength(list));
    }
    return 0;
}
