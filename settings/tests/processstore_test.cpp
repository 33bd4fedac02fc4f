// Process store files (".zpp"): one layer's parameters exported and imported.
#include "storetesting.h"

#include "settings/processstore.h"
#include "testsupport/logcapture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace processstore_test {
namespace {

// The base keys a store file carries, in reading order.
const QStringList baseKeys = {"platIndex",
                              "lineSpeed",
                              "lineAccelerate",
                              "arcAccelerate",
                              "liftHeight",
                              "nozzleHeight",
                              "laserPower",
                              "laserFreq",
                              "laserDuty",
                              "focusHeight",
                              "stopTime",
                              "airPressure",
                              "usePSO",
                              "dotPitch",
                              "laserOffDelay",
                              "s_laserOffDelay",
                              "airType",
                              "leadLineSpeed",
                              "leadLaserPower",
                              "leadLaserFreq",
                              "leadLaserDuty",
                              "leadUsePSO",
                              "leadDotPitch",
                              "punchLevel",
                              "nozzleHeight1",
                              "laserPower1",
                              "laserFreq1",
                              "laserDuty1",
                              "focusHeight1",
                              "stopTime1",
                              "followSpeed1",
                              "airPressure1",
                              "isPunchAir1",
                              "punchAirTime1",
                              "nozzleHeight2",
                              "laserPower2",
                              "laserFreq2",
                              "laserDuty2",
                              "focusHeight2",
                              "stopTime2",
                              "followSpeed2",
                              "airPressure2",
                              "isPunchAir2",
                              "punchAirTime2",
                              "nozzleHeight3",
                              "laserPower3",
                              "laserFreq3",
                              "laserDuty3",
                              "focusHeight3",
                              "stopTime3",
                              "followSpeed3",
                              "airPressure3",
                              "isPunchAir3",
                              "punchAirTime3",
                              "lineSpeed1",
                              "usePSO1",
                              "dotPitch1",
                              "maxTinyLen",
                              "maxTinyAng",
                              "isEnablePowerCurse",
                              "isEnableFreqCurse",
                              "isConstHeightCut",
                              "placeMaterialType",
                              "placeThickness",
                              "placeNozzle",
                              "userText"};

// The extended lists a store file carries, one entry per layer.
QStringList extendedLayerLists()
{
    // Asks writeLayerJson which names it writes and keeps those whose property is a list. One
    // layer's entry looks like a plain value in the JSON, so only the property's type tells the
    // two apart. The layer number does not matter here, as the values are not read.
    QStringList names;
    QJsonObject ex;
    KLayerParameter::ins()->writeLayerJson(ex, 0);
    for (auto it = ex.constBegin(); it != ex.constEnd(); ++it) {
        const QVariant value = KLayerParameter::ins()->property(qPrintable(it.key()));
        if (value.userType() == qMetaTypeId<QList<double>>() ||
            value.userType() == qMetaTypeId<QList<int>>() || value.userType() == qMetaTypeId<QList<bool>>() ||
            value.userType() == QMetaType::QStringList)
            names << it.key();
    }
    return names;
}

// Every list of both objects, whole, by name.
QMap<QString, QVariant> snapshot()
{
    // The variants keep the lists as they were at this moment; a later write to the objects does
    // not reach these copies. One map serves both objects, so it relies on their property names
    // being different.
    QMap<QString, QVariant> out;
    for (QObject *object :
         {static_cast<QObject *>(KProcessParameter::ins()), static_cast<QObject *>(KLayerParameter::ins())}) {
        for (const QMetaProperty &property : ownProperties(object))
            out.insert(QString::fromLatin1(property.name()), property.read(object));
    }
    return out;
}

QJsonObject readJsonFile(const QString &name)
{
    return QJsonDocument::fromJson(readFile(name)).object();
}

TEST_F(StoreTest, layerThreeExportedAndImportedIntoLayerSevenCarriesEveryEntryAndNothingElse)
{
    // Codes that this machine can run, so that none is reset on the way in.
    KMachineSetting::ins()->set_currentMachineType(2);
    KMachineSetting::ins()->set_existMirror(true);
    const QStringList extended = extendedLayerLists();
    // Pins the number of lists, so that a name dropped from the file fails here instead of just
    // being left out of the loops below.
    ASSERT_EQ(extended.size(), 93);
    giveDistinctEntries(base(), baseKeys, 3);
    giveDistinctEntries(layer(), extended, 3);

    // Answers both the save dialog and the open dialog, so the import reads the file that the
    // export has just written.
    notice.fileAnswer = QDir::current().filePath("layer3.zpp");
    base()->exportProcessParameter(3);
    ASSERT_EQ(notice.fileDialogs, QStringList {"save 导出工艺参数 Pranix Store (*.zpp)"});
    ASSERT_TRUE(notice.warnings.isEmpty()) << qPrintable(notice.warnings.join('\n'));

    // Taken after the export and before the import, so a difference found later comes from the
    // import alone.
    const QMap<QString, QVariant> before = snapshot();
    base()->importProcessParameter(7);
    EXPECT_EQ(notice.fileDialogs.last(), "open 导入工艺参数 Pranix Store (*.zpp)");
    EXPECT_TRUE(notice.warnings.isEmpty()) << qPrintable(notice.warnings.join('\n'));

    // Layer 3 serves as the reference although it is live data; the last loop checks that the
    // import left layer 3 itself unchanged.
    for (const QString &key : baseKeys)
        EXPECT_EQ(entryOf(base(), key, 7), entryOf(base(), key, 3)) << qPrintable(key);
    for (const QString &key : extended)
        EXPECT_EQ(entryOf(layer(), key, 7), entryOf(layer(), key, 3)) << qPrintable(key);
    // Every other layer's entries, and the lists the file does not carry, as they were.
    const QMap<QString, QVariant> after = snapshot();
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        const QVariant now = after.value(it.key());
        // Names in neither list, such as zeroX or a single extended value, must be the same as a
        // whole. A list of text lists is unpacked to its own type for ==, as two QVariants holding
        // it would not compare by content.
        if (!baseKeys.contains(it.key()) && !extended.contains(it.key())) {
            const bool same = now.userType() == qMetaTypeId<QList<QStringList>>()
                ? now.value<QList<QStringList>>() == it.value().value<QList<QStringList>>()
                : sameValue(now, it.value());
            EXPECT_TRUE(same) << qPrintable(it.key());
            continue;
        }
        QObject *owner = baseKeys.contains(it.key()) ? static_cast<QObject *>(base()) : layer();
        for (int other = 0; other < LAYER_COUNT; ++other) {
            if (other == 7)
                continue;
            const QVariant was = entryOfList(it.value(), other);
            EXPECT_EQ(entryOf(owner, it.key(), other), was) << qPrintable(it.key()) << " layer " << other;
        }
    }
}

TEST_F(StoreTest, fileHoldsTheBaseKeysAndExIndentedByFourSpaces)
{
    ASSERT_TRUE(processstore::exportLayer("plain.zpp", 3));
    const QByteArray bytes = readFile("plain.zpp");
    const QJsonObject object = readJsonFile("plain.zpp");

    QSet<QString> expected(baseKeys.begin(), baseKeys.end());
    expected.insert("EX");
    const QStringList keys = object.keys();
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()), expected);
    const QJsonObject ex = object.value("EX").toObject();
    // One fewer than the 148 members that the whole parameter object writes under EX:
    // tmpCamerHeght is carried there but not in a layer file.
    EXPECT_EQ(ex.size(), 147);
    for (const char *absent : {"tmpCamerHeght", "blockSort", "l_workModle", "recommendedSpeed"})
        EXPECT_FALSE(ex.contains(absent)) << absent;
    EXPECT_EQ(object.value("lineSpeed"), QJsonValue(200.0));
    EXPECT_EQ(object.value("userText"), QJsonValue(QString()));
    EXPECT_TRUE(object.value("usePSO").isBool());

    // "EX" sorts first; its members one level deeper.
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines.at(0), "{");
    EXPECT_EQ(lines.at(1), "    \"EX\": {");
    EXPECT_TRUE(lines.at(2).startsWith("        \"") && !lines.at(2).startsWith("         "))
        << lines.at(2).constData();
    // The whole double is written as 200 without a fraction, and the comma shows that another key
    // follows.
    EXPECT_TRUE(bytes.contains("\n    \"lineSpeed\": 200,\n"));
}

TEST_F(StoreTest, sameLayerRoundTripChangesNothingAndSignalsNothing)
{
    giveDistinctEntries(base(), baseKeys, 5);
    ASSERT_TRUE(processstore::exportLayer("five.zpp", 5));
    SignalLog baseLog(base());
    SignalLog layerLog(layer());
    QString error;
    // Reading back equal values must stay silent. This differs from fromJson on whole lists, which
    // signals for each element present even if it is equal, so the layer import has to compare
    // before it signals.
    ASSERT_TRUE(processstore::importLayer("five.zpp", 5, &error)) << qPrintable(error);
    EXPECT_EQ(baseLog.total(), 0) << qPrintable(baseLog.fired().join(' '));
    EXPECT_EQ(layerLog.total(), 0) << qPrintable(layerLog.fired().join(' '));
}

TEST_F(StoreTest, partialFileChangesItsKeysOnlyWithTheFileConversions)
{
    writeFile("partial.zpp", R"({"laserPower": 55, "zeroX": 9, "layerCurrentIndex": 4})");
    {
        SignalLog baseLog(base());
        SignalLog layerLog(layer());
        // zeroX and layerCurrentIndex are properties but not keys of a layer file, so they are
        // passed over: one signal for laserPower, with 0.0 and index 1 kept. Without an EX member
        // the extended object stays untouched.
        ASSERT_TRUE(processstore::importLayer("partial.zpp", 4));
        baseLog.expectOnly({{"laserPower", 1}}, "laserPower only");
        EXPECT_EQ(layerLog.total(), 0) << qPrintable(layerLog.fired().join(' '));
    }
    EXPECT_EQ(base()->laserPower().at(4), 55.0);
    EXPECT_EQ(base()->zeroX().at(4), 0.0);
    EXPECT_EQ(base()->layerCurrentIndex(), 1);

    // The conversions at work: 2.5 for platIndex is not whole and gives 0, airType cuts 2.9 to 2
    // and punchLevel -1.5 to -1, text for laserDuty gives 0, and a number for usePSO or userText
    // gives false or empty text. lineSpeed keeps its 200, because 0 is refused there.
    writeFile("forms.zpp", R"({"platIndex": 2.5, "airType": 2.9, "punchLevel": -1.5, "laserDuty": "high",
                               "usePSO": 1, "userText": 7, "lineSpeed": 0})");
    LogCapture logged;
    ASSERT_TRUE(processstore::importLayer("forms.zpp", 6));
    EXPECT_EQ(base()->platIndex().at(6), 0);
    EXPECT_EQ(base()->airType().at(6), 2);
    EXPECT_EQ(base()->punchLevel().at(6), -1);
    EXPECT_EQ(base()->laserDuty().at(6), 0.0);
    EXPECT_FALSE(base()->usePSO().at(6));
    EXPECT_EQ(base()->userText().at(6), QString());
    EXPECT_EQ(base()->lineSpeed().at(6), 200.0) << "a speed of 0 from a file keeps the old one";
    EXPECT_TRUE(logged.contains("lineSpeed"));
}

// Codes that readers index with or that the machine cannot run never come in
// from a file, and the height controller follows the machine, not the file.
TEST_F(StoreTest, importedCodesTheMachineCannotUseBecomeZeroAndHeightControlFollowsTheVariant)
{
    writeFile("codes.zpp", R"({"EX": {"cutTypeIndex": 4, "ceasmaTypeIndex": 1, "modleCutPSO": 7,
                                       "modleSeasmaPSO": 2, "mirrorPathType": -1, "l_workModleIndex": 5,
                                       "useHeightContry": true}})");
    LogCapture logged;
    ASSERT_TRUE(processstore::importLayer("codes.zpp", 2));
    // A refused code is set to 0 and does not fall back to the old one. mirrorPathType shows the
    // difference: its default is 1, yet after the -1 from the file it holds 0. Each reset is
    // logged under its key.
    for (const char *key : {"cutTypeIndex", "ceasmaTypeIndex", "modleCutPSO", "modleSeasmaPSO",
                            "mirrorPathType", "l_workModleIndex"}) {
        EXPECT_EQ(entryOf(layer(), key, 2), QVariant(0)) << key;
        EXPECT_TRUE(logged.contains(QString::fromLatin1(key))) << key;
    }
    EXPECT_FALSE(layer()->useHeightContry());

    // The same codes on a machine that has the equipment are kept.
    KMachineSetting::ins()->set_existMirror(true);
    // Both are set before the import, because the codes are checked against the machine while the
    // file is read; cutTypeIndex 4 and ceasmaTypeIndex 1 were reset above and are kept now.
    KMachineSetting::ins()->set_existRotaryCut(true);
    writeFile("allowed.zpp", R"({"EX": {"cutTypeIndex": 4, "ceasmaTypeIndex": 1, "modleCutPSO": 2,
                                         "mirrorPathType": 3, "l_workModleIndex": 1, "useHeightContry": false}})");
    // The file says false and the variant leads to true, the reverse of the first half, so each
    // direction shows that the file's value is not used.
    KCutter::ins()->set_verType("TGQ");
    ASSERT_TRUE(processstore::importLayer("allowed.zpp", 2));
    EXPECT_EQ(layer()->cutTypeIndex().at(2), 4);
    EXPECT_EQ(layer()->ceasmaTypeIndex().at(2), 1);
    EXPECT_EQ(layer()->modleCutPSO().at(2), 2);
    EXPECT_EQ(layer()->mirrorPathType().at(2), 3);
    EXPECT_EQ(layer()->l_workModleIndex().at(2), 1);
    EXPECT_TRUE(layer()->useHeightContry());
}

TEST_F(StoreTest, fileThatIsNotAJsonObjectIsReportedAndChangesNothing)
{
    layer()->set_useHeightContry(true); // an "EX" read would derive false
    struct Case
    {
        const char *name;
        QByteArray content; // null: no such file
    };
    // The truncated case has a complete laserPower before the break, so a reader that applied keys
    // as it met them would signal. The array is valid JSON and still refused, as a layer needs an
    // object.
    const Case cases[] = {
        {"array", "[1, 2]"},
        {"not JSON", "lineSpeed = 5"},
        {"empty", ""},
        {"truncated", R"({"laserPower": 55, "EX": {"cutNumb")"},
        {"missing", QByteArray()},
    };
    for (const Case &c : cases) {
        const QString fileName = QStringLiteral("%1.zpp").arg(c.name);
        if (!c.content.isNull())
            writeFile(fileName, c.content);
        notice.fileAnswer = fileName;
        notice.warnings.clear();
        SignalLog baseLog(base());
        SignalLog layerLog(layer());
        base()->importProcessParameter(4);
        EXPECT_EQ(baseLog.total() + layerLog.total(), 0) << c.name;
        ASSERT_EQ(notice.warnings.size(), 1) << c.name;
        EXPECT_TRUE(notice.warnings.first().startsWith("导入工艺参数失败"))
            << qPrintable(notice.warnings.first());
        EXPECT_TRUE(notice.warnings.first().contains(fileName)) << qPrintable(notice.warnings.first());
    }
    // One check after the loop is enough: had any of the cases reached the EX step, the value
    // would have turned false and stayed so.
    EXPECT_TRUE(layer()->useHeightContry());
}

TEST_F(StoreTest, exportChecksTheLayerFirstAndReportsAFailedWrite)
{
    writeFile("kept.zpp", "{\"laserPower\": 1}");
    QString error;
    // 17 is one past the last layer, 16. The layer has to be checked before the file is opened, as
    // opening it for writing could already empty a file the user wants to keep.
    EXPECT_FALSE(processstore::exportLayer("kept.zpp", 17, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile("kept.zpp"), "{\"laserPower\": 1}");

    // The folder does not exist, so the layer is valid but the file cannot be opened; the failure
    // has to reach the operator as one warning.
    notice.fileAnswer = QDir::current().filePath("no such folder/layer.zpp");
    base()->exportProcessParameter(3);
    ASSERT_EQ(notice.warnings.size(), 1);
    EXPECT_TRUE(notice.warnings.first().startsWith("导出工艺参数失败"))
        << qPrintable(notice.warnings.first());

    // Cancelled: nothing written, nothing said.
    notice.warnings.clear();
    notice.fileAnswer.clear();
    base()->exportProcessParameter(3);
    base()->importProcessParameter(3);
    EXPECT_TRUE(notice.warnings.isEmpty());
    // Lists the folder after all attempts: neither the failed export nor the cancelled one left a
    // file.
    EXPECT_EQ(QDir::current().entryList({"*.zpp"}), QStringList {"kept.zpp"});
}

// The slots are reachable from QML whatever the buttons show, so they guard themselves.
TEST_F(StoreTest, slotsRefuseOperatorsWithoutPermissionAndLayersOutsideTheLists)
{
    // A readable file and a ready answer mean that a slot without its guard would go through: the
    // import would signal laserPower and the export would overwrite the file, which the last line
    // of the test compares.
    writeFile("good.zpp", R"({"laserPower": 55})");
    notice.fileAnswer = "good.zpp";
    struct Case
    {
        int permission;
        int layer;
        const char *said;
    };
    // The first row has a valid layer, so only the permission can refuse it; the others have a
    // permission that passes, with -1 and 17 just outside 0 to 16.
    const Case cases[] = {{0, 3, "权限不足"}, {1, -1, "图层 -1"}, {1, 17, "图层 17"}, {2, 17, "图层 17"}};
    for (const Case &c : cases) {
        KCutter::ins()->set_userPermission(c.permission);
        for (const bool import : {true, false}) {
            notice.warnings.clear();
            notice.fileDialogs.clear();
            SignalLog baseLog(base());
            if (import)
                base()->importProcessParameter(c.layer);
            else
                base()->exportProcessParameter(c.layer);
            // Refusal comes before the dialog, so the operator is not asked to choose a file for
            // nothing.
            EXPECT_TRUE(notice.fileDialogs.isEmpty()) << c.layer << " asked for a file";
            EXPECT_EQ(baseLog.total(), 0);
            ASSERT_EQ(notice.warnings.size(), 1) << c.permission << " " << c.layer;
            EXPECT_TRUE(notice.warnings.first().contains(QString::fromUtf8(c.said)))
                << qPrintable(notice.warnings.first());
            EXPECT_TRUE(notice.warnings.first().contains(import ? "导入工艺参数" : "导出工艺参数"));
        }
    }
    EXPECT_EQ(readFile("good.zpp"), R"({"laserPower": 55})");
}

TEST_F(StoreTest, layerObjectOutsideTheListsIsEmptyAndReadsNothing)
{
    EXPECT_TRUE(base()->layerToJson(17).isEmpty());
    EXPECT_TRUE(base()->layerToJson(-1).isEmpty());
    SignalLog layerLog(layer());
    // Called directly, without the slots' checks. The object has values for both classes, so the
    // range check has to cover the EX part as well as the base lists.
    base()->layerFromJson(QJsonObject {{"laserPower", 55}, {"EX", QJsonObject {{"cutNumb", 4}}}}, -1);
    base()->layerFromJson(QJsonObject {{"laserPower", 55}, {"EX", QJsonObject {{"cutNumb", 4}}}}, 17);
    EXPECT_EQ(layerLog.total(), 0);
    EXPECT_EQ(base()->laserPower(), settingsstore::filled(LAYER_COUNT, 100.0));
}

} // namespace
} // namespace processstore_test
