// The galvo block partition: which entities share a scanner field, in which
// order, and that the indexed form gives the plain form's blocks.
#include "cutting/galvoblocks.h"

#include "document/kpointentity.h"
#include "document/kpolylineentity.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <cmath>
#include <random>

namespace {

KEntityPtr box(double x, double y, double w, double h)
{
    return KEntityPtr(new KEntityPolyline({{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}, {x, y, 0}}));
}

// Names of the entities of a list, by their index in all.
QString names(const KEntityList &list, const KEntityList &all)
{
    QStringList out;
    for (const KEntityPtr &e : list)
        out << QString::number(all.indexOf(e));
    return out.join(',');
}

// "blocks / over range", e.g. "0,2 1 / 3".
QString describe(const galvoblocks::Partition &p, const KEntityList &all)
{
    QStringList blocks;
    for (const KEntityList &b : p.blocks)
        blocks << names(b, all);
    return blocks.join(' ') + QStringLiteral(" / ") + names(p.overRange, all);
}

} // namespace

TEST(GalvoBlocks, PartitionCases)
{
    const double W = 50, H = 40;
    struct Case
    {
        const char *name;
        KEntityList entities;
        double width, height;
        const char *expected;
    };
    const Case cases[] = {
        {"empty", {}, W, H, " / "},
        {"all too large, in input order", {box(0, 0, 60, 10), box(100, 0, 10, 41), box(-5, 0, 51, 1)}, W, H,
         " / 0,1,2"},
        {"exactly W by H fits", {box(3, 4, W, H)}, W, H, "0 / "},
        {"1.5 W apart: a block each", {box(0, 0, 10, 10), box(75, 0, 10, 10)}, W, H, "0 1 / "},
        // The second straddles the first block's right edge (x = 50) and anchors a later block.
        {"straddling the edge", {box(0, 0, 10, 10), box(45, 0, 10, 10), box(30, 20, 20, 20), box(52, 5, 40, 30)},
         W, H, "0,2 1,3 / "},
        {"a point fits", {box(0, 0, 10, 10), KEntityPtr(new KEntityPoint(5, 5)), KEntityPtr(new KEntityPoint(80, 5))}, W,
         H, "0,1 2 / "},
        {"W = 0: nothing fits", {KEntityPtr(new KEntityPoint(5, 5)), box(0, 0, 10, 10)}, 0, H, " / 0,1"},
        {"negative size: nothing fits", {box(0, 0, 1, 1)}, -W, H, " / 0"},
        {"a larger splitting size places all", {box(0, 0, 10, 10), box(75, 0, 10, 10), box(0, 90, 10, 10)}, 200,
         200, "0,1,2 / "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(galvoblocks::partition(c.entities, c.width, c.height), c.entities).toStdString(),
                  c.expected);
        EXPECT_EQ(describe(galvoblocks::partitionIndexed(c.entities, c.width, c.height), c.entities).toStdString(),
                  c.expected);
    }
}

// A stop between two blocks ends the partition after the block just formed.
TEST(GalvoBlocks, AStopEndsAfterTheCurrentBlock)
{
    KEntityList entities;
    for (int i = 0; i < 5; ++i)
        entities << box(100.0 * i, 0, 10, 10);
    entities << box(0, 0, 500, 10);
    const std::atomic<bool> stop {true};
    for (auto form : {&galvoblocks::partition, &galvoblocks::partitionIndexed})
        EXPECT_EQ(describe(form(entities, 50, 50, &stop), entities).toStdString(), "0 / 5");
}

// The indexed form against the plain one on seeded random drawings, dense and
// sparse, with points, exact-size boxes, repeats and far-away entities.
TEST(GalvoBlocks, TheIndexedFormGivesThePlainBlocks)
{
    const unsigned seed = std::random_device {}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    for (int round = 0; round < 40; ++round) {
        const double W = std::uniform_real_distribution<double>(1, 30)(rng);
        const double H = std::uniform_real_distribution<double>(1, 30)(rng);
        const double spread = std::uniform_real_distribution<double>(10, 400)(rng);
        std::uniform_real_distribution<double> at(-spread, spread);
        std::uniform_real_distribution<double> size(0, 1.3);
        KEntityList entities;
        const int n = std::uniform_int_distribution<int>(0, 300)(rng);
        for (int i = 0; i < n; ++i) {
            const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
            if (kind == 0)
                entities << KEntityPtr(new KEntityPoint(at(rng), at(rng)));
            else if (kind == 1)
                entities << box(at(rng), at(rng), W, H);
            else if (kind == 2 && !entities.isEmpty())
                entities << box(entities.back()->xmin, entities.back()->ymin, W * size(rng), H * size(rng));
            else
                entities << box(at(rng), at(rng), W * size(rng), H * size(rng));
        }
        SCOPED_TRACE(round);
        ASSERT_EQ(describe(galvoblocks::partitionIndexed(entities, W, H), entities),
                  describe(galvoblocks::partition(entities, W, H), entities));
    }
}
