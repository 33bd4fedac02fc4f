#pragma once

// The way out of a busy machine, as the started program's tests give it:
// the laser's and the touch panel's ports on pseudo-terminals, the machine
// free at the start, every way to stop, and the window's thread held busy.
#include "circlemarks.h"
#include "laserpage.h"
#include "machinestop.h"
#include "pendant.h"
#include "serialpeers.h"

#include "devices/kheightcontroller.h"
#include "motion/kmotionmanager.h"
#include "ptypeer.h"
#include "settings/klayerparameter.h"

#include <QMessageBox>

#include <functional>

namespace started {

constexpr int startInput = 1;
constexpr int emergencyInput = 7;

// What holds the machine, as a busy state: the entry of the job
// controller's list it holds, how the operator or the program enters it,
// what holds the machine then, and, once stopped, what he lets go of.
struct Busy
{
    const char *entry;
    const char *what;
    std::function<void()> enter;
    const char *busy; // the interlock's answer while it lasts
    int pendantKey = 0; // the pendant's key held down meanwhile
    std::function<void()> letGo = {}; // after the stop: the key or button released
    unsigned motors = 0; // card-1 motors it moves: none of them still moves after the stop
    // The homing veil covers the panel: its "停止回零" and the pendant's key
    // 18 stop it in place of "停止" and key 13.
    bool homing = false;
};

// A way to stop; a key of the pendant's that is down stays held.
struct Way
{
    const char *what;
    std::function<void(const Busy &)> stop;
    bool emergency = false; // released afterwards, the drives enabled again
    bool countsNoStop = false; // the homing veil's button ends the homing by itself
};

class WayOut : public LaserPage
{
protected:
    void SetUp() override
    {
        LaserPage::SetUp();
        ASSERT_TRUE(waitFor(machineFree)) << qPrintable(KCutter::ins()->machineBusy());
        ASSERT_TRUE(m_laser.isOpen() && m_panel.isOpen());
        m_laser.setStatusReply(QByteArray("STA:0\r"));
        ASSERT_TRUE(offerPorts({m_laser.slavePath(), m_panel.slavePath()}));
        ASSERT_TRUE(connectTouchPanel(m_panel.slavePath()));
        m_shellNotice = KOperatorNotice::current();
        KOperatorNotice::install(&m_notice);
    }
    void TearDown() override
    {
        KOperatorNotice::install(m_shellNotice);
        pendantKeys(0);
        KCutter::ins()->stop();
        EXPECT_TRUE(waitFor(machineFree)) << qPrintable(KCutter::ins()->machineBusy());
        mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
        disconnectTouchPanel();
        KHeightController::ins()->deInit();
        KHeightController::ins()->set_enable(false);
        KCutter::ins()->set_handleStepEneble(false);
        store(0, 0);
        KLaserAllTyep::ins()->portDisconnect();
        serialports::setEnumerator({});
        KDocument::ins()->clear();
        LaserPage::TearDown();
    }

    QObject *panel(const char *name) const { return control(loaded(QStringLiteral("rightPanel")), name); }

    // After the emergency stop: released, and the drives enabled again.
    static void releaseEmergency()
    {
        setInput(emergencyInput, false);
        EXPECT_TRUE(waitFor([] { return !KCutter::ins()->stopFlag(); }));
        KMotionManager::ins()->getResponse(QStringLiteral("a"));
    }

    // Every way to stop, from the operator's hands to an alarm.
    std::vector<Way> stopWays()
    {
        return {
            {"停止 (the homing veil's 停止回零 during homing)",
             [this](const Busy &b) {
                 click(b.homing ? control(m_window, "stopHomingButton") : panel("stopButton"));
             },
             false, true},
            {"the pendant's key 13 (key 18 during homing)",
             [](const Busy &b) {
                 const auto key = static_cast<signed char>(b.pendantKey);
                 EXPECT_TRUE(pendantKeys(key, b.homing ? 18 : 13) && pendantKeys(key));
             },
             false, true},
            {"the touch panel's stop", [this](const Busy &) { panelKey("5aa506830000010003", "停止"); }},
            {"the stop input", [](const Busy &) { pressInput(stopInput); }},
            {"the emergency-stop input",
             [](const Busy &) {
                 const quint64 stops = KCutter::ins()->stopCount();
                 setInput(emergencyInput, true);
                 EXPECT_TRUE(waitFor([stops] { return KCutter::ins()->stopCount() > stops; }));
                 EXPECT_TRUE(KCutter::ins()->stopFlag());
             },
             true},
            {"the height controller's alarm",
             [this](const Busy &) {
                 // Its stop follows its log line on the same thread.
                 const QString stopped = QStringLiteral("调高器报警停止");
                 const int before = m_log.count(stopped);
                 mccsim_hc_force_field(6, 1, 1); // a collision, in one status reply
                 EXPECT_TRUE(waitFor([&] { return m_log.count(stopped) > before; }));
             }},
        };
    }

    // A frame of the touch panel, once the panel has taken it: it logs each key.
    void panelKey(const char *hex, const char *logged)
    {
        const QString text = QString::fromUtf8(logged);
        const int before = m_log.count(text);
        m_panel.send(QByteArray::fromHex(hex));
        EXPECT_TRUE(waitFor([&] { return m_log.count(text) > before; })) << logged;
    }

    // The height controller on card 2, polled: its alarms stop the machine.
    void connectHeightController()
    {
        KHeightController *hc = KHeightController::ins();
        hc->set_enable(true);
        hc->init();
        hc->reconnect();
        ASSERT_TRUE(waitFor([hc] { return hc->isConnect() && hc->statusKnown(); }));
    }

    // The HCHD source in internal control, on its port, switched on by the laser dialog.
    void switchOnHchdByHand()
    {
        store(3, 1, m_laser.slavePath());
        ASSERT_TRUE(waitFor([] { return KLaserAllTyep::ins()->statusKnown(); }));
        click(control(m_dialog, "openLaser1"));
        ASSERT_TRUE(waitFor([] { return KCutter::ins()->machineBusy() == QStringLiteral("手动激光中"); }));
    }

    // The vision dialog's identification of a mark the camera misses, waiting
    // for the operator to centre it by hand.
    void identifyByHand()
    {
        findCircleMarksOf3mm();
        KDocument::ins()->clear();
        placeMarks({QPointF(0, 0)});
        m_notice.handAnswer = true;
        click(control(openDialog("VisionDialog.qml"), "visionAutoIdentify"));
        ASSERT_TRUE(waitFor([] { return KCutter::ins()->handAlignment(); }));
    }

    // The questions as the operator answers them; a missed mark, "手动" where asked.
    using Notice = HandNotice;

    PtyPeer m_laser; // the HCHD source's serial port
    PtyPeer m_panel; // the touch panel
    Notice m_notice;
    KOperatorNotice *m_shellNotice = nullptr;
    int m_focusLines = 0;
};

// Waits without serving the window's events: its thread stays busy meanwhile.
template<typename F> bool whileWindowBusy(F condition)
{
    return waitWithoutEvents(condition);
}

// The pendant's key down (0: none) until its poller has handled it, the
// window's thread kept busy.
inline bool pendantKeyUnserved(signed char key)
{
    const int reads = phbxsim_calls(PHBXSIM_XGETINPUT);
    phbxsim_set_keys(key, 0);
    return whileWindowBusy([reads] { return phbxsim_calls(PHBXSIM_XGETINPUT) > reads + 2; });
}

} // namespace started
