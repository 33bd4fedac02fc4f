#include "documentfixture.h"

#include "document/documentfile.h"
#include "document/kcircleentity.h"
#include "testsupport/logcapture.h"

#include <QFile>

namespace documentfile_test {
namespace {

class DocumentFileOpenSave : public DocumentFixture
{
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        KCutter::ins()->set_fileUrl(QString());
        KUserSetting::ins()->set_isCutCube(false);
        KUserSetting::ins()->set_cubeRadius(5);
    }

    static QList<int> cutOrders(const KEntityList &entities)
    {
        QList<int> out;
        for (const KEntityPtr &e : entities)
            out.append(e->cutOrder);
        return out;
    }

    static void writeBytes(const QString &name, const QByteArray &bytes)
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// Written in cut order and renumbered; read back numbered in file order,
// with the job options.
TEST_F(DocumentFileOpenSave, SaveAndOpenADocumentFile)
{
    LogCapture log;
    const KEntityPtr a = added(line(0, 0, 1, 0, 1, 7));
    const KEntityPtr b = added(line(0, 0, 2, 0, 2, 3));
    const KEntityPtr c = added(line(0, 0, 3, 0, 0, 5)); // layer 0 is saved too
    KUserSetting::ins()->set_isCutCube(true);
    ASSERT_TRUE(saveDocument("job.ZKC"));
    EXPECT_TRUE(log.contains("保存成功"));
    EXPECT_EQ(cutOrders({b, c, a}), (QList<int> {1, 2, 3}));

    KUserSetting::ins()->set_isCutCube(false);
    doc()->clear();
    ASSERT_TRUE(openDocument("job.ZKC"));
    EXPECT_EQ(KCutter::ins()->fileUrl(), "job.ZKC");
    const KEntityList back = doc()->orderedEntities();
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0]->endPoint(), QPointF(2, 0));
    EXPECT_EQ(back[1]->layer(), 0);
    EXPECT_EQ(back[2]->endPoint(), QPointF(1, 0));
    EXPECT_TRUE(KUserSetting::ins()->isCutCube());
}

// A file that does not read leaves the drawing, fileUrl and settings as
// they were, and says so.
TEST_F(DocumentFileOpenSave, FailedOpenKeepsTheDrawing)
{
    added(line(0, 0, 1, 1));
    added(line(0, 0, 2, 2));
    KCutter::ins()->set_fileUrl("before.zkc");
    writeBytes("text.zkc", "this is not CBOR");
    writeBytes("drawing.txt", "0\nEOF\n");
    for (const QString path : {"text.zkc", "missing.zkc", "missing.dxf", "drawing.txt"}) {
        LogCapture log;
        EXPECT_FALSE(openDocument(path));
        EXPECT_TRUE(log.contains("打开文件失败")) << path.toStdString();
        EXPECT_EQ(doc()->count(), 2) << path.toStdString();
        EXPECT_EQ(KCutter::ins()->fileUrl(), "before.zkc");
    }
}

// An empty "extends" object resets the job options to their file defaults.
TEST_F(DocumentFileOpenSave, EmptyJobOptions)
{
    KUserSetting::ins()->set_isCutCube(true);
    writeBytes("empty.zkc", QByteArray::fromHex("a167657874656e6473a0")); // {"extends": {}}
    ASSERT_TRUE(openDocument("empty.zkc"));
    EXPECT_FALSE(KUserSetting::ins()->isCutCube());
    EXPECT_EQ(KUserSetting::ins()->cubeRadius(), 0);
    EXPECT_EQ(doc()->count(), 0);
}

// DXF by extension in either case; layer names replace the old ones.
TEST_F(DocumentFileOpenSave, SaveAndOpenDxf)
{
    KEntityPtr circle(new KEntityCircle(5, 5, 2, 0, false));
    circle->setLayer(3);
    added(circle);
    added(line(0, 0, 4, 0, 2));
    LogCapture log;
    ASSERT_TRUE(saveDocument("out.DXF"));
    doc()->clear();
    ASSERT_TRUE(openDocument("out.DXF"));
    const KEntityList back = doc()->orderedEntities();
    ASSERT_EQ(back.size(), 2);
    // Layer names "2" and "3" in name order get 1 and 2.
    EXPECT_EQ(back[0]->type(), KEntity::LineType);
    EXPECT_EQ(back[0]->layer(), 1);
    EXPECT_EQ(back[1]->type(), KEntity::CircleType);
    EXPECT_EQ(back[1]->layer(), 2);
    EXPECT_EQ(doc()->layerNames().value("3"), 2);

    EXPECT_FALSE(saveDocument("no-folder/out.dxf"));
    EXPECT_FALSE(saveDocument("out.txt"));
    EXPECT_EQ(log.count("保存文件失败"), 2);
}

} // namespace
} // namespace documentfile_test
