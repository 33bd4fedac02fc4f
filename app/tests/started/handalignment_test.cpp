// A mark the camera does not find, centred by the operator's hand: after the
// answer "手动" the jogs move the head (the jog pad too, outside a job), nothing
// else starts, and "继续" measures the mark where the head then stands.
#include "circlemarks.h"
#include "pendant.h"
#include "startedwindow.h"

#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "document/kpolylineentity.h"
#include "facade/kaddnewfunction.h"
#include "motion/kmotionmanager.h"
#include "platform/cameras/camsim.h"
#include "settings/klayerparameter.h"
#include "settings/kusersetting.h"
#include "vision/kmodifyfunction.h"
#include "vision/kvisionview.h"

#include <QMessageBox>

#include <cmath>

using namespace started;

namespace {

// The sheet lies 20 mm right and 15 mm up of where the drawing puts it: a
// mark's drawing place is out of the camera's 25.6 x 19.2 mm.
const QPointF sheetShift = started::markSheetShift;

// The operator's answer to the missed mark is "手动"; other boxes find nobody.
class HandAnswer : public KOperatorNotice
{
public:
    void informationBox(const QString &, const QString &) override { }
    void warning(const QString &, int) override { }
    int customQuestionBox(const QString &title, const QString &text, const QStringList &buttons) override
    {
        if (text == QStringLiteral("识别失败,确定重新识别吗？"))
            return QMessageBox::Help;
        return KOperatorNotice::customQuestionBox(title, text, buttons);
    }
};

class HandAlignment : public StartedWindow
{
protected:
    void SetUp() override
    {
        StartedWindow::SetUp();
        ASSERT_TRUE(waitFor([] { return KCutter::ins()->machineBusy().isEmpty(); }));
        m_shellNotice = KOperatorNotice::current();
        KOperatorNotice::install(&m_answer);
        findCircleMarksOf3mm();
        KLayerParameter::ins()->set_useAxisZ(false);
        KDocument::ins()->clear();
    }
    void TearDown() override
    {
        KCutter *cutter = KCutter::ins();
        if (KVisionView::ins()->isAutoMarkLoc() || cutter->isRunning())
            cutter->stop();
        waitFor([cutter] {
            return !KVisionView::ins()->isAutoMarkLoc() && !cutter->jobThreadRunning() &&
                cutter->machineBusy().isEmpty();
        });
        cutter->set_handleStepEneble(false);
        KUserSetting::ins()->set_autoLocate(false);
        KDocument::ins()->clear();
        KAddNewFunction::ins()->resetMarkDisplay();
        useScene(R"js({"marks": [], "cameras": {"hikvision": []}})js");
        KOperatorNotice::install(m_shellNotice);
        StartedWindow::TearDown();
    }

    static KVisionView *view() { return KVisionView::ins(); }
    static void placeMarks(const QList<QPointF> &marks) { started::placeMarks(marks, sheetShift); }
    static void useScene(const QByteArray &json) { started::useScene(json); }
    static bool atHead(const QPointF &p)
    {
        const KMotionManager *mm = KMotionManager::ins();
        return std::fabs(mm->currentX() - p.x()) + std::fabs(mm->currentY() - p.y()) < 1e-3;
    }
    QObject *panel(const char *name) const { return control(loaded(QStringLiteral("rightPanel")), name); }
    // The identification waits for the hand at mark, and nothing of the
    // hand's moves still holds the machine; the start button offers "继续".
    bool waitingForTheHand(const char *busy, int mark = 0) const
    {
        KCutter *cutter = KCutter::ins();
        return cutter->handAlignment() && cutter->machineBusy() == QString::fromUtf8(busy) &&
            view()->markIndex() == mark && panel("startButton")->property("text") == QStringLiteral("继续");
    }
    // One step of the pendant: key 19 (X right) or 15 (Y up), step mode on.
    static bool pendantStep(signed char key, double mm)
    {
        KCutter::ins()->set_handleStepEneble(true);
        KCutter::ins()->set_handleStepValue(mm);
        return pendantPress(key);
    }

    HandAnswer m_answer;
    KOperatorNotice *m_shellNotice = nullptr;
};

} // namespace

// Fault: while the identification waited for the hand every jog was refused
// ("自动识别中"), so "继续" took the unmoved head for the mark.
TEST_F(HandAlignment, VisionIdentificationMeasuresWhereTheHandPutTheHead)
{
    KCutter *cutter = KCutter::ins();
    placeMarks({QPointF(0, 0)});
    QObject *identify = control(openDialog("VisionDialog.qml"), "visionAutoIdentify");
    click(identify);
    ASSERT_TRUE(waitFor([this] { return waitingForTheHand("自动识别中"); }));

    // The hand's moves are free; nothing else is.
    QObject *jog = panel("jog:X+");
    EXPECT_TRUE(waitFor([jog] { return enabled(jog); }));
    for (const char *name : {"homeButton", "dryRunButton", "borderButton", "cmd:移到零点"})
        EXPECT_FALSE(enabled(panel(name))) << name;
    cutter->moveToZero();
    cutter->laserShort();
    KModifyFunction::ins()->moveTo(0);
    EXPECT_TRUE(m_log.contains(QStringLiteral("自动识别中，回到零点被拒绝")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("自动识别中，点射被拒绝")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("自动识别 中，不允许点动")));

    // X by the jog pad, Y by the pendant.
    cutter->set_handleStepEneble(true);
    cutter->set_handleStepValue(sheetShift.x());
    QMetaObject::invokeMethod(jog, "pressed");
    QMetaObject::invokeMethod(jog, "released");
    ASSERT_TRUE(waitFor([this] { return waitingForTheHand("自动识别中") && atHead(QPointF(20, 0)); }));
    ASSERT_TRUE(pendantStep(15, sheetShift.y()));
    ASSERT_TRUE(waitFor([this] { return waitingForTheHand("自动识别中") && atHead(sheetShift); }));

    click(panel("startButton"));
    ASSERT_TRUE(waitFor([] { return !KVisionView::ins()->isAutoMarkLoc(); }));
    const QList<QPointF> measured = KAddNewFunction::ins()->actualNew();
    ASSERT_EQ(measured.size(), 1);
    EXPECT_LT(QLineF(measured[0], sheetShift).length(), 1e-3) << measured[0].x() << ", " << measured[0].y();
    EXPECT_FALSE(cutter->handAlignment());
    EXPECT_EQ(view()->typeIndex(), 0) << "the page's recognition type again";
}

// The same inside a job: the pendant's jogs act while the job is held for the
// hand (the jog pad stays disabled, as during every job), and after "继续"
// for each of the group's two marks the job cuts its part.
TEST_F(HandAlignment, AJobsMarksAreCentredWithThePendant)
{
    KCutter *cutter = KCutter::ins();
    KUserSetting::ins()->set_autoLocate(true);
    KUserSetting::ins()->set_useMicroStep(false);
    KLayerParameter::ins()->set_useOrientationGroup(true);
    const QList<QPointF> marks {{0, 0}, {100, 0}};
    placeMarks(marks);
    KEntityPtr part(new KEntityPolyline({{5, 5, 0}, {15, 5, 0}, {15, 10, 0}, {5, 10, 0}, {5, 5, 0}}));
    part->setLayer(1);
    part->setGroupId(1);
    KDocument::ins()->addEntity(part);

    const int lines = mccsim_record_count(1, MCCSIM_REC_LINE);
    click(panel("startButton"));
    for (int k = 0; k < marks.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(waitFor([this, k] { return waitingForTheHand("加工中", k); }));
        EXPECT_FALSE(enabled(panel("jog:X+"))) << "no jog pad during a job";
        ASSERT_TRUE(pendantStep(19, sheetShift.x()));
        ASSERT_TRUE(pendantStep(15, sheetShift.y()));
        const QPointF centred = marks[k] + sheetShift;
        ASSERT_TRUE(
            waitFor([this, k, centred] { return waitingForTheHand("加工中", k) && atHead(centred); }));
        click(panel("startButton"));
    }
    ASSERT_TRUE(waitFor([cutter] { return !cutter->isRunning() && !cutter->jobThreadRunning(); }));
    const QList<QPointF> measured = KAddNewFunction::ins()->actualNew();
    ASSERT_EQ(measured.size(), 2);
    for (int k = 0; k < marks.size(); ++k)
        EXPECT_LT(QLineF(measured[k], marks[k] + sheetShift).length(), 1e-3) << k;
    EXPECT_GT(mccsim_record_count(1, MCCSIM_REC_LINE), lines) << "the part is cut";
}
