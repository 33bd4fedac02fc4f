// The main of every test executable: offscreen Qt, one fresh temporary
// working folder per test, the log capture's message handler, and the check
// that fails a test during which a command was sent without a flow's ticket.
#include "logcapture.h"
#include "untaggedsends.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <utility>

#ifdef PRANIX_TEST_GUI
// The application the program runs: QTest's mouse and key helpers take the
// instance as a QApplication wherever the widgets module is linked.
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

std::mutex untaggedMutex;
std::vector<std::string> untagged;

// Placed before the result printer: its failure belongs to the test that ends.
class UntaggedSendListener : public testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const testing::TestInfo &) override
    {
        for (const std::string &send : takeUntaggedSends())
            ADD_FAILURE() << "sent without a flow's ticket: " << send;
    }
};

class WorkingFolderListener : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo &) override
    {
        m_previous = QDir::currentPath();
        m_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_dir->isValid());
        QDir::setCurrent(m_dir->path());
    }
    void OnTestEnd(const testing::TestInfo &) override
    {
        QDir::setCurrent(m_previous);
        m_dir.reset();
    }

private:
    QString m_previous;
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace

std::vector<std::string> takeUntaggedSends()
{
    std::lock_guard<std::mutex> lock(untaggedMutex);
    return std::exchange(untagged, {});
}

// The program's flows report here (settings/flowticket.cpp).
extern "C" void pranix_test_untagged_send(const char *command, const char *thread, const char *flow)
{
    std::lock_guard<std::mutex> lock(untaggedMutex);
    untagged.push_back(std::string(command) + " (线程 " + thread + ", 流程 " + flow + ")");
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    installTestMessageHandler();
    testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    testing::TestEventListeners &listeners = testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new WorkingFolderListener);
    testing::TestEventListener *printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new UntaggedSendListener);
    if (printer)
        listeners.Append(printer);
    return RUN_ALL_TESTS();
}
