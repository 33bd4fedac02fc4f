// What the shutdown says of curves that were changed and not exported: the
// curves live in memory only. The shutdown ends the services for good, so it
// runs in a child process (gtest's threadsafe death-test style starts this
// test afresh there), which reports what the log holds on its error stream.
#include "startedwindow.h"

#include "app/klogrecord.h"
#include "editor/kcursefilecommands.h"
#include "settings/kcursedatamodel.h"
#include "settings/kcursemanager.h"
#include "settings/kprocessparameter.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdio>
#include <cstdlib>

namespace {

// In the child: the layer page shows layer 5, "添加" changes its curve, an
// export when asked, the shutdown; then the rows of the log's database that
// warn of changed curves.
[[noreturn]] void editLayer5AndShutDown(bool exportFirst)
{
    KProcessParameter::ins()->set_layerCurrentIndex(5);
    KCurseDataModel::ins()->actBtnAdd();
    if (exportFirst) {
        KCurseDataModel::ins()->upload();
        cursefile::saveOneLayerCurseTo(QStringLiteral("layer5.zcp"), 5);
    }
    shell::shutdown();
    started::Program::engine.reset(); // as main() ends its engine after the shutdown
    int rows = 0;
    int naming5 = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(QDir(started::Program::folder).filePath(QLatin1String(KLogRecord::databaseFileName)));
        if (db.open()) {
            QSqlQuery query(QStringLiteral("select message from PranixLog where level = 1"), db);
            while (query.next()) {
                const QString message = query.value(0).toString();
                if (message.contains(QStringLiteral("速度曲线已修改但未导出"))) {
                    ++rows;
                    naming5 += message.contains(QStringLiteral("工艺5"));
                }
            }
        }
    }
    std::fprintf(stderr, "curve warnings: %d naming layer 5: %d\n", rows, naming5);
    std::exit(0);
}

} // namespace

TEST(CurveExit, AnEditThatWasNotExportedIsNamedInTheLog)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(editLayer5AndShutDown(false), testing::ExitedWithCode(0), "curve warnings: 1 naming layer 5: 1");
}

TEST(CurveExit, AnEditThenExportIsNotNamed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(editLayer5AndShutDown(true), testing::ExitedWithCode(0), "curve warnings: 0 naming layer 5: 0");
}
