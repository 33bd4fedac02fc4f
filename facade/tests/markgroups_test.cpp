// Mark groups and models of the facade: the mark lists, group assignment with
// its undo steps, model binding and the vision view's measuring points.
#include "drawingedits.h"
#include "logcapture.h"
#include "vision/kcontourview.h"
#include "vision/kvisionview.h"

#include <QThread>

#include <atomic>
#include <thread>

namespace {

// The views used here are single shared objects, so their state is reset on both sides of each
// test. Most tests place marks, call the facade and compare its parallel lists: groupN and
// markGroupN have an entry per group, theoryNew, actualNew and markIndexs an entry per mark.
class MarkGroups : public FacadeEdit
{
protected:
    void SetUp() override
    {
        FacadeEdit::SetUp();
        resetVision();
    }
    void TearDown() override
    {
        resetVision();
        FacadeEdit::TearDown();
    }
    // Model names or the binding switch left over from one test would otherwise bind the marks of
    // the next one.
    static void resetVision()
    {
        KContourView::ins()->set_contourNames({});
        KContourView::ins()->set_currentName(QString());
        KVisionView::ins()->set_typeIndex(0);
        KVisionView::ins()->set_useMuiltModel(false);
    }
    // A mark: a small circle at (x, y) in group g, at cut order position order.
    static KEntityPtr mark(double x, double y, int g, int order, bool selected = false)
    {
        // The flag, group and order are written straight to the entity after add(), so a mark made
        // here leaves no undo step and steps() counts the facade's own work.
        KEntityPtr m = add(new KEntityCircle(x, y, 1, 0, false), selected);
        m->setFlag(KEntity::Marked, true);
        m->setGroupId(g);
        m->cutOrder = order;
        return m;
    }
    static void bindModels(const QStringList &names)
    {
        KContourView::ins()->set_contourNames(names);
        KVisionView::ins()->set_typeIndex(2);
        KVisionView::ins()->set_useMuiltModel(true);
    }
    // The names come in the order of markedEntities(), so they can be held against modelNumb()
    // entry by entry.
    static QStringList markNames()
    {
        QStringList out;
        for (const KEntityPtr &m : doc()->markedEntities())
            out << m->markName();
        return out;
    }
};

TEST_F(MarkGroups, listsFollowGroupThenCutOrderAndAgreeInLength)
{
    facade()->resetMarkDisplay();
    EXPECT_TRUE(facade()->groupN().isEmpty());
    EXPECT_TRUE(facade()->theoryNew().isEmpty());

    mark(10, 10, 3, 1);
    mark(20, 10, 0, 2);
    mark(30, 10, 1, 3);
    mark(40, 10, 0, 4);
    facade()->resetMarkDisplay();
    // The marks come in as groups 3, 0, 1, 0 and are listed as 0, 0, 1, 3. Group 0 has two marks,
    // at cut orders 2 and 4, so its count is 2 and its indexes are 0 and 1; the index starts again
    // at 0 in the next group.
    EXPECT_EQ(facade()->groupN(), QList<int>({0, 1, 3}));
    EXPECT_EQ(facade()->markGroupN(), QList<int>({2, 1, 1}));
    EXPECT_EQ(facade()->markIndexs(), QList<int>({0, 1, 0, 0}));
    EXPECT_EQ(facade()->theoryNew(), QList<QPointF>({{20, 10}, {40, 10}, {30, 10}, {10, 10}}));
    // Nothing has been measured yet, so each measured position starts as the theoretical one.
    EXPECT_EQ(facade()->actualNew(), facade()->theoryNew());

    const KAddNewFunction::MarkLists snap = facade()->markSnapshot();
    EXPECT_EQ(snap.groupN, facade()->groupN());
    EXPECT_EQ(snap.actualNew.size(), snap.markIndexs.size());
}

TEST_F(MarkGroups, measuredPositionSurvivesOnlyASmallMove)
{
    struct Case
    {
        // The limit for keeping a measurement lies between these two distances; the cases do not
        // fix it more closely.
        double dx; // mm
        bool kept;
    } cases[] = {{0.005, true}, {0.02, false}};
    for (const Case &c : cases) {
        EditFixture::restore();
        // Without this the second round's mark at (10, 10) would lie 0.005 mm from the first
        // round's (10.005, 10) and could start with its measured position.
        facade()->set_theoryNew({});
        facade()->set_actualNew({});
        KEntityPtr m = mark(10, 10, 1, 1);
        facade()->resetMarkDisplay();
        ASSERT_TRUE(facade()->setMarkActual(0, QPointF(100, 200)));
        // The mark is replaced by a new entity instead of being moved, so the old measurement can
        // be found again by position but not by the entity.
        doc()->removeEntity(m);
        mark(10 + c.dx, 10, 1, 1);
        facade()->resetMarkDisplay();
        const QPointF expected = c.kept ? QPointF(100, 200) : QPointF(10 + c.dx, 10);
        EXPECT_EQ(facade()->actualNew(), QList<QPointF>({expected})) << c.dx;
    }
}

TEST_F(MarkGroups, identificationWritesAreIndexChecked)
{
    mark(10, 10, 2, 1);
    facade()->resetMarkDisplay();
    LogCapture log;
    // With one mark in the list 0 is the sole valid index. Each refused write leaves the list
    // alone and logs one info message.
    EXPECT_FALSE(facade()->setMarkActual(1, QPointF(1, 1)));
    EXPECT_FALSE(facade()->setMarkActual(-1, QPointF(1, 1)));
    EXPECT_EQ(facade()->actualNew(), QList<QPointF>({{10, 10}}));
    EXPECT_EQ(log.messages(QtInfoMsg).size(), 2);

    // Group 2 is written to slot 2 of several parallel lists: method 2, angle 0.5, offsets 1 and
    // -1, and the theoretical point.
    EXPECT_TRUE(facade()->setGroupOneMark(2, 2, 0.5, 1, -1, QPointF(10, 10)));
    EXPECT_EQ(facade()->specialIdentifyMethod().at(2), 2);
    EXPECT_EQ(facade()->specialangle().at(2), 0.5);
    EXPECT_EQ(facade()->specialOffsetY().at(2), -1);
    EXPECT_EQ(facade()->specialTheory().at(2), QPointF(10, 10));
    // The slots run from 0 to 199. A write to 200 must fail and must not lengthen the lists.
    EXPECT_FALSE(facade()->setGroupOneMark(200, 2, 0.5, 1, -1, QPointF()));
    EXPECT_EQ(facade()->specialangle().size(), 200);
}

TEST_F(MarkGroups, firstMarkByHandShiftsEveryMeasuredPosition)
{
    facade()->set_theoryNew({{0, 0}, {10, 5}});
    facade()->set_actualNew({{7, 7}, {8, 8}});
    // The first mark's theoretical point is (0, 0), so the shift is (0.3, -0.2). It is applied to
    // the theoretical points: (10, 5) gives (10.3, 4.8), and the earlier measurements 7 and 8 are
    // dropped.
    ASSERT_TRUE(facade()->shiftMarkActuals(QPointF(0.3, -0.2)));
    EXPECT_EQ(facade()->actualNew(), QList<QPointF>({{0.3, -0.2}, {10.3, 4.8}}));

    // Lists of different length stay as they are.
    facade()->set_actualNew({{7, 7}});
    LogCapture log;
    EXPECT_FALSE(facade()->shiftMarkActuals(QPointF(1, 1)));
    EXPECT_EQ(facade()->actualNew(), QList<QPointF>({{7, 7}}));
    EXPECT_EQ(log.messages(QtInfoMsg).size(), 1);

    // 199 is the last slot; 200 and -1 lie just outside on either side.
    EXPECT_TRUE(facade()->setGroupPlacedByOneMark(199, true));
    EXPECT_TRUE(facade()->specialIdentify().at(199));
    EXPECT_FALSE(facade()->setGroupPlacedByOneMark(200, true));
    EXPECT_FALSE(facade()->setGroupPlacedByOneMark(-1, true));
    EXPECT_EQ(facade()->specialIdentify().size(), 200);
}

// Each write copies a whole list, changes one entry and writes it back: two
// writers on different entries must both land, whichever thread writes last.
TEST_F(MarkGroups, concurrentWritersLoseNoEntry)
{
    constexpr int marks = 400;
    // setMarkActual() refuses an index beyond the list, so the list needs its full length before
    // the threads start.
    facade()->set_actualNew(settingsstore::filled(marks, QPointF()));
    std::atomic<int> ready {0};
    // Holds each thread until all four have arrived, so that their writes overlap. The 4 must
    // match the number of threads started below: with fewer the loop would never end.
    auto startTogether = [&ready] {
        ++ready;
        while (ready < 4)
            std::this_thread::yield();
    };
    // One thread takes the even indexes and the other the odd ones. No entry has two writers, so a
    // wrong value at the end means that a whole list was overwritten with an older copy.
    auto measure = [&](int first) {
        startTogether();
        for (int i = first; i < marks; i += 2)
            facade()->setMarkActual(i, QPointF(i, 1));
    };
    auto record = [&](int first) {
        startTogether();
        // Split into even and odd groups like the marks, with two calls per group that write
        // different lists.
        for (int g = first; g < 200; g += 2) {
            facade()->setGroupOneMark(g, 2, g * 0.01, g, -g, QPointF(g, g));
            facade()->setGroupPlacedByOneMark(g, true);
        }
    };
    std::thread a(measure, 0), b(measure, 1), c(record, 0), d(record, 1);
    a.join();
    b.join();
    c.join();
    d.join();

    const QList<QPointF> actual = facade()->actualNew();
    ASSERT_EQ(actual.size(), marks);
    for (int i = 0; i < marks; ++i)
        EXPECT_EQ(actual.at(i), QPointF(i, 1)) << "mark " << i;
    const QList<double> angles = facade()->specialangle(), xs = facade()->specialOffsetX();
    const QList<QPointF> theories = facade()->specialTheory();
    const QList<bool> placed = facade()->specialIdentify();
    const QList<int> methods = facade()->specialIdentifyMethod();
    for (int g = 0; g < 200; ++g) {
        EXPECT_EQ(methods.at(g), 2) << "group " << g;
        // An exact comparison works because the writer computed the same product g * 0.01.
        EXPECT_EQ(angles.at(g), g * 0.01) << "group " << g;
        EXPECT_EQ(xs.at(g), g) << "group " << g;
        EXPECT_EQ(theories.at(g), QPointF(g, g)) << "group " << g;
        EXPECT_TRUE(placed.at(g)) << "group " << g;
    }
}

TEST_F(MarkGroups, groupIdsOutsideTheSlotsAreLeftOutWithOneWarning)
{
    // 250 is above the last slot 199 and -3 is below 0. Both marks are left out, yet they share
    // one warning.
    mark(10, 10, 250, 1);
    mark(20, 10, -3, 2);
    mark(30, 10, 4, 3);
    LogCapture log;
    facade()->resetMarkDisplay();
    EXPECT_EQ(facade()->groupN(), QList<int>({4}));
    EXPECT_EQ(facade()->theoryNew().size(), 1);
    EXPECT_EQ(log.messages(QtWarningMsg).size(), 1);
}

TEST_F(MarkGroups, groupAssignmentIsOneStepAndNoneWithoutChange)
{
    LogCapture log;
    // With nothing selected the call asks for a selection and records no step.
    facade()->setMarkGroupIndex(3);
    EXPECT_TRUE(log.contains(QStringLiteral("请选择图形")));
    EXPECT_EQ(steps(), 0);

    // The assignment covers marks and plain entities alike, and both changes go into one step.
    mark(10, 10, 0, 1, true);
    add(line(0, 0, 5, 5), true);
    facade()->setMarkGroupIndex(3);
    EXPECT_EQ(steps(), 1);
    for (const KEntityPtr &e : drawing()) {
        EXPECT_EQ(e->groupId(), 3);
        EXPECT_FALSE(e->isSelected());
    }
    // The lists are already up to date here although the test did not call resetMarkDisplay()
    // itself.
    EXPECT_EQ(facade()->groupN(), QList<int>({3}));

    // Selected again, already in group 3: nothing to record.
    for (const KEntityPtr &e : drawing())
        e->setFlag(KEntity::Selected, true);
    // The entities had to be selected again because the first assignment unselected them;
    // otherwise the call would stop at the empty selection and prove nothing about unchanged
    // groups.
    facade()->setMarkGroupIndex(3);
    EXPECT_EQ(steps(), 1);

    dispatch()->undo();
    facade()->undo_redoMark();
    for (const KEntityPtr &e : drawing())
        EXPECT_EQ(e->groupId(), 0);
}

TEST_F(MarkGroups, moreGroupsTakeTheMagnitudeWithin1To196)
{
    const struct
    {
        // -7 loses its sign, 0 is raised to 1 and 500 is cut to 196. The corrected number is also
        // written back to initmoreGroupN.
        int entered, assigned;
    } cases[] = {{-7, 7}, {0, 1}, {500, 196}, {12, 12}};
    for (const auto &c : cases) {
        // Each round starts from an empty drawing, so first() is this round's line.
        EditFixture::restore();
        KEntityPtr e = add(line(0, 0, 5, 5), true);
        facade()->set_initmoreGroupN(c.entered);
        facade()->setMoreMarkGroup();
        EXPECT_EQ(drawing().first()->groupId(), c.assigned) << c.entered;
        EXPECT_EQ(facade()->initmoreGroupN(), c.assigned);
    }
}

TEST_F(MarkGroups, undoGroupClearsAllOrTheSelectionInOneStep)
{
    facade()->undoGroup(1);
    EXPECT_EQ(steps(), 0);

    mark(10, 10, 5, 1, true);
    mark(20, 10, 6, 2);
    add(line(0, 0, 5, 5))->setGroupId(7);
    facade()->resetMarkDisplay();
    // 0 clears the selection: the mark of group 5 goes to 0 while 6 stays. The line's group 7 is
    // not listed because the line is no mark.
    facade()->undoGroup(0);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(facade()->groupN(), QList<int>({0, 6}));

    // 1 clears the whole drawing, unselected and unmarked entities included. The second such call
    // finds no group left and adds no step.
    facade()->undoGroup(1);
    EXPECT_EQ(steps(), 2);
    for (const KEntityPtr &e : drawing())
        EXPECT_EQ(e->groupId(), 0);
    EXPECT_EQ(facade()->groupN(), QList<int>({0}));
    facade()->undoGroup(1);
    EXPECT_EQ(steps(), 2);

    dispatch()->undo();
    int grouped = 0;
    for (const KEntityPtr &e : drawing())
        grouped += e->groupId() != 0;
    // The undo takes back the last step alone, so groups 6 and 7 return and the first mark stays
    // at 0.
    EXPECT_EQ(grouped, 2);
}

TEST_F(MarkGroups, flagsChangeInPlaceWithoutUndo)
{
    KEntityPtr m = mark(10, 10, 1, 1, true);
    KEntityPtr plain = add(line(0, 0, 5, 5), true);
    EXPECT_TRUE(facade()->checkGroupExistMark(1));
    EXPECT_FALSE(facade()->checkGroupExistMark(2));

    // Both selected entities change, the mark as well as the line, whereas setAllMarkUnselect()
    // below leaves the line selected.
    facade()->selectCut(false);
    EXPECT_FALSE(m->testFlag(KEntity::LayerColour));
    EXPECT_FALSE(plain->testFlag(KEntity::LayerColour));
    facade()->selectCut(true);
    EXPECT_TRUE(plain->testFlag(KEntity::LayerColour));

    facade()->setAllMarkUnselect();
    EXPECT_FALSE(m->isSelected());
    EXPECT_TRUE(plain->isSelected());
    EXPECT_EQ(steps(), 0);
}

TEST_F(MarkGroups, modelsBindByNameAndPushOnlyRealChanges)
{
    mark(10, 10, 1, 1)->setMarkName(QStringLiteral("b"));
    mark(20, 10, 1, 2)->setMarkName(QStringLiteral("gone"));
    mark(30, 10, 1, 3);

    // Without models nothing is bound.
    facade()->updateModelNumb();
    EXPECT_TRUE(facade()->modelNumb().isEmpty());

    KContourView::ins()->set_contourNames({"a", "b", "c"});
    KContourView::ins()->set_currentName(QStringLiteral("c"));
    facade()->updateModelNumb();
    // "b" is found at index 1. "gone" is not among the models and falls back to 0. The mark
    // without a name takes the current model "c", index 2.
    EXPECT_EQ(facade()->modelNumb(), QList<int>({1, 0, 2}));
    EXPECT_EQ(steps(), 0); // not the user-model type: names stay

    // The user-model type with binding: one step writes the names.
    KVisionView::ins()->set_typeIndex(2);
    KVisionView::ins()->set_useMuiltModel(true);
    facade()->updateModelNumb();
    EXPECT_EQ(steps(), 1);
    // The names follow the indexes 1, 0, 2, so the missing and the empty name are replaced.
    EXPECT_EQ(markNames(), QStringList({"b", "a", "c"}));

    // An undo of an unrelated edit changes the entity count; the rebuild pushes
    // nothing, so the redo stays.
    add(line(0, 0, 1, 1), true);
    dispatch()->push(new KModifyEntityCommand({}, {KEntityPtr(line(5, 5, 6, 6))}, QStringLiteral("draw")));
    EXPECT_EQ(steps(), 2);
    dispatch()->undo();
    facade()->updateModelNumb();
    EXPECT_EQ(steps(), 2);
    // This is the telling check: a push after the undo would replace the undone command and leave
    // the step count at 2 as well.
    EXPECT_TRUE(dispatch()->canRedo());

    // The first argument is the mark's index and the second the model's, so mark 0 goes from "b"
    // to "c".
    facade()->setCurrentModelN(0, 2);
    EXPECT_EQ(facade()->modelNumb(), QList<int>({2, 0, 2}));
    EXPECT_EQ(markNames(), QStringList({"c", "a", "c"}));

    LogCapture log;
    // Three marks and three models allow indexes 0 to 2. Either index out of range changes nothing
    // and logs one info message.
    facade()->setCurrentModelN(3, 0);
    facade()->setCurrentModelN(0, 3);
    EXPECT_EQ(facade()->modelNumb(), QList<int>({2, 0, 2}));
    EXPECT_EQ(log.messages(QtInfoMsg).size(), 2);

    // Outside the user-model type a choice of model has no effect.
    KVisionView::ins()->set_typeIndex(1);
    facade()->setCurrentModelN(0, 1);
    EXPECT_EQ(facade()->modelNumb(), QList<int>({2, 0, 2}));
}

TEST_F(MarkGroups, cameraEndLogsTheMeasuredLength)
{
    LogCapture log;
    // The start and end calls take over the current camera position, so it must be set before
    // each. From (0, 0) to (3, 4) the length is 5.
    facade()->setcurrentCameraP(QPointF(0, 0));
    facade()->setCameraStartP();
    facade()->setcurrentCameraP(QPointF(3, 4));
    facade()->setCameraEndP();
    EXPECT_EQ(KCutter::ins()->camerStartP(), QPointF(0, 0));
    EXPECT_EQ(KCutter::ins()->camerEndP(), QPointF(3, 4));
    EXPECT_TRUE(log.contains(QStringLiteral("长度==5"))) << qPrintable(log.messages().join('\n'));
}

// A reader on another thread sees the old or the new lists, never a mixture.
TEST_F(MarkGroups, aReaderAlwaysSeesListsOfEqualLength)
{
    // i % 3 puts two marks in each of the groups 0, 1 and 2, so the counts 2 + 2 + 2 must add up
    // to 6.
    for (int i = 0; i < 6; ++i)
        mark(10 * i, 0, i % 3, i + 1);
    facade()->resetMarkDisplay();
    std::atomic<bool> started {false}, done {false};
    std::atomic<int> mismatches {0};
    std::atomic<bool> sawSix {false}, sawThree {false};
    std::thread reader([&] {
        started = true;
        while (!done) {
            const KAddNewFunction::MarkLists s = facade()->markSnapshot();
            int sum = 0;
            for (int n : s.markGroupN)
                sum += n;
            // The group counts must add up to the number of marks, which also exposes group lists
            // and mark lists taken from different rebuilds.
            if (s.groupN.size() != s.markGroupN.size() || sum != s.theoryNew.size() ||
                s.theoryNew.size() != s.actualNew.size() || s.theoryNew.size() != s.markIndexs.size())
                ++mismatches;
            (s.theoryNew.size() == 6 ? sawSix : sawThree) = true;
        }
    });
    while (!started)
        QThread::yieldCurrentThread();
    // Taken once, before any flag changes: a later call would leave out the unmarked entities, and
    // they could not be marked again.
    const KEntityList marks = doc()->markedEntities();
    for (int round = 0; round < 200; ++round) {
        // Even rounds have all six marks, odd rounds the first three.
        const bool all = round % 2 == 0;
        for (int i = 3; i < marks.size(); ++i)
            marks[i]->setFlag(KEntity::Marked, all);
        facade()->resetMarkDisplay();
    }
    // Both states were seen before the reader stops.
    for (int spin = 0; spin < 20000 && !(sawSix && sawThree); ++spin) {
        for (int i = 3; i < marks.size(); ++i)
            marks[i]->setFlag(KEntity::Marked, spin % 2 == 0);
        facade()->resetMarkDisplay();
    }
    // Must come before join(), as the reader loops until it is set. An ASSERT above this point
    // could leave the function with the thread still joinable, which ends the program.
    done = true;
    reader.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_TRUE(sawSix && sawThree);
}

} // namespace
