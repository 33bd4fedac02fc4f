// The machine settings: "KMachineSetting.json", damaged files and the work-type
// rebuild that resets the layers' work types.
#include "logcapture.h"
#include "parametertesting.h"
#include "settings/kmachinesetting.h"
#include "settingstesting.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace machinesetting_test {
namespace {

const QString settingsFile = QString::fromLatin1(KMachineSetting::fileName);

const QByteArray validFile = R"({
    "currentMachineType": 2,
    "existCracks": false,
    "existInkRemoval": true,
    "existMirror": true,
    "existRotaryCut": true,
    "existVision": false,
    "useDoublePlat": true
}
)";

// Codes -1 .. 6 spread over the layers, one list for work and one for splitting.
QList<int> codeSpread(int first, int count)
{
    QList<int> codes;
    for (int layer = 0; layer < LAYER_COUNT; ++layer)
        codes << first + layer % count;
    return codes;
}

void expectDefaults(const KMachineSetting &machine)
{
    EXPECT_EQ(machine.currentMachineType(), 1);
    EXPECT_FALSE(machine.existMirror());
    EXPECT_FALSE(machine.existCracks());
    EXPECT_FALSE(machine.existInkRemoval());
    EXPECT_FALSE(machine.useDoublePlat());
    EXPECT_FALSE(machine.existVision());
    EXPECT_FALSE(machine.existRotaryCut());
    EXPECT_EQ(machine.machineType(), (QStringList {"玻璃切割", "膜切割", "陶瓷切割"}));
}

class MachineSettingTest : public ParameterTest
{
};

TEST_F(MachineSettingTest, readsItsFileAndWritesExactlyItsKeys)
{
    QByteArray withExtra = validFile;
    withExtra.replace("\"useDoublePlat\": true",
                      "\"useDoublePlat\": true, \"machineType\": [\"x\"], \"extra\": 1");
    writeFile(settingsFile, withExtra);
    KCutter::ins()->set_existTouchScreen(true);
    KMachineSetting machine;
    EXPECT_FALSE(machine.fileDamaged());
    EXPECT_FALSE(KCutter::ins()->existTouchScreen());
    EXPECT_EQ(machine.currentMachineType(), 2);
    EXPECT_TRUE(machine.existMirror());
    EXPECT_TRUE(machine.existInkRemoval());
    EXPECT_TRUE(machine.useDoublePlat());
    EXPECT_TRUE(machine.existRotaryCut());
    EXPECT_EQ(machine.machineType().size(), 3);
    EXPECT_TRUE(machine.workTypeMode().isEmpty());

    ASSERT_TRUE(machine.deInit());
    const QJsonObject written = QJsonDocument::fromJson(readFile(settingsFile)).object();
    QJsonObject expected = QJsonDocument::fromJson(validFile).object();
    expected.insert("existTouchScreen", false);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written.size(), 8);
    EXPECT_TRUE(written.value("currentMachineType").isDouble());
}

// The file declares the touch panel; only a JSON true does, and the exit
// writes back what was declared.
TEST_F(MachineSettingTest, touchPanelIsDeclaredByTheFile)
{
    struct Case
    {
        const char *json;
        bool panel;
    };
    const Case cases[] = {
        {R"({"existTouchScreen": true})", true},    {R"({"existTouchScreen": false})", false},
        {R"({"existTouchScreen": "true"})", false}, {R"({"existTouchScreen": 1})", false},
        {R"({"existVision": true})", false},        {R"({"existTouchScreen": null})", false},
    };
    for (const Case &c : cases) {
        writeFile(settingsFile, c.json);
        KCutter::ins()->set_existTouchScreen(!c.panel);
        KMachineSetting machine;
        EXPECT_EQ(KCutter::ins()->existTouchScreen(), c.panel) << c.json;
        ASSERT_TRUE(machine.deInit());
        const QJsonValue written = QJsonDocument::fromJson(readFile(settingsFile)).object().value("existTouchScreen");
        EXPECT_TRUE(written.isBool()) << c.json;
        EXPECT_EQ(written.toBool(), c.panel) << c.json;
    }
    KCutter::ins()->set_existTouchScreen(false);
}

// A machine type outside glass, film and ceramic keeps the old one.
TEST_F(MachineSettingTest, machineTypeOutsideTheKnownTypesIsRefused)
{
    struct Case
    {
        const char *json;
        int expected;
        bool warned;
    };
    const Case cases[] = {
        {R"({"currentMachineType": 0})", 0, false},   {R"({"currentMachineType": 2})", 2, false},
        {R"({"currentMachineType": 3})", 1, true},    {R"({"currentMachineType": -1})", 1, true},
        {R"({"currentMachineType": 1e10})", 1, true}, {R"({"existVision": true})", 1, false},
        {R"({"currentMachineType": "2"})", 0, false}, // a wrong type reads as 0
        {R"({"currentMachineType": 1.5})", 0, false},
    };
    for (const Case &c : cases) {
        writeFile(settingsFile, c.json);
        LogCapture capture;
        KMachineSetting machine;
        EXPECT_EQ(machine.currentMachineType(), c.expected) << c.json;
        EXPECT_EQ(capture.contains("currentMachineType"), c.warned) << c.json;
        EXPECT_FALSE(machine.fileDamaged()) << c.json;
    }
}

// A file that exists but cannot be used is reported, kept aside on the next
// write, and the layers' work types are not reset from machine settings that
// are only defaults; a missing file is a first start.
TEST_F(MachineSettingTest, damagedFilesAreReportedKeptAndLeaveTheLayersAlone)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        bool folder; // a folder in the file's place: it exists but cannot be read
        bool damaged;
    };
    const Case cases[] = {
        {"missing", QByteArray(), false, false},
        {"empty", QByteArray(""), false, true},
        {"blank", QByteArray(" \n"), false, true},
        {"truncated after 1 byte", validFile.left(1), false, true},
        {"truncated in the middle", validFile.left(validFile.size() / 2), false, true},
        {"truncated before the brace", validFile.left(validFile.size() - 2), false, true},
        {"top-level array", QByteArray("[{\"existMirror\": true}]"), false, true},
        {"not JSON", QByteArray("existMirror=1"), false, true},
        {"unreadable", QByteArray(), true, true},
        {"wrong types", QByteArray(R"({"existMirror": "yes", "existVision": 1, "existCracks": null})"), false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir here(QDir::currentPath());
        for (const QString &name :
             here.entryList({"KMachineSetting*"}, QDir::AllEntries | QDir::NoDotAndDotDot))
            ASSERT_TRUE(QFileInfo(name).isDir() ? QDir(name).removeRecursively() : QFile::remove(name));
        if (c.folder)
            ASSERT_TRUE(here.mkdir(settingsFile));
        else if (!c.bytes.isNull())
            writeFile(settingsFile, c.bytes);

        KLayerParameter::ins()->set_cutTypeIndex(codeSpread(2, 3)); // 2, 3, 4: galvo work
        KLayerParameter::ins()->set_ceasmaTypeIndex(codeSpread(1, 1));
        LogCapture capture;
        KMachineSetting machine;
        EXPECT_EQ(machine.fileDamaged(), c.damaged);
        EXPECT_EQ(capture.contains(settingsFile), c.damaged);
        expectDefaults(machine);

        machine.updateWorkTypes();
        EXPECT_EQ(machine.workTypeMode(), QStringList {"电机加工"});
        EXPECT_EQ(machine.cracksTypeMode(), QStringList {"电机裂片"});
        const QList<int> zeros = settingsstore::filled<int>(LAYER_COUNT, 0);
        EXPECT_EQ(KLayerParameter::ins()->cutTypeIndex(), c.damaged ? codeSpread(2, 3) : zeros);
        EXPECT_EQ(KLayerParameter::ins()->ceasmaTypeIndex(), c.damaged ? codeSpread(1, 1) : zeros);

        // Only the machine settings page's save replaces a damaged file; the
        // exit leaves it (see the program's restart tests).
        ASSERT_TRUE(machine.deInit());
        EXPECT_EQ(QJsonDocument::fromJson(readFile(settingsFile)).object().size(), 8); // the seven and the panel
        const QStringList aside = here.entryList({"KMachineSetting.json.bad-*"}, QDir::AllEntries);
        if (c.damaged && !c.folder) {
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(readFile(aside.first()), c.bytes);
        } else {
            EXPECT_EQ(aside.size(), c.folder ? 1 : 0);
        }
    }
}

// One table: machine type x galvo x rotary cutting -> the offered work types
// and which codes the layers keep; every other code, negatives included, is 0.
TEST_F(MachineSettingTest, workTypeRebuildKeepsOnlyWhatTheMachineCanRun)
{
    const QString motor = "电机加工", motorDrill = "电机打孔", galvo = "振镜加工", galvoDrill = "振镜打孔",
                  flying = "振镜飞行打孔";
    struct Case
    {
        int type;
        bool mirror, rotary, cracks;
        QStringList work;
        QList<int> keptWork;
    };
    const Case cases[] = {
        {0, false, false, true, {motor}, {0}},
        {1, false, false, false, {motor}, {0}},
        {2, false, false, false, {motor, motorDrill}, {0, 1}},
        {1, false, true, false, {motor}, {0}},
        {2, false, true, true, {motor, motorDrill}, {0, 1}},
        {1, true, false, false, {motor, galvo, galvoDrill}, {0, 2, 3}},
        {0, true, true, false, {motor, galvo, galvoDrill, flying}, {0, 2, 3, 4}},
        {2, true, false, true, {motor, motorDrill, galvo, galvoDrill}, {0, 1, 2, 3}},
        {2, true, true, false, {motor, motorDrill, galvo, galvoDrill, flying}, {0, 1, 2, 3, 4}},
    };
    const QList<int> workCodes = codeSpread(-1, 8); // -1 .. 6
    const QList<int> splitCodes = codeSpread(-1, 4); // -1 .. 2
    for (const Case &c : cases) {
        KMachineSetting machine;
        machine.set_currentMachineType(c.type);
        machine.set_existMirror(c.mirror);
        machine.set_existRotaryCut(c.rotary);
        machine.set_existCracks(c.cracks);
        KLayerParameter::ins()->set_cutTypeIndex(workCodes);
        KLayerParameter::ins()->set_ceasmaTypeIndex(splitCodes);
        machine.updateWorkTypes();

        const QString row =
            QStringLiteral("type %1 mirror %2 rotary %3").arg(c.type).arg(c.mirror).arg(c.rotary);
        EXPECT_EQ(machine.workTypeMode(), c.work) << qPrintable(row);
        const QStringList split = c.mirror ? QStringList {"电机裂片", "振镜裂片"} : QStringList {"电机裂片"};
        EXPECT_EQ(machine.cracksTypeMode(), split) << qPrintable(row);
        const QList<int> work = KLayerParameter::ins()->cutTypeIndex();
        const QList<int> splitting = KLayerParameter::ins()->ceasmaTypeIndex();
        for (int layer = 0; layer < LAYER_COUNT; ++layer) {
            const int code = workCodes[layer];
            EXPECT_EQ(work[layer], c.keptWork.contains(code) ? code : 0)
                << qPrintable(row) << " code " << code;
            const int splitCode = splitCodes[layer];
            const bool keepsSplit = splitCode == 0 || (splitCode == 1 && c.mirror);
            EXPECT_EQ(splitting[layer], keepsSplit ? splitCode : 0)
                << qPrintable(row) << " split " << splitCode;
        }
    }
}

TEST_F(MachineSettingTest, rebuildSignalsOnlyRealChanges)
{
    KMachineSetting machine;
    KLayerParameter::ins()->set_cutTypeIndex(settingsstore::filled<int>(LAYER_COUNT, 0));
    KLayerParameter::ins()->set_ceasmaTypeIndex(settingsstore::filled<int>(LAYER_COUNT, 0));
    machine.updateWorkTypes();
    SignalLog machineLog(&machine);
    SignalLog layerLog(KLayerParameter::ins());
    machine.updateWorkTypes();
    EXPECT_EQ(machineLog.total(), 0) << qPrintable(machineLog.fired().join(' '));
    EXPECT_EQ(layerLog.total(), 0) << qPrintable(layerLog.fired().join(' '));
}

TEST_F(MachineSettingTest, testCurrentMachineTypeLogsTheSixSettings)
{
    writeFile(settingsFile, validFile);
    KMachineSetting machine;
    LogCapture capture;
    machine.testCurrentMachineType();
    EXPECT_EQ(
        capture.messages(QtInfoMsg),
        (QStringList {"currentMachineType类型==2", "existVision视觉==false", "existMirror振镜==true",
                      "existRotaryCut旋切==true", "existCracks裂片==false", "useDoublePlat双平台==true"}));
}

} // namespace
} // namespace machinesetting_test
