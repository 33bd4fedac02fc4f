/*
 * Checks two results of the shell namespace: the version text built from version type, customer
 * and machine type, and the list of published service names. The text is compared whole, case by
 * case. The names are fetched once, tested first for presence, then for order, and last for
 * duplicates. Presence matters to the order checks, because indexOf gives -1 for a missing name.
 */
#include "app/kapplicationshell.h"

#include <gtest/gtest.h>

TEST(Shell, VersionTextNamesTheMachineType)
{
    struct Case
    {
        const char *verType;
        const char *customer;
        int machineType;
        const char *expected;
    };
    // The text is "V", version type, customer, material and the fixed ending, joined by dashes.
    // Type 0 gives glass, 1 die, 2 ceramics. An empty part keeps its dash, so "STD", "" and 1 give
    // "VSTD--die-20250617".
    const Case cases[] = {
        {"TGQ", "acme", 0, "VTGQ-acme-glass-20250617"},
        {"STD", "", 1, "VSTD--die-20250617"},
        {"", "", 2, "V--ceramics-20250617"},
        {"STD", "acme", 3, "VSTD-acme--20250617"}, // unknown type: the dashes stay
        {"STD", "acme", -1, "VSTD-acme--20250617"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            shell::versionText(QString::fromUtf8(c.verType), QString::fromUtf8(c.customer), c.machineType),
            QString::fromUtf8(c.expected));
}

TEST(Shell, PublishedNamesKeepTheirOrderAndSpelling)
{
    QStringList names = shell::publishedNames();
    // The documents address the services by these names.
    for (const char *name :
         {"logRecord", "cutter", "userSetting", "deviceConfig", "processParameter", "curseModel",
          "curseManager", "curseThumView", "curseView", "layerParameter", "machineSetting"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    // A "less than" check from a name known to be present also proves the other one present:
    // processParameter is at 0 or later, so focusHightDebugPro cannot be at -1.
    EXPECT_LT(names.indexOf("processParameter"), names.indexOf("curseModel"));
    EXPECT_LT(names.indexOf("curseView"), names.indexOf("layerParameter"));
    EXPECT_LT(names.indexOf("processParameter"), names.indexOf("focusHightDebugPro"));
    EXPECT_LT(names.indexOf("focusHightDebugPro"), names.indexOf("heightController"));
    EXPECT_LT(names.indexOf("heightController"), names.indexOf("addNewFunction"));
    // A difference of exactly 1 demands direct neighbours: nothing may be inserted between
    // heightController, modifyFunciton and cprojection.
    EXPECT_EQ(names.indexOf("modifyFunciton"), names.indexOf("heightController") + 1);
    EXPECT_EQ(names.indexOf("cprojection"), names.indexOf("modifyFunciton") + 1);
    EXPECT_LT(names.indexOf("addNewFunction"), names.indexOf("laserAllTyep"));
    EXPECT_LT(names.indexOf("laserAllTyep"), names.indexOf("curseModel"));
    EXPECT_EQ(names.indexOf("secondMotionManager"), names.indexOf("motionManager") + 1);
    EXPECT_GT(names.indexOf("ioChangeDell"), names.indexOf("laserAllTyep"));
    EXPECT_LT(names.indexOf("ioChangeDell"), names.indexOf("curseModel"));
    EXPECT_EQ(names.indexOf("dualPlatform"), names.indexOf("focusHightDebugPro") - 1);
    // Together these three lines fix an unbroken run: curseView, tcpClient, dualPlatFormFunction,
    // layerParameter.
    EXPECT_EQ(names.indexOf("tcpClient"), names.indexOf("curseView") + 1);
    EXPECT_EQ(names.indexOf("dualPlatFormFunction"), names.indexOf("tcpClient") + 1);
    EXPECT_EQ(names.indexOf("dualPlatFormFunction"), names.indexOf("layerParameter") - 1);
    EXPECT_LT(names.indexOf("layerSortModel"), names.indexOf("modBusSerialPort"));
    EXPECT_LT(names.indexOf("modBusSerialPort"), names.indexOf("mes"));
    EXPECT_EQ(names.indexOf("useCTolvaneMgr"), names.indexOf("modBusSerialPort") + 1);
    EXPECT_EQ(names.indexOf("mes"), names.indexOf("useCTolvaneMgr") + 1);
    EXPECT_EQ(names.indexOf("scanCodeGun"), names.indexOf("mes") + 1);
    EXPECT_EQ(names.indexOf("serialPort"), names.indexOf("machineSetting") + 1);
    EXPECT_EQ(names.indexOf("touchScreenProcess"), names.indexOf("serialPort") + 1);
    EXPECT_LT(names.indexOf("touchScreenProcess"), names.indexOf("layerSortModel"));
    // removeDuplicates changes the list and returns how many entries it took out, so it comes
    // after the checks that rely on positions.
    EXPECT_EQ(names.removeDuplicates(), 0);
}
