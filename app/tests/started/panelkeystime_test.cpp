// The touch panel's keys judged as they arrived, in the started program: a
// key that came while the window's thread was busy, before a stop of the
// pendant, begins nothing once the window reads it; without the stop it acts.
#include "machinestop.h"
#include "pendant.h"
#include "serialpeers.h"
#include "startedjob.h"
#include "startedwindow.h"

#include "jobstarts.h"
#include "motion/kwarning.h"
#include "ptypeer.h"

#include <QMessageBox>
#include <QRegularExpression>

#include <functional>
#include <vector>

#include <poll.h>

using namespace started;

namespace {

// A key of the panel: its frame, the label the panel logs for it, and the
// name its refusal gives; what card 1 gets when it acts, and its end.
struct PanelKey
{
    const char *what;
    const char *frame;
    const char *label;
    const char *refused; // "已停止，停止前的<refused>未执行"
    const char *acts; // a card-1 command it sends when it acts
    std::function<void(PtyPeer &)> end;
};

class PanelKeysAsPressed : public StartedWindow
{
protected:
    void SetUp() override
    {
        StartedWindow::SetUp();
        ASSERT_TRUE(waitFor(machineFree)) << qPrintable(KCutter::ins()->machineBusy());
        ASSERT_TRUE(m_panel.isOpen());
        ASSERT_TRUE(offerPorts({m_panel.slavePath()}));
        ASSERT_TRUE(connectTouchPanel(m_panel.slavePath()));
        KCutter::ins()->set_handleStepEneble(false);
    }
    void TearDown() override
    {
        pendantKeys(0);
        KCutter::ins()->stop();
        EXPECT_TRUE(waitFor(machineFree)) << qPrintable(KCutter::ins()->machineBusy());
        disconnectTouchPanel();
        serialports::setEnumerator({});
        KDocument::ins()->clear();
        StartedWindow::TearDown();
    }

    // Bytes at the panel's port that the program has not read yet.
    static bool bytesAtThePort()
    {
        pollfd port {int(KSerialPort::ins()->port().handle()), POLLIN, 0};
        return ::poll(&port, 1, 0) > 0 && (port.revents & POLLIN);
    }

    // The window's thread busy in an event of its own while frame comes from
    // the panel and, with stop, the pendant's key 13 stops the machine.
    void keyWhileWindowBusy(const char *frame, bool stop)
    {
        bool ran = false;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                m_panel.send(QByteArray::fromHex(frame));
                EXPECT_TRUE(waitWithoutEvents(bytesAtThePort));
                if (stop) {
                    const quint64 stops = KCutter::ins()->stopCount();
                    phbxsim_set_keys(13, 0);
                    EXPECT_TRUE(waitWithoutEvents([stops] { return KCutter::ins()->stopCount() > stops; }));
                }
                ran = true;
            },
            Qt::QueuedConnection);
        ASSERT_TRUE(waitFor([&ran] { return ran; }));
    }

    // What card 1 got from record from on that moves an axis, fires the laser
    // or opens a job's buffer.
    static QStringList actions(int from)
    {
        return cardtesting::commandsSince(1, from).filter(
            QRegularExpression(QStringLiteral("^(#\\d+j|SPWM OPEN|open buffer)")));
    }

    std::vector<PanelKey> keys()
    {
        return {
            {"开始", "5aa506830000010002", "开始", "开始", "open buffer",
             [](PtyPeer &) {
                 KCutter::ins()->stop();
                 EXPECT_TRUE(waitFor(machineFree)) << qPrintable(KCutter::ins()->machineBusy());
             }},
            {"a continuous jog", "5aa506830009010001", "X1右按下", "触摸屏点动", "#1j",
             [this](PtyPeer &peer) {
                 const int before = m_log.count(QStringLiteral("X1右松开"));
                 peer.send(QByteArray::fromHex("5aa50683000a010001"));
                 EXPECT_TRUE(waitFor([&] { return m_log.count(QStringLiteral("X1右松开")) > before; }));
                 EXPECT_TRUE(waitFor(machineFree)) << qPrintable(KCutter::ins()->machineBusy());
             }},
            {"the laser key", "5aa506830000010000", "激光", "点射", "SPWM OPEN",
             [](PtyPeer &) {
                 // The shot ends after its hold time.
                 EXPECT_TRUE(waitFor(machineFree)) << qPrintable(KCutter::ins()->machineBusy());
             }},
        };
    }

    PtyPeer m_panel;
};

// Fault: the panel's keys were judged when the busy window's thread read
// them: a "开始", a jog or the laser key pressed before a stop of the
// pendant started the job, moved or fired after it.
TEST_F(PanelKeysAsPressed, AKeyPressedBeforeAStopBeginsNothingThoughReadAfterIt)
{
    drawLine();
    for (const PanelKey &key : keys()) {
        for (const bool stop : {true, false}) {
            SCOPED_TRACE(std::string(key.what) + (stop ? ", the pendant's stop meanwhile" : ", no stop"));
            const QString label = QString::fromUtf8(key.label);
            const QString refused = QStringLiteral("已停止，停止前的%1未执行").arg(QString::fromUtf8(key.refused));
            const int labels = m_log.count(label);
            const int refusals = m_log.count(refused);
            const int from = cardtesting::commandCount(1);
            JobStarts jobs;
            ASSERT_NO_FATAL_FAILURE(keyWhileWindowBusy(key.frame, stop));
            EXPECT_TRUE(waitFor([&] { return m_log.count(label) > labels; })) << key.label;
            if (stop) {
                EXPECT_TRUE(pendantKeys(0));
                // Refused where the key is read, in one step with its label.
                EXPECT_TRUE(waitFor([&] { return m_log.count(refused) > refusals; })) << qPrintable(refused);
                EXPECT_EQ(m_log.count(refused), refusals + 1) << "logged once";
                EXPECT_TRUE(waitFor(machineFree)) << qPrintable(KCutter::ins()->machineBusy());
                EXPECT_EQ(actions(from), QStringList {});
                EXPECT_EQ(jobs.count, 0);
            } else {
                EXPECT_TRUE(waitFor([&] { return actions(from).filter(QLatin1String(key.acts)).size() > 0; }))
                    << qPrintable(cardtesting::commandsSince(1, from).join('|'));
                EXPECT_EQ(m_log.count(refused), refusals);
                key.end(m_panel);
            }
        }
    }
}

// Fault: a question opened inside a key's scope (the homing question of the
// panel's "开始") ran the window's other events carrying the key's ticket: a
// jog pressed there after a stop was refused as pressed before it.
TEST_F(PanelKeysAsPressed, APressWhileAKeysQuestionIsOpenIsJudgedAsItsOwn)
{
    drawLine();
    KOperatorNotice *shell = KOperatorNotice::current();
    QuestionNotice notice;
    notice.answer = QMessageBox::No;
    KOperatorNotice::install(&notice);
    KCutter::ins()->askHomingAgain();
    QObject *jog = control(loaded(QStringLiteral("rightPanel")), "jog:X+");
    ASSERT_NE(jog, nullptr);
    const int from = cardtesting::commandCount(1);
    JobStarts jobs;
    bool asked = false;
    notice.whileAsked = [&] {
        asked = true;
        EXPECT_TRUE(pendantPress(13));
        QMetaObject::invokeMethod(jog, "pressed");
        EXPECT_TRUE(waitFor([&] { return actions(from).filter(QStringLiteral("#1j")).size() > 0; }))
            << qPrintable(cardtesting::commandsSince(1, from).join('|'));
        QMetaObject::invokeMethod(jog, "released");
    };
    const int labels = m_log.count(QStringLiteral("开始"));
    m_panel.send(QByteArray::fromHex("5aa506830000010002"));
    EXPECT_TRUE(waitFor([&] { return m_log.count(QStringLiteral("开始")) > labels; }));
    EXPECT_TRUE(waitFor([&] { return asked; }));
    KOperatorNotice::install(shell);
    EXPECT_FALSE(m_log.contains(QStringLiteral("已停止，停止前的点动未执行")));
    EXPECT_TRUE(waitFor(machineFree)) << qPrintable(KCutter::ins()->machineBusy());
    EXPECT_EQ(jobs.count, 0) << "the start asked before the stop";
}

} // namespace
