/*
 * Checks the helpers under the drilling code: clock and sleep, the path of a file beside the
 * program, the log writer and the message boxes. The log writer and the message box handler are
 * shared by the whole process, so what one test sets there can reach the next. The message box
 * test follows one call to both of its outlets, the handler and the log.
 */
#include "otvhost.h"
#include "otvplatform.h"
#include "otvtesthelpers.h"

#include <gtest/gtest.h>

using namespace NS_ORV_OTV2;

TEST(Platform, TicksSleepAndLocalTime)
{
    // Unsigned subtraction wraps, so the difference stays right even if the 32-bit counter passes
    // zero during the sleep.
    const uint32_t before = TickCount();
    SleepMs(20);
    EXPECT_GE(uint32_t(TickCount() - before), 20u);
    const TLocalTime now = LocalTimeNow();
    EXPECT_GE(now.nYear, 2024);
    EXPECT_TRUE(now.nMonth >= 1 && now.nMonth <= 12);
    EXPECT_TRUE(now.nDay >= 1 && now.nDay <= 31);
}

TEST(ProgramPath, IsBesideTheExecutable)
{
    // Either kind of separator ends the directory part, and an empty program path still gives a
    // leading slash.
    EXPECT_EQ(ProgramPathFor("C:\\m\\app.exe", "OTV2D_CUR.ini"), "C:\\m\\OTV2D_CUR.ini");
    EXPECT_EQ(ProgramPathFor("/opt/pranix/bin/Pranix", "OTV2D_CUR.ini"), "/opt/pranix/bin/OTV2D_CUR.ini");
    EXPECT_EQ(ProgramPathFor("", "x.ini"), "/x.ini");
    const std::string exe = ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(MakeProgramPath("x.ini"), exe.substr(0, exe.rfind('/') + 1) + "x.ini");
}

TEST(LogWriter, WritesHeaderAndMessageAndHonoursTheSwitches)
{
    LibraryLog log;
    CLogWriter::Instance().Log(CLogWriter::LevelWarning, "value %d", 7);
    // Header and message arrive as two separate texts, and the newline is added to the message.
    ASSERT_EQ(log.texts.size(), 2u);
    // "[yyyy/mm/dd hh:mm:ss][WARNING]"
    EXPECT_EQ(log.texts[0].size(), 21u + 9u);
    EXPECT_EQ(log.texts[0].substr(21), "[WARNING]");
    EXPECT_EQ(log.texts[1], "value 7\n");

    CLogWriter::Instance().SetSwitches(CLogWriter::SwitchOff);
    CLogWriter::Instance().Log(CLogWriter::LevelError, "hidden");
    EXPECT_EQ(log.texts.size(), 2u);

    EXPECT_STREQ(CLogWriter::LevelName(1), "INFO");
    EXPECT_STREQ(CLogWriter::LevelName(4), "FATAL");
    EXPECT_STREQ(CLogWriter::LevelName(9), "TEST");
}

TEST(LogWriter, DefaultSettingsPrintOneLineOnStandardOutput)
{
    testing::internal::CaptureStdout();
    CLogWriter::Instance().Log(CLogWriter::LevelWarning, "one line");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(21), "[WARNING]one line\n");
}

TEST(HostMessages, GoToTheLogAndTheHandler)
{
    struct Seen
    {
        std::string caption, text;
        int icon = 0;
    } seen;
    CHostMessages::SetMessageBoxHandler(
        [](void *context, const char *caption, const char *text, int icon) {
            auto *s = static_cast<Seen *>(context);
            s->caption = caption;
            s->text = text;
            s->icon = icon;
        },
        &seen);
    LibraryLog log;
    EXPECT_EQ(ShowMessageBox("2Vado", "记录调试数据：保存二维飞行参数文件失败！", MsgIconWarning), 1);
    // The handler keeps a pointer to the local seen, so it has to go before that variable does.
    CHostMessages::SetMessageBoxHandler(nullptr, nullptr);
    EXPECT_EQ(seen.caption, "2Vado");
    EXPECT_EQ(seen.text, "记录调试数据：保存二维飞行参数文件失败！");
    EXPECT_EQ(seen.icon, MsgIconWarning);
    EXPECT_TRUE(log.contains("[2Vado]记录调试数据"));
    EXPECT_EQ(log.levels.front(), CLogWriter::LevelWarning);
}
