#pragma once

// The fixture of cutting jobs on the simulated card 1: a fresh card in the
// fast clock, 1000 counts per mm, the job run and waited for while the GUI
// thread serves its share, and the laser-on track held against the entities'
// cut paths.
#include "cuttertesting.h"
#include "cuttrack.h"
#include "jobtranscript.h"

#include "document/kdocument.h"
#include "document/kpolylineentity.h"
#include "motion/kmotionmanager.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"
#include "testsupport/waitfor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace motorjob {

inline constexpr double tolerance = 0.06; // mm: arcs are chords of 0.05 mm in the oracle, true arcs on the card
inline constexpr int cutLayer = 1;
inline constexpr int drillLayer = 2;

class MotorCutting : public CutterTest
{
protected:
    void SetUp() override
    {
        CutterTest::SetUp();
        restoreSettings();
        ASSERT_TRUE(openFastSimulatedCard());
        QList<double> counts = KDeviceConfig::ins()->countPerUnit();
        counts[1] = counts[2] = 1000;
        KDeviceConfig::ins()->set_countPerUnit(counts);
        KUserSetting::ins()->set_useMicroStep(false);
        KProcessParameter *p = KProcessParameter::ins();
        SET_LAYER_ENTRY(p, lineSpeed, cutLayer, 500.0);
        KLayerParameter::ins()->set_layerJumpSpeed(1000);
        KDocument::ins()->clear();
        cutter()->cuttingProcess().stopRequest = false;
        mccsim_record_clear();
    }
    void TearDown() override
    {
        if (cutter()->isRunning())
            cutter()->stop();
        waitFor([] { return !KCutter::ins()->cuttingProcess().isRunning() && !KCutter::ins()->isCutStoping(); });
        KDocument::ins()->clear();
        KMotionManager::ins()->closeCard();
        restoreSettings();
        mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
    }

    static void restoreSettings()
    {
        KLayerParameter::ins()->restoreDefaults();
        KProcessParameter::ins()->restoreDefaults();
        KUserSetting::ins()->restoreDefaults();
        noMarkGroups();
    }

    // Waits, serving the GUI thread's share of the job, until condition holds.
    template<typename Condition> static bool waitFor(Condition condition)
    {
        return ::waitFor(condition);
    }

    // Runs a job that ends by itself; true when it was accepted and ended.
    // Accepted is seen as it happens: a job refused on its own thread may be
    // over before this thread looks at isRunning.
    template<typename Start> bool runJob(Start start)
    {
        mccsim_record_clear();
        std::atomic<bool> accepted {false};
        const QMetaObject::Connection seen =
            QObject::connect(KCutter::ins(), &KCutter::isRunningChanged, [&accepted] {
                if (KCutter::ins()->isRunning())
                    accepted = true;
            });
        start();
        const bool ended = waitFor([&accepted] {
            return accepted && !KCutter::ins()->isRunning() && !KCutter::ins()->cuttingProcess().isRunning();
        });
        QObject::disconnect(seen);
        return ended;
    }

    static KEntityPtr onLayer(KEntity *e, int layer = cutLayer)
    {
        KEntityPtr p(e);
        p->setLayer(layer);
        return p;
    }

    static KEntityPtr rectangle(double x, double y, double w, double h)
    {
        return onLayer(new KEntityPolyline({{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}, {x, y, 0}}));
    }

    // A cut job of the document's entities on card 1; true when it ended.
    bool cutDocument(const KEntityList &entities)
    {
        for (const KEntityPtr &e : entities)
            KDocument::ins()->addEntity(e);
        return runJob([this] { cutter()->cut(); });
    }

    // Stops the running job on the stepped card and waits for its end; then
    // the laser is off and no program line came after the stop.
    void stopAndExpectSilence()
    {
        // The request first: a line the job sent before it is not after the
        // stop, however long the job thread ran on before the stop came.
        cutter()->cuttingProcess().requestStop();
        const int atStop = jobtranscript::entries().size();
        cutter()->stop();
        ASSERT_TRUE(waitFor([] {
            mccsim_advance_us(1000);
            return !KCutter::ins()->cuttingProcess().isRunning() && !KCutter::ins()->isCutStoping();
        }));
        mccsim_advance_us(100000);
        EXPECT_EQ(mccsim_laser_on(1, 1), 0) << "laser off after the stop";
        const QList<jobtranscript::Entry> heard = jobtranscript::entries();
        for (int i = atStop; i < heard.size(); ++i)
            EXPECT_NE(heard.at(i).kind, MCCSIM_REC_LINE)
                << "program line after the stop: " << qPrintable(heard.at(i).text);
    }

    static std::vector<cuttrack::Run> expectedRuns(const KEntityList &entities, int passes)
    {
        std::vector<cuttrack::Run> runs;
        const double tol = KUserSetting::ins()->splineToPolylineTol();
        for (const KEntityPtr &e : entities) {
            const std::vector<cuttrack::Run> own = cuttrack::laserRuns(e->cutPathWithTolerance(tol), tol);
            for (int i = 0; i < passes; ++i)
                runs.insert(runs.end(), own.begin(), own.end());
        }
        return runs;
    }

    // Every laser-on piece is the matching run, in order and direction.
    static void expectTrackRuns(const std::vector<cuttrack::Run> &expected)
    {
        const std::vector<cuttrack::Piece> pieces = cuttrack::trackPieces();
        ASSERT_EQ(pieces.size(), expected.size()) << "laser-on pieces against laser-on runs";
        for (size_t i = 0; i < pieces.size(); ++i) {
            const QString problem = cuttrack::compare(pieces[i].points, expected[i], tolerance);
            EXPECT_TRUE(problem.isEmpty()) << "run " << i << ": " << qPrintable(problem);
        }
        const QString property = cuttrack::laserOnlyWhereCut(expected, tolerance);
        EXPECT_TRUE(property.isEmpty()) << qPrintable(property);
    }
};

} // namespace motorjob
