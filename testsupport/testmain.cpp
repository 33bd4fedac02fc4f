// The main of every test executable: offscreen Qt, one fresh temporary
// working folder per test, and the log capture's message handler.
#include "logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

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

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    installTestMessageHandler();
    testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new WorkingFolderListener);
    return RUN_ALL_TESTS();
}
