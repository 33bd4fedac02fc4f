// The cutting thread reads the drawing while the interface edits it. Built
// with -DPRANIX_TSAN=ON this runs under ThreadSanitizer.
#include "documentfixture.h"

#include "document/kmodifyentitycommand.h"
#include "readeroverlap.h"

#include <QRandomGenerator>
#include <QUndoStack>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>

namespace kdocumentthreads_test {
namespace {

class StoreThreads : public DocumentFixture
{
protected:
    void readerAgainstEdits(bool craftInPlace);
};

// The cutting thread's reads (lists, renumbering, cut paths) against the
// interface's edits: undoable moves and selection, and with craftInPlace
// also craft rewritten in place on stored entities. The reader must see the
// drawing change under it (and with craftInPlace both craft states), and
// never anything but whole cut paths.
void StoreThreads::readerAgainstEdits(bool craftInPlace)
{
    const quint32 seed = QRandomGenerator::global()->generate();
    std::printf("seed %u\n", seed);
    QRandomGenerator rng(seed);
    for (int i = 0; i < 50; ++i)
        doc()->addEntity(line(i, 0, i, 10, 1 + i % 16, i));
    const double overCutBefore = KUserSetting::ins()->overCutValue();
    KUserSetting::ins()->set_overCutValue(2);
    const KEntityPtr probe = line(0, 0, 0, 10);
    const double plain = probe->cutPath().length();
    probe->setOverCut(false, true);
    const double led = probe->cutPath().length(); // with the over-cut
    ASSERT_NE(plain, led);

    std::atomic<long> wrong {0};
    std::atomic<long> seenPlain {0};
    std::atomic<long> seenLed {0};
    std::atomic<long> changes {0};
    double firstPlace = NAN; // only the reader touches it
    const auto read = [&] {
        doc()->selectedCutEntities();
        double place = 0;
        const KEntityList cut = doc()->cutEntities();
        for (const KEntityPtr &e : cut) {
            const double length = e->cutPath().length();
            if (std::fabs(length - plain) < 1e-9)
                seenPlain.fetch_add(1);
            else if (std::fabs(length - led) < 1e-9)
                seenLed.fetch_add(1);
            else
                wrong.fetch_add(1);
            place += e->startPoint().x();
        }
        // A move is a removal then an addition: between them the reader
        // may find one entity fewer, never a broken list.
        if (cut.size() < 49 || cut.size() > 50 || doc()->entities().size() > 50)
            wrong.fetch_add(1);
        if (std::isnan(firstPlace))
            firstPlace = place;
        else if (place != firstPlace)
            changes.fetch_add(1);
    };

    QUndoStack stack;
    const auto edit = [&](int) {
        const KEntityList all = doc()->entities();
        const KEntityPtr e = all.at(int(rng.bounded(all.size())));
        switch (rng.bounded(craftInPlace ? 4 : 3)) {
        case 0:
            stack.push(new KModifyEntityCommand({e}, {e->translated(1 + rng.bounded(5.0), 0)},
                                                QStringLiteral("move")));
            break;
        case 1:
            e->setFlag(KEntity::Selected, !e->testFlag(KEntity::Selected));
            break;
        case 2:
            if (stack.canUndo())
                stack.undo();
            break;
        default:
            e->setOverCut(false, rng.bounded(2) == 0); // rewrites the craft the reader's cut path uses
            break;
        }
        doc()->orderedEntities();
    };
    const auto enough = [&] { return changes.load() > 5 && (!craftInPlace || seenLed.load() > 5); };
    const readeroverlap::Run run = readeroverlap::overlap(read, edit, 400, enough);

    EXPECT_TRUE(run.enough) << run.reads << " reads in " << run.steps << " edits";
    EXPECT_GT(changes.load(), 0) << "the reader never saw an edit";
    EXPECT_GT(seenPlain.load(), 0);
    if (craftInPlace) {
        EXPECT_GT(seenLed.load(), 0);
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(doc()->count(), 50);
    std::set<int> numbers;
    for (const KEntityPtr &e : doc()->cutEntities())
        numbers.insert(e->cutOrder);
    EXPECT_EQ(numbers.size(), 50u);
    EXPECT_EQ(*numbers.rbegin(), 50);
    KUserSetting::ins()->set_overCutValue(overCutBefore);
}

// Regression: the list operations walked the index while the interface
// thread inserted into it, and two threads renumbered at once.
TEST_F(StoreThreads, AReaderThreadNeverRacesStoreEdits)
{
    readerAgainstEdits(false);
}

TEST_F(StoreThreads, AReaderThreadNeverRacesCraftEditsInPlace)
{
    readerAgainstEdits(true);
}

} // namespace
} // namespace kdocumentthreads_test
