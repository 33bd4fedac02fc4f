// The dialogs of the test pattern and of the support-point check offscreen:
// what they show, write and save.
#include "editor/tests/dialogfixture.h"
#include "settings/koperatornotice.h"
#include "testsupport/waitfor.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The page save's confirmation, taken instead of shown.
class Boxes : public KOperatorNotice
{
public:
    // Both kinds of box end up in one list, so an empty list means that neither was raised.
    QStringList texts;
    void informationBox(const QString &, const QString &text) override { texts << text; }
    void warning(const QString &text, int) override { texts << text; }
};

// The dialogs work on the one KCutter of the process and on its file, so the tests compare the
// controls, the object and the file with each other.
class SetupDialogs : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        KOperatorNotice::install(&boxes);
    }
    void TearDown() override
    {
        // The installed pointer refers to a member of this fixture and must be withdrawn before
        // the fixture is destroyed.
        KOperatorNotice::install(nullptr);
        KCutter::ins()->restoreDefaults();
        DialogFixture::TearDown();
    }
    Boxes boxes;
    static QJsonObject savedFile()
    {
        QFile file(QString::fromLatin1(KCutter::fileName));
        // A file that cannot be opened gives an empty object, whose values read as 0. The tests
        // expect nonzero values, so a missing file fails them.
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    QString caption(const char *name) const { return child(name)->property("caption").toString(); }
};

} // namespace

TEST_F(SetupDialogs, TestPatternShowsTheShapeItsSizeAndFocusAndSavesThem)
{
    KCutter *c = KCutter::ins();
    // The values are set before the dialog opens, so that its fields can be seen to take them
    // over.
    c->set_selectModel(1);
    c->set_testModelParam(3);
    c->set_testModelFocusZ(-1.5);
    ASSERT_TRUE(open("TestPatternDialog.qml"));
    EXPECT_EQ(m_window->property("titleText").toString(), QStringLiteral("切割相机校准图形参数设置"));
    EXPECT_EQ(child("selectModel")->property("currentIndex").toInt(), 1);
    EXPECT_EQ(caption("testModelParam"), QStringLiteral("圆半径"));
    EXPECT_EQ(field("testModelParam")->property("text").toString(), "3");
    EXPECT_EQ(field("testModelFocusZ")->property("text").toString(), "-1.5");
    EXPECT_EQ(caption("testModelFocusZ"), QStringLiteral("焦点"));
    // The caption follows the selected shape at once, without a save. The order of the rows
    // matters: the last one leaves shape 2 selected, and the save below expects it in the file.
    const struct
    {
        int shape;
        const char *caption;
    } captions[] = {{0, "十字半径"}, {2, "半边长"}};
    for (const auto &k : captions) {
        child("selectModel")->setProperty("currentIndex", k.shape);
        EXPECT_EQ(caption("testModelParam"), QString::fromUtf8(k.caption));
    }

    c->set_userPermission(1);
    field("testModelParam")->setProperty("text", "5");
    field("testModelFocusZ")->setProperty("text", "2");
    click(child("save"));
    EXPECT_EQ(boxes.texts.size(), 1);
    const QJsonObject saved = savedFile();
    EXPECT_EQ(saved.value("selectModel").toInt(), 2);
    EXPECT_EQ(saved.value("testModelParam").toDouble(), 5.0);
    EXPECT_EQ(saved.value("testModelFocusZ").toDouble(), 2.0);
    EXPECT_EQ(c->testModelParam(), 5.0);

    // A size that is no number saves nothing.
    boxes.texts.clear();
    field("testModelParam")->setProperty("text", "abc");
    click(child("save"));
    EXPECT_EQ(c->testModelParam(), 5.0);
    // The 5 comes from the first save: the rejected text reaches neither the object nor the file.
    EXPECT_EQ(savedFile().value("testModelParam").toDouble(), 5.0);
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(SetupDialogs, SupportPointsStepOnlyWhileTheCheckRuns)
{
    KCutter *c = KCutter::ins();
    c->set_supportOffsetX(1.25);
    c->set_supportOffsetY(-2);
    ASSERT_TRUE(open("CheckSupportPointDialog.qml"));
    EXPECT_EQ(m_window->property("titleText").toString(), QStringLiteral("支撑点偏移设置"));
    EXPECT_EQ(field("supportOffsetX")->property("text").toString(), "1.25");
    EXPECT_EQ(field("supportOffsetY")->property("text").toString(), "-2");
    // Without a running check the three buttons are disabled and only the start is possible.
    for (const char *button : {"next", "previous", "stop"})
        EXPECT_FALSE(child(button)->property("enabled").toBool()) << button;
    EXPECT_TRUE(child("start")->property("enabled").toBool());

    // The check runs (as the job controller shows it).
    c->set_cuttingMode(QStringLiteral("checkPointtModel"));
    // Mode and running flag are set by hand and no check is started, so the clicks below do no
    // more than raise the flags, which can then be read undisturbed.
    c->set_isRunning(true);
    EXPECT_FALSE(child("start")->property("enabled").toBool());
    click(child("next"));
    EXPECT_TRUE(c->nextPoit());
    // The two flags are separate: a click on next must not raise the one for previous.
    EXPECT_FALSE(c->previousPoint());
    click(child("previous"));
    EXPECT_TRUE(c->previousPoint());
    c->set_isRunning(false);
    c->set_cuttingMode(QStringLiteral("idle"));

    field("supportOffsetX")->setProperty("text", "3");
    // The start takes over the typed offset and saves it without a click on save.
    click(child("start"));
    EXPECT_EQ(c->supportOffsetX(), 3.0);
    EXPECT_EQ(savedFile().value("supportOffsetX").toDouble(), 3.0);
    // This start was a real one. The process is waited for, up to the guard time, so that
    // TearDown() does not restore the defaults under a running check.
    KCutter::ins()->cuttingProcess().wait(hangGuardMs);
}
