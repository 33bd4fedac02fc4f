// The model builder on synthetic pictures: builds from the tool area, its
// rows and outlines, removal, origin and reference points, keys, model
// files and saving.
#include "modeltoolsfixture.h"

#include "vision/hexsight/buildmodel.h"
#include "vision/hexsight/freerectangle.h"
#include "vision/hexsight/marker.h"
#include "vision/hexsight/modeldatastore.h"
#include "vision/kcontourview.h"

#include <QGraphicsPolygonItem>
#include <QGraphicsSimpleTextItem>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace buildmodel_test {

using namespace viewinput;

namespace {

// Outlines are drawn red while their row is unselected and blue once it is selected.
const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);

// Drives a real BuildModel window: open() shows a picture, frame() lays the tool rectangle and
// startBuild() does the work. Tests then compare two views of the result, the contours the window
// lists and the edge paths read back from its locator, since an edit has to reach both.
class Builder : public ModelToolTest
{
protected:
    void open(const QImage &image)
    {
        // The new window is constructed before the assignment destroys the previous one, so
        // pointers taken from an earlier window are dead after open().
        window = std::make_unique<BuildModel>(image);
        window->resize(800, 600);
        window->show();
        QApplication::processEvents();
    }
    // The tool rectangle over the scene rectangle r.
    void frame(QRectF r)
    {
        FreeRectangle *tool = window->toolRectangle();
        // With left and top at zero the item's position alone decides where the rectangle lies, so
        // setPos below can take the scene corner directly.
        tool->left = 0;
        tool->top = 0;
        tool->width = r.width();
        tool->height = r.height();
        tool->refresh();
        tool->setPos(r.topLeft());
    }
    // The default area spans x 100 to 700 and y 100 to 500 in the scene. Each call opens a fresh
    // window, so nothing carries over from an earlier build.
    void build(const QImage &image, QRectF area = QRectF(100, 100, 600, 400))
    {
        open(image);
        frame(area);
        window->startBuild();
    }
    std::vector<QPolygonF> shownContours() const
    {
        std::vector<QPolygonF> shown;
        for (const BuildModel::Contour &c : window->contours())
            shown.push_back(c.points);
        return shown;
    }
    // The edge paths model 0 of the window's locator holds now.
    std::vector<QPolygonF> modelPaths() const
    {
        std::vector<QPolygonF> paths;
        const HSScene *scene = window->activeLocator().GetModel(0)->GetSceneOutline();
        for (int p = 0; p < scene->GetEdgePathCount(); ++p) {
            QPolygonF polygon;
            // The last edgel index belongs to the path, hence the <=; stopping one short would
            // leave out a point and no path would equal its contour.
            for (int e = scene->GetEdgePathFirstEdgelIndex(p); e <= scene->GetEdgePathLastEdgelIndex(p); ++e)
                polygon << QPointF(scene->GetEdgelWorldX(e), scene->GetEdgelWorldY(e));
            paths.push_back(polygon);
        }
        return paths;
    }
    QPointF modelOrigin() const
    {
        const HSModel *model = window->activeLocator().GetModel(0);
        return {model->GetOriginPositionX(), model->GetOriginPositionY()};
    }
    QListWidgetItem *row(int r) const { return window->contourList()->item(r); }

    std::unique_ptr<BuildModel> window;
};

// Twelve squares are drawn but five contours stay, which shows the limit on what a build retains.
// The list grows with its rows: 5 rows of 25 px make the height of 125.
TEST_F(Builder, ABuildKeepsTheRetainedContoursInRowsAndInTheModel)
{
    build(squares(12));
    // Stops here with the message texts if the build complained, before the code below indexes
    // contours and rows that would not exist.
    ASSERT_TRUE(answers.boxes.isEmpty()) << answers.boxes.join("|").toStdString();
    EXPECT_TRUE(window->hasContours());
    EXPECT_EQ(window->stage(), 3);
    ASSERT_EQ(window->contours().size(), 5u);
    EXPECT_EQ(window->contourList()->count(), 5);
    EXPECT_EQ(window->contourList()->geometry(), QRect(480, 0, 80, 125));
    EXPECT_EQ(window->contourList()->visualItemRect(row(0)).height(), 25);
    EXPECT_EQ(outlineSet(modelPaths()), outlineSet(shownContours())) << "the model holds what the rows show";
    // Contours are stored from fewest to most points while the rows run the other way, so row 0
    // belongs to contours().back().
    for (size_t i = 1; i < window->contours().size(); ++i)
        EXPECT_LE(window->contours()[i - 1].points.size(), window->contours()[i].points.size());
    // The origin at the centre of the contour with most points, the largest square.
    const QPointF largest = window->contours().back().points.boundingRect().center();
    EXPECT_EQ(window->originMarker()->pos(), largest);
    EXPECT_EQ(modelOrigin(), largest);
    EXPECT_TRUE(window->originMarker()->isVisible());
    EXPECT_FALSE(window->nameField()->isEnabled());

    // Outlines drawn red on the picture, row 0 over the largest contour.
    const QImage shown1 = shown(*window);
    const QRectF box = window->contours().back().points.boundingRect();
    // The probe sits at the middle of the square's top side, because the outline runs along the
    // border and leaves the centre of the box uncoloured.
    EXPECT_GT(colourNear(*window, shown1, QPointF(box.center().x(), box.top()), red), 0);
    EXPECT_EQ(window->outline(0)->polygon(), window->contours().back().points);
    // Selecting a row draws its outline blue and ticks it.
    row(0)->setSelected(true);
    EXPECT_EQ(row(0)->checkState(), Qt::Checked);
    EXPECT_EQ(window->tickedRows(), QList<int>{0});
    EXPECT_GT(colourNear(*window, shown(*window), QPointF(box.center().x(), box.top()), blue), 0);
}

// The empty painter callback draws nothing, so the build meets a blank picture: it reports that,
// adds no row and leaves the origin marker hidden.
TEST_F(Builder, AnAreaWithoutOutlinesLeavesNoRows)
{
    build(picture([](QPainter &) {}));
    EXPECT_EQ(answers.boxes, QStringList{"没有轮廓!"});
    EXPECT_FALSE(window->hasContours());
    EXPECT_EQ(window->contourList()->count(), 0);
    EXPECT_TRUE(window->contours().empty());
    EXPECT_FALSE(window->originMarker()->isVisible());
}

// The area begins at x = -20, left of the picture. The refusal leaves the window at stage 2, where
// it stands when freshly opened.
TEST_F(Builder, AnAreaOutsideThePictureIsRefused)
{
    build(squares(3), QRectF(-20, 100, 300, 200));
    EXPECT_EQ(answers.boxes, QStringList{"Invalid Area!"});
    EXPECT_EQ(window->stage(), 2);
}

// A selected row blocks the build whether or not it is ticked, but differently: a ticked one
// brings up a message and stays selected, an unticked one is silently deselected. The outlines
// stay as they were in both cases, so a second call is needed to build.
TEST_F(Builder, ASelectedRowStopsTheNextBuild)
{
    struct Case {
        const char *name;
        bool ticked;
        QStringList boxes;
        bool stillSelected;
    };
    const Case cases[] = {
        {"a ticked row", true, {"Can't Build!"}, true},
        {"an unticked row", false, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build(squares(4));
        const auto before = outlineSet(shownContours());
        row(1)->setSelected(true);
        // Selecting a row also ticks it, so the second case has to take the tick away again to
        // reach a row that is selected but unticked.
        if (!c.ticked)
            row(1)->setCheckState(Qt::Unchecked);
        // Drops whatever the first build reported, so that the comparison below sees only the
        // messages of the second call.
        answers.boxes.clear();
        window->startBuild();
        EXPECT_EQ(answers.boxes, c.boxes);
        EXPECT_EQ(row(1)->isSelected(), c.stillSelected);
        EXPECT_EQ(outlineSet(shownContours()), before) << "nothing built";
    }
}

// Both ways of removing, the direct call and the Delete key, must refuse the only contour, and the
// model must still hold its path.
TEST_F(Builder, TheLastRowCannotBeRemoved)
{
    build(squares(1));
    ASSERT_EQ(window->contourList()->count(), 1);
    window->deleteOneItem(row(0));
    EXPECT_EQ(answers.boxes, QStringList{"至少保留一条轮廓!"});
    // The Delete key works on ticked rows, so without this tick the key release would not reach
    // the refusal.
    row(0)->setCheckState(Qt::Checked);
    keyRelease(*window, Qt::Key_Delete);
    EXPECT_EQ(answers.boxes.last(), "至少保留一条轮廓!");
    EXPECT_EQ(window->contourList()->count(), 1);
    EXPECT_EQ(modelPaths().size(), 1u);
}

// Rows follow the point counts, the model's paths the order the build found
// them; removing by the row number took another contour out of the model.
TEST_F(Builder, RemovingARowRemovesItsOwnPathFromTheModel)
{
    build(squares(12));
    ASSERT_EQ(window->contours().size(), 5u);
    struct Step {
        const char *how;
        int row;
    };
    // Row numbers refer to the list as it stands at that step, not to the original five rows.
    // Three removals leave two contours, so the refusal to remove the last one is not met.
    const Step steps[] = {{"double click", 0}, {"Delete on the ticked row", 2}, {"double click", 1}};
    size_t left = 5;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.how);
        // Turns a row into a contour index, the two orders being opposite. With 5 left, row 0 is
        // contour 4; with 4 left, row 2 is contour 1; with 3 left, row 1 is contour 1. The points
        // are copied because the removal changes the vector.
        const QPolygonF removed = window->contours()[left - 1 - size_t(s.row)].points;
        // The label also selects the path: a double click is stood for by calling deleteOneItem
        // directly, the other step goes through the tick and the key.
        if (QString(s.how) == "double click") {
            window->deleteOneItem(row(s.row));
        } else {
            row(s.row)->setCheckState(Qt::Checked);
            keyRelease(*window, Qt::Key_Delete);
        }
        --left;
        // Must hold before going on, as the next step computes its index from left.
        ASSERT_EQ(window->contours().size(), left);
        EXPECT_EQ(window->contourList()->count(), int(left));
        for (const BuildModel::Contour &c : window->contours())
            EXPECT_NE(c.points, removed);
        EXPECT_EQ(outlineSet(modelPaths()), outlineSet(shownContours()));
        // A removal puts the origin at the centre of the contour with the fewest points, whereas a
        // build puts it at the one with the most. The marker and the model's own origin have to
        // move together.
        const QPointF smallest = window->contours().front().points.boundingRect().center();
        EXPECT_EQ(window->originMarker()->pos(), smallest);
        EXPECT_EQ(modelOrigin(), smallest);
        EXPECT_EQ(window->contourList()->height(), int(left) * 25);
    }
    // The row ticked for the Delete step is gone, and its tick must not pass to a row that moved
    // up into its place.
    EXPECT_TRUE(window->tickedRows().isEmpty());
}

// Walks through both placing modes in turn: stage 4 sets the origin, stage 5 adds reference points
// measured from it, and declining the question ends at stage 1.
TEST_F(Builder, OriginAndReferencePointsFollowTheClicks)
{
    build(squares(4));
    window->button("定位点")->click();
    EXPECT_EQ(window->stage(), 4);
    EXPECT_TRUE(window->pointerMarker()->isVisible());
    click(*window, {300, 250});
    // mapFromScene rounds to whole view pixels, so a click may hit a scene point slightly off
    // (300, 250). Mapping there and back gives the point the window really receives.
    const QPointF origin = window->mapToScene(window->mapFromScene(QPointF(300, 250)));
    EXPECT_EQ(window->originPoint(), origin);
    EXPECT_EQ(modelOrigin(), origin);

    // Set before the click, because the question is asked and answered while the button's handler
    // runs.
    answers.answer = QMessageBox::Yes;
    window->button("参照点")->click();
    EXPECT_EQ(answers.boxes.last(), "是否启用辅助定位");
    EXPECT_EQ(window->stage(), 5);
    const QPointF clicks[] = {{350, 260}, {420, 300}, {200, 400}};
    for (int i = 0; i < 3; ++i) {
        click(*window, clicks[i]);
        EXPECT_EQ(window->referenceLabel()->text(), QString("P%1").arg(i + 1));
    }
    EXPECT_EQ(window->rnum(), 3);
    const HSModel *model = window->activeLocator().GetModel(0);
    // The loop below reads points 0 to 2 by index, so a wrong count has to end the test first.
    ASSERT_EQ(model->GetReferencePointCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const QPointF at = window->mapToScene(window->mapFromScene(clicks[i]));
        // Reference points are stored relative to the origin with y still growing downwards: the
        // click at (350, 260) with the origin at (300, 250) gives (50, 10), apart from pixel
        // rounding.
        EXPECT_DOUBLE_EQ(model->GetReferencePointX(i), at.x() - origin.x());
        EXPECT_DOUBLE_EQ(model->GetReferencePointY(i), at.y() - origin.y());
    }
    EXPECT_EQ(window->referenceLine()->line().p1(), origin);

    // Answering No to the same question leaves the mode and hides the pointer marker.
    answers.answer = QMessageBox::No;
    window->button("参照点")->click();
    EXPECT_EQ(window->stage(), 1);
    EXPECT_FALSE(window->pointerMarker()->isVisible());
}

// The keys move the origin at stages 1 and 3 and are ignored at 2, 4 and 5, where the window
// awaits a build or a click.
TEST_F(Builder, ArrowKeysMoveTheOriginOnlyWhileLooking)
{
    build(squares(4));
    struct Case {
        const char *name;
        std::function<void()> enter;
        int stage;
        bool moves;
    };
    // The cases share one window and run in order, each entering its stage from the one before:
    // the right click, for example, is what leaves the reference mode. Reordering them changes the
    // stages reached.
    const Case cases[] = {
        {"built", [] {}, 3, true},
        {"placing the origin", [this] { window->button("定位点")->click(); }, 4, false},
        {"adding references", [this] { answers.answer = QMessageBox::Yes; window->button("参照点")->click(); }, 5, false},
        {"after a right click", [this] { click(*window, {50, 50}, Qt::RightButton); }, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.enter();
        ASSERT_EQ(window->stage(), c.stage);
        const QPointF before = window->originMarker()->pos();
        keyRelease(*window, Qt::Key_Left);
        keyRelease(*window, Qt::Key_Up);
        keyRelease(*window, Qt::Key_Up);
        keyRelease(*window, Qt::Key_D);
        keyRelease(*window, Qt::Key_D);
        // Left gives -1 in x and D twice gives +2, together +1; Up twice gives -2, as scene y
        // grows downwards.
        const QPointF expected = c.moves ? before + QPointF(1, -2) : before;
        EXPECT_EQ(window->originMarker()->pos(), expected);
        if (c.moves) {
            EXPECT_EQ(modelOrigin(), expected);
        }
    }
    // Freshly opened (stage 2) nothing moves either.
    open(squares(4));
    // open() does not build, so the window still stands at stage 2 and the key must be ignored.
    const QPointF before = window->originMarker()->pos();
    keyRelease(*window, Qt::Key_Right);
    EXPECT_EQ(window->originMarker()->pos(), before);
}

// One save has to leave three things under the same name: the contour in the store, the model file
// without a suffix and the point counts in the model data. The later parts check that a save which
// is cancelled, refused or empty leaves none of its own.
TEST_F(Builder, SavingStoresTheContourAndWritesTheModelDatabase)
{
    build(squares(4));
    // The prompt proposes model1; the test answers abc instead, so the checks can tell the typed
    // name from the proposed one.
    answers.keepProposed = false;
    answers.name = "abc";
    window->saveModel();
    EXPECT_EQ(answers.labels, QStringList{"模型名称"});
    EXPECT_EQ(answers.proposed, QStringList{"model1"});
    EXPECT_TRUE(KContourView::ins()->contourNames().contains("abc"));
    EXPECT_EQ(KContourView::ins()->currentName(), "abc");
    EXPECT_TRUE(QFileInfo(modelfiles::visionFolder() + "/abc").isFile());
    EXPECT_FALSE(window->isVisible()) << "saving closes the window";
    QList<int> kept, dropped;
    EXPECT_TRUE(modeldatastore::readCounts("abc", kept, dropped));
    EXPECT_EQ(kept.size(), 4);

    // A cancelled name writes no model database and keeps the window.
    build(squares(4));
    answers.name.clear();
    // The window already has a model name here, and a cancelled prompt must not fall back to it
    // and write a file called other.
    window->set_modelName("other");
    window->saveModel();
    EXPECT_FALSE(QFileInfo(modelfiles::visionFolder() + "/other").exists());
    EXPECT_TRUE(window->isVisible());

    // A name the store takes but no file of the vision folder may carry is
    // refused with a message, and neither the contour nor a file stays.
    answers.name = "../abc";
    answers.boxes.clear();
    window->saveModel();
    EXPECT_EQ(answers.boxes.size(), 1);
    // value(0) yields an empty string when no message came, so a failed size check above does not
    // turn into an out-of-range access.
    EXPECT_TRUE(answers.boxes.value(0).startsWith("模型文件名不合法")) << answers.boxes.join("|").toStdString();
    EXPECT_FALSE(KContourView::ins()->contourNames().contains("../abc"));
    // This path resolves to abc beside the vision folder, not to the abc saved inside it by the
    // first part.
    EXPECT_FALSE(QFileInfo(modelfiles::visionFolder() + "/../abc").exists());
    EXPECT_TRUE(window->isVisible());

    // Nothing to save.
    open(squares(4));
    // The window was opened without a build, so there are no contours and the save stops at its
    // message.
    window->saveModel();
    EXPECT_EQ(answers.boxes.last(), "No Contours!");
}

TEST_F(Builder, AModelFileLoadsUnderItsNameAndStandardFilesAreNotOffered)
{
    // Two model databases in the vision folder, one of them a standard mark's.
    build(squares(6));
    const QRectF area(100, 100, 600, 400);
    // The same built model is written under both names, so only the file name can decide which of
    // them is offered.
    for (const char *name : {"abc.hdb", "Circle.hdb"})
        ASSERT_TRUE(window->activeLocator().SaveModelDatabase((modelfiles::visionFolder() + "/" + name).toStdString(), true));
    // Made-up counts, independent of the real contours, show that the loaded values come from the
    // model data and not from the model file.
    ASSERT_TRUE(modeldatastore::writeCounts("abc", {10, 20, 30}, {5}));
    // Taken now because open() below destroys the window that holds these contours.
    const size_t built = window->contours().size();

    // A null picture: everything the window shows after loading has to come from the model file
    // and its counts.
    open(QImage());
    EXPECT_EQ(window->modelFiles(), QStringList{"abc.hdb"});
    window->loadModelFile("abc.hdb");
    EXPECT_TRUE(window->fromOutside());
    EXPECT_EQ(window->modelName(), "abc");
    EXPECT_EQ(window->nameField()->text(), "abc");
    EXPECT_EQ(window->stage(), 1);
    EXPECT_TRUE(window->hasContours());
    EXPECT_GE(window->contours().size(), built);
    EXPECT_EQ(window->keptCounts(), (QList<int>{10, 20, 30}));
    EXPECT_EQ(window->droppedCounts(), QList<int>{5});
    // Three kept counts were written above, so the list is 3 rows of 25 px, 75 in all.
    EXPECT_EQ(window->contourList()->height(), 3 * 25);
    EXPECT_TRUE(window->originMarker()->isVisible());

    // A build on the loaded picture edits the loaded model.
    window->startBuild();
    EXPECT_TRUE(window->hasContours());
    EXPECT_GE(window->contours().size(), 1u);
    // Five is the same limit a build from a picture keeps to.
    EXPECT_LE(window->contours().size(), 5u);

    // A name that would leave the vision folder loads nothing.
    answers.boxes.clear();
    window->loadModelFile("../abc.hdb");
    EXPECT_FALSE(answers.boxes.isEmpty());
    // A refused name also clears the contours of the build just before, so no stale model stays on
    // show.
    EXPECT_TRUE(window->contours().empty());
}

// Model names become table names of "ModelData.db"; a name written as SQL
// would run as a statement.
TEST_F(Builder, ModelNamesStayTableNamesInTheModelData)
{
    // The quote in the middle would end a double-quoted table name early and let the rest run as
    // statements that drop abc. The name reads back only if the quote is kept as part of it.
    const QString hostile = "x\" (CIndex integer); drop table \"abc";
    // Written first so that there is a table abc to lose; reading it after the other name has been
    // used shows that it survived.
    ASSERT_TRUE(modeldatastore::writeCounts("abc", {1, 2}, {}));
    ASSERT_TRUE(modeldatastore::writeCounts(hostile, {7}, {8, 9}));
    QList<int> kept, dropped;
    EXPECT_TRUE(modeldatastore::readCounts(hostile, kept, dropped));
    EXPECT_EQ(kept, QList<int>{7});
    EXPECT_EQ(dropped, (QList<int>{8, 9}));
    EXPECT_TRUE(modeldatastore::readCounts("abc", kept, dropped)) << "the other model's table is still there";
    EXPECT_EQ(kept, (QList<int>{1, 2}));
    // kept still holds {1, 2} from the read before, so the empty list below shows that a failed
    // read clears its output.
    EXPECT_FALSE(modeldatastore::readCounts("missing", kept, dropped));
    EXPECT_TRUE(kept.isEmpty());
}

} // namespace

} // namespace buildmodel_test
