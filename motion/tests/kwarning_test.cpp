// The warning service's blocking question: answered through the interface's
// box slot, on the GUI thread and from a worker, and never waiting for ever.
#include "motion/kwarning.h"

#include "settings/koperatornotice.h"
#include "testsupport/logcapture.h"
#include "testsupport/waitfor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <tuple>

namespace kwarning_test {
namespace {

// Answers question boxes with a fixed button and keeps what was asked.
class AnsweringBoxes : public KOperatorNotice
{
public:
    std::atomic<int> answer {0x4000};
    QList<std::tuple<QString, QString, int>> asked; // title, text, buttons

    void informationBox(const QString &, const QString &) override { }
    void warning(const QString &, int) override { }
    int questionBox(const QString &title, const QString &text, int buttons) override
    {
        asked.append({title, text, buttons});
        return answer;
    }
};

class WarningQuestion : public testing::Test
{
protected:
    void SetUp() override
    {
        KOperatorNotice::install(&boxes);
        QObject::disconnect(warning(), &KWarning::notifyBoxYesNo, nullptr, nullptr);
        QObject::disconnect(warning(), &KWarning::notifyBoxYes, nullptr, nullptr);
        warning()->set_btRet(0);
    }
    void TearDown() override { KOperatorNotice::install(nullptr); }

    static KWarning *warning() { return KWarning::ins(); }

    // Wires the questions to the box slots the way the interface's connector does.
    void connectInterface(Qt::ConnectionType type = Qt::AutoConnection)
    {
        QObject::connect(
            warning(), &KWarning::notifyBoxYesNo, &m_context,
            [](const QString &text) { KWarning::ins()->showMessageBoxYesNo(text); }, type);
        QObject::connect(
            warning(), &KWarning::notifyBoxYes, &m_context,
            [](const QString &text) { KWarning::ins()->showMessageBoxYes(text); }, type);
    }

    AnsweringBoxes boxes;

private:
    QObject m_context;
};

TEST_F(WarningQuestion, guiThreadQuestionIsAnsweredInsideTheSignal)
{
    connectInterface();
    struct Case
    {
        int buttons;
        int pressed;
    };
    for (const Case c : {Case {81920, 16384}, Case {81920, 65536}, Case {1024, 16384}}) {
        boxes.asked.clear();
        boxes.answer = c.pressed;
        warning()->waitSelect(c.buttons, QStringLiteral("继续吗"));
        EXPECT_TRUE(warning()->btIsEnter());
        EXPECT_EQ(warning()->btRet(), c.pressed);
        ASSERT_EQ(boxes.asked.size(), 1);
        EXPECT_EQ(std::get<0>(boxes.asked.first()), "提示");
        EXPECT_EQ(std::get<1>(boxes.asked.first()), "继续吗");
        EXPECT_EQ(std::get<2>(boxes.asked.first()), c.buttons == 1024 ? 16384 : 81920);
    }
}

TEST_F(WarningQuestion, otherButtonSetsReturnAtOnceWithTheAnswerUntouched)
{
    connectInterface();
    warning()->set_btRet(16384);
    warning()->waitSelect(0x800, QStringLiteral("?"));
    EXPECT_TRUE(warning()->btIsEnter());
    EXPECT_EQ(warning()->btRet(), 16384);
    EXPECT_TRUE(boxes.asked.isEmpty());
}

// Without an interface, or with one that cannot answer on this thread, the
// asker would sleep for ever; it is answered No and the reason logged.
TEST_F(WarningQuestion, questionNobodyCanAnswerIsAnsweredNo)
{
    for (const bool queuedToItself : {false, true}) {
        if (queuedToItself)
            connectInterface(Qt::QueuedConnection);
        warning()->set_btRet(16384);
        LogCapture logged;
        // Returning at all is the answer: the asker would otherwise sleep for ever.
        warning()->waitSelect(KWarning::yesNoButtons, QStringLiteral("删除吗"));
        EXPECT_TRUE(warning()->btIsEnter());
        EXPECT_EQ(warning()->btRet(), KWarning::noButton) << queuedToItself;
        EXPECT_TRUE(logged.contains("删除吗")) << queuedToItself;
        // Drain the late queued answer before the next case.
        QCoreApplication::processEvents();
    }
}

TEST_F(WarningQuestion, workerWaitsUntilTheGuiThreadAnswers)
{
    connectInterface();
    boxes.answer = KWarning::yesButton;
    std::atomic<int> seen {0};
    std::atomic<bool> done {false};
    QThread *worker = QThread::create([&] {
        KWarning::ins()->waitSelect(KWarning::yesNoButtons, QStringLiteral("开始切割吗"));
        seen = KWarning::ins()->btRet();
        done = true;
    });
    worker->start();
    waitFor([&] { return done.load(); });
    worker->wait();
    delete worker;
    ASSERT_TRUE(done) << "the worker never saw the answer";
    EXPECT_EQ(seen, KWarning::yesButton);
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(std::get<1>(boxes.asked.first()), "开始切割吗");
}

} // namespace
} // namespace kwarning_test
