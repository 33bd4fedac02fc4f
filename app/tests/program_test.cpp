// Starts the program itself, as the operator does, in an empty folder.
#include "app/klogrecord.h"
#include "app/ksingleinstance.h"
#include "testsupport/waitfor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <csignal>
#include <functional>
#include <map>
#include <memory>

namespace {

// What the start-up step logs in a fresh folder (table 1's cut range is never
// set here): it runs in the event loop, after the main window loaded.
const QString startupStepLine = QStringLiteral("工作台1的加工范围没有设置");

// A copy of the program in "<test folder>/bin", so that its working folder
// "bin/data" starts empty, with a temporary folder of its own for the
// single-instance guard.
class Program : public testing::Test
{
protected:
    void SetUp() override
    {
        const QDir here(QDir::currentPath());
        ASSERT_TRUE(here.mkpath(QStringLiteral("bin")) && here.mkpath(QStringLiteral("tmp")));
        m_exe = here.absoluteFilePath(QStringLiteral("bin/Pranix"));
        // The built program lies beside this test program.
        const QDir built(QCoreApplication::applicationDirPath());
        ASSERT_TRUE(QFile::copy(built.filePath(QStringLiteral(PRANIX_PROGRAM)), m_exe));
        // The card and pendant libraries are loaded from the program's own folder.
        for (const char *library : {"libmccdll.so", "libPHBX.so"})
            QFile::copy(built.filePath(QLatin1String(library)),
                        here.absoluteFilePath(QStringLiteral("bin/") + QLatin1String(library)));
        m_data = here.absoluteFilePath(QStringLiteral("bin/data"));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_env.insert(QStringLiteral("TMPDIR"), here.absoluteFilePath(QStringLiteral("tmp")));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), here.absoluteFilePath(QStringLiteral("tmp")));
        // The shared libraries stay beside the built program.
        m_env.insert(QStringLiteral("LD_LIBRARY_PATH"), built.absolutePath());
        QFile::setPermissions(here.absoluteFilePath(QStringLiteral("tmp")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void TearDown() override
    {
        for (auto &process : m_started)
            endLeftover(process.get());
    }

    static void endLeftover(QProcess *process)
    {
        if (process->state() == QProcess::NotRunning)
            return;
        process->kill();
        process->waitForFinished(hangGuardMs);
    }

    QProcess *start()
    {
        m_startupSteps = startupSteps();
        m_started.push_back(std::make_unique<QProcess>());
        QProcess *process = m_started.back().get();
        process->setProcessEnvironment(m_env);
        process->setWorkingDirectory(QDir::currentPath());
        process->start(m_exe, QStringList());
        process->waitForStarted(hangGuardMs);
        return process;
    }

    QString data(const QString &name) const { return QDir(m_data).filePath(name); }
    QString databaseFile() const { return data(QString::fromLatin1(KLogRecord::databaseFileName)); }

    // The start-up steps logged so far in today's log file.
    int startupSteps() const
    {
        QFile log(data(QString::fromLatin1(KLogRecord::logFolderName) + QLatin1Char('/') +
                       KLogRecord::dailyFileName(QDate::currentDate())));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return QString::fromUtf8(log.readAll()).count(startupStepLine);
    }

    // Until the program last started runs: its window loaded and its event
    // loop ran the start-up step.
    void waitUntilRunning()
    {
        ASSERT_TRUE(waitFor([this] { return startupSteps() > m_startupSteps; }));
    }

    // Sends signal and waits for the exit. A program that does not end fails
    // the test and is killed, so that the next start meets no leftover.
    static void terminate(QProcess *process, int signal = SIGTERM)
    {
        ::kill(pid_t(process->processId()), signal);
        if (process->waitForFinished(hangGuardMs))
            return;
        ADD_FAILURE() << "no exit after signal " << signal;
        endLeftover(process);
    }

    QStringList loggedMessages() const
    {
        QStringList messages;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("program"));
            db.setDatabaseName(databaseFile());
            if (db.open()) {
                QSqlQuery query(QStringLiteral("select message from PranixLog"), db);
                while (query.next())
                    messages << query.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("program"));
        return messages;
    }

    // All the child wrote to stderr so far (sanitizer reports among it), to
    // show beside a failed expectation.
    QString errors(QProcess *process)
    {
        m_errors[process] += process->readAllStandardError();
        return QString::fromUtf8(m_errors[process]);
    }

    QString m_exe;
    QString m_data;
    std::map<QProcess *, QByteArray> m_errors;
    QProcessEnvironment m_env;
    std::vector<std::unique_ptr<QProcess>> m_started;
    int m_startupSteps = 0;
};

QJsonObject readJson(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

TEST_F(Program, StartsInAnEmptyFolderAndSavesOnSigterm)
{
    QProcess *program = start();
    waitUntilRunning();
    EXPECT_EQ(readJson(data(QStringLiteral("Pranix.json"))).keys(),
              QStringList({"deviceConfig", "laserDevice", "processParameter", "userSetting"}));

    terminate(program);
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << "SIGTERM ends the event loop, not the process";
    EXPECT_EQ(program->exitCode(), 0) << qPrintable(errors(program));
    // Written by the shutdown steps.
    EXPECT_TRUE(QFile::exists(data(QStringLiteral("KMachineSetting.json"))));
    EXPECT_TRUE(
        QFile::exists(data(QStringLiteral("log/")) + KLogRecord::dailyFileName(QDate::currentDate())));
    // The window loads without a single warning of its documents.
    const QStringList messages = loggedMessages();
    for (const QString &message : messages)
        EXPECT_FALSE(message.contains(QStringLiteral("qrc:/"))) << qPrintable(message);
    EXPECT_FALSE(errors(program).contains(QStringLiteral("qrc:/")));
}

// A quit signal at any moment of the start-up ends the program through its
// shutdown, at the moments the start-up shows from outside: the working folder
// made, the log opened, the main window's event loop running.
TEST_F(Program, ASigtermDuringStartUpEndsItCleanly)
{
    struct Moment
    {
        const char *what;
        std::function<bool()> reached;
    };
    const Moment moments[] = {
        {"working folder made", [this] { return QFileInfo(m_data).isDir(); }},
        {"log opened", [this] { return QFile::exists(databaseFile()); }},
        {"event loop running", [this] { return startupSteps() > m_startupSteps; }},
    };
    for (const Moment &m : moments) {
        SCOPED_TRACE(m.what);
        ASSERT_TRUE(QDir(m_data).removeRecursively());
        QProcess *program = start();
        ASSERT_TRUE(waitFor(m.reached));
        terminate(program);
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0) << qPrintable(errors(program));
        EXPECT_TRUE(QFile::exists(data(QStringLiteral("KMachineSetting.json")))) << "written by the shutdown";
    }
}

// The camera switch and the scale kept in the vision file survive a run of
// the program: read at start, written back at exit.
TEST_F(Program, TheVisionFileSurvivesARun)
{
    ASSERT_TRUE(QDir().mkpath(m_data));
    QFile file(data(QStringLiteral("PranixVision.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"js({"noUseCamera": true, "pixelsPerMM": 123.25})js");
    file.close();
    QProcess *program = start();
    waitUntilRunning();
    terminate(program);
    EXPECT_EQ(program->exitCode(), 0) << qPrintable(errors(program));
    const QJsonObject stored = readJson(data(QStringLiteral("PranixVision.json")));
    EXPECT_TRUE(stored.value(QStringLiteral("noUseCamera")).toBool());
    EXPECT_FALSE(stored.value(QStringLiteral("useSGvision")).toBool(true));
    EXPECT_EQ(stored.value(QStringLiteral("pixelsPerMM")).toDouble(), 123.25);
}

namespace {

void writeData(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QJsonObject layerSettings(const QString &mainFile)
{
    return readJson(mainFile).value("processParameter").toObject().value("EX").toObject();
}

} // namespace

// Fault: every start set "使用Z轴" from the machine variant, so the
// operator's choice was gone after a restart.
TEST_F(Program, UseOfTheZAxisSurvivesRestartsAndStaysOffWhereTheHeightControllerMovesZ)
{
    struct Case
    {
        const char *what;
        QByteArray cutterFile;
        bool saved;
        bool afterEachRun;
    };
    const Case cases[] = {
        {"ordinary, off", "{}", false, false},
        {"ordinary, on", "{}", true, true},
        {"TGQ, on", R"({"verType": "TGQ"})", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(m_data));
        writeData(data(QStringLiteral("Cutter.json")), c.cutterFile);
        writeData(data(QStringLiteral("Pranix.json")),
                  c.saved ? R"({"processParameter": {"EX": {"useAxisZ": true}}})"
                          : R"({"processParameter": {"EX": {"useAxisZ": false}}})");
        for (int run = 0; run < 2; ++run) {
            QProcess *program = start();
            waitUntilRunning();
            terminate(program);
            ASSERT_EQ(program->exitCode(), 0) << qPrintable(errors(program));
            EXPECT_EQ(layerSettings(data(QStringLiteral("Pranix.json"))).value("useAxisZ").toBool(),
                      c.afterEachRun)
                << "run " << run;
        }
    }
}

// Fault: a damaged machine settings file was replaced by defaults at exit,
// and the next start reset the layers' galvo work types without a word.
TEST_F(Program, ADamagedMachineSettingsFileCostsTheLayersNothingOverTwoRuns)
{
    ASSERT_TRUE(QDir().mkpath(m_data));
    const QByteArray damaged = "{\"currentMachineType\": ";
    writeData(data(QStringLiteral("KMachineSetting.json")), damaged);
    const QJsonArray galvo {0, 0, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; // layers 2-4
    writeData(data(QStringLiteral("Pranix.json")),
              QJsonDocument(QJsonObject {{"processParameter", QJsonObject {{"EX", QJsonObject {{"cutTypeIndex", galvo}}}}}})
                  .toJson());
    for (int run = 0; run < 2; ++run) {
        QProcess *program = start();
        waitUntilRunning();
        terminate(program);
        ASSERT_EQ(program->exitCode(), 0) << qPrintable(errors(program));
        EXPECT_EQ(layerSettings(data(QStringLiteral("Pranix.json"))).value("cutTypeIndex").toArray(), galvo)
            << "run " << run;
        QFile machine(data(QStringLiteral("KMachineSetting.json")));
        ASSERT_TRUE(machine.open(QIODevice::ReadOnly));
        EXPECT_EQ(machine.readAll(), damaged) << "left for the machine settings page";
    }
}

TEST_F(Program, ASecondInstanceLeavesAndAKilledFirstDoesNotBlockTheNext)
{
    QProcess *first = start();
    waitUntilRunning();

    QProcess *second = start();
    ASSERT_TRUE(second->waitForFinished(hangGuardMs));
    EXPECT_EQ(second->exitCode(), 255) << "main returns -1\n" << qPrintable(errors(second));
    EXPECT_TRUE(errors(second).contains(QString::fromUtf8(KSingleInstance::noticeText)));
    EXPECT_EQ(first->state(), QProcess::Running) << qPrintable(errors(first));

    first->kill(); // SIGKILL: the guard stays behind
    ASSERT_TRUE(first->waitForFinished(hangGuardMs));

    QProcess *third = start();
    waitUntilRunning();
    EXPECT_EQ(third->state(), QProcess::Running) << qPrintable(errors(third));
    terminate(third, SIGINT); // Ctrl+C in a terminal ends it as orderly
    EXPECT_EQ(third->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(third->exitCode(), 0) << qPrintable(errors(third));
}

TEST_F(Program, AMainWindowThatFailsEndsWithMinusOneAfterTheFullShutdown)
{
    // A broken module ahead of the system's in the program's "qml" folder.
    const QString module = QDir::current().absoluteFilePath(QStringLiteral("bin/qml/QtQuick/Layouts"));
    ASSERT_TRUE(QDir().mkpath(module));
    QFile qmldir(module + QStringLiteral("/qmldir"));
    ASSERT_TRUE(qmldir.open(QIODevice::WriteOnly));
    qmldir.write("module QtQuick.Layouts\nplugin missingplugin\n");
    qmldir.close();

    QProcess *program = start();
    ASSERT_TRUE(program->waitForFinished(hangGuardMs));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 255) << qPrintable(errors(program));
    EXPECT_TRUE(QFile::exists(data(QStringLiteral("KMachineSetting.json"))));
    // The log's last batch, written by the shutdown, holds the reason.
    bool reported = false;
    for (const QString &message : loggedMessages())
        reported = reported || message.contains(QStringLiteral("missingplugin"));
    EXPECT_TRUE(reported);
}
