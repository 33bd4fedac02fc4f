// The location of every mark group (the vision page's automatic
// identification) over a sheet of two groups of four marks, turned 0.3°,
// moved by (2.5, -1.2) mm and stretched by 1.0005, on the card's real-time
// clock. Per mark: the move to it, the settle, the grabs with recognition,
// and per group the fit, taken one by one; beside them the bare moves between
// the same places and the whole flow as the page runs it. Then the largest
// deviation of each fitted group from the true pose at its corners beside
// the recognizer's own largest deviation on the same marks, for circle and
// cross marks found by OpenCV and by the locator.
//   bench_positioning [clock scale, default 1]

#include "../quietrun.h"

#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "facade/kaddnewfunction.h"
#include "motion/kmotionmanager.h"
#include "platform/cameras/camsim.h"
#include "platform/mccdll/mccsim.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "vision/cprojection.h"
#include "vision/kmodifyfunction.h"
#include "vision/koutcprojection.h"
#include "vision/kvisionview.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineF>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const QList<QPointF> marks {{0, 0}, {100, 0}, {100, 80}, {0, 80}, {130, 0}, {230, 0}, {230, 80}, {130, 80}};
constexpr int groupSize = 4;

QPointF truePose(const QPointF &p)
{
    const double a = 0.3 * M_PI / 180, s = 1.0005;
    return QPointF(s * (std::cos(a) * p.x() - std::sin(a) * p.y()) + 2.5,
                   s * (std::sin(a) * p.x() + std::cos(a) * p.y()) - 1.2);
}

QByteArray sceneOf(const char *type)
{
    QByteArray s = R"js({"pixelsPerMM": 50, "noise": 2, "blur": 0.7, "nominalExposureUs": 500000050,
      "sheet": {"angle": 0.3, "shiftX": 2.5, "shiftY": -1.2, "scale": 1.0005}, "marks": [)js";
    for (int i = 0; i < marks.size(); ++i)
        s += QByteArray(i ? "," : "") + "{\"type\": \"" + type +
            "\", \"x\": " + QByteArray::number(marks[i].x()) +
            ", \"y\": " + QByteArray::number(marks[i].y()) +
            ", \"diameter\": 3, \"size\": 3, \"lineWidth\": 0.5}";
    s +=
        R"js(], "cameras": {"hikvision": [{"model": "GE500", "serial": "S1", "width": 1280, "height": 960}]}})js";
    return s;
}

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// ms until the head stands at p.
double moveTo(const QPointF &p)
{
    KMotionManager *mm = KMotionManager::ins();
    QElapsedTimer t;
    t.start();
    mm->moveToXY(p);
    do
        QThread::msleep(1);
    while (std::fabs(mm->currentX() - p.x()) + std::fabs(mm->currentY() - p.y()) >= 0.1 &&
           t.elapsed() < 60000);
    return msSince(t);
}

// mm, the largest distance of a measured mark from where the sheet put it.
double worstMark()
{
    const QList<QPointF> actual = KAddNewFunction::ins()->actualNew();
    double worst = 0;
    for (int k = 0; k < marks.size(); ++k)
        worst = std::max(worst, QLineF(actual.value(k), truePose(marks[k])).length());
    return worst;
}

double worstCorner(int group, int first)
{
    const QSharedPointer<CProjection> fit = KOutCProjection::ins()->projection(group);
    if (!fit)
        return NAN;
    double worst = 0;
    for (int k = first; k < first + groupSize; ++k)
        worst = std::max(worst, QLineF(fit->mapPoint(marks[k]), truePose(marks[k])).length());
    return worst;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QuietRun quiet;
    // The locator's models go to "../vision": that stays inside the run's folder.
    QDir().mkpath(QStringLiteral("data"));
    QDir::setCurrent(QStringLiteral("data"));
    const double clockScale = argc > 1 ? std::atof(argv[1]) : 1;
    mccsim_clock_mode(MCCSIM_CLOCK_REAL, clockScale > 0 ? clockScale : 1);
    mccsim_reset();
    QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    counts[1] = counts[2] = 1000;
    KDeviceConfig::ins()->set_countPerUnit(counts);
    KMotionManager::ins()->startThread();
    QThread::msleep(200);
    KLayerParameter::ins()->set_useAxisZ(false);
    KLayerParameter::ins()->set_notPrompting(true);

    KVisionView *view = KVisionView::ins();
    KModifyFunction *modify = KModifyFunction::ins();
    KAddNewFunction *facade = KAddNewFunction::ins();
    view->set_gamma(1);
    view->set_imgWidth(1280);
    view->set_imgHeight(960);
    view->set_pixelsPerMM(50);
    view->set_exposure(5000);
    view->set_refreshIndex(2);
    int order = 0;
    for (int i = 0; i < marks.size(); ++i) {
        KEntityPtr m(new KEntityCircle(marks[i].x(), marks[i].y(), 1.5, 0, false));
        m->setFlag(KEntity::Marked, true);
        m->setGroupId(1 + i / groupSize);
        m->cutOrder = ++order;
        KDocument::ins()->addEntity(m);
    }

    std::printf("clock scale %g; ms per mark (mean of %d) and per group fit\n", clockScale,
                int(marks.size()));
    std::printf("%-15s %9s %9s %9s %9s %9s %10s %12s %12s %12s\n", "marks", "bare", "move", "settle", "recogn.",
                "fit", "flow", "flow/bare", "corner mm", "mark mm");
    struct Kind
    {
        const char *name, *type;
        int typeIndex;
        bool locator;
    };
    const Kind kinds[] = {{"circle", "circle", 0, false},
                          {"cross", "cross", 1, false},
                          {"circle locator", "circle", 0, true},
                          {"cross locator", "cross", 1, true}};
    for (const Kind &kind : kinds) {
        char error[256];
        if (camsim_load_scene(sceneOf(kind.type).constData(), error, sizeof error) != 0) {
            std::fprintf(stderr, "scene: %s\n", error);
            return 1;
        }
        view->reconnect();
        view->set_typeIndex(kind.typeIndex);
        view->set_byHexsight(kind.locator);
        // The circle's size: its diameter for OpenCV, its radius for the locator.
        view->set_cmRadius(kind.locator ? 1.5 : 3);
        view->set_crossSize(3);
        view->set_lineWidth(0.5);
        view->set_crossRowWidth(0.5);
        view->set_crossColWidth(0.5);
        // The marks carry these settings: the flow loads them before each mark.
        for (const KEntityPtr &m : KDocument::ins()->markedEntities())
            m->setFlag(KEntity::Selected, true);
        modify->setCurrentMarkParame();
        for (const KEntityPtr &m : KDocument::ins()->markedEntities())
            m->setFlag(KEntity::Selected, false);
        modify->set_lastVisionType(kind.typeIndex);
        facade->set_theoryNew({});
        facade->resetMarkDisplay();

        // The bare moves between the marks' places.
        double bare = 0;
        for (const QPointF &p : marks)
            bare += moveTo(p);

        // The flow's pieces one by one.
        double move = 0, settle = 0, recognition = 0, fit = 0;
        KOutCProjection::ins()->clearJection();
        for (int t = 0; t < marks.size(); ++t) {
            facade->set_currentCutGP(1 + t / groupSize);
            move += moveTo(modify->markCameraPosition(t / groupSize, t));
            QElapsedTimer s;
            s.start();
            QThread::msleep(ulong(view->identifyWaitTime() + 10));
            settle += msSince(s);
            QElapsedTimer r;
            r.start();
            modify->identifyAt(t, 1 + t / groupSize, false);
            recognition += msSince(r);
            if (t % groupSize == groupSize - 1) {
                QElapsedTimer f;
                f.start();
                modify->currentGroupcalTransForm();
                fit += msSince(f);
            }
        }

        // The fits of the pieces against the truth, before the flow measures again.
        const double corner = std::max(worstCorner(1, 0), worstCorner(2, groupSize));
        const double markError = worstMark();

        // The whole flow as the page runs it, from the marks' drawing places.
        facade->set_actualNew(facade->theoryNew());
        moveTo(QPointF(0, 0));
        QElapsedTimer whole;
        whole.start();
        modify->execAutoMarkLoc();
        while (view->isAutoMarkLoc() && whole.elapsed() < 300000) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        const double flow = msSince(whole);
        const double n = marks.size();
        std::printf("%-15s %9.1f %9.1f %9.1f %9.1f %9.1f %10.1f %12.2f %12.4f %12.4f\n", kind.name, bare / n,
                    move / n, settle / n, recognition / n, fit / 2, flow, flow / bare, corner, markError);
    }
    KMotionManager::ins()->closeDevice();
    KMotionManager::ins()->wait(5000);
    return 0;
}
