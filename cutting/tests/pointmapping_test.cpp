// Mapping of drawing points into machine coordinates by the registration of
// their mark group.
#include "cutting/kcutter.h"
#include "facade/kaddnewfunction.h"
#include "vision/koutcprojection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

QSharedPointer<CProjection> shiftedBy(double dx, double dy)
{
    const QPointF theory[4] = {{0, 0}, {100, 0}, {100, 80}, {0, 80}};
    QPointF actual[4];
    for (int i = 0; i < 4; ++i)
        actual[i] = theory[i] + QPointF(dx, dy);
    auto projection = QSharedPointer<CProjection>::create();
    EXPECT_EQ(projection->calculate(4, theory, actual, 0.1, 256), CProjection::Ok);
    return projection;
}

} // namespace

class PointMapping : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    void reset()
    {
        KOutCProjection::ins()->clearJection();
        oneMark(3, false, 0, QPointF(), QPointF());
        cutter->setMarkGroupJob(false);
    }
    void oneMark(int group, bool on, double angle, const QPointF &offset, const QPointF &mark)
    {
        KAddNewFunction *f = KAddNewFunction::ins();
        QList<bool> special = f->specialIdentify();
        QList<double> angles = f->specialangle(), xs = f->specialOffsetX(), ys = f->specialOffsetY();
        QList<QPointF> theory = f->specialTheory();
        special[group] = on;
        angles[group] = angle;
        xs[group] = offset.x();
        ys[group] = offset.y();
        theory[group] = mark;
        f->set_specialIdentify(special);
        f->set_specialangle(angles);
        f->set_specialOffsetX(xs);
        f->set_specialOffsetY(ys);
        f->set_specialTheory(theory);
    }
    QPointF mapped(QPointF p, int group) const
    {
        cutter->getMappingPoint(p, group);
        return p;
    }

    KCutter *cutter = KCutter::ins();
};

TEST_F(PointMapping, UnchangedWithoutARegistration)
{
    KOutCProjection::ins()->setJection(2, shiftedBy(1, 1));
    const QPointF p(12.5, -3);
    // No mark groups in the job: even a registered group is not mapped.
    EXPECT_EQ(mapped(p, 2), p);
    cutter->setMarkGroupJob(true);
    EXPECT_EQ(mapped(p, 0), p);   // null entry
    EXPECT_EQ(mapped(p, 5), p);   // beyond the store
    EXPECT_EQ(mapped(p, -1), p);  // not a group
    EXPECT_EQ(mapped(p, 250), p); // beyond the one-mark lists
    const QPointF m = mapped(p, 2);
    EXPECT_NEAR(m.x(), 13.5, 1e-9);
    EXPECT_NEAR(m.y(), -2, 1e-9);
}

TEST_F(PointMapping, OneMarkGroupTurnsAboutItsMarkAndMoves)
{
    cutter->setMarkGroupJob(true);
    oneMark(3, true, 0, QPointF(1, 2), QPointF(10, 0));
    EXPECT_EQ(mapped(QPointF(5, 5), 3), QPointF(6, 7));
    oneMark(3, true, M_PI / 2, QPointF(), QPointF(10, 0));
    const QPointF m = mapped(QPointF(11, 0), 3);
    EXPECT_NEAR(m.x(), 10, 1e-12);
    EXPECT_NEAR(m.y(), 1, 1e-12);
}

// The store is cleared and filled while a job maps its points: a reader never
// sees a freed registration nor a torn list. The reader starts once the writer
// runs and reads until it has seen both states.
TEST_F(PointMapping, ClearingTheStoreWhileMapping)
{
    cutter->setMarkGroupJob(true);
    std::atomic<bool> done {false};
    std::atomic<int> rounds {0};
    std::thread writer([&done, &rounds] {
        const QSharedPointer<CProjection> shift = shiftedBy(1, 1);
        while (!done) {
            KOutCProjection::ins()->clearJection();
            KOutCProjection::ins()->setJection(4, shift);
            ++rounds;
        }
    });
    while (rounds == 0)
        std::this_thread::yield();
    int moved = 0, unmoved = 0, wrong = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; i < 100000 || ((moved == 0 || unmoved == 0) && std::chrono::steady_clock::now() < limit); ++i) {
        const QPointF p(i % 100, 3);
        const QPointF m = mapped(p, 4);
        if (m == p) {
            ++unmoved;
            continue;
        }
        ++moved;
        if (std::fabs(m.x() - p.x() - 1) > 1e-9 || std::fabs(m.y() - 4) > 1e-9)
            ++wrong;
    }
    done = true;
    writer.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(moved, 0);
    EXPECT_GT(unmoved, 0);
}
