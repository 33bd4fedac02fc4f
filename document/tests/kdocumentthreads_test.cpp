// The cutting thread reads the drawing while the interface edits it. Built
// with -DPRANIX_TSAN=ON this runs under ThreadSanitizer.
#include "documentfixture.h"

#include "document/kmodifyentitycommand.h"

#include <QRandomGenerator>
#include <QUndoStack>

#include <atomic>
#include <set>
#include <thread>

namespace {

class StoreThreads : public DocumentFixture
{
protected:
    void readerAgainstEdits(bool craftInPlace);
};

// The cutting thread's reads (lists, renumbering, cut paths) against the
// interface's edits: undoable swaps and selection, and with craftInPlace
// also craft rewritten in place on stored entities.
void StoreThreads::readerAgainstEdits(bool craftInPlace)
{
    const quint32 seed = QRandomGenerator::global()->generate();
    std::printf("seed %u\n", seed);
    QRandomGenerator rng(seed);
    for (int i = 0; i < 50; ++i)
        doc()->addEntity(line(i, 0, i, 10, 1 + i % 16, i));

    std::atomic<bool> stop {false};
    std::thread reader([&] {
        while (!stop.load()) {
            doc()->selectedCutEntities();
            for (const KEntityPtr &e : doc()->cutEntities())
                e->cutPath();
            doc()->entities();
            doc()->count();
        }
    });

    QUndoStack stack;
    for (int step = 0; step < 400; ++step) {
        const KEntityList all = doc()->entities();
        const KEntityPtr e = all.at(int(rng.bounded(all.size())));
        switch (rng.bounded(craftInPlace ? 4 : 3)) {
        case 0:
            stack.push(
                new KModifyEntityCommand({e}, {e->translated(rng.bounded(5.0), 0)}, QStringLiteral("move")));
            break;
        case 1:
            e->setFlag(KEntity::Selected, !e->testFlag(KEntity::Selected));
            break;
        case 2:
            if (stack.canUndo())
                stack.undo();
            break;
        default:
            e->setLead(rng.bounded(2) == 0); // rewrites the craft the reader's cut path uses
            break;
        }
        doc()->orderedEntities();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(doc()->count(), 50);
    std::set<int> numbers;
    for (const KEntityPtr &e : doc()->cutEntities())
        numbers.insert(e->cutOrder);
    EXPECT_EQ(numbers.size(), 50u);
    EXPECT_EQ(*numbers.rbegin(), 50);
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
