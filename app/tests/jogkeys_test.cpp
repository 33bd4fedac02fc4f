// The pendant's and the touch panel's jog keys on the program's own start-up,
// the panel declared in the machine's file and speaking over its serial port:
// during a job every press is refused and leaves nothing behind, so that no
// release or bad frame stops an axis of the job; idle, they jog and their
// release stops the axis.
#include "devices/kserialport.h"
#include "document/kdocument.h"
#include "document/klineentity.h"
#include "motion/tests/cardtesting.h"
#include "started/pendant.h"
#include "startedscenario.h"

#include "testsupport/logcapture.h"

#include <QRegularExpression>

#include <functional>
#include <vector>

namespace {

// The jogs and axis stops card 1 was sent from record from on; a jog's
// length (the soft limits may shorten it) reduced to its sign.
QStringList jogsAndStops(int from)
{
    QStringList out =
        cardtesting::commandsSince(1, from).filter(QRegularExpression(QStringLiteral("^#\\d+(j:|JS)")));
    out.replaceInStrings(QRegularExpression(QStringLiteral("j:(-?)\\d+")), QStringLiteral("j:\\1"));
    return out;
}

// A frame from the panel, and the wait until the panel has taken it: it logs
// what each key is, and that a frame was bad.
void panelSends(PtyPeer &peer, LogCapture &log, const char *hex, const char *logged)
{
    const QString text = QString::fromUtf8(logged);
    const int before = log.count(text);
    peer.send(QByteArray::fromHex(hex));
    EXPECT_TRUE(waitFor([&] { return log.count(text) > before; })) << logged;
}

void jogKeysScenario(PtyPeer &peer, StartedProgram &p)
{
    KCutter *cutter = KCutter::ins();
    ASSERT_TRUE(waitFor([] { return KSerialPort::ins()->connectSucc(); })) << "the panel's port opens";
    LogCapture log;
    const auto pendant = [](bool stepping, std::function<bool()> keys) {
        return [stepping, keys](PtyPeer &, LogCapture &) {
            KCutter::ins()->set_handleStepEneble(stepping);
            EXPECT_TRUE(keys());
        };
    };
    const auto panel = [](bool stepping, std::vector<std::pair<const char *, const char *>> frames) {
        return [stepping, frames](PtyPeer &peer, LogCapture &log) {
            KCutter::ins()->set_handleStepEneble(stepping);
            for (const auto &[hex, logged] : frames)
                panelSends(peer, log, hex, logged);
        };
    };
    struct Row
    {
        const char *what;
        std::function<void(PtyPeer &, LogCapture &)> keys;
    };
    const std::vector<Row> rows = {
        {"pendant, continuous X: press and release",
         pendant(false, [] { return started::pendantPress(19); })},
        {"pendant, a step of Y", pendant(true, [] { return started::pendantPress(21); })},
        {"pendant, a Z step", pendant(true, [] { return started::pendantPress(22); })},
        {"panel, continuous X: press and release",
         panel(false, {{"5aa506830009010001", "X1右按下"}, {"5aa50683000a010001", "X1右松开"}})},
        {"panel, continuous Y, a bad frame, the release",
         panel(false,
               {{"5aa50683000f010001", "Y1下按下"},
                {"ff00", "触摸屏数据帧格式错误，已丢弃"},
                {"5aa506830010010001", "Y1下松开"}})},
        {"panel, a step of X",
         panel(true, {{"5aa50683000b010001", "X1左按下"}, {"5aa50683000c010001", "X1左松开"}})},
        {"panel, a Z step", panel(true, {{"5aa506830000010005", "Z1上松开"}})},
    };

    // A job of many short lines, each held back by the card: it still cuts
    // while the keys are pressed.
    KDocument::ins()->clear();
    for (int i = 0; i < 400; ++i) {
        KEntityPtr line(new KEntityLine(10, 10 + i * 0.2, 30, 10 + i * 0.2));
        line->setMaskedFlags(KEntity::LayerMask, 1);
        KDocument::ins()->addEntity(line);
    }
    mccsim_fault_latency(1, MCCSIM_CLASS_P, 20000, 0, 1);
    const int lines = mccsim_record_count(1, MCCSIM_REC_LINE);
    ASSERT_TRUE(StartedProgram::click(p.control("rightPanel", "startButton")));
    ASSERT_TRUE(waitFor([lines] { return mccsim_record_count(1, MCCSIM_REC_LINE) > lines; }))
        << "the job cuts";
    const int during = mccsim_record_count(1, MCCSIM_REC_CMD);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        row.keys(peer, log);
    }
    EXPECT_TRUE(cutter->jobThreadRunning()) << "still cutting: the keys came during the job";
    EXPECT_EQ(jogsAndStops(during), QStringList {});
    EXPECT_TRUE(log.contains(QStringLiteral("加工中，手持盒点动被拒绝")));
    EXPECT_TRUE(log.contains(QStringLiteral("加工中，触摸屏点动被拒绝")));
    EXPECT_TRUE(log.contains(QStringLiteral("加工中，手动移动被拒绝")));
    ASSERT_TRUE(StartedProgram::click(p.control("rightPanel", "stopButton")));
    mccsim_fault_latency(1, MCCSIM_CLASS_P, 0, 0, 1);
    ASSERT_TRUE(waitFor([cutter] { return !cutter->jobThreadRunning() && cutter->machineBusy().isEmpty(); }));

    // Idle, a continuous jog of each goes, and its release stops it.
    cutter->set_handleStepEneble(false);
    int from = mccsim_record_count(1, MCCSIM_REC_CMD);
    ASSERT_TRUE(started::pendantKeys(19));
    EXPECT_TRUE(waitFor([from] { return jogsAndStops(from) == QStringList {"#1j:"}; }))
        << qPrintable(jogsAndStops(from).join(' '));
    ASSERT_TRUE(started::pendantKeys(0));
    EXPECT_TRUE(waitFor([from] {
        return jogsAndStops(from) == QStringList({"#1j:", "#1JS"});
    })) << qPrintable(jogsAndStops(from).join(' '));
    ASSERT_TRUE(waitFor([cutter] { return cutter->machineBusy().isEmpty(); }));
    from = mccsim_record_count(1, MCCSIM_REC_CMD);
    panelSends(peer, log, "5aa50683000b010001", "X1左按下");
    panelSends(peer, log, "5aa50683000c010001", "X1左松开");
    EXPECT_EQ(jogsAndStops(from), QStringList({"#1j:-", "#1JS"}));
}

} // namespace

TEST(JogKeys, DuringAJobTheyLeaveNoTraceAndIdleTheyJogAndStop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto *peer = new PtyPeer;
            runStarted({{KMachineSetting::fileName, R"({"existTouchScreen": true})"},
                        {"SerialPort.json",
                         R"({"autoReConnect": true, "sendUseASCII": false, "sendUseHex": true,)"
                         R"( "reciveUseASCII": false, "reciveUseHex": true})"}},
                       [peer](StartedProgram &p) { jogKeysScenario(*peer, p); }, {peer->slavePath()});
        },
        testing::ExitedWithCode(0), scenarioPassed);
}
