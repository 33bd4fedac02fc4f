// A mark the camera does not find, centred by the operator's hand: after the
// answer "手动" the jogs move the head (the jog pad too, outside a job), nothing
// else starts, and "继续" measures the mark where the head then stands. The
// settings a mark job reads again at its next mark or group wait for its end.
#include "circlemarks.h"
#include "pendant.h"
#include "startedwindow.h"

#include "cutting/jobreadsettings.h"
#include "document/kcircleentity.h"
#include "document/klineentity.h"
#include "document/kdocument.h"
#include "document/kpolylineentity.h"
#include "facade/kaddnewfunction.h"
#include "motion/kmotionmanager.h"
#include "platform/cameras/camsim.h"
#include "settings/klayerparameter.h"
#include "settings/kusersetting.h"
#include "vision/kcontourview.h"
#include "vision/kmodifyfunction.h"
#include "vision/kvisionview.h"

#include <QMessageBox>
#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>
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
    int fileQuestions = 0;
    void informationBox(const QString &, const QString &) override { }
    QString openFileName(const QString &, const QString &, const QString &) override
    {
        ++fileQuestions;
        return QString();
    }
    void warning(const QString &, int) override { }
    int customQuestionBox(const QString &title, const QString &text, const QStringList &buttons) override
    {
        if (text == QStringLiteral("识别失败,确定重新识别吗？"))
            return QMessageBox::Help;
        return KOperatorNotice::customQuestionBox(title, text, buttons);
    }
};

QVariant otherThan(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::Bool:
        return !v.toBool();
    case QMetaType::Int:
        return v.toInt() + 1;
    case QMetaType::Double:
        return v.toDouble() + 1;
    default:
        return v.toString() + QStringLiteral("x");
    }
}


class HandAlignment : public StartedWindow
{
protected:
    void SetUp() override
    {
        StartedWindow::SetUp();
        ASSERT_TRUE(waitFor([] { return KCutter::ins()->machineBusy().isEmpty(); }));
        m_offsets = QPointF(view()->offsetX(), view()->offsetY());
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
        view()->set_offsetX(m_offsets.x());
        view()->set_offsetY(m_offsets.y());
        KAddNewFunction::ins()->openWindowLoadSetUp(QStringLiteral("visionView"));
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

    // "继续": the identification's one mark is measured where the sheet put it.
    void continueMeasuresTheMark()
    {
        click(panel("startButton"));
        ASSERT_TRUE(waitFor([] { return !KVisionView::ins()->isAutoMarkLoc(); }));
        const QList<QPointF> measured = KAddNewFunction::ins()->actualNew();
        ASSERT_EQ(measured.size(), 1);
        EXPECT_LT(QLineF(measured[0], sheetShift).length(), 1e-3) << measured[0].x() << ", " << measured[0].y();
    }
    QObject *owner(const jobreads::Setting &row) const
    {
        return qmlEngine(m_window)->rootContext()->contextProperty(QString::fromLatin1(row.owner)).value<QObject *>();
    }
    // The control of row as its document shows it; the canvas menu's entries
    // are no visual children of the canvas.
    QObject *controlOf(const jobreads::Setting &row) const
    {
        const QByteArray document(row.document);
        if (document == "MainView.qml")
            return m_window->findChild<QObject *>(QString::fromUtf8(row.control));
        return control(document == "MainRight.qml" ? loaded(QStringLiteral("rightPanel")) : dialog(row.document),
                       row.control);
    }
    // Row's entry called as its control calls it, with a value other than
    // the one it holds; an identification's row is named by its word.
    bool tryEntry(const jobreads::Setting &row) const
    {
        KAddNewFunction *facade = KAddNewFunction::ins();
        if (row.kind == jobreads::Kind::Property)
            return facade->setJobSetting(row.name, otherThan(owner(row)->property(row.name)));
        const QByteArray name(row.name);
        QVariantList args;
        if (name == "removeModel")
            args << KContourView::ins()->currentName();
        else if (name == "setCurrentModelN")
            args << 0 << 0;
        else if (name == "setRelativeZero" || name == "setAbsoluteDocked")
            args << QPointF(7, 9);
        else if (name == "setRelativeDocked")
            args << 5;
        else if (name == "saveSetUp")
            args << QStringLiteral("visionView");
        const bool byWord = row.reader == jobreads::Reader::Identification;
        return facade->runJobSetting(byWord ? QString::fromUtf8(row.what) : QString::fromLatin1(row.name), args);
    }
    // Every row read by reader (or by anyone, for the job): its control
    // disabled, its entry refused with "<reason>，<what>被拒绝".
    void refusesEveryRow(const char *reason, jobreads::Reader reader)
    {
        for (const jobreads::Setting &row : jobreads::settings) {
            if (reader == jobreads::Reader::Identification && row.reader != reader)
                continue;
            SCOPED_TRACE(row.what);
            EXPECT_FALSE(enabled(controlOf(row))) << row.control;
            const QString refusal = QStringLiteral("%1，%2被拒绝").arg(QString::fromUtf8(reason), QString::fromUtf8(row.what));
            const int refused = m_log.count(refusal);
            EXPECT_FALSE(tryEntry(row));
            EXPECT_EQ(m_log.count(refusal), refused + 1) << qPrintable(refusal);
        }
    }
    // What an identification reads: the zero, the drawing's place, the
    // marks, and the camera's offsets and pixel ratio.
    static std::string identificationReads()
    {
        const KUserSetting *user = KUserSetting::ins();
        const KDocument *doc = KDocument::ins();
        const QRectF drawing = entitiesBoundingRect(doc->entities());
        return QStringLiteral("zero %1, %2; drawing %3, %4 %5 x %6; %7 marks; camera %8, %9 at %10 pix/mm")
            .arg(user->currentRelativeZero().x())
            .arg(user->currentRelativeZero().y())
            .arg(drawing.x())
            .arg(drawing.y())
            .arg(drawing.width())
            .arg(drawing.height())
            .arg(doc->markedEntities().size())
            .arg(view()->offsetX())
            .arg(view()->offsetY())
            .arg(view()->pixelsPerMM())
            .toStdString();
    }
    // The page's copy of the camera's X offset differs from the view's: a
    // save that went through would change it.
    static void editCameraPage()
    {
        KAddNewFunction::ins()->set_offsetXT(view()->offsetX() + 5);
    }

    HandAnswer m_answer;
    KOperatorNotice *m_shellNotice = nullptr;
    QPointF m_offsets;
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

    continueMeasuresTheMark();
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

    QQuickWindow *vision = openDialog("VisionDialog.qml");
    const int lines = mccsim_record_count(1, MCCSIM_REC_LINE);
    click(panel("startButton"));
    for (int k = 0; k < marks.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(waitFor([this, k] { return waitingForTheHand("加工中", k); }));
        EXPECT_FALSE(enabled(panel("jog:X+"))) << "no jog pad during a job";
        // The recognition settings wait for the job; the hand does not.
        for (const jobreads::Setting &row : jobreads::settings) {
            if (QByteArray(row.document) == "VisionDialog.qml") {
                EXPECT_FALSE(enabled(control(vision, row.control))) << row.control;
            }
        }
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


// Fault: the vision dialog's recognition settings, the locator's parameters
// and "加工前自动定位" stayed usable while a mark job cut, and the job reads them
// again at its next mark or group; un-ticking "应用自动结果" mid-job (both
// switches then off) ended the job at its next group. So did what the job's
// identification reads at every mark: the zero and the drawing's place (the
// canvas menu's entries), the marks and the camera's calibration.
TEST_F(HandAlignment, TheSettingsAMarkJobReadsWaitForItsEnd)
{
    KCutter *cutter = KCutter::ins();
    KAddNewFunction *facade = KAddNewFunction::ins();
    KUserSetting::ins()->set_autoLocate(true);
    KUserSetting::ins()->set_useMicroStep(false);
    KLayerParameter::ins()->set_useOrientationGroup(true);
    // The sheet lies a little off the drawing, within the camera's view.
    const QPointF shift(0.4, -0.3);
    const QList<QList<QPointF>> groups {{{0, 0}, {100, 0}}, {{0, 100}, {100, 100}}};
    placeMarkGroups(groups, shift);
    KDocument *doc = KDocument::ins();
    for (int i = 0; i < 60; ++i) {
        KEntityPtr line(new KEntityLine(5, 5 + 0.5 * i, 15, 5 + 0.5 * i));
        line->setLayer(1);
        line->setGroupId(1);
        doc->addEntity(line);
    }
    KEntityPtr square(new KEntityPolyline({{5, 105, 0}, {15, 105, 0}, {15, 110, 0}, {5, 110, 0}, {5, 105, 0}}));
    square->setLayer(1);
    square->setGroupId(2);
    doc->addEntity(square);

    QQuickWindow *vision = openDialog("VisionDialog.qml");
    openDialog("HSParaSet.qml");
    QList<QVariant> before;
    for (const jobreads::Setting &row : jobreads::settings) {
        ASSERT_NE(owner(row), nullptr) << row.owner;
        before << (row.kind == jobreads::Kind::Property ? owner(row)->property(row.name) : QVariant());
    }
    const QStringList models = KContourView::ins()->contourNames();

    mccsim_fault_latency(1, MCCSIM_CLASS_P, 20000, 0, 1); // each line keeps the card a moment
    int lines = mccsim_record_count(1, MCCSIM_REC_LINE);
    click(panel("startButton"));
    ASSERT_TRUE(waitFor([lines] { return mccsim_record_count(1, MCCSIM_REC_LINE) > lines; })) << "group 1 cuts";
    editCameraPage();
    const std::string reads = identificationReads();
    refusesEveryRow("加工中", jobreads::Reader::Job);
    EXPECT_TRUE(cutter->jobThreadRunning()) << "refused while the job still cut";
    EXPECT_EQ(identificationReads(), reads);
    mccsim_fault_latency(1, MCCSIM_CLASS_P, 0, 0, 1);
    ASSERT_TRUE(waitFor([cutter] { return !cutter->isRunning() && !cutter->jobThreadRunning(); }));

    EXPECT_EQ(m_log.count(QStringLiteral("完成")), 1);
    for (int i = 0; i < int(std::size(jobreads::settings)); ++i) {
        const jobreads::Setting &row = jobreads::settings[i];
        if (row.kind == jobreads::Kind::Property) {
            EXPECT_EQ(owner(row)->property(row.name), before[i]) << row.name;
        }
    }
    EXPECT_EQ(KContourView::ins()->contourNames(), models);
    EXPECT_EQ(m_answer.fileQuestions, 0) << "no test picture asked for";
    // Both groups positioned on the sheet: every mark measured where it lies.
    const QList<QPointF> measured = facade->actualNew();
    ASSERT_EQ(measured.size(), 4);
    for (const QList<QPointF> &group : groups) {
        for (const QPointF &mark : group) {
            const bool found = std::any_of(measured.begin(), measured.end(), [&](const QPointF &m) {
                return QLineF(m, mark + shift).length() < 0.02;
            });
            EXPECT_TRUE(found) << mark.x() << ", " << mark.y();
        }
    }
    EXPECT_FALSE(m_log.contains(QStringLiteral("组没有定位结果")));
    QObject *useAutoResult = control(vision, "visionUseAutoResult");
    ASSERT_TRUE(waitFor([useAutoResult] { return enabled(useAutoResult); })) << "usable once the job has ended";

    // The next job takes these positions: "应用自动结果" ticked, which clears "加工前自动定位".
    QMetaObject::invokeMethod(useAutoResult, "toggle");
    QMetaObject::invokeMethod(useAutoResult, "toggled");
    ASSERT_TRUE(view()->useAutoResult());
    ASSERT_FALSE(KUserSetting::ins()->autoLocate());
    mccsim_fault_latency(1, MCCSIM_CLASS_P, 20000, 0, 1);
    lines = mccsim_record_count(1, MCCSIM_REC_LINE);
    ASSERT_TRUE(waitFor([this] { return enabled(panel("startButton")); }));
    click(panel("startButton"));
    ASSERT_TRUE(waitFor([lines] { return mccsim_record_count(1, MCCSIM_REC_LINE) > lines; })) << "group 1 cuts";
    EXPECT_FALSE(enabled(useAutoResult));
    EXPECT_FALSE(facade->setJobSetting(QStringLiteral("useAutoResult"), false)) << "as the box's toggle calls it";
    EXPECT_TRUE(m_log.contains(QStringLiteral("加工中，应用自动结果被拒绝")));
    mccsim_fault_latency(1, MCCSIM_CLASS_P, 0, 0, 1);
    ASSERT_TRUE(waitFor([cutter] { return !cutter->isRunning() && !cutter->jobThreadRunning(); }));
    EXPECT_EQ(m_log.count(QStringLiteral("完成")), 2) << "the job ran to its end";
    EXPECT_FALSE(m_log.contains(QStringLiteral("该组存在mark点，但是没勾选加工前自动定位，也没勾选应用自动结果")));
    EXPECT_TRUE(view()->useAutoResult());
    view()->set_useAutoResult(false);
}

// Fault: while the vision dialog's identification waited for the hand, the
// canvas menu's zero and docking entries, "设置零点", "相机为零点", "重置Mark"
// and "保存参数" acted: the zero, the drawing, the marks or the camera's
// calibration changed under the marks still to be measured. The recognition
// settings wait for a job only.
TEST_F(HandAlignment, WhatAnIdentificationReadsWaitsForIt)
{
    placeMarks({QPointF(0, 0)});
    KEntityPtr part(new KEntityPolyline({{5, 5, 0}, {15, 5, 0}, {15, 10, 0}, {5, 10, 0}, {5, 5, 0}}));
    part->setLayer(1);
    part->setGroupId(1);
    KDocument::ins()->addEntity(part);
    QQuickWindow *vision = openDialog("VisionDialog.qml");
    QObject *cameraZero = control(vision, "visionCameraZero");
    EXPECT_TRUE(enabled(cameraZero));
    click(control(vision, "visionAutoIdentify"));
    ASSERT_TRUE(waitFor([this] { return waitingForTheHand("自动识别中"); }));

    editCameraPage();
    const std::string reads = identificationReads();
    refusesEveryRow("自动识别中", jobreads::Reader::Identification);
    EXPECT_EQ(identificationReads(), reads);
    EXPECT_TRUE(enabled(control(vision, "visionUseAutoResult"))) << "read by a job only";

    // The hand centres the mark; "继续" measures it where it lies.
    ASSERT_TRUE(pendantStep(19, sheetShift.x()));
    ASSERT_TRUE(pendantStep(15, sheetShift.y()));
    ASSERT_TRUE(waitFor([this] { return waitingForTheHand("自动识别中") && atHead(sheetShift); }));
    continueMeasuresTheMark();
    EXPECT_TRUE(waitFor([cameraZero] { return enabled(cameraZero); })) << "usable once it has ended";
}

// "相机为零点" of the vision dialog puts the zero where the camera looks: the
// head's place plus the camera's offsets; the drawing moves with the zero.
TEST_F(HandAlignment, TheCameraZeroIsWhereTheCameraLooks)
{
    view()->set_offsetX(12.5);
    view()->set_offsetY(-7.25);
    KEntityPtr part(new KEntityPolyline({{5, 5, 0}, {15, 5, 0}, {15, 10, 0}, {5, 10, 0}, {5, 5, 0}}));
    KDocument::ins()->addEntity(part);
    QQuickWindow *vision = openDialog("VisionDialog.qml");
    KCutter::ins()->set_handleStepEneble(true);
    KCutter::ins()->set_handleStepValue(30);
    QObject *jog = panel("jog:X+");
    QMetaObject::invokeMethod(jog, "pressed");
    QMetaObject::invokeMethod(jog, "released");
    const QPointF head = QPointF(KMotionManager::ins()->currentX() + 30, KMotionManager::ins()->currentY());
    ASSERT_TRUE(waitFor([head] { return atHead(head); }));
    const QPointF zero = KUserSetting::ins()->currentRelativeZero();
    const QRectF drawing = part->boundingRect();

    QObject *cameraZero = control(vision, "visionCameraZero");
    ASSERT_TRUE(waitFor([cameraZero] { return enabled(cameraZero); })) << "once the jog has come to rest";
    click(cameraZero);
    const QPointF camera = head + QPointF(12.5, -7.25);
    EXPECT_LT(QLineF(KUserSetting::ins()->currentRelativeZero(), camera).length(), 1e-9);
    const KEntityList now = KDocument::ins()->entities();
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now[0]->boundingRect(), drawing.translated(camera - zero));
}
