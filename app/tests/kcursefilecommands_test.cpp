/*
 * Checks that one layer's curves survive a trip through a file, that a malformed file is refused,
 * and that a file name is proposed from the document's path. The fixture copies both curves of the
 * layer out of the shared manager before a test and writes them back afterwards, so edits do not
 * reach the next test. The boolean passed to the manager picks the frequency curve when true and
 * the power curve when false.
 */
#include "editor/kcursefilecommands.h"

#include "settings/kcursemanager.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

constexpr int layer = 3;

// Puts back the curves of the layer a test changes.
class CurveFile : public testing::Test
{
protected:
    void SetUp() override
    {
        m_freq = KCurseManager::ins()->curseData(layer, true);
        m_power = KCurseManager::ins()->curseData(layer, false);
    }
    void TearDown() override
    {
        KCurseManager::ins()->setCurseData(layer, true, m_freq);
        KCurseManager::ins()->setCurseData(layer, false, m_power);
    }

private:
    KCurseData m_freq;
    KCurseData m_power;
};

} // namespace

TEST_F(CurveFile, ExportThenImportBringsTheLayersCurvesBack)
{
    KCurseData edited;
    edited.points = {QPointF(0.0, 0.1), QPointF(0.5, 0.7), QPointF(1.0, 0.9)};
    ASSERT_TRUE(KCurseManager::ins()->setCurseData(layer, true, edited));
    ASSERT_TRUE(cursefile::saveOneLayerCurseTo(QStringLiteral("plate.zcp"), layer));

    // Overwritten with an empty curve first; otherwise the comparison would pass even if loading
    // did nothing.
    ASSERT_TRUE(KCurseManager::ins()->setCurseData(layer, true, KCurseData()));
    ASSERT_TRUE(cursefile::loadOneLayerCurseFrom(QStringLiteral("plate.zcp"), layer));
    EXPECT_EQ(KCurseManager::ins()->curseData(layer, true).points, edited.points);
}

TEST_F(CurveFile, AFileThatIsNotJsonIsReportedAndChangesNothing)
{
    const KCurseData before = KCurseManager::ins()->curseData(layer, true);
    QFile file(QStringLiteral("broken.zcp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Ends inside the array, so parsing must fail.
    file.write("{ \"fs\": [");
    file.close();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cursefile::loadOneLayerCurseFrom(QStringLiteral("broken.zcp"), layer));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(cursefile::parseFailedText), std::string::npos);
    EXPECT_EQ(KCurseManager::ins()->curseData(layer, true), before);
}

TEST(CurveFileName, ProposedNameIsTheDocumentWithoutItsSuffix)
{
    EXPECT_EQ(cursefile::proposedName(QStringLiteral("/home/op/parts/plate.zkc")),
              QStringLiteral("/home/op/parts/plate"));
    EXPECT_EQ(cursefile::proposedName(QStringLiteral("a.zkc")), QStringLiteral("a"));
    // An empty path stays empty.
    EXPECT_EQ(cursefile::proposedName(QString()), QString());
}
