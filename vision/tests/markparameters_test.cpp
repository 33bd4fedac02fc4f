// The recognition settings kept with the marks: stamping the view's settings
// into marks, making marks, loading one mark's settings into the view,
// filling what older drawings lack, the circle-face values saved with a
// drawing, and the preview following the motor states.
#include "app/kapplicationshell.h"
#include "devices/kdualplatform.h"
#include "facade/tests/drawingedits.h"
#include "motion/kmotionmanager.h"
#include "motion/tests/cardtesting.h"
#include "platform/mccdll/mccsim.h"
#include "vision/kmodifyfunction.h"
#include "vision/kvisionview.h"

#include "testsupport/logcapture.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

namespace {

// Fixture for the tests below. The view, the mark function and the motion manager are reached
// through ins() and outlive a single test, so what one test sets in them would still be there for
// the next; SetUp and TearDown therefore both put values back.
class MarkParameters : public FacadeEdit
{
protected:
    void SetUp() override
    {
        FacadeEdit::SetUp();
        view()->restoreDefaults();
        // unWorkRefreshChanged() does nothing while the motor states equal the axis states kept
        // here, so each test has to start from known ones.
        mf()->set_axisXState(0);
        mf()->set_axisYState(0);
    }
    void TearDown() override
    {
        view()->restoreDefaults();
        // All 13 motor states go back to 0 while the base fixture is still up.
        KMotionManager::ins()->set_motorState(settingsstore::filled(13, 0));
        FacadeEdit::TearDown();
    }
    static KVisionView *view() { return KVisionView::ins(); }
    static KModifyFunction *mf() { return KModifyFunction::ins(); }

    // A mark on layer 0: a small circle at (x, 0) in group g with cut order order.
    static KEntityPtr mark(double x, int g, int order, bool selected = false)
    {
        // Building a mark this way adds no undo step: the flag, group and cut order are written
        // straight into the entity. Tests can therefore expect steps() to count only what the
        // tested call did.
        KEntityPtr m = add(circle(x, 0, 1), selected, 0);
        m->setFlag(KEntity::Marked, true);
        m->setGroupId(g);
        m->cutOrder = order;
        return m;
    }
    // The view's settings, each away from its default and from the marks' values.
    static void viewSettings(int typeIndex)
    {
        // expectViewSettingsIn() holds the same numbers, so a value changed here has to change
        // there too. Only the type index is left to the caller, because type 4 alone makes
        // setCurrentMarkParame() stamp the three L-shape values set last.
        KVisionView *v = view();
        v->set_typeIndex(typeIndex);
        v->set_tolerance(33);
        v->set_exposure(3300);
        v->set_gamma(1.3);
        v->set_visionRightValue(7.5);
        v->set_cmRadius(2.5);
        v->set_diameter(4);
        v->set_crossSize(6);
        v->set_lineWidth(0.3);
        v->set_locatorLevel(9);
        v->set_polarityIndex(1);
        v->set_recognizeLevel(8);
        v->set_hsMinAngle(-30);
        v->set_hsMaxAngle(30);
        v->set_enableScaleFactor(true);
        v->set_userScaleFactor(1.1);
        v->set_hsMinscaleRatio(0.7);
        v->set_hsMaxscaleRatio(1.3);
        v->set_directionL(2);
        v->set_roiWidth(7);
        v->set_roiHeight(8);
    }
    // Counterpart of viewSettings(). The doubles are compared exactly, which holds because the
    // settings are expected to be copied into the mark without any arithmetic.
    static void expectViewSettingsIn(const KEntityPtr &e, bool withLShape)
    {
        const KVisionMark &m = e->visionMark();
        EXPECT_EQ(m.tole, 33);
        EXPECT_EQ(m.expo, 3300);
        EXPECT_EQ(m.gamm, 1.3);
        EXPECT_EQ(m.right, 7.5);
        EXPECT_EQ(m.crd, 2.5);
        EXPECT_EQ(m.diam, 4);
        EXPECT_EQ(m.cros, 6);
        EXPECT_EQ(m.line, 0.3);
        EXPECT_EQ(m.locat, 9);
        EXPECT_EQ(m.polarity, 1);
        EXPECT_EQ(m.recognize, 8);
        EXPECT_EQ(m.hsMin, -30);
        EXPECT_EQ(m.hsMax, 30);
        EXPECT_TRUE(m.enable);
        EXPECT_EQ(m.userScaleFactor, 1.1);
        EXPECT_EQ(m.hsMinscaleRatio, 0.7);
        EXPECT_EQ(m.hsMaxscaleRatio, 1.3);
        // Left out for marks stamped under another type, which keep their own L-shape values.
        if (withLShape) {
            EXPECT_EQ(m.lA, 2);
            EXPECT_EQ(m.lW, 7);
            EXPECT_EQ(m.lH, 8);
        }
    }
    // Finds an entity by the x of its centre. A step or its undo can leave a different object at
    // the same place, so a pointer taken earlier may no longer be the one in the drawing. The
    // first match wins, hence the tests keep their shapes at distinct x.
    static KEntityPtr at(double x)
    {
        for (const KEntityPtr &e : doc()->entities()) {
            // qFuzzyCompare() compares relative to the smaller value and is useless against 0, so
            // both sides are moved by 1: for x = 0 it compares 1 with 1. A shape at x = -1 would
            // bring the problem back.
            if (qFuzzyCompare(e->boundingRect().center().x() + 1, x + 1))
                return e;
        }
        return KEntityPtr();
    }
};

TEST_F(MarkParameters, SetMarkerNumbersNewMarksAfterTheDrawingAndLeavesOtherLayersAlone)
{
    // Ten entities: three selected on layer 0, one selected on layer 3.
    for (int i = 0; i < 6; ++i)
        add(line(i * 10, 5, i * 10 + 5, 5))->cutOrder = i + 1;
    // These take cut orders 7, 8 and 9 after the lines' 1 to 6; with the circle on layer 3 the
    // drawing ends at 10.
    for (int i = 0; i < 3; ++i)
        add(circle(100 + i * 10, 0, 1), true, 0)->cutOrder = 7 + i;
    KEntityPtr onLayer3 = add(circle(200, 0, 1), true, 3);
    onLayer3->cutOrder = 10;
    // Type 4, so that the new marks must carry the L-shape values as well.
    viewSettings(4);

    mf()->setMarker(true);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(dispatch()->undoText(), "setMarker");
    const KEntityList marks = doc()->markedEntities();
    ASSERT_EQ(marks.size(), 3);
    QList<int> orders;
    for (const KEntityPtr &m : marks) {
        orders << m->cutOrder;
        EXPECT_FALSE(m->isSelected());
        EXPECT_EQ(m->layer(), 0);
        expectViewSettingsIn(m, true);
    }
    // Numbering goes on after 10, which here is both the number of entities and the highest cut
    // order. The old orders 7 to 9 are not kept.
    EXPECT_EQ(orders, QList<int>({11, 12, 13}));
    EXPECT_TRUE(inDocument(onLayer3));
    EXPECT_TRUE(onLayer3->isSelected());
    EXPECT_FALSE(onLayer3->flags() & KEntity::Marked);

    // Undone: the three plain, selected shapes again.
    dispatch()->undo();
    EXPECT_TRUE(doc()->markedEntities().isEmpty());
    for (int i = 0; i < 3; ++i) {
        const KEntityPtr e = at(100 + i * 10);
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->isSelected());
        // The undo has to take back the stamped settings too, not just the flag: the tolerance is
        // the default again instead of 33.
        EXPECT_EQ(e->visionMark().tole, KVisionMark().tole);
    }

    // Taking the mark back still stamps the settings into the shape.
    dispatch()->redo();
    // The list was taken before the undo, so this relies on redo putting the very same objects
    // back. The selection is needed because the marks came out of setMarker(true) unselected.
    marks.first()->setFlag(KEntity::Selected, true);
    // Differs from the 33 stamped earlier, so finding 44 below proves that setMarker(false)
    // stamped again.
    view()->set_tolerance(44);
    mf()->setMarker(false);
    EXPECT_EQ(doc()->markedEntities().size(), 2);
    const KEntityPtr unmarked = at(100);
    ASSERT_TRUE(unmarked);
    EXPECT_FALSE(unmarked->flags() & KEntity::Marked);
    EXPECT_EQ(unmarked->visionMark().tole, 44);
}

TEST_F(MarkParameters, CurrentSettingsGoIntoSelectedMarksOnlyAndLShapeOnlyForLShapes)
{
    for (const int type : {1, 4}) {
        // Both rounds expect exactly one step and look shapes up at the same places, so the first
        // round's drawing and steps must be gone.
        restore();
        KEntityPtr chosen = mark(0, 0, 1, true);
        // The mark's own values differ from the view's 33, 2, 7 and 8; that way a value left alone
        // can be told from a stamped one.
        chosen->setTole(5);
        chosen->setLA(1);
        chosen->setLW(3);
        chosen->setLH(4);
        KEntityPtr other = mark(10, 0, 2);
        other->setTole(6);
        viewSettings(type);

        mf()->setCurrentMarkParame();
        EXPECT_EQ(steps(), 1) << type;
        // Looked up by place, since the step may have put other objects there than those added
        // above.
        const KEntityPtr stamped = at(0), kept = at(10);
        ASSERT_TRUE(stamped && kept);
        expectViewSettingsIn(stamped, type == 4);
        if (type != 4) {
            EXPECT_EQ(stamped->visionMark().lA, 1);
            EXPECT_EQ(stamped->visionMark().lW, 3);
            EXPECT_EQ(stamped->visionMark().lH, 4);
        }
        EXPECT_EQ(kept->visionMark().tole, 6) << type;
        EXPECT_EQ(kept->visionMark().locat, KVisionMark().locat) << type;

        dispatch()->undo();
        // Undo must bring back the original objects, with the values they had before the stamping.
        EXPECT_TRUE(inDocument(chosen) && inDocument(other)) << type;
        EXPECT_EQ(chosen->visionMark().tole, 5) << type;
        EXPECT_EQ(chosen->visionMark().lA, 1) << type;
    }
}

// The mark lists run by group id, then cut order; a mark of a group outside
// 0 .. 199 has no place in them.
TEST_F(MarkParameters, IdentifyParametersLoadTheMarkOfTheListOrder)
{
    mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
    mccsim_reset();
    // Loading a mark's settings also sends a command to the card, which is checked below, so the
    // simulated card must be open first.
    ASSERT_TRUE(KMotionManager::ins()->openCard(QStringLiteral("192.6.6.6"), 5000));
    KMotionManager::ins()->activation();
    struct Case
    {
        int type;
        bool locator; // the locator and L-shape settings load too
    } cases[] = {{0, true}, {4, true}, {2, false}};
    for (const Case &c : cases) {
        restore();
        // Clears what the previous round loaded; otherwise its tolerance of 40 could pass for this
        // round's result.
        view()->restoreDefaults();
        view()->set_typeIndex(c.type);
        // Cut order 1 .. 6: group 2, 0, 250, 2, 0, 2. List order: 0, 0, 2, 2, 2.
        const int groups[] = {2, 0, 250, 2, 0, 2};
        // Each value is derived from the cut order, so a loaded value names its mark. The list
        // holds cut orders 2, 5, 1, 4, 6, as the mark of group 250 (cut order 3) drops out. Index
        // 3 is thus cut order 4: tolerance 40, right value 6, locator level 4 and width 24.
        for (int order = 1; order <= 6; ++order) {
            KEntityPtr m = mark(order * 10, groups[order - 1], order);
            m->setTole(order * 10);
            m->setRight(order * 1.5);
            m->setLocat(order);
            m->setLW(order + 20);
        }
        const int before = cardtesting::commandCount(1);

        mf()->setIdentifyParame(3); // the second mark of group 2: cut order 4
        EXPECT_EQ(view()->tolerance(), 40) << c.type;
        EXPECT_EQ(view()->visionRightValue(), 6) << c.type;
        // Exactly one command may follow the load, carrying the loaded right value.
        EXPECT_EQ(cardtesting::commandsSince(1, before), QStringList({QStringLiteral("EPWM 5000,6.000000")}))
            << c.type;
        // For type 2 the view must keep the 5 and 0 it had before the call, although the mark
        // holds 4 and 24.
        EXPECT_EQ(view()->locatorLevel(), c.locator ? 4 : 5) << c.type;
        EXPECT_EQ(view()->roiWidth(), c.locator ? 24 : 0) << c.type;

        // Past the five listed marks, or negative: nothing changes.
        for (const int parame : {5, -1}) {
            mf()->setIdentifyParame(parame);
            EXPECT_EQ(view()->tolerance(), 40) << parame;
        }
    }
    KMotionManager::ins()->closeCard();
}

TEST_F(MarkParameters, MarksWithoutLocatorSettingsTakeTheViewsInPlace)
{
    KEntityPtr bare = mark(0, 0, 1);
    KEntityPtr withMax = mark(10, 0, 2);
    // A mark counts as lacking locator settings when both angles and both scale ratios are 0. The
    // second mark gets a single non-zero one below, which is enough to leave it wholly alone.
    for (const KEntityPtr &m : {bare, withMax}) {
        m->setHsMin(0);
        m->setHsMinscaleRatio(0);
        m->setHsMaxscaleRatio(0);
        m->setHsMax(0);
        m->setTole(5);
    }
    withMax->setHsMax(10);
    viewSettings(0);

    mf()->synIdentifyParameter();
    // The marks are changed in place without an undo step, so the pointers from above can be read
    // directly.
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(bare->visionMark().locat, 9);
    EXPECT_EQ(bare->visionMark().hsMax, 30);
    EXPECT_EQ(bare->visionMark().hsMinscaleRatio, 0.7);
    // Filled although the view's type is 0: unlike setCurrentMarkParame(), this call does not tie
    // the L-shape values to type 4.
    EXPECT_EQ(bare->visionMark().lW, 7);
    EXPECT_EQ(bare->visionMark().tole, 5) << "only the locator settings are filled";
    EXPECT_EQ(withMax->visionMark().hsMax, 10);
    // No partial filling: the ratio stays 0 rather than taking the view's 0.7.
    EXPECT_EQ(withMax->visionMark().hsMinscaleRatio, 0);
    EXPECT_EQ(withMax->visionMark().locat, KVisionMark().locat);
}

// Regression: the step used to hold the already changed entities on both
// sides, so undoing it brought nothing back.
TEST_F(MarkParameters, CircleFaceValuesAreStampedAsOneStepThatUndoes)
{
    mf()->saveVisionP();
    EXPECT_EQ(steps(), 0) << "an empty drawing";

    // One plain line and one mark, because the values go into every entity of the drawing, not
    // only into marks.
    KEntityPtr a = add(line(0, 0, 10, 0));
    KEntityPtr b = mark(20, 0, 2);
    KUserSetting *user = KUserSetting::ins();
    user->set_circleFace_StartX(5);
    user->set_circleRectWidth2(7);
    user->set_circleFace_ChordHeight(KVisionMark().bh); // as the entities hold it

    mf()->saveVisionP();
    ASSERT_EQ(steps(), 1);
    EXPECT_EQ(dispatch()->undoText(), "shetVisionP");
    for (const KEntityPtr &e : doc()->entities()) {
        EXPECT_EQ(e->visionMark().bsx, 5);
        EXPECT_EQ(e->visionMark().brx2, 7);
    }
    // The entities already hold the user's values, so a repeated save must not add an empty step.
    mf()->saveVisionP();
    EXPECT_EQ(steps(), 1) << "nothing left to stamp";

    dispatch()->undo();
    // The objects added at the start are back and still hold 0, so the stamping did not write into
    // them for good.
    EXPECT_TRUE(inDocument(a) && inDocument(b));
    EXPECT_EQ(a->visionMark().bsx, 0);
    EXPECT_EQ(b->visionMark().brx2, 0);
}

TEST_F(MarkParameters, PreviewRecognisesOnlyWhileBothAxesStandAndNothingRuns)
{
    struct Case
    {
        int x, y; // motor states of axes 1 and 2
        bool job, exchangeTable, autoLocation;
        // The table expects 1 when both states contain 0x10 and either neither the job nor the
        // exchange table runs or automatic location is on. 0x14 passes because it contains 0x10;
        // 0x04 does not. Automatic location lifts the bar of a running job but not that of a
        // moving axis, as the last row shows.
        int refresh; // expected refreshIndex
    } cases[] = {
        {0x10, 0x10, false, false, false, 1},
        {0x14, 0x10, false, false, false, 1},
        {0x10, 0x10, true, false, false, 0},
        {0x10, 0x10, false, true, false, 0},
        {0x10, 0x10, true, false, true, 1},
        {0x10, 0x04, false, false, false, 0},
        {0x00, 0x10, false, false, true, 0},
    };
    for (const Case &c : cases) {
        QList<int> states = settingsstore::filled(13, 0);
        states[1] = c.x;
        states[2] = c.y;
        KMotionManager::ins()->set_motorState(states);
        KCutter::ins()->set_isRunning(c.job);
        KDualPlatform::ins()->set_isRunning(c.exchangeTable);
        view()->set_isAutoMarkLoc(c.autoLocation);
        // Matches no state in the table, so the call sees a change even when a row repeats the
        // motor states of the row before.
        mf()->set_axisXState(-1);
        // Starts from the opposite of the expected value, so the call has to write it to pass.
        view()->set_refreshIndex(1 - c.refresh);

        mf()->unWorkRefreshChanged();
        EXPECT_EQ(view()->refreshIndex(), c.refresh) << c.x << " " << c.y;
        EXPECT_EQ(mf()->axisXState(), c.x);
        EXPECT_EQ(mf()->axisYState(), c.y);

        // The same states again: nothing to follow.
        view()->set_refreshIndex(1 - c.refresh);
        mf()->unWorkRefreshChanged();
        // The flipped value survives, which shows that the call returns early on unchanged states
        // instead of working out the index again.
        EXPECT_EQ(view()->refreshIndex(), 1 - c.refresh) << c.x << " " << c.y;
    }
    // TearDown does not reset these two flags, so the test does it itself.
    KCutter::ins()->set_isRunning(false);
    KDualPlatform::ins()->set_isRunning(false);
}

TEST_F(MarkParameters, TheConnectorLetsThePreviewFollowTheMotorStates)
{
    auto motors = [](int x, int y) {
        QList<int> states = settingsstore::filled(13, 0);
        states[1] = x;
        states[2] = y;
        KMotionManager::ins()->set_motorState(states);
    };
    // Set before the connector exists, so the axis states checked after its creation can only come
    // from the connector reading them on completion.
    motors(0x14, 0x10);
    // Has to exist before the QML is loaded to catch warnings from loading as well as from the
    // later state changes.
    LogCapture log;
    shell::initResources();
    QQmlEngine engine;
    // The context must hold the services before create(), since the connector's bindings look them
    // up while it is being built.
    shell::publishServices(engine.rootContext());
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/src/resource/Connector.qml")));
    // create() hands ownership to the caller. Declared after the engine, the object is destroyed
    // before it.
    const std::unique_ptr<QObject> connector(component.create());
    ASSERT_TRUE(connector) << qPrintable(component.errorString());
    EXPECT_EQ(mf()->axisXState(), 0x14) << "taken when the connector is complete";
    EXPECT_EQ(mf()->axisYState(), 0x10);

    view()->set_refreshIndex(0);
    // No call to unWorkRefreshChanged() here: the change of axis 1 from 0x14 to 0x10 has to reach
    // it through the connector.
    motors(0x10, 0x10);
    EXPECT_EQ(view()->refreshIndex(), 1);
    motors(0x10, 0x04);
    EXPECT_EQ(view()->refreshIndex(), 0);
    EXPECT_EQ(mf()->axisYState(), 0x04);
    EXPECT_TRUE(log.messages(QtWarningMsg).isEmpty()) << qPrintable(log.messages().join('\n'));
}

} // namespace
