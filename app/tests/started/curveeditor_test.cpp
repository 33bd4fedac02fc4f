// The speed-curve editor as the operator reaches it: from the layer page of a
// drawing, its table, chart and buttons, and the curve files of a layer.
#include "startedwindow.h"

#include "editor/kactiondispatch.h"
#include "editor/kcursefilecommands.h"
#include "settings/kcursedatamodel.h"
#include "settings/kcursemanager.h"
#include "settings/kcurseview.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace started;

namespace {

// One LINE entity as DXF pairs of group code and value. Code 8 puts it on layer 0, codes 10, 20
// and 30 give the start (0, 0, 0), and 11, 21 and 31 the end (10, 10, 0).
const char lineDxf[] = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n10\n21\n10\n31\n0\n"
                       "0\nENDSEC\n0\nEOF\n";

// Writes relative to the current folder, replacing a file of that name. The file is closed when
// this returns, so the program can open it at once. A failed open ends only this function: the
// failure is recorded, but the calling test runs on.
void writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Reaches the editor in two ways. openEditorOnLayer goes through the layer page and so fixes the
// layer. The tests that call openDialog get whichever layer is current and must ask the manager
// for it. Curve points are fractions of the full scale, so 0.8 appears as 80.00 in a percent cell.
class CurveEditor : public StartedWindow
{
protected:
    // A drawing whose one line lies on layer, named plate.zkc.
    void drawLineOnLayer(int layer)
    {
        writeFile(QStringLiteral("line.dxf"), lineDxf);
        KActionDispatch *dispatch = KActionDispatch::ins();
        ASSERT_TRUE(dispatch->openFile(QDir::current().absoluteFilePath(QStringLiteral("line.dxf")), false));
        // The file leaves the line on layer 0; it has to be selected before the layer button is
        // clicked for the button to move it.
        dispatch->selectAll();
        click(control(loaded(QStringLiteral("rightPanel")), ("layer:" + std::to_string(layer)).c_str()));
        // Saving also names the drawing, and the export test expects its proposed file name to
        // follow from this one.
        dispatch->saveFile(QDir::current().absoluteFilePath(QStringLiteral("plate.zkc")));
    }
    // The layer page, the layer's tab, then "速度曲线".
    QQuickWindow *openEditorOnLayer(int layer)
    {
        click(control(loaded(QStringLiteral("rightPanel")), "cmd:工艺参数"));
        QQuickWindow *page = dialog("LayerSettingDialog.qml");
        EXPECT_TRUE(page && page->isVisible());
        // gtest's ASSERT macros work only in functions returning void, so a missing window is
        // reported by EXPECT and handed on as null. Callers must check the result before using it.
        if (!page)
            return nullptr;
        m_opened << page;
        QObject *tab = control(page, ("tab:" + std::to_string(layer)).c_str());
        EXPECT_TRUE(shown(tab));
        click(tab);
        click(control(page, "curveEditorButton"));
        QQuickWindow *editor = dialog("EditCurseChart.qml");
        EXPECT_TRUE(editor && editor->isVisible());
        if (editor)
            m_opened << editor;
        return editor;
    }
    QString header(QQuickWindow *editor, const char *name) { return control(editor, name)->property("text").toString(); }
    // Reads the manager's curve, not the table model's, so a test sees whether an edit got as far
    // as the store. freq true is the frequency curve, false the power curve. The result is
    // returned by value and can be kept for a later comparison.
    static KCursePoints stored(int layer, bool freq) { return KCurseManager::ins()->curseData(layer, freq).points; }

    // The scene position of a curve point on the chart.
    static QPointF onChart(QPointF world)
    {
        // Two mappings in a row: curve fractions to the chart item's own pixels, then those to the
        // window's scene, which is what the mouse events need.
        KCurseView *chart = KCurseView::ins();
        return chart->mapToScene(chart->worldToScreen(world));
    }
    // Two moves: the first only enters the chart's mouse area.
    static void hover(QQuickWindow *w, QPointF at)
    {
        mouse(w, QEvent::MouseMove, at + QPointF(1, 1), Qt::NoButton, Qt::NoButton);
        mouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        settle(10);
    }
    static void doubleClick(QQuickWindow *w, QPointF at)
    {
        hover(w, at);
        mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        // As the platform reports it: the second press, then the double click.
        mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        settle(20);
    }
};

} // namespace

TEST_F(CurveEditor, LayerPageOpensTheEditorOnItsLayerWithTheUnitHeaders)
{
    drawLineOnLayer(3);
    QQuickWindow *editor = openEditorOnLayer(3);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(KCurseManager::ins()->layerIndex(), 3);
    EXPECT_TRUE(editor->property("titleText").toString().contains(QStringLiteral("工艺3")));
    EXPECT_TRUE(editor->property("titleText").toString().contains(QStringLiteral("点数: 2")));
    EXPECT_EQ(KCurseDataModel::ins()->rowCount(), 2);
    EXPECT_EQ(header(editor, "xHeader"), QStringLiteral("Speed(%)"));
    EXPECT_EQ(header(editor, "yHeader"), QStringLiteral("Power(%)"));
    // Rows count from 0, so x:1 is the second point's speed: 0.8 stored, 80.00 shown.
    EXPECT_EQ(control(editor, "x:1")->property("text").toString(), QStringLiteral("80.00"));

    click(control(editor, "freqCurve"));
    EXPECT_TRUE(KCurseManager::ins()->freqOrPower());
    EXPECT_EQ(header(editor, "yHeader"), QStringLiteral("Frequency(%)"));

    clickItem(control(editor, "absShow"));
    EXPECT_EQ(header(editor, "xHeader"), QStringLiteral("Speed(mm/s)"));
    EXPECT_EQ(header(editor, "yHeader"), QStringLiteral("Frequency(Hz)"));
    // The cells follow the scale: 0.8 of the layer's line speed.
    const double speed = KCurseDataModel::ins()->maxXValue();
    // With a line speed of 500, for example, the cell would read 400.00.
    EXPECT_EQ(control(editor, "x:1")->property("text").toString(), QString::asprintf("%.2lf", 0.8 * speed));
    // The frequency curve is asked because freqCurve was clicked above; the display scale is
    // stored with each curve's data.
    EXPECT_TRUE(KCurseManager::ins()->curseData(3, true).isAbsShow) << "uploaded after the change";

    // The scale goes back to percent while the frequency curve is still the one shown, before the
    // switch to power. The manager outlives this window, so a scale left absolute would stay in
    // the stored curve.
    clickItem(control(editor, "absShow"));
    click(control(editor, "powerCurve"));
    EXPECT_EQ(header(editor, "xHeader"), QStringLiteral("Speed(%)"));
}

TEST_F(CurveEditor, EditingACellMovesTheStoredPointWithinItsNeighbours)
{
    QQuickWindow *editor = openDialog("EditCurseChart.qml");
    ASSERT_NE(editor, nullptr);
    const int layer = KCurseManager::ins()->layerIndex();
    const bool freq = KCurseManager::ins()->freqOrPower();
    // The texts typed and expected below are percentages, which holds only while the relative
    // scale is shown.
    ASSERT_FALSE(KCurseDataModel::ins()->isAbsShow());
    // A cell takes a percentage and stores a hundredth of it: 30 becomes 0.3. A value that breaks
    // the order of the points is refused whole, not clamped: 90 in x:0 would be 0.9, beyond the
    // next point's 0.8, so 0.2 stays.
    const struct
    {
        const char *cell;
        const char *text;
        QPointF first, last; // stored afterwards
    } cases[] = {
        {"x:0", "30", {0.3, 0.2}, {0.8, 0.8}},
        {"x:0", "abc", {0.2, 0.2}, {0.8, 0.8}},
        {"x:0", "", {0.2, 0.2}, {0.8, 0.8}},
        {"x:0", "90", {0.2, 0.2}, {0.8, 0.8}}, // past the next point
        {"y:1", "85", {0.2, 0.2}, {0.8, 0.85}},
        {"y:1", "10", {0.2, 0.2}, {0.8, 0.8}}, // below the previous point
        {"x:1", "100", {0.2, 0.2}, {1.0, 0.8}}, // the last point may reach the end
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.cell) + " " + c.text);
        // Puts the curve back to (0.2, 0.2) and (0.8, 0.8), so no row depends on what the one
        // before it stored.
        click(control(editor, "clearPoints"));
        type(control(editor, c.cell), QString::fromUtf8(c.text));
        settle(10);
        const KCursePoints points = stored(layer, freq);
        ASSERT_EQ(points.size(), 2);
        EXPECT_NEAR(points[0].x(), c.first.x(), 1e-12);
        EXPECT_NEAR(points[0].y(), c.first.y(), 1e-12);
        EXPECT_NEAR(points[1].x(), c.last.x(), 1e-12);
        EXPECT_NEAR(points[1].y(), c.last.y(), 1e-12);
        // A refused text gives way to the stored value.
        const QPointF p = QString::fromUtf8(c.cell).endsWith(QLatin1Char('0')) ? points[0] : points[1];
        const double shownValue = c.cell[0] == 'x' ? p.x() : p.y();
        // After the accepted 30 the cell reads 30.00; after the refused 90 it reads 20.00 again.
        EXPECT_EQ(control(editor, c.cell)->property("text").toString(), QString::asprintf("%.2lf", shownValue * 100));
    }
}

TEST_F(CurveEditor, DragStopsShortOfTheNeighbourAndDoubleClicksKeepTwoPoints)
{
    QQuickWindow *editor = openDialog("EditCurseChart.qml");
    ASSERT_NE(editor, nullptr);
    settle(100);
    const int layer = KCurseManager::ins()->layerIndex();
    const bool freq = KCurseManager::ins()->freqOrPower();
    click(control(editor, "clearPoints"));
    click(control(editor, "addPoint"));
    ASSERT_EQ(stored(layer, freq).size(), 3);
    // The new point lands midway between 0.2 and 0.8, with its y taken from the curve, so adding
    // it leaves the shape unchanged.
    ASSERT_EQ(stored(layer, freq)[1], QPointF(0.5, KCurseDataModel::ins()->getCurseY(0.5)));

    // On the curve the tip shows the value; a held button hides it.
    const QPointF middle = onChart(stored(layer, freq)[1]);
    hover(editor, middle);
    QObject *tip = control(editor, "curveTip");
    EXPECT_TRUE(tip->property("visible").toBool());
    EXPECT_TRUE(tip->property("text").toString().endsWith(QStringLiteral("\n双击删除或添加")));
    EXPECT_TRUE(shown(control(editor, "pointHandle")));

    // The handle drags the point right, past its neighbour at 0.8.
    mouse(editor, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(tip->property("visible").toBool());
    // Same height as the point, so only x is put to the test by the drag.
    const QPointF past = onChart(QPointF(0.95, stored(layer, freq)[1].y()));
    // The halfway step is about x 0.725, still short of the neighbour; only the next move passes
    // it.
    mouse(editor, QEvent::MouseMove, (middle + past) / 2, Qt::NoButton, Qt::LeftButton);
    mouse(editor, QEvent::MouseMove, past, Qt::NoButton, Qt::LeftButton);
    mouse(editor, QEvent::MouseButtonRelease, past, Qt::LeftButton, Qt::NoButton);
    settle(20);
    KCursePoints points = stored(layer, freq);
    ASSERT_EQ(points.size(), 3);
    // The point stops at 0.798. The gap of 0.002 keeps x strictly rising, so the two points
    // neither meet nor swap places.
    EXPECT_NEAR(points[1].x(), 0.8 - 0.002, 1e-9);
    EXPECT_LT(points[1].x(), points[2].x());

    // A double click on the middle point deletes it; the ends stay.
    doubleClick(editor, onChart(points[1]));
    // The click aimed at the place read after the drag, 0.798, not at 0.5 where the point began.
    EXPECT_EQ(stored(layer, freq).size(), 2);
    // With two points left neither may go, and a double click on one must not add another on top
    // of it either.
    for (const QPointF &end : {QPointF(0.2, 0.2), QPointF(0.8, 0.8)}) {
        doubleClick(editor, onChart(end));
        EXPECT_EQ(stored(layer, freq).size(), 2) << end.x();
    }
    // Off the points a double click on the curve adds one there.
    doubleClick(editor, onChart(QPointF(0.35, KCurseDataModel::ins()->getCurseY(0.35))));
    ASSERT_EQ(stored(layer, freq).size(), 3);
    // The position went through screen pixels and back, hence the much wider tolerance than for
    // typed values.
    EXPECT_NEAR(stored(layer, freq)[1].x(), 0.35, 0.01);
}

TEST_F(CurveEditor, ConfirmKeepsTheDisplayChoiceAndCloses)
{
    QQuickWindow *editor = openDialog("EditCurseChart.qml");
    ASSERT_NE(editor, nullptr);
    const int layer = KCurseManager::ins()->layerIndex();
    const bool freq = KCurseManager::ins()->freqOrPower();
    // Emits the box's own signal as if its second entry had been picked, without opening the list.
    // The choice is stored at once, before confirm.
    QMetaObject::invokeMethod(control(editor, "showType"), "activated", Q_ARG(int, 1));
    EXPECT_EQ(KCurseManager::ins()->curseData(layer, freq).showType, 1);
    // Changes only the table model; the check after confirm shows that closing carries it to the
    // manager.
    KCurseDataModel::ins()->set_currentIndex(0);
    click(control(editor, "confirm"));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(KCurseManager::ins()->curseData(layer, freq).currentIndex, 0) << "uploaded before closing";
    // Confirm only hid the window, so its controls still answer. The manager would otherwise keep
    // display choice 1 after this test.
    QMetaObject::invokeMethod(control(editor, "showType"), "activated", Q_ARG(int, 2));
}

namespace {

// Replaces the program's operator notice with one that answers file dialogs from fileAnswer, and
// records the proposed name and the message boxes, so no test waits for a person.
class CurveFile : public CurveEditor
{
protected:
    void SetUp() override
    {
        CurveEditor::SetUp();
        m_shellNotice = KOperatorNotice::current();
        KOperatorNotice::install(&notice);
    }
    void TearDown() override
    {
        // The program's notice returns before the base tears down and before the member notice is
        // destroyed; otherwise the program would be left holding a pointer to a dead object.
        KOperatorNotice::install(m_shellNotice);
        CurveEditor::TearDown();
    }

    AnsweringNotice notice;

private:
    KOperatorNotice *m_shellNotice = nullptr;
};

} // namespace

TEST_F(CurveFile, ExportThenImportBringsTheLayersCurvesBack)
{
    drawLineOnLayer(3);
    QQuickWindow *editor = openEditorOnLayer(3);
    ASSERT_NE(editor, nullptr);
    click(control(editor, "clearPoints"));
    // Three points, unlike the two that clearPoints leaves, so a restored curve can be told from a
    // reset one.
    click(control(editor, "addPoint"));
    const KCursePoints exported = stored(3, KCurseManager::ins()->freqOrPower());
    ASSERT_EQ(exported.size(), 3);

    // Must be set before the click, which asks for the file name. The import below uses the same
    // answer.
    notice.fileAnswer = QDir::current().absoluteFilePath(QStringLiteral("curves.zcp"));
    click(control(editor, "exportCurve"));
    EXPECT_EQ(notice.proposed, QDir::current().absoluteFilePath(QStringLiteral("plate")));
    // If the file can't be opened, the empty bytes parse to an empty object and the two checks
    // below fail cleanly.
    const QJsonObject file = QJsonDocument::fromJson([] {
                                 QFile f(QStringLiteral("curves.zcp"));
                                 return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                             }()).object();
    // Both curves of the layer are written, though the editor shows just one of them.
    EXPECT_TRUE(file.contains(QStringLiteral("freqVelocity")));
    EXPECT_TRUE(file.contains(QStringLiteral("powerVelocity")));

    click(control(editor, "clearPoints"));
    ASSERT_EQ(KCurseDataModel::ins()->rowCount(), 2);
    click(control(editor, "importCurve"));
    EXPECT_EQ(stored(3, KCurseManager::ins()->freqOrPower()), exported);
    EXPECT_EQ(KCurseDataModel::ins()->rowCount(), 3) << "the table shows the imported curve";
    EXPECT_TRUE(notice.boxes.isEmpty()) << qPrintable(notice.boxes.join('\n'));
}

TEST_F(CurveFile, UnusableFilesAndCancelChangeNothing)
{
    QQuickWindow *editor = openDialog("EditCurseChart.qml");
    ASSERT_NE(editor, nullptr);
    click(control(editor, "clearPoints"));
    click(control(editor, "addPoint"));
    const int layer = KCurseManager::ins()->layerIndex();
    // Whole copies of both curves, since an import may touch the one that isn't shown.
    const KCurseData freqBefore = KCurseManager::ins()->curseData(layer, true);
    const KCurseData powerBefore = KCurseManager::ins()->curseData(layer, false);
    const int rows = KCurseDataModel::ins()->rowCount();

    writeFile(QStringLiteral("broken.zcp"), "{ \"freqVelocity\": [");
    // A good frequency curve beside a power curve whose x runs backwards.
    writeFile(QStringLiteral("half.zcp"),
              R"({"freqVelocity": {"currentIndex": 0, "showType": 1, "vs": [0.1, 0.9], "fs": [0.3, 0.4]},
                  "powerVelocity": {"currentIndex": 0, "showType": 1, "vs": [0.9, 0.1], "ps": [0.3, 0.4]}})");
    // The empty answer stands for a cancelled dialog, which must change nothing and also say
    // nothing.
    const struct
    {
        const char *answer;
        bool reported;
    } cases[] = {{"broken.zcp", true}, {"half.zcp", true}, {"", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        // Drops the previous row's message, or the cancel row would still find it.
        notice.boxes.clear();
        notice.fileAnswer = QString::fromLatin1(c.answer);
        click(control(editor, "importCurve"));
        EXPECT_EQ(KCurseManager::ins()->curseData(layer, true), freqBefore);
        EXPECT_EQ(KCurseManager::ins()->curseData(layer, false), powerBefore);
        EXPECT_EQ(KCurseDataModel::ins()->rowCount(), rows);
        EXPECT_EQ(notice.boxes.contains(QString::fromUtf8(cursefile::parseFailedText)), c.reported);
    }
}

// Disabled until the export writes only the chosen file: it still takes a
// lock file of the chosen name's stem and clears old backups beside it.
TEST_F(CurveFile, ExportLeavesTheOperatorsOtherFilesAlone)
{
    QQuickWindow *editor = openDialog("EditCurseChart.qml");
    ASSERT_NE(editor, nullptr);
    // Both files are named after the export's target, plate.zcp: one shares its stem, the other
    // adds a suffix to the full name.
    writeFile(QStringLiteral("plate.lock"), "mine");
    writeFile(QStringLiteral("plate.zcp.backup"), "mine too");
    notice.fileAnswer = QDir::current().absoluteFilePath(QStringLiteral("plate.zcp"));
    click(control(editor, "exportCurve"));
    EXPECT_TRUE(QFile::exists(QStringLiteral("plate.zcp")));
    EXPECT_TRUE(QFile::exists(QStringLiteral("plate.lock")));
    EXPECT_TRUE(QFile::exists(QStringLiteral("plate.zcp.backup")));
}
