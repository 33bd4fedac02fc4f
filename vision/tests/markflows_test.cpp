// The automatic mark location over the simulated camera and card: the
// current group's flow for the cutting thread, the all-groups flow of the
// vision page and the whole-drawing measuring task of the view, with their
// search, their questions and their ends.
#include "locationfixture.h"

#include "logcapture.h"
#include "settings/jobcontrol.h"
#include "vision/cprojection.h"

#include <cmath>
#include <memory>
#include <thread>

#include <QElapsedTimer>
#include <QtConcurrent>

using location::group1;
using location::group2;
using location::pixel;
using location::truePose;

namespace {

class MarkFlows : public LocationTest
{
protected:
    // The cutting thread's call for group g: isAutoMarkLoc around it.
    QString locateGroup(int g)
    {
        facade->set_currentCutGP(g);
        view->set_isAutoMarkLoc(true);
        const quint64 ticket = JobControl::ins().taskTicket();
        QFuture<QString> word = QtConcurrent::run([this, ticket] {
            flowticket::Carry job(ticket, flowticket::Flow::Job);
            return modify->autoexecAutoMarkLoc();
        });
        EXPECT_TRUE(waitFor([&] { return word.isFinished(); }));
        view->set_isAutoMarkLoc(false);
        return word.result();
    }
    // Runs the all-groups flow to its end.
    void locateAll()
    {
        modify->execAutoMarkLoc();
        ASSERT_TRUE(waitFor([&] { return !view->isAutoMarkLoc(); }));
        QThreadPool::globalInstance()->waitForDone();
    }
    // Holds motor 1 in alarm: the head never arrives.
    static void jamX() { mccsim_motor_alarm(1, 1, 1); }
};

} // namespace

// A mark L off in y is found at the third neighbour: P, P + (-L, 0),
// P + (-L, L), P + (0, L); one never found costs nine measurements and the
// head ends back at P.
TEST_F(MarkFlows, NineCellSearch)
{
    const double L = 14;
    view->set_useLengthSearch(true);
    view->set_searchLength(L);
    view->set_rangeW(0.5); // 12.8 x 9.6 mm around the camera centre
    view->set_rangeH(0.5);
    addMarks({QPointF(0, 0)}, 1);
    useScene(location::sceneOf({QPointF(0, L)}));
    {
        mccsim_record_clear();
        LogCapture log;
        EXPECT_EQ(locateGroup(1).toStdString(), "break");
        const QList<QPointF> expected {{0, 0}, {-L, 0}, {-L, L}, {0, L}};
        EXPECT_EQ(headTargets(), expected);
        EXPECT_EQ(log.count(QStringLiteral("0识别失败")), 3);
        EXPECT_LT(QLineF(facade->actualNew()[0], truePose(QPointF(0, L))).length(), pixel);
    }
    useScene(location::sceneOf({}));
    KLayerParameter::ins()->set_notPrompting(true);
    facade->set_actualNew({QPointF(0, 0)});
    mccsim_record_clear();
    LogCapture log;
    EXPECT_EQ(locateGroup(1).toStdString(), "continue");
    EXPECT_EQ(log.count(QStringLiteral("0识别失败")), 9);
    const QList<QPointF> targets = headTargets();
    ASSERT_EQ(targets.size(), 10);
    EXPECT_EQ(targets.front(), QPointF(0, 0));
    EXPECT_EQ(targets.back(), QPointF(0, 0)) << "back at P after the last miss";
    EXPECT_NEAR(KMotionManager::ins()->currentX(), 0, 1e-3);
}

// A mark that is never found: the layer settings or the operator's answer decide.
TEST_F(MarkFlows, MissedMarkFollowsTheSettingsOrTheAnswer)
{
    // The first mark is nowhere to be seen, the second is.
    addMarks({QPointF(0, 0), QPointF(100, 0)}, 1);
    const QByteArray scene = location::sceneOf({QPointF(100, 0)});
    KCutter *cutter = KCutter::ins();
    struct Case
    {
        const char *what;
        bool notPrompting, finishNow;
        std::vector<int> answers;
        // After a question, run on its thread: the operator's hand (null: none).
        std::function<void()> hand;
        const char *word;
        int questions;
        const char *log; // "" for none
    };
    // The operator jogs the camera centre onto the mark and resumes.
    const QPointF byHand(0.5, 0.5);
    auto alignAndResume = [&] {
        std::thread([cutter, byHand] {
            while (!cutter->isPaused())
                QThread::msleep(5);
            // The operator's hand move, accepted as it is sent.
            flowticket::Carry hand(JobControl::ins().taskTicket(), flowticket::Flow::OperatorMove);
            KMotionManager *mm = KMotionManager::ins();
            mm->moveToXY(byHand);
            while (std::fabs(mm->currentX() - byHand.x()) + std::fabs(mm->currentY() - byHand.y()) > 1e-3)
                QThread::msleep(5);
            // A whole poll cycle after: it published axisPos for the same place.
            cardtesting::waitPolls(1, 2);
            cutter->set_isPaused(false);
        }).detach();
    };
    auto whenHeld = [cutter](std::function<void()> act) {
        return [cutter, act] {
            std::thread([cutter, act] {
                while (!cutter->isPaused())
                    QThread::msleep(5);
                act();
            }).detach();
        };
    };
    const std::vector<Case> cases {
        {"no question, end", true, true, {}, nullptr, "return", 0, ""},
        {"no question, next group", true, false, {}, nullptr, "continue", 0, "识别失败，跳到下一组"},
        {"跳过", false, false, {KWarning::cancelButton}, nullptr, "continue", 1, "按跳过"},
        {"确定, then 跳过",
         false,
         false,
         {KWarning::okButton, KWarning::cancelButton},
         nullptr,
         "continue",
         2,
         "按跳过"},
        {"手动, then stop",
         false,
         false,
         {KWarning::helpButton},
         whenHeld([cutter] { cutter->stop(); }),
         "return",
         1,
         "暂停过程收到停止或者不自动识别退出"},
        {"手动 while the program ends",
         false,
         false,
         {KWarning::helpButton},
         whenHeld([cutter] { cutter->set_mainThreadStop(true); }),
         "return",
         1,
         "暂停过程收到停止或者不自动识别退出"},
        {"手动, then resumed over the mark",
         false,
         false,
         {KWarning::helpButton},
         alignAndResume,
         "break",
         1,
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        useScene(scene);
        facade->set_actualNew(group1.mid(0, 2));
        cutter->cuttingProcess().stopRequest = false;
        cutter->set_mainThreadStop(false);
        KLayerParameter::ins()->set_notPrompting(c.notPrompting);
        KLayerParameter::ins()->set_finishNow(c.finishNow);
        for (int a : c.answers)
            answer({a});
        onQuestion = c.hand;
        const int asked = askedQuestions().size();
        mccsim_record_clear();
        LogCapture log;
        EXPECT_EQ(locateGroup(1).toStdString(), c.word);
        EXPECT_EQ(askedQuestions().size() - asked, c.questions);
        if (c.questions) {
            EXPECT_EQ(askedQuestions().back(), QStringLiteral("识别失败,确定重新识别吗？"));
        }
        if (*c.log) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.log)));
        }
        EXPECT_EQ(headTargets().value(0), QPointF(0, 0));
        if (c.answers.size() == 2) {
            EXPECT_EQ(headTargets().size(), 1) << "measured again where it stands";
        }
        if (c.hand && std::string(c.word) == "break") {
            // Measured at the image centre where the hand put it; the type is back.
            EXPECT_EQ(facade->actualNew()[0], byHand);
            EXPECT_EQ(view->typeIndex(), 0);
        }
        ASSERT_TRUE(waitFor([cutter] { return !cutter->isCutStoping(); }));
        cutter->set_isPaused(false);
    }
    cutter->set_mainThreadStop(false);
    onQuestion = nullptr;
}

// While the flow waits for the hand, the operator's jog acts though the
// location holds the machine; "继续" with the jog still held measures only
// once it has ended and the head rests, where the hand put it. Nothing but
// the hand's moves starts meanwhile.
TEST_F(MarkFlows, AHandJogStillHeldAtTheResumeIsWaitedFor)
{
    addMarks({QPointF(0, 0)}, 1);
    useScene(location::sceneOf({QPointF(100, 0)}));
    KCutter *cutter = KCutter::ins();
    answer({KWarning::helpButton});
    struct Seen
    {
        bool jogged = false;
        bool othersRefused = false;
        bool handMovesAfterResume = true;
    };
    auto seen = std::make_shared<Seen>();
    onQuestion = [cutter, seen, this] {
        std::thread([cutter, seen, this] {
            while (!cutter->handAlignment())
                QThread::msleep(5);
            seen->jogged = cutter->beginHeldJog(KCutter::jogHold) &&
                cutter->jogHandleStep(0.5, 1, 1, KCutter::jogHold) &&
                cutter->jogHandleStep(0.5, 1, 2, KCutter::jogHold);
            seen->othersRefused = cutter->operatorActionRefused("回到零点") && !cutter->beginHeldAction(KCutter::laserHold);
            while (!(std::fabs(KMotionManager::ins()->currentX() - 0.5) < 1e-3 &&
                     std::fabs(KMotionManager::ins()->currentY() - 0.5) < 1e-3))
                QThread::msleep(5);
            cutter->set_isPaused(false);
            while (cutter->handAlignment())
                QThread::msleep(5);
            seen->handMovesAfterResume = cutter->jogHandleStep(0.5, 1, 1, KCutter::jogHold);
            // Long enough for a flow that did not wait to measure.
            QThread::msleep(1000);
            qInfo("松开点动");
            cutter->endHeldAction(KCutter::jogHold);
        }).detach();
    };
    LogCapture log;
    EXPECT_EQ(locateGroup(1).toStdString(), "break");
    onQuestion = nullptr;
    EXPECT_TRUE(seen->jogged);
    EXPECT_TRUE(seen->othersRefused);
    EXPECT_FALSE(seen->handMovesAfterResume) << "the hand's moves end with its wait";
    const QStringList lines = log.messages();
    const int released = int(lines.indexOf(QStringLiteral("松开点动")));
    const int measured = int(lines.indexOf(QStringLiteral("0识别成功")));
    EXPECT_TRUE(released >= 0 && measured > released) << "measured only once the held jog had ended";
    EXPECT_EQ(facade->actualNew()[0], QPointF(0.5, 0.5));
    EXPECT_FALSE(cutter->handAlignment());
}

// Both flows refuse mark lists that do not agree, at once.
TEST_F(MarkFlows, DrawingAndMeasuredListsOfDifferentLengthAreRefused)
{
    QList<QPointF> theory;
    for (int i = 0; i < 10; ++i)
        theory << QPointF(10 * i, 0);
    facade->set_groupN({1});
    facade->set_markGroupN({10});
    facade->set_theoryNew(theory);
    facade->set_actualNew(theory.mid(0, 9));
    const QString refusal = QStringLiteral("实际值与理论值个数不一致，自动识别失败，请正确添加mark点");
    mccsim_record_clear();
    {
        LogCapture log;
        EXPECT_EQ(locateGroup(1).toStdString(), "return");
        EXPECT_TRUE(log.contains(refusal));
    }
    {
        LogCapture log;
        modify->execAutoMarkLoc();
        EXPECT_TRUE(log.contains(refusal));
        EXPECT_FALSE(view->isAutoMarkLoc());
        EXPECT_TRUE(view->isAutoMarkLocFail());
    }
    EXPECT_TRUE(headTargets().isEmpty());

    KCutter::ins()->set_isRunning(true);
    facade->set_actualNew(theory);
    LogCapture log;
    modify->execAutoMarkLoc();
    KCutter::ins()->set_isRunning(false);
    EXPECT_TRUE(log.contains(QStringLiteral("加工中，不允许自动识别")));
    EXPECT_FALSE(view->isAutoMarkLoc());
}

// The whole-drawing measurement is the operator's: it waits while another
// action holds the machine, and nothing moves.
TEST_F(MarkFlows, DrawingMeasurementWaitsForAHeldAction)
{
    addMarks(group1, 1);
    mccsim_record_clear();
    ASSERT_TRUE(KCutter::ins()->beginHeldAction(KCutter::jogHold));
    LogCapture log;
    view->execAutoMarkLoc();
    KCutter::ins()->endHeldAction(KCutter::jogHold);
    EXPECT_TRUE(log.contains(QStringLiteral("点动中，自动识别被拒绝")));
    EXPECT_FALSE(view->isAutoMarkLoc());
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(headTargets().isEmpty());
}

// A move that never arrives: after deliveryTime the machine stops, both
// axes' replies are logged, the notice shows and the flow ends: "return" for
// the job, no fit for the page, no drawing transform for the view.
TEST_F(MarkFlows, AMoveBeyondTheDeliveryTimeStopsEverything)
{
    addMarks(group1, 1);
    useScene(location::sceneOf(group1));
    KLayerParameter::ins()->set_deliveryTime(1);
    jamX();
    const QTransform before = QTransform::fromTranslate(7, 7);
    view->setDrawingTransform(before);
    const std::function<void()> flows[] = {
        [&] { EXPECT_EQ(locateGroup(1).toStdString(), "return"); },
        [&] { locateAll(); },
        [&] {
            view->execAutoMarkLoc();
            ASSERT_TRUE(waitFor([&] { return view->isAutoMarkLoc(); }));
            ASSERT_TRUE(waitFor([&] { return !view->isAutoMarkLoc(); }));
            QThreadPool::globalInstance()->waitForDone();
        },
    };
    int n = 0;
    for (const auto &flow : flows) {
        SCOPED_TRACE(n++);
        const int noticed = shownNotices().size();
        LogCapture log;
        flow();
        EXPECT_TRUE(log.contains(QStringLiteral("stop停止")));
        EXPECT_TRUE(log.contains(QStringLiteral("1轴 #1V结果")));
        EXPECT_TRUE(log.contains(QStringLiteral("2轴 #2V结果")));
        EXPECT_EQ(shownNotices().mid(noticed),
                  QStringList({QStringLiteral("轴超时未到位，请先查看打印信息，排查电机")}));
        EXPECT_FALSE(KOutCProjection::ins()->isRegistered(1));
        EXPECT_EQ(view->drawingTransform(), before);
        ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
        KCutter::ins()->cuttingProcess().stopRequest = false;
    }
}

// A stop or the end of the location while the head moves: "return", no fit.
TEST_F(MarkFlows, AStopWhileTheHeadMovesEndsWithoutAFit)
{
    addMarks(group1, 1);
    useScene(location::sceneOf(group1));
    // The head away from the mark and held there, so that it is still on its
    // way when the end comes, however late that is.
    KMotionManager::ins()->moveToXY(QPointF(4, 0));
    ASSERT_TRUE(waitFor([] { return std::fabs(KMotionManager::ins()->currentX() - 4) < 1e-3; }));
    jamX();
    const QTransform before = QTransform::fromTranslate(3, 4);
    view->setDrawingTransform(before);
    struct
    {
        const char *what;
        std::function<void()> end;
        const char *log;
    } cases[] = {
        {"stop", [] { KCutter::ins()->stop(); }, "等待移到mark点未到位退出"},
        {"location ended", [this] { view->set_isAutoMarkLoc(false); }, "未自动定位退出"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        KCutter::ins()->cuttingProcess().stopRequest = false;
        onQuestion = nullptr;
        LogCapture log;
        // The end comes once the head is on its way to the mark.
        std::thread ender([&] {
            QElapsedTimer waited;
            waited.start();
            while (!log.contains(QStringLiteral("移到目的坐标")) && waited.elapsed() < hangGuardMs)
                QThread::msleep(5);
            c.end();
        });
        EXPECT_EQ(locateGroup(1).toStdString(), "return");
        ender.join();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.log)));
        EXPECT_FALSE(KOutCProjection::ins()->isRegistered(1));
        ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
    }
    // The view's task: clearing isAutoMarkLoc during a move ends it unfitted.
    view->execAutoMarkLoc();
    ASSERT_TRUE(waitFor([&] { return view->isAutoMarkLoc(); }));
    QThread::msleep(200);
    view->set_isAutoMarkLoc(false);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(view->drawingTransform(), before);
}

// Every group visited and fitted; a failed fit (a group of one circle mark
// cannot be fitted) follows the settings or the operator's answer.
TEST_F(MarkFlows, AllGroupsAreMeasuredAndFittedInTurn)
{
    addMarks({QPointF(0, 0)}, 1);
    addMarks(group2, 2);
    useScene(location::sceneOf(QList<QPointF>({QPointF(0, 0)}) + group2));
    struct Case
    {
        const char *what;
        bool notPrompting, returning;
        std::vector<int> answers;
        bool secondFitted;
        int firstMeasured; // times group 1 was measured
        const char *log;
    };
    const std::vector<Case> cases {
        {"no question, end", true, true, {}, false, 1, "1组计算失败退出"},
        {"no question, next group", true, false, {}, true, 1, "1移到下一组"},
        {"next", false, false, {KWarning::helpButton}, true, 1, ""},
        {"no", false, false, {KWarning::cancelButton}, false, 1, ""},
        {"yes, then next", false, false, {KWarning::okButton, KWarning::helpButton}, true, 2, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KLayerParameter::ins()->set_calculationNotPrompting(c.notPrompting);
        KLayerParameter::ins()->set_calculationReturn(c.returning);
        for (int a : c.answers)
            answer({a});
        const int asked = askedQuestions().size();
        LogCapture log;
        locateAll();
        EXPECT_EQ(askedQuestions().size() - asked, int(c.answers.size()));
        if (!c.answers.empty()) {
            EXPECT_EQ(askedQuestions().back(), QStringLiteral("计算失败，是否重新识别"));
        }
        EXPECT_EQ(log.count(QStringLiteral("组号1全部识别完成")), c.firstMeasured);
        EXPECT_EQ(KOutCProjection::ins()->isRegistered(2), c.secondFitted);
        EXPECT_EQ(view->isAutoMarkLocFail(), !c.secondFitted);
        if (*c.log) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.log)));
        }
        if (c.secondFitted) {
            const QSharedPointer<CProjection> fit = KOutCProjection::ins()->projection(2);
            for (const QPointF &corner : group2)
                EXPECT_LT(QLineF(fit->mapPoint(corner), truePose(corner)).length(), 0.02);
        }
    }
}

// The view's whole-drawing registration: the camera over each marked entity
// in turn, the affine map fitted from all of them.
TEST_F(MarkFlows, TheViewRegistersTheWholeDrawing)
{
    addMarks(group1, 1);
    useScene(location::sceneOf(group1, location::sheet, QPointF(1, -1)));
    view->set_offsetX(1);
    view->set_offsetY(-1);
    mccsim_record_clear();
    view->execAutoMarkLoc();
    ASSERT_TRUE(waitFor([&] { return view->isAutoMarkLoc(); }));
    ASSERT_TRUE(waitFor([&] { return !view->isAutoMarkLoc(); }));
    QThreadPool::globalInstance()->waitForDone();
    QList<QPointF> expected;
    for (const QPointF &p : group1)
        expected << p - QPointF(1, -1);
    EXPECT_EQ(headTargets(), expected);
    EXPECT_FALSE(view->isAutoMarkLocFail());
    const QTransform t = view->drawingTransform();
    for (const QPointF &corner : group1)
        EXPECT_LT(QLineF(t.map(corner), truePose(corner)).length(), 0.02);
}
