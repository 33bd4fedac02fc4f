#pragma once

// What the mark location tests share: a sheet under the simulated camera
// (circle marks of 3 mm in mark groups, the sheet turned 0.3°, moved by
// (2.5, -1.2) mm and stretched by 1.0005), the simulated card polled on a
// quickened real-time clock, the marks in the document and the facade's
// lists, and the operator's questions answered by the test.

#include "visionfixture.h"

#include "cutting/kcutter.h"
#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "facade/kaddnewfunction.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "motion/tests/cardtesting.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/koperatornotice.h"
#include "settings/kusersetting.h"
#include "vision/kmodifyfunction.h"
#include "vision/koutcprojection.h"
#include "vision/kvisionview.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <cmath>
#include <deque>
#include <mutex>

namespace location {

constexpr double angleDeg = 0.3, shiftX = 2.5, shiftY = -1.2, scale = 1.0005;
constexpr double pixelsPerMM = 50; // the camera sees 25.6 x 19.2 mm
constexpr double pixel = 1 / pixelsPerMM; // mm

// Where the sheet puts drawing point p on the machine.
inline QPointF truePose(const QPointF &p)
{
    const double a = angleDeg * M_PI / 180;
    return QPointF(scale * (std::cos(a) * p.x() - std::sin(a) * p.y()) + shiftX,
                   scale * (std::sin(a) * p.x() + std::cos(a) * p.y()) + shiftY);
}

// Group 1 and group 2, four marks each, drawing mm.
const QList<QPointF> group1 {{0, 0}, {100, 0}, {100, 80}, {0, 80}};
const QList<QPointF> group2 {{130, 0}, {230, 0}, {230, 80}, {130, 80}};

constexpr const char *sheet = R"js({"angle": 0.3, "shiftX": 2.5, "shiftY": -1.2, "scale": 1.0005})js";

// A scene of the marks (each a JSON object of the scene file) on the sheet
// pose; the camera centre cameraOffset (mm) from the head.
inline QByteArray sceneWith(const QList<QByteArray> &marks, const char *pose = sheet,
                            QPointF cameraOffset = QPointF())
{
    QByteArray s =
        R"js({"pixelsPerMM": 50, "noise": 2, "blur": 0.7, "nominalExposureUs": 500000050, "sheet": )js";
    s += pose;
    s += R"js(, "marks": [)js";
    for (int i = 0; i < marks.size(); ++i)
        s += QByteArray(i ? "," : "") + marks[i];
    s += QByteArray("]") +
        R"js(, "cameras": {"hikvision": [{"model": "GE500", "serial": "S1", "width": 1280, "height": 960, "offsetX": )js" +
        QByteArray::number(cameraOffset.x()) + ", \"offsetY\": " + QByteArray::number(cameraOffset.y()) +
        "}]}}";
    return s;
}

// A scene of circle marks at the drawing points, as sceneWith.
inline QByteArray sceneOf(const QList<QPointF> &marks, const char *pose = sheet,
                          QPointF cameraOffset = QPointF())
{
    QList<QByteArray> circles;
    for (const QPointF &m : marks)
        circles << "{\"type\": \"circle\", \"x\": " + QByteArray::number(m.x(), 'g', 12) +
                ", \"y\": " + QByteArray::number(m.y(), 'g', 12) + ", \"diameter\": 3}";
    return sceneWith(circles, pose, cameraOffset);
}

} // namespace location

class LocationTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        KOperatorNotice::install(&boxes);
        QList<double> counts = KDeviceConfig::ins()->countPerUnit();
        counts[1] = counts[2] = counts[3] = counts[4] = 1000;
        KDeviceConfig::ins()->set_countPerUnit(counts);
        mccsim_clock_mode(MCCSIM_CLOCK_REAL, 20);
        mccsim_reset();
        KMotionManager::ins()->startThread();
        ASSERT_TRUE(cardtesting::waitPolls(1, 2));
        KLayerParameter::ins()->restoreDefaults();
        KLayerParameter::ins()->set_useAxisZ(false);
        KCutter::ins()->cuttingProcess().stopRequest = false;
        view->restoreDefaults();
        view->clearLastResult();
        view->set_gamma(1);
        view->set_imgWidth(1280);
        view->set_imgHeight(960);
        view->set_pixelsPerMM(location::pixelsPerMM);
        view->set_byHexsight(false);
        view->set_cmRadius(3); // the mark's diameter
        view->set_exposure(5000);
        view->set_refreshIndex(2);
        KDocument::ins()->clear();
        KOutCProjection::ins()->clearJection();
        m_questions =
            QObject::connect(KWarning::ins(), &KWarning::notifyBoxYesNoOther,
                             [this](const QString &text, const QString &, const QString &, const QString &) {
                                 int answer = KWarning::cancelButton;
                                 {
                                     std::lock_guard<std::mutex> lock(m_answerMutex);
                                     questions << text;
                                     if (!answers.empty()) {
                                         answer = answers.front();
                                         answers.pop_front();
                                     }
                                 }
                                 if (onQuestion)
                                     onQuestion();
                                 KWarning::ins()->set_btRet(answer);
                                 KWarning::ins()->set_btIsEnter(true);
                             });
        m_notices = QObject::connect(KWarning::ins(), &KWarning::notifyBoxYes, [this](const QString &text) {
            std::lock_guard<std::mutex> lock(m_answerMutex);
            notices << text;
        });
    }
    void TearDown() override
    {
        KCutter *cutter = KCutter::ins();
        if (view->isAutoMarkLoc() || cutter->isRunning())
            cutter->stop();
        waitFor([&] { return !view->isAutoMarkLoc() && !cutter->isRunning() && !cutter->isCutStoping(); });
        QThreadPool::globalInstance()->waitForDone(hangGuardMs);
        QObject::disconnect(m_questions);
        QObject::disconnect(m_notices);
        cutter->set_isPaused(false);
        cutter->set_mainThreadStop(false);
        cutter->cuttingProcess().stopRequest = false;
        KMotionManager *card = KMotionManager::ins();
        if (card->polling()) {
            card->closeDevice();
            card->wait(5000);
        }
        card->closeCard();
        KDocument::ins()->clear();
        KAddNewFunction *facade = KAddNewFunction::ins();
        facade->set_groupN({});
        facade->set_markGroupN({});
        facade->set_theoryNew({});
        facade->set_actualNew({});
        facade->set_currentCutGP(0);
        KOutCProjection::ins()->clearJection();
        KLayerParameter::ins()->restoreDefaults();
        KUserSetting::ins()->restoreDefaults();
        view->restoreDefaults();
        view->clearLastResult();
        useScene(R"js({"marks": [], "cameras": {"hikvision": []}})js");
        for (int i = 0; i < 4; ++i)
            view->grabFrame(i);
        view->destroyCamera();
        KOperatorNotice::install(nullptr);
        CameraTest::TearDown();
    }

    void useScene(const QByteArray &json)
    {
        loadScene(json.constData());
        view->reconnect();
    }
    // The marks of group g in the document (on layer 0, in order) and the
    // facade's lists rebuilt from them.
    static void addMarks(const QList<QPointF> &marks, int g)
    {
        static int order = 0;
        for (const QPointF &p : marks) {
            KEntityPtr m(new KEntityCircle(p.x(), p.y(), 1.5, 0, false));
            m->setLayer(0);
            m->setFlag(KEntity::Marked, true);
            m->setGroupId(g);
            m->cutOrder = ++order;
            m->setFlag(KEntity::Selected, true);
            KDocument::ins()->addEntity(m);
        }
        // Marks carry the view's recognition settings, as marks made in the
        // editor do (by an operator who may edit): a flow loads them into the
        // view before each measurement.
        const int level = KCutter::ins()->userPermission();
        KCutter::ins()->set_userPermission(1);
        KModifyFunction::ins()->setCurrentMarkParame();
        KCutter::ins()->set_userPermission(level);
        for (const KEntityPtr &e : KDocument::ins()->markedEntities())
            e->setFlag(KEntity::Selected, false);
        KAddNewFunction::ins()->resetMarkDisplay();
    }
    // Puts the head at (x, y) mm and waits until the poll has seen it there.
    void headAt(const QPointF &p)
    {
        KMotionManager *mm = KMotionManager::ins();
        mm->moveToXY(p);
        ASSERT_TRUE(waitFor(
            [&] { return std::fabs(mm->currentX() - p.x()) + std::fabs(mm->currentY() - p.y()) < 1e-3; }));
        // A whole poll cycle after: it published axisPos for the same place.
        ASSERT_TRUE(cardtesting::waitPolls(1, 2));
    }
    // Waits, serving the GUI thread, until condition holds.
    template<typename Condition> static bool waitFor(Condition condition)
    {
        return cardtesting::waitFor(condition);
    }
    // The head positions the card was sent to, in order (mm; X and Y moves paired).
    static QList<QPointF> headTargets()
    {
        QList<QPointF> out;
        double x = NAN;
        const int n = mccsim_record_count(1, MCCSIM_REC_CMD);
        for (int i = 0; i < n; ++i) {
            mccsim_record r {};
            mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
            const QString text = QString::fromUtf8(r.text);
            if (text.startsWith(QLatin1String("#1j=")))
                x = text.mid(4).toDouble() / 1000;
            else if (text.startsWith(QLatin1String("#2j=")) && !std::isnan(x))
                out << QPointF(x, text.mid(4).toDouble() / 1000);
        }
        return out;
    }
    void answer(std::initializer_list<int> buttons)
    {
        std::lock_guard<std::mutex> lock(m_answerMutex);
        answers.insert(answers.end(), buttons);
    }
    QStringList askedQuestions()
    {
        std::lock_guard<std::mutex> lock(m_answerMutex);
        return questions;
    }
    QStringList shownNotices()
    {
        std::lock_guard<std::mutex> lock(m_answerMutex);
        return notices;
    }

    KVisionView *view = KVisionView::ins();
    KModifyFunction *modify = KModifyFunction::ins();
    KAddNewFunction *facade = KAddNewFunction::ins();
    AnsweredDialogs boxes;
    std::function<void()> onQuestion; // runs on the asking thread before the answer

private:
    std::mutex m_answerMutex;
    std::deque<int> answers; // the operator's next buttons; none: Cancel
    QStringList questions;
    QStringList notices;
    QMetaObject::Connection m_questions;
    QMetaObject::Connection m_notices;
};
