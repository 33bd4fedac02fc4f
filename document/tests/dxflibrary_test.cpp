#include "dxffixtures.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <map>

namespace dxflibrary_test {

using namespace dxffixtures;

// The DXF library of the CAD package on this system (about 1300 drawings by
// many hands) imports without a crash or a hang, and the curves counted by
// type agree with an independent reader's count of the same file.
TEST(DxfLibrary, ImportsAndCountsAgreeWithAnIndependentReader)
{
    const QString root = QStringLiteral("/usr/share/librecad/library");
    QStringList files;
    QDirIterator it(root, {"*.dxf", "*.DXF"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    if (files.isEmpty())
        GTEST_SKIP() << "no DXF library under " << root.toStdString();
    files.sort();

    QProcess census;
    census.start(python(), QStringList {script("census.py")} + files);
    // Its length is the machine's: a busy one reads 1300 drawings for many
    // minutes, so no limit of ours; the script only reads files.
    ASSERT_TRUE(census.waitForFinished(-1));
    ASSERT_EQ(census.exitCode(), 0) << census.readAllStandardError().constData();
    const QJsonObject expected = QJsonDocument::fromJson(census.readAllStandardOutput()).object();

    int compared = 0;
    int mismatched = 0;
    qint64 entities = 0;
    qint64 slowestMs = 0;
    QString slowest;
    for (const QString &file : qAsConst(files)) {
        QElapsedTimer timer;
        timer.start();
        bool read = false;
        const KEntityList imported = importFile(file, &read);
        if (timer.elapsed() > slowestMs) {
            slowestMs = timer.elapsed();
            slowest = file;
        }
        EXPECT_TRUE(read) << file.toStdString();
        entities += imported.size();
        const QJsonObject want = expected.value(file).toObject();
        if (want.contains("error"))
            continue; // the independent reader cannot take it; only the import itself is checked
        std::map<int, int> got;
        for (const KEntityPtr &e : imported)
            ++got[e->type()];
        std::map<int, int> wanted;
        for (auto w = want.begin(); w != want.end(); ++w)
            wanted[w.key().toInt()] = w.value().toInt();
        ++compared;
        if (got != wanted) {
            ++mismatched;
            std::string text;
            for (const auto &[type, n] : wanted)
                text +=
                    " " + std::to_string(type) + ":" + std::to_string(n) + "/" + std::to_string(got[type]);
            ADD_FAILURE() << file.toStdString() << " type:expected/imported" << text;
        }
    }
    std::printf("%d DXF files imported (%lld entities), %d compared by type with the independent reader, "
                "%d differ; slowest %lld ms (%s)\n",
                int(files.size()), entities, compared, mismatched, slowestMs, qPrintable(slowest));
    EXPECT_GT(compared, files.size() * 9 / 10);
}

} // namespace dxflibrary_test
