// The tool kits window: a drawn frame builds a locator model, clicks place
// its origin and reference points, a run places the line finder relative to
// the origin, and the model exports to the vision folder.
#include "modeltoolsfixture.h"

#include "vision/hexsight/freerectangle.h"
#include "vision/hexsight/marker.h"
#include "vision/hexsight/visiontoolkits.h"

#include <QFileInfo>
#include <QGraphicsLineItem>
#include <QGraphicsTextItem>
#include <QPushButton>
#include <QRegularExpression>

namespace visiontoolkits_test {

using namespace viewinput;

namespace {

class ToolKits : public ModelToolTest
{
protected:
    // An L with a dot beside it (a mark no turn of anything else matches),
    // framed, and a white block whose left edge the finder can look for.
    void SetUp() override
    {
        ModelToolTest::SetUp();
        window = std::make_unique<VisionToolKits>(picture([](QPainter &p) {
            p.drawRect(120, 120, 30, 110);
            p.drawRect(120, 200, 90, 30);
            p.drawEllipse(QPointF(200, 150), 12, 12);
            p.drawRect(400, 200, 200, 250);
        }));
        window->resize(800, 600);
        window->show();
        QApplication::processEvents();
    }
    QPointF at(QPointF scene) const { return window->mapToScene(window->mapFromScene(scene)); }
    void drawFrame() { drag(*window, {100, 100}, {{180, 170}, {240, 250}}); }

    std::unique_ptr<VisionToolKits> window;
};

TEST_F(ToolKits, ExportBeforeABuildDoesNothing)
{
    window->exportDatabase();
    EXPECT_TRUE(answers.labels.isEmpty()) << "no name asked";
    EXPECT_FALSE(QFileInfo(modelfiles::visionFolder() + "/finder.hdb").exists());
}

TEST_F(ToolKits, ClicksBeforeABuildChangeNothing)
{
    window->button("识别点")->click();
    click(*window, {400, 300});
    EXPECT_FALSE(window->hasRecP());
    EXPECT_FALSE(window->originMarker()->isVisible());
    window->button("参照点")->click();
    click(*window, {420, 310});
    EXPECT_EQ(window->rnum(), 0);
    EXPECT_TRUE(window->textItem()->toPlainText().isEmpty());
}

TEST_F(ToolKits, ADrawnFrameBuildsTheModel)
{
    EXPECT_EQ(window->mode(), VisionToolKits::Framing);
    drawFrame();
    EXPECT_EQ(answers.boxes, QStringList{"Build Finished!"});
    EXPECT_TRUE(window->buildSuc());
    EXPECT_EQ(window->mode(), VisionToolKits::Built);
    const QRectF frame = window->frame();
    EXPECT_EQ(frame.topLeft(), at({100, 100}));
    EXPECT_EQ(frame.bottomRight(), at({240, 250}));
    EXPECT_TRUE(window->originMarker()->isVisible());
    EXPECT_EQ(window->originMarker()->pos(), frame.center());
    const HSModel *model = window->locator().GetModel(0);
    ASSERT_NE(model, nullptr);
    EXPECT_GT(model->GetEdgePathCount(), 0);
    EXPECT_EQ(model->GetBoundingAreaLeft(), int(frame.left()));
    EXPECT_EQ(model->GetBoundingAreaBottom(), int(frame.bottom()));
    EXPECT_EQ(window->dragMode(), QGraphicsView::ScrollHandDrag);

    // A frame over plain black has nothing to build on.
    window = std::make_unique<VisionToolKits>(picture([](QPainter &) {}));
    window->resize(800, 600);
    drawFrame();
    EXPECT_EQ(answers.boxes.last(), "No Contours!");
    EXPECT_FALSE(window->buildSuc());
}

TEST_F(ToolKits, OriginAndReferenceClicksRelabelTheText)
{
    drawFrame();
    window->button("识别点")->click();
    EXPECT_EQ(window->mode(), VisionToolKits::PlacingOrigin);
    EXPECT_TRUE(window->pointerMarker()->isVisible());
    click(*window, {250, 180});
    const QPointF origin = at({250, 180});
    EXPECT_TRUE(window->hasRecP());
    EXPECT_EQ(window->originMarker()->pos(), origin);
    EXPECT_EQ(window->locator().GetModel(0)->GetOriginPositionX(), origin.x());

    window->button("参照点")->click();
    const QPointF clicks[] = {{300, 200}, {320, 260}};
    for (int i = 0; i < 2; ++i) {
        click(*window, clicks[i]);
        EXPECT_EQ(window->rnum(), i + 1);
        EXPECT_EQ(window->textItem()->toPlainText(), QString("P%1").arg(i + 1));
        EXPECT_EQ(window->textItem()->pos(), at(clicks[i]));
        EXPECT_EQ(window->lineItem()->line(), QLineF(origin, at(clicks[i])));
    }
    const HSModel *model = window->locator().GetModel(0);
    ASSERT_EQ(model->GetReferencePointCount(), 2);
    EXPECT_DOUBLE_EQ(model->GetReferencePointY(1), at(clicks[1]).y() - origin.y());

    click(*window, {100, 100}, Qt::RightButton);
    EXPECT_EQ(window->mode(), VisionToolKits::Stopped);
    EXPECT_FALSE(window->pointerMarker()->isVisible());
}

TEST_F(ToolKits, ARunPlacesTheFinderRelativeToTheOriginWithYUp)
{
    drawFrame();
    // The tool over the block's left edge (x = 400, dark to light as the
    // finder's polarity asks), 230 px right of and 155 px below the origin.
    FreeRectangle *tool = window->toolRectangle();
    tool->width = 80;
    tool->height = 200;
    tool->refresh();
    const QPointF origin = window->originMarker()->pos();
    const QPointF centre = origin + QPointF(230, 155);
    tool->setPos(centre - tool->centre());
    window->executeOnce();
    EXPECT_DOUBLE_EQ(window->finder().GetToolPositionX(), 230);
    EXPECT_DOUBLE_EQ(window->finder().GetToolPositionY(), -155);
    const QString text = window->textItem()->toPlainText();
    ASSERT_TRUE(window->finder().GetFound()) << text.toStdString();
    EXPECT_TRUE(text.startsWith("[230.00,-155.00],P1:[")) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(
        ",LineAngle:[-0-9.e]+,AvgContrast:[0-9.e]+,MatchQuality:[0-9]+\\.[0-9]{2},FitQuality:[0-9.e]+$")))
        << text.toStdString();
    EXPECT_TRUE(window->lineItem()->isVisible());
    EXPECT_FALSE(window->originMarker()->isVisible());
    // The line found is the block's left edge.
    const HSLine line = window->finder().GetOutputLine();
    EXPECT_NEAR(line.GetStartPoint().GetWorldX(), 400, 2);
    EXPECT_NEAR(line.GetEndPoint().GetWorldX(), 400, 2);

    // Over plain black the run reports the finder's message and the tool position.
    tool->setPos(QPointF(700, 520) - tool->centre());
    window->executeOnce();
    EXPECT_FALSE(window->lineItem()->isVisible());
    EXPECT_TRUE(window->textItem()->toPlainText().contains(QRegularExpression("^\\[[0-9]+\\].*,ToolPos:[-0-9]+\\.[0-9]{2},[-0-9.e]+$")))
        << window->textItem()->toPlainText().toStdString();
}

TEST_F(ToolKits, ExportWritesTheModelDatabaseIntoTheVisionFolder)
{
    drawFrame();
    window->exportDatabase();
    EXPECT_EQ(answers.labels, QStringList{"DataBase:"});
    EXPECT_EQ(answers.proposed, QStringList{"finder.hdb"});
    EXPECT_TRUE(QFileInfo(QDir::current().filePath("../vision/finder.hdb")).isFile());

    // A name that leaves the vision folder is refused and writes nothing.
    answers.keepProposed = false;
    answers.name = "../finder.hdb";
    answers.boxes.clear();
    window->exportDatabase();
    EXPECT_EQ(answers.boxes.size(), 1);
    EXPECT_FALSE(QFileInfo(QDir::current().filePath("../finder.hdb")).exists());
}

} // namespace

} // namespace visiontoolkits_test
