// Functions an operator reaches once the machine's file declares its
// equipment: the touch panel, the positioning check, the zero of the sphere
// area, rows of points and the layer page's functions. Each scenario runs on
// the program's own start-up in a child process of its own.
#include "devices/kdualplatform.h"
#include "devices/kserialport.h"
#include "document/kdocument.h"
#include "document/kentity.h"
#include "document/klineentity.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "facade/kaddnewfunction.h"
#include "motion/tests/cardtesting.h"
#include "panelstandins.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"
#include "startedscenario.h"
#include "vision/kvisionview.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

const char *const machineFile = KMachineSetting::fileName;

// The commands card 1 was sent that match pattern, in order.
QStringList cardCommands(const char *pattern)
{
    return cardtesting::commandsSince(1, 0).filter(QRegularExpression(QString::fromLatin1(pattern)));
}

// The X and Y targets of the absolute moves card 1 was sent since the last
// call, in mm.
QList<QPointF> targets()
{
    const QStringList moves = cardCommands("^#[12]j=");
    mccsim_record_clear();
    const QList<double> scale = KDeviceConfig::ins()->countPerUnit(); // counts per mm, by motor
    QList<QPointF> out;
    for (const QString &move : moves) {
        const double mm = move.mid(4).toDouble() / scale.value(move.mid(1, 1).toInt());
        if (move.startsWith("#1"))
            out << QPointF(mm, qQNaN());
        else if (!out.isEmpty())
            out.last().setY(mm);
    }
    return out;
}

bool near(const QPointF &a, const QPointF &b)
{
    return std::abs(a.x() - b.x()) < 1e-3 && std::abs(a.y() - b.y()) < 1e-3;
}
std::string text(const QList<QPointF> &points)
{
    QStringList parts;
    for (const QPointF &p : points)
        parts << QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
    return parts.join(' ').toStdString();
}

KEntityPtr addLine(double x1, double y1, double x2, double y2, int layer)
{
    auto line = KEntityPtr(new KEntityLine(x1, y1, x2, y2));
    line->setMaskedFlags(KEntity::LayerMask, unsigned(layer));
    KDocument::ins()->addEntity(line);
    return line;
}

QJsonObject machineFileRead()
{
    QFile file(QString::fromLatin1(machineFile));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// The Hex box of a mode pair of the serial dialog.
QObject *hexBox(QObject *dialog, const char *pair)
{
    for (QObject *box : allObjects(findObject(dialog, QString::fromLatin1(pair))))
        if (box->property("text").toString() == QStringLiteral("Hex") && box->property("checked").isValid())
            return box;
    return nullptr;
}

class Started : public testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

using TouchPanelDeclared = Started;
using PositioningCheck = Started;
using ZeroPosition = Started;
using PointRows = Started;
using LayerFunctions = Started;

} // namespace

// The machine's file declares the panel: "串口通信" opens the port's dialog,
// the panel's key jogs card 1, the panel gets its eight frames, and the exit
// keeps the declaration.
TEST_F(TouchPanelDeclared, APanelDeclaredInTheMachineFileIsReached)
{
    EXPECT_EXIT(
        {
            auto *peer = new PtyPeer;
            runStarted(
                {{machineFile, R"({"existTouchScreen": true})"}},
                [peer](StartedProgram &p) {
                    EXPECT_TRUE(KCutter::ins()->existTouchScreen());
                    QObject *open = p.ribbonCommand(3, "cmd:串口通信");
                    ASSERT_TRUE(StartedProgram::shown(open));
                    ASSERT_TRUE(StartedProgram::click(open));
                    QObject *dialog = p.loaded("dialog:SearialPortDialog.qml");
                    ASSERT_NE(dialog, nullptr);
                    EXPECT_TRUE(dialog->property("visible").toBool());
                    EXPECT_EQ(dialog->property("titleText").toString(), QStringLiteral("串口通信设置"));
                    EXPECT_TRUE(StartedProgram::tick(hexBox(dialog, "receiveModes"), true));
                    EXPECT_TRUE(StartedProgram::tick(hexBox(dialog, "sendModes"), true));
                    ASSERT_TRUE(StartedProgram::tick(findObject(dialog, "autoReConnect"), true));
                    ASSERT_TRUE(waitFor([] { return KSerialPort::ins()->connectSucc(); }));

                    // X left, from the panel.
                    mccsim_record_clear();
                    peer->send(QByteArray::fromHex("5aa50683000b010001"));
                    EXPECT_TRUE(waitFor([] { return !cardCommands("^#1j").isEmpty(); }));
                    // Mode, step, fixed point X and Y, X, Y and Z, drawing name.
                    peer->clear();
                    const QStringList addresses {"0011", "0008", "0059", "005b", "0002", "0004", "0006", "0015"};
                    EXPECT_TRUE(waitFor([&] {
                        const QByteArray seen = peer->received().toHex();
                        for (const QString &address : addresses)
                            if (!seen.contains("82" + address.toLatin1()))
                                return false;
                        return true;
                    }));
                    shell::shutdown();
                    EXPECT_EQ(machineFileRead().value("existTouchScreen"), QJsonValue(true));
                },
                {peer->slavePath()});
        },
        testing::ExitedWithCode(0), scenarioPassed);
}

// Anything but a JSON true declares no panel: the button is hidden, the port
// never starts, and the exit writes the key as false.
TEST_F(TouchPanelDeclared, WithoutTheKeyNothingStarts)
{
    const char *const files[] = {"", R"({"existTouchScreen": false})", R"({"existTouchScreen": "true"})"};
    for (const char *file : files) {
        SCOPED_TRACE(file);
        EXPECT_EXIT(
            {
                auto *peer = new PtyPeer;
                runStarted(
                    *file ? SettingsFiles {{machineFile, file}} : SettingsFiles {},
                    [peer](StartedProgram &p) {
                        EXPECT_FALSE(KCutter::ins()->existTouchScreen());
                        QObject *open = p.ribbonCommand(3, "cmd:串口通信");
                        ASSERT_NE(open, nullptr);
                        EXPECT_FALSE(StartedProgram::shown(open));
                        EXPECT_TRUE(KSerialPort::ins()->baudRaList().isEmpty()) << "the port was set up";
                        KSerialPort::ins()->set_autoReConnect(true);
                        processEventsFor(1500);
                        EXPECT_FALSE(KSerialPort::ins()->connectSucc());
                        EXPECT_TRUE(peer->received().isEmpty());
                        shell::shutdown();
                        EXPECT_EQ(machineFileRead().value("existTouchScreen"), QJsonValue(false));
                    },
                    {peer->slavePath()});
            },
            testing::ExitedWithCode(0), scenarioPassed);
    }
}

// Three cut entities selected and a camera offset: each button brings the
// camera over an entity, wrapping at both ends.
TEST_F(PositioningCheck, FromTheRightPanel)
{
    EXPECT_EXIT(
        runStarted({{machineFile, R"({"existVision": true})"},
                    {"PranixVision.json", R"({"offsetX": 1.5, "offsetY": -2})"}},
                   [](StartedProgram &p) {
                       const QPointF camera(1.5, -2);
                       const KEntityList lines {addLine(10, 5, 15, 5, 1), addLine(20, 5, 25, 9, 1),
                                                addLine(30, 5, 35, 5, 1)};
                       QObject *open = p.control("rightPanel", "cmd:定位结果检测");
                       ASSERT_TRUE(StartedProgram::click(open));
                       QObject *dialog = p.loaded("dialog:PositioningDetectionDialog.qml");
                       ASSERT_NE(dialog, nullptr);
                       EXPECT_TRUE(dialog->property("visible").toBool());
                       QObject *first = findObject(dialog, "cmd:第一个图形");
                       QObject *previous = findObject(dialog, "cmd:上一个图形");
                       QObject *next = findObject(dialog, "cmd:下一个图形");
                       QObject *centre = findObject(dialog, "moveToArcCenterT");
                       EXPECT_FALSE(StartedProgram::enabled(first)) << "nothing is selected";

                       KActionDispatch::ins()->selectAll();
                       ASSERT_TRUE(waitFor([&] { return StartedProgram::enabled(first); }));
                       mccsim_record_clear();
                       struct Step
                       {
                           QObject *button;
                           QPointF target; // the drawing point, before the camera offset
                       };
                       const Step steps[] = {
                           {first, {10, 5}},     // the first's start
                           {previous, {30, 5}},  // from the first back to the last
                           {next, {10, 5}},      // from the last on to the first
                       };
                       for (const Step &s : steps) {
                           ASSERT_TRUE(StartedProgram::click(s.button));
                           const QList<QPointF> sent = targets();
                           EXPECT_TRUE(sent.size() == 1 && near(sent[0], s.target - camera)) << text(sent);
                       }
                       ASSERT_TRUE(StartedProgram::tick(centre, true));
                       EXPECT_TRUE(KAddNewFunction::ins()->moveToArcCenterT());
                       ASSERT_TRUE(StartedProgram::click(next));
                       QList<QPointF> sent = targets();
                       EXPECT_TRUE(sent.size() == 1 && near(sent[0], QPointF(22.5, 7) - camera)) << text(sent);
                       ASSERT_TRUE(StartedProgram::tick(centre, false));

                       // Regression: a step kept from a larger selection moved nothing.
                       ASSERT_TRUE(StartedProgram::click(next)); // the last
                       targets();
                       lines[0]->setFlag(KEntity::Selected, false);
                       lines[2]->setFlag(KEntity::Selected, false);
                       ASSERT_TRUE(StartedProgram::click(previous));
                       sent = targets();
                       EXPECT_TRUE(sent.size() == 1 && near(sent[0], QPointF(20, 5) - camera)) << text(sent);

                       KCutter::ins()->set_isRunning(true);
                       EXPECT_FALSE(StartedProgram::enabled(next)) << "a job runs";
                       KCutter::ins()->set_isRunning(false);
                       EXPECT_TRUE(StartedProgram::enabled(next));
                   }),
        testing::ExitedWithCode(0), scenarioPassed);
}

// Every entry of "零点位置" on both tables; the drawing moves with the zero
// and nothing of it can be undone.
TEST_F(ZeroPosition, EveryEntryOnBothTables)
{
    EXPECT_EXIT(
        runStarted({}, [](StartedProgram &p) {
            KUserSetting *user = KUserSetting::ins();
            const KEntityPtr line = addLine(10, 10, 20, 10, 1);
            ASSERT_TRUE(StartedProgram::click(p.ribbonCommand(5, "cmd:球面设置")));
            QObject *dialog = p.loaded("dialog:CircleFaceDialog.qml");
            ASSERT_NE(dialog, nullptr);
            // The sphere areas as the operator enters and saves them: 100 x 60
            // on table 1, 80 x 40 on table 2.
            for (const auto &field : {std::make_pair("circleRectWidthT", "100"), std::make_pair("circleRectHeightT", "60")})
                ASSERT_TRUE(StartedProgram::type(findObject(dialog, field.first), field.second)) << field.first;
            ASSERT_TRUE(StartedProgram::click(findObject(dialog, "saveButton")));
            KDualPlatform::ins()->set_isPlatform2(true);
            processEventsFor(100);
            for (const auto &field : {std::make_pair("circleRectWidth2T", "80"), std::make_pair("circleRectHeight2T", "40")})
                ASSERT_TRUE(StartedProgram::type(findObject(dialog, field.first), field.second)) << field.first;
            ASSERT_TRUE(StartedProgram::click(findObject(dialog, "saveButton")));
            ASSERT_DOUBLE_EQ(user->circleRectWidth(), 100);
            ASSERT_DOUBLE_EQ(user->circleRectHeight2(), 40);
            // Where the canvas put the area's centre.
            user->set_rectCenterX(500);
            user->set_rectCenterY(400);

            QObject *combo = nullptr;
            for (QObject *o : allObjects(findObject(dialog, "zeroPosition")))
                if (o->inherits("QQuickComboBox"))
                    combo = o;
            ASSERT_TRUE(StartedProgram::enabled(combo));
            EXPECT_EQ(combo->property("count").toInt(), 8);
            struct Case
            {
                const char *entry;
                QPointF unit; // offset from the centre in half sides, or (for the circle) in half chords
                bool circle;
            };
            const Case cases[] = {
                {"左上为零点", {-1, 1}, false},  {"右上为零点", {1, 1}, false}, {"左下为零点", {-1, -1}, false},
                {"右下为零点", {1, -1}, false},  {"左中", {-1, 0}, false},      {"上中", {0, 1}, false},
                {"左中(圆)", {-1, 0}, true},     {"上中(圆)", {0, 1}, true},
            };
            const QPointF firstZero = user->currentRelativeZero();
            const QPointF lineStart = line->startPoint();
            for (bool table2 : {false, true}) {
                KDualPlatform::ins()->set_isPlatform2(table2);
                const QSizeF half = table2 ? QSizeF(40, 20) : QSizeF(50, 30);
                for (int row = 0; row < 8; ++row) {
                    const Case &c = cases[row];
                    SCOPED_TRACE(testing::Message() << c.entry << (table2 ? " table 2" : " table 1"));
                    QString shown;
                    QMetaObject::invokeMethod(combo, "textAt", Q_RETURN_ARG(QString, shown), Q_ARG(int, row));
                    EXPECT_EQ(shown, QString::fromUtf8(c.entry));
                    const double k = user->circleFace_ChordWidth() / 2; // the chord the page shows
                    const QSizeF scale = c.circle ? QSizeF(k, k) : half;
                    const QPointF expected =
                        QPointF(500, 400) + QPointF(c.unit.x() * scale.width(), c.unit.y() * scale.height());
                    // Twice: the entry already shown sets the zero again.
                    for (int again = 0; again < 2; ++again) {
                        combo->setProperty("currentIndex", row);
                        QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, row));
                    }
                    EXPECT_TRUE(near(user->currentRelativeZero(), expected))
                        << text({user->currentRelativeZero()}) << " for " << text({expected});
                    const KEntityList all = KDocument::ins()->entities();
                    ASSERT_EQ(all.size(), 1);
                    EXPECT_TRUE(near(all[0]->startPoint(), lineStart + expected - firstZero))
                        << text({all[0]->startPoint()});
                    EXPECT_FALSE(KActionDispatch::ins()->canUndo());
                }
            }
        }),
        testing::ExitedWithCode(0), scenarioPassed);
}

namespace {

// A line on layer "A", one on "B" and eleven points 0.1 mm apart along
// y = 5 on "C": the third layer of the drawing.
QString writePointRow()
{
    QByteArray dxf = "0\nSECTION\n2\nENTITIES\n"
                     "0\nLINE\n8\nA\n10\n0\n20\n20\n30\n0\n11\n10\n21\n20\n31\n0\n"
                     "0\nLINE\n8\nB\n10\n0\n20\n30\n30\n0\n11\n10\n21\n30\n31\n0\n";
    for (int i = 0; i <= 10; ++i)
        dxf += "0\nPOINT\n8\nC\n10\n" + QByteArray::number(i * 0.1, 'f', 1) + "\n20\n5\n30\n0\n";
    dxf += "0\nENDSEC\n0\nEOF\n";
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("row.dxf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(dxf) != dxf.size())
        return QString();
    return path;
}

// What the drawing holds on layer 3: its points and its lines.
struct Layer3
{
    int points = 0;
    KEntityList lines;
};
Layer3 layer3()
{
    Layer3 out;
    for (const KEntityPtr &e : KDocument::ins()->entities()) {
        if (e->layer() != 3)
            continue;
        if (e->type() == KEntity::PointType)
            ++out.points;
        else if (e->type() == KEntity::LineType)
            out.lines << e;
    }
    return out;
}

} // namespace

// A row of points: kept as points while "自动等距点转线" is clear, one line by
// the ribbon's "等距点转线" with "横线" ticked, and one line on opening with
// "自动等距点转线" ticked; the row's pitch becomes its layer's.
TEST_F(PointRows, TheOptimisationSwitchesDecide)
{
    EXPECT_EXIT(
        runStarted({}, [](StartedProgram &p) {
            static AnsweringNotice notice;
            notice.answer = 0x10000; // No: the drawing before is not saved
            KOperatorNotice::install(&notice);
            notice.fileToOpen = writePointRow();
            ASSERT_FALSE(notice.fileToOpen.isEmpty());

            ASSERT_TRUE(StartedProgram::click(p.ribbonCommand(2, "cmd:优化设置")));
            QObject *dialog = p.loaded("dialog:OptimSettingDialog.qml");
            ASSERT_NE(dialog, nullptr);
            QObject *automatic = findObject(dialog, "autoPointsToLines");
            QObject *rows = findObject(dialog, "pointsToLinesLR");
            ASSERT_TRUE(StartedProgram::tick(automatic, false));
            ASSERT_TRUE(StartedProgram::click(p.ribbonCommand(0, "cmd:打开")));
            EXPECT_EQ(layer3().points, 11);
            EXPECT_TRUE(layer3().lines.isEmpty());

            // "横线" on its own, straight into the user settings.
            ASSERT_TRUE(StartedProgram::tick(rows, true));
            EXPECT_TRUE(KUserSetting::ins()->pointsToLinesLR());
            EXPECT_FALSE(KUserSetting::ins()->autoPointsToLines());
            KActionDispatch::ins()->selectAll();
            QObject *convert = p.ribbonCommand(2, "cmd:等距点转线");
            ASSERT_TRUE(waitFor([&] { return StartedProgram::enabled(convert); }));
            ASSERT_TRUE(StartedProgram::click(convert));
            Layer3 converted = layer3();
            EXPECT_EQ(converted.points, 0);
            ASSERT_EQ(converted.lines.size(), 1);
            EXPECT_NEAR(converted.lines[0]->boundingRect().width(), 1.0, 1e-6);
            EXPECT_NEAR(converted.lines[0]->boundingRect().height(), 0.0, 1e-6);
            EXPECT_DOUBLE_EQ(KProcessParameter::ins()->dotPitch().value(3), 100); // um

            ASSERT_TRUE(StartedProgram::tick(automatic, true));
            EXPECT_TRUE(KUserSetting::ins()->autoPointsToLines());
            QList<double> pitches = KProcessParameter::ins()->dotPitch();
            pitches[3] = 5;
            KProcessParameter::ins()->set_dotPitch(pitches);
            ASSERT_TRUE(StartedProgram::click(p.ribbonCommand(0, "cmd:打开")));
            converted = layer3();
            EXPECT_EQ(converted.points, 0);
            EXPECT_EQ(converted.lines.size(), 1);
            EXPECT_DOUBLE_EQ(KProcessParameter::ins()->dotPitch().value(3), 100);
        }),
        testing::ExitedWithCode(0), scenarioPassed);
}

// The layer page's functions follow the fitted options: cutting and ink
// removal here; the ink-removal values reach the layers on "保存".
TEST_F(LayerFunctions, InkRemovalOnAMachineWithoutSplitting)
{
    EXPECT_EXIT(
        runStarted({{machineFile, R"({"existInkRemoval": true, "useDoublePlat": true})"}}, [](StartedProgram &p) {
            KCutter *cutter = KCutter::ins();
            EXPECT_EQ(cutter->functionName(), QStringList({"切割", "除墨"}));
            addLine(0, 0, 10, 0, 2);
            ASSERT_TRUE(StartedProgram::click(p.control("rightPanel", "cmd:工艺参数")));
            QObject *dialog = p.loaded("dialog:LayerSettingDialog.qml");
            ASSERT_NE(dialog, nullptr);
            const auto offered = [&] {
                QStringList names;
                for (int i = 0; i < 4; ++i)
                    if (QObject *choice = findObject(dialog, QStringLiteral("function:%1").arg(i)))
                        names << choice->property("text").toString();
                return names;
            };
            EXPECT_EQ(offered(), QStringList({"切割", "除墨"}));
            EXPECT_TRUE(StartedProgram::shown(findObject(dialog, "inkRemovalOffsetXT")));
            ASSERT_TRUE(StartedProgram::click(findObject(dialog, "tab:2")));
            ASSERT_TRUE(StartedProgram::click(findObject(dialog, "function:1")));
            EXPECT_EQ(cutter->layerFunctionIndex(), 1);
            EXPECT_EQ(dialog->property("functionIndex").toInt(), 1);
            EXPECT_EQ(dialog->property("functionCount").toInt(), 2);
            EXPECT_TRUE(StartedProgram::shown(findObject(dialog, "noInkRemovalT:2")));
            EXPECT_FALSE(StartedProgram::shown(findObject(dialog, "lineSpeedT:2"))) << "a cutting field";
            // "除墨高度" while the Z axis is used.
            QObject *axisZ = findObject(dialog, "useAxisZT");
            for (bool z : {false, true}) {
                ASSERT_TRUE(StartedProgram::tick(axisZ, z));
                EXPECT_EQ(StartedProgram::shown(findObject(dialog, "inkRemovalHeightT:2")), z);
            }

            QObject *frequency = findObject(dialog, "inkRemovalFreqT:2");
            ASSERT_TRUE(StartedProgram::shown(frequency));
            ASSERT_TRUE(StartedProgram::type(frequency, "20000"));
            ASSERT_TRUE(StartedProgram::type(findObject(dialog, "inkRemovalDutyT:2"), "30"));
            ASSERT_TRUE(StartedProgram::click(findObject(dialog, "saveButton")));
            EXPECT_DOUBLE_EQ(KLayerParameter::ins()->inkRemovalFreq().value(2), 20000);
            EXPECT_DOUBLE_EQ(KLayerParameter::ins()->inkRemovalDuty().value(2), 30);
            // 0 Hz has no pulse period.
            ASSERT_TRUE(StartedProgram::type(frequency, "0"));
            EXPECT_EQ(frequency->property("text").toString(), QStringLiteral("20000"));
            ASSERT_TRUE(StartedProgram::click(findObject(dialog, "saveButton")));
            EXPECT_DOUBLE_EQ(KLayerParameter::ins()->inkRemovalFreq().value(2), 20000);

            // Splitting fitted or taken away: the chosen function keeps its
            // name where it can.
            KMachineSetting *machine = KMachineSetting::ins();
            struct Case
            {
                bool cracksBefore, cracks, inkRemoval; // the last two after the switch
                int before, after;
            };
            const Case cases[] = {
                {false, true, true, 1, 2}, // ink removal moves behind splitting
                {true, false, true, 2, 1}, // and back
                {true, false, true, 1, 0}, // splitting is gone
                {false, true, true, 0, 0},
                {true, true, false, 2, 0}, // ink removal is gone
            };
            for (const Case &c : cases) {
                SCOPED_TRACE(testing::Message() << "splitting " << c.cracksBefore << " -> " << c.cracks
                                                << ", ink removal " << c.inkRemoval << ", function " << c.before);
                machine->set_existInkRemoval(true);
                machine->set_existCracks(c.cracksBefore);
                cutter->set_layerFunctionIndex(c.before);
                machine->set_existCracks(c.cracks);
                machine->set_existInkRemoval(c.inkRemoval);
                EXPECT_EQ(cutter->layerFunctionIndex(), c.after);
                EXPECT_EQ(dialog->property("functionIndex").toInt(), c.after);
            }
            EXPECT_EQ(offered(), QStringList({"切割", "裂片"}));
            machine->set_existInkRemoval(true);

            // The dual table taken away: table 1 is current.
            KDualPlatform *table = KDualPlatform::ins();
            KAddNewFunction *facade = KAddNewFunction::ins();
            table->set_currentPlat(2);
            facade->set_currentPlatT(2);
            machine->set_useDoublePlat(false);
            EXPECT_EQ(table->currentPlat(), 0);
            EXPECT_EQ(facade->currentPlatT(), 0);
            table->set_currentPlat(2);
            facade->set_currentPlatT(2);
            machine->set_useDoublePlat(true);
            EXPECT_EQ(table->currentPlat(), 2);
            EXPECT_EQ(facade->currentPlatT(), 2);
        }),
        testing::ExitedWithCode(0), scenarioPassed);
}
