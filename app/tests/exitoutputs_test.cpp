// What the ordinary shutdown leaves on card 1's outputs, of the lasers on by
// hand and of the flying workers. The shutdown ends the services for good, so it runs in a child
// process of its own (gtest's threadsafe death-test style starts this test
// afresh there), which reports what it finds on its error stream.
#include "app/kapplicationshell.h"
#include "app/kquitsignals.h"
#include "cutting/kcutter.h"
#include "devices/klaseralltyep.h"
#include "document/kdocument.h"
#include "document/klineentity.h"
#include "motion/kmotionmanager.h"
#include "motion/tests/cardtesting.h"
#include "motion/tests/flyjobtesting.h"
#include "platform/mccdll/mccsim.h"
#include "settings/koperatornotice.h"
#include "startedscenario.h"

#include <csignal>

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

namespace {

constexpr unsigned generalOff = 1u << 5 | 1u << 6 | 1u << 8 | 1u << 9 | 1u << 10;
constexpr unsigned extendedOff = 1u << 5 | 1u << 11;

// In the child: its own working folder (the shutdown writes its settings
// files there, not where the test program was started) and the fast simulated
// card 1, linked; a child that cannot have both ends with code 1.
class Child
{
public:
    Child()
    {
        if (!m_folder.isValid() || !QDir::setCurrent(m_folder.path())) {
            std::fprintf(stderr, "no working folder\n");
            std::exit(1);
        }
        mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
        mccsim_reset();
    }
    void openCard()
    {
        if (!KMotionManager::ins()->openCard(QStringLiteral("192.6.6.6"), 5000)) {
            std::fprintf(stderr, "card not linked\n");
            m_folder.remove();
            std::exit(1);
        }
    }
    [[noreturn]] void leave()
    {
        QDir::setCurrent(QDir::tempPath());
        m_folder.remove(); // exit() runs no destructor of this frame
        std::exit(0);
    }

private:
    QTemporaryDir m_folder;
};

// In the child: bex_ra's outputs on, the shutdown, then the outputs that are
// still on among them.
[[noreturn]] void shutDownAndReport()
{
    Child child;
    KCutter::ins()->set_customerName(QStringLiteral("bex_ra"));
    child.openCard();
    KMotionManager::ins()->setOutputState(int(generalOff));
    KMotionManager::ins()->setExOutputState(int(extendedOff));
    shell::shutdown();
    unsigned general = 0;
    unsigned extended = 0;
    mccsim_get_output(1, MCCSIM_WORD_GP, &general);
    mccsim_get_output(1, MCCSIM_WORD_L32, &extended);
    std::fprintf(stderr, "still on: %x %x\n", general & generalOff, extended & extendedOff);
    child.leave();
}

// In the child: a MOPA machine's crash path; what card 1 got of the lasers' offs.
[[noreturn]] void crashOnAMopaMachine()
{
    Child child;
    KLaserAllTyep::ins()->set_laserTypeInde(KLaserAllTyep::Mopa);
    child.openCard();
    const int from = cardtesting::commandCount(1);
    shell::emergencyShutdown();
    const QStringList offs = cardtesting::commandsSince(1, from).filter(
        QRegularExpression(QStringLiteral("^(SPWM2? CLOSE|FLC PA)")));
    std::fprintf(stderr, "card: %s\n", qPrintable(offs.join(QLatin1Char('|'))));
    child.leave();
}

int linkedManagers()
{
    int linked = 0;
    for (int n = 0; n < UseCTolvaneMgr::Managers; ++n) {
        CTolvaneMgr *mgr = UseCTolvaneMgr::ins()->manager(n);
        linked += mgr && mgr->device().nLinked;
    }
    return linked;
}

// In the child: a start without QML builds the flying-scan managers from the
// start-up timer; a flight runs on one of them when the shutdown comes.
[[noreturn]] void flyAndShutDown()
{
    Child child;
    child.openCard();
    KMotionManager::ins()->getResponse(QStringLiteral("a"));
    shell::scheduleStartupStep();
    cardtesting::waitFor([] { return UseCTolvaneMgr::ins()->manager(UseCTolvaneMgr::Managers - 1); });
    std::fprintf(stderr, "linked managers: %d\n", linkedManagers());
    CTolvaneMgr *mgr = UseCTolvaneMgr::ins()->manager(1);
    std::fprintf(stderr, "flying: %d\n", int(mgr && flyjobtesting::holdAFlight(mgr, 1)));
    shell::shutdown();
    std::fprintf(stderr, "after shutdown: %d managers, %d kept\n", linkedManagers(),
                 UseCTolvaneMgr::ins()->lingering());
    child.leave();
}

// In the child: the program started with laser type (and mode), its source
// switched on by hand in the laser dialog, then ended by SIGTERM as main()
// ends it; what card 1 and the laser's port got after the switch.
void laserOnThenSigterm(int type, int mode)
{
    auto *peer = new PtyPeer; // never destroyed: the child ends without destructors
    peer->setStatusReply(QByteArray("STA:0\r"));
    const QByteArray laser = QStringLiteral(R"({"laserTypeInde": %1, "laserContryM": %2, "currentPortName": "%3"})")
                                 .arg(type)
                                 .arg(mode)
                                 .arg(peer->slavePath())
                                 .toUtf8();
    runStarted({{"Laser.json", laser}},
               [peer, type](StartedProgram &p) {
                   if (type == KLaserAllTyep::Hchd) {
                       ASSERT_TRUE(waitFor([] { return KLaserAllTyep::ins()->statusKnown(); }));
                   }
                   QMetaObject::invokeMethod(p.window, "openDialog", Q_ARG(QVariant, QStringLiteral("LaserDialog.qml")));
                   processEventsFor(50);
                   const int from = cardtesting::commandCount(1);
                   ASSERT_TRUE(StartedProgram::click(p.control("dialog:LaserDialog.qml", "openLaser1")));
                   ASSERT_EQ(KCutter::ins()->heldAction(), QStringLiteral("手动激光"));
                   const int port = peer->received().size();

                   KQuitSignals quit;
                   std::raise(SIGTERM);
                   QCoreApplication::exec();
                   shell::shutdown();
                   std::fprintf(stderr, "card: %s\n", qPrintable(cardtesting::commandsSince(1, from)
                                                                    .filter(QStringLiteral("FLC PA"))
                                                                    .join(QLatin1Char(' '))));
                   if (type == KLaserAllTyep::Hchd) {
                       const QByteArray off = QByteArray::fromHex("010503EB0000"); // the source's switch off
                       const bool offFrame = waitFor([&] { return peer->received().mid(port).contains(off); });
                       std::fprintf(stderr, "port: %s\n", offFrame ? "off" : "-");
                   }
               },
               {peer->slavePath()});
}

// A box that stays open until the program's event loops end, as a modal box
// does at the program's end, and then answers no button.
class BoxOpenAtTheEnd : public KOperatorNotice
{
public:
    std::function<void()> whileOpen;
    void informationBox(const QString &, const QString &text) override { qInfo().noquote() << text; }
    void warning(const QString &text, int) override { qWarning().noquote() << text; }
    int questionBox(const QString &, const QString &, int) override
    {
        if (whileOpen)
            std::exchange(whileOpen, nullptr)();
        QEventLoop open;
        open.exec();
        return QMessageBox::NoButton;
    }
};

// In the child: a start whose homing question is open when SIGTERM comes;
// what started and what the log says.
void sigtermWhileTheStartAsks()
{
    runStarted({}, [](StartedProgram &p) {
        KDocument::ins()->addEntity(KEntityPtr(new KEntityLine(0, 0, 100, 0)));
        auto *box = new BoxOpenAtTheEnd; // never destroyed: the child ends without destructors
        KOperatorNotice::install(box);
        KQuitSignals quit;
        box->whileOpen = [] { std::raise(SIGTERM); };
        KCutter::ins()->askHomingAgain();
        int jobs = 0;
        QObject::connect(KCutter::ins(), &KCutterBase::isRunningChanged, [&jobs] {
            if (KCutter::ins()->isRunning())
                ++jobs;
        });
        const int from = cardtesting::commandCount(1);
        ASSERT_TRUE(StartedProgram::click(p.control("rightPanel", "startButton")));
        const QStringList sent = cardtesting::commandsSince(1, from);
        std::fprintf(stderr, "jobs: %d, homing: %d, buffer: %d\n", jobs, int(KMotionManager::ins()->homing()),
                     int(sent.contains(QStringLiteral("open buffer"))));
        shell::shutdown();
    });
}

} // namespace

// Fault: the program's end closed the start's open homing question, which
// was taken as "否": the job started on the way out.
TEST(ShellExit, ASigtermWhileTheStartAsksStartsNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(sigtermWhileTheStartAsks(), testing::ExitedWithCode(0),
                "回零提问未得到回答，回零和加工都未开始(.|\n)*jobs: 0, homing: 0, buffer: 0\n(.|\n)*" +
                    std::string(scenarioPassed));
}

// Fault: the program's end left a MOPA or HCHD source on that the operator
// had switched on by hand: the shutdown had no laser off, and the dialog's
// close came after card and port had closed.
TEST(ShellExit, ASigtermSwitchesOffTheLaserOnByHandWhileCardAndPortAnswer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(laserOnThenSigterm(KLaserAllTyep::Mopa, 0), testing::ExitedWithCode(0),
                "card: FLC PA,1 FLC PA,0\n(.|\n)*" + std::string(scenarioPassed));
    EXPECT_EXIT(laserOnThenSigterm(KLaserAllTyep::Hchd, 1), testing::ExitedWithCode(0),
                "port: off\n(.|\n)*" + std::string(scenarioPassed));
}

// Fault: the crash path closed the first PWM output only: the second and a
// MOPA source switched on by hand stayed on.
TEST(ShellExit, TheCrashPathSwitchesOffBothPwmOutputsAndTheMopaSource)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(crashOnAMopaMachine(), testing::ExitedWithCode(0),
                "card: SPWM CLOSE\\|SPWM2 CLOSE\\|FLC PA,0\n");
}

// Regression: the outputs were switched after card 1's link had closed, so they stayed on.
TEST(ShellExit, BexRasOutputsAreOffOnceTheProgramHasEnded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(shutDownAndReport(), testing::ExitedWithCode(0), "still on: 0 0");
}

TEST(ShellExit, AHeadlessStartBuildsTheFlyingManagersAndTheShutdownEndsTheirWorkers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(flyAndShutDown(), testing::ExitedWithCode(0),
                "linked managers: 12(.|\n)*flying: 1(.|\n)*after shutdown: 0 managers, 0 kept");
}
