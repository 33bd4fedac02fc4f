// The cyclic-cutting dialog offscreen: what it shows, writes, saves and starts.
#include "editor/tests/dialogfixture.h"
#include "testsupport/waitfor.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The tests share the KCutter singleton, so whatever one sets or starts has to be undone in
// TearDown.
class CirculateDialog : public DialogFixture
{
protected:
    void TearDown() override
    {
        // A confirmed start can leave a job behind, so its process is waited for before the
        // defaults are restored under it.
        KCutter::ins()->cuttingProcess().wait(hangGuardMs);
        KCutter::ins()->restoreDefaults();
        DialogFixture::TearDown();
    }
    // A missing or unreadable file gives an empty object, whose values read as 0 and false. A
    // check for false therefore also holds without a file; the number checks beside it show that
    // one was written.
    static QJsonObject savedFile()
    {
        QFile file(QString::fromLatin1(KCutter::fileName));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
};

} // namespace

TEST_F(CirculateDialog, ConfirmArmsCyclicCuttingAndSaves)
{
    KCutter *c = KCutter::ins();
    // 3 and 4 differ from the 5 and 2 typed below, so the shown values and the written ones can't
    // be confused.
    c->set_circulateNumber(3);
    c->set_circulateInterval(4);
    ASSERT_TRUE(open("CirculateDialog.qml"));
    EXPECT_EQ(m_window->property("titleText").toString(), QStringLiteral("循环加工"));
    EXPECT_EQ(field("circulateNumber")->property("text").toString(), "3");
    EXPECT_EQ(field("circulateInterval")->property("text").toString(), "4");
    EXPECT_FALSE(child("isStart")->property("checked").toBool());

    int started = 0;
    const auto connection = QObject::connect(c, &KCutter::begineCutRequested, [&] { ++started; });
    field("circulateNumber")->setProperty("text", "5");
    field("circulateInterval")->setProperty("text", "2");
    click(child("confirm"));
    EXPECT_TRUE(c->isCirculateCut());
    EXPECT_EQ(c->circulateNumber(), 5);
    EXPECT_EQ(c->circulateInterval(), 2);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(started, 0) << "armed for the next start only";
    // The lambda counts into a local variable and the singleton outlives the test, so the
    // connection must go before the function returns.
    QObject::disconnect(connection);
    const QJsonObject saved = savedFile();
    EXPECT_EQ(saved.value("circulateNumber").toInt(), 5);
    EXPECT_EQ(saved.value("circulateInterval").toInt(), 2);
    EXPECT_FALSE(saved.value("isStart").toBool());
}

TEST_F(CirculateDialog, ConfirmWithStartBeginsTheJob)
{
    KCutter *c = KCutter::ins();
    ASSERT_TRUE(open("CirculateDialog.qml"));
    int started = 0;
    const auto connection = QObject::connect(c, &KCutter::begineCutRequested, [&] { ++started; });
    child("isStart")->setProperty("checked", true);
    click(child("confirm"));
    EXPECT_EQ(started, 1);
    QObject::disconnect(connection);
    EXPECT_TRUE(c->isStart());
    EXPECT_TRUE(savedFile().value("isStart").toBool());
}

TEST_F(CirculateDialog, NumbersOutsideTheLimitsChangeNothing)
{
    KCutter *c = KCutter::ins();
    c->set_circulateNumber(3);
    // "1" is a whole number but below the limit, "2.5" isn't whole, and the last two aren't
    // numbers.
    for (const char *bad : {"1", "2.5", "", "abc"}) {
        SCOPED_TRACE(bad);
        ASSERT_TRUE(open("CirculateDialog.qml"));
        field("circulateNumber")->setProperty("text", bad);
        click(child("confirm"));
        EXPECT_EQ(c->circulateNumber(), 3);
        EXPECT_FALSE(c->isCirculateCut());
        EXPECT_TRUE(m_window->isVisible()) << "stays open for a correction";
    }
    click(child("cancel"));
    EXPECT_FALSE(m_window->isVisible());
    // Neither the four refused confirms nor the cancel may write the settings file.
    EXPECT_FALSE(QFile::exists(QString::fromLatin1(KCutter::fileName)));
}
