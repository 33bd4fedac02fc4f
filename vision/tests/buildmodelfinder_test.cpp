// The model builder's line-finding mode on a drawn picture: an L with a dot
// (the model) and a block whose left edge leans 30 degrees, tested with the
// T key and handed to the edge finder at save.
#include "modeltoolsfixture.h"

#include "vision/hexsight/buildmodel.h"
#include "vision/hexsight/freerectangle.h"
#include "vision/hexsight/klinefinderhs.h"
#include "vision/hexsight/marker.h"

#include <QCheckBox>
#include <QGraphicsLineItem>
#include <QGraphicsTextItem>
#include <QRegularExpression>

#include <cmath>

namespace buildmodelfinder_test {

using namespace viewinput;

namespace {

// Dark green marks the text of a successful test; red marks a failure and is also the colour of
// the found line.
const QColor darkGreen(0, 128, 0), red(255, 0, 0);

// The block's left edge runs from bottom to top leaning right by 30 degrees,
// the way a rectangle turned 30 degrees clockwise on screen holds its y axis.
const QPointF edgeBottom(420, 480);
const double edgeLength = 300;
// Scene y grows downwards, hence the minus on the cosine: the top lies 150 right of and about
// 259.8 above the bottom, near (570, 220.2), and the middle near (495, 350.1).
QPointF edgeTop() { return edgeBottom + edgeLength * QPointF(std::sin(M_PI / 6), -std::cos(M_PI / 6)); }
QPointF edgeMiddle() { return (edgeBottom + edgeTop()) / 2; }

// Every test starts from a window whose model is already built from the L and the dot, then moves
// the tool rectangle over the block to try the line finder.
class LineMode : public ModelToolTest
{
protected:
    void SetUp() override
    {
        ModelToolTest::SetUp();
        // The L and the dot lie within x 120 to 212 and y 120 to 230, inside the build area below,
        // while the block starts at x = 420 and so stays out of the model.
        const QImage image = picture([](QPainter &p) {
            p.drawRect(120, 120, 30, 110);
            p.drawRect(120, 200, 90, 30);
            p.drawEllipse(QPointF(200, 150), 12, 12);
            p.drawPolygon(QPolygonF({edgeBottom, edgeTop(), edgeTop() + QPointF(250, 0), edgeBottom + QPointF(250, 0)}));
        });
        window = std::make_unique<BuildModel>(image);
        window->resize(800, 600);
        window->show();
        place({100, 100}, 0, QSizeF(140, 150)); // around the L
        window->startBuild();
        // A fatal failure in SetUp keeps the test body from running, so the tests may rely on a
        // built model.
        ASSERT_TRUE(window->hasContours()) << answers.boxes.join("|").toStdString();
        answers.boxes.clear();
    }
    // The tool rectangle centred on centre, turned by angle degrees.
    void place(QPointF topLeft, int angle, QSizeF size)
    {
        FreeRectangle *tool = window->toolRectangle();
        tool->left = 0;
        tool->top = 0;
        tool->width = size.width();
        tool->height = size.height();
        tool->angle = angle;
        tool->refresh();
        // Turning about the centre keeps it at topLeft plus half the size whatever the angle,
        // which centreOn relies on. The centre is read after refresh() so that it belongs to the
        // new size.
        tool->setTransformOriginPoint(tool->centre());
        tool->setRotation(angle);
        tool->setPos(topLeft);
    }
    void centreOn(QPointF centre, int angle, QSizeF size = QSizeF(60, 160))
    {
        place(centre - QPointF(size.width() / 2, size.height() / 2), angle, size);
        ASSERT_EQ(window->toolRectangle()->mapToScene(window->toolRectangle()->centre()), centre);
    }
    void lineMode(bool on) { window->findLineBox()->setChecked(on); }
    QString result() const { return window->resultText()->toPlainText(); }

    std::unique_ptr<BuildModel> window;
};

// The check box switches between two exclusive uses of the rectangle: with the mode off the T key
// is ignored and the rectangle cannot be turned, with it on startBuild() returns without a message
// or a change.
TEST_F(LineMode, BuildingWaitsWhileOnAndTheTestWhileOff)
{
    centreOn(edgeMiddle(), 30);
    keyRelease(*window, Qt::Key_T);
    EXPECT_TRUE(result().isEmpty()) << "the T key does nothing while the mode is off";
    EXPECT_FALSE(window->toolRectangle()->rotatable);

    lineMode(true);
    EXPECT_TRUE(window->enableFindLine());
    EXPECT_TRUE(window->toolRectangle()->rotatable);
    const auto before = outlineSet([this] {
        std::vector<QPolygonF> shown;
        for (const BuildModel::Contour &c : window->contours())
            shown.push_back(c.points);
        return shown;
    }());
    place({380, 250}, 0, QSizeF(300, 200)); // another area, which a build would take
    window->startBuild();
    EXPECT_TRUE(answers.boxes.isEmpty());
    // Stage 3 is what the build in SetUp left behind.
    EXPECT_EQ(window->stage(), 3);
    std::vector<QPolygonF> after;
    for (const BuildModel::Contour &c : window->contours())
        after.push_back(c.points);
    EXPECT_EQ(outlineSet(after), before) << "nothing rebuilt";

    lineMode(false);
    EXPECT_FALSE(window->enableFindLine());
    EXPECT_FALSE(window->toolRectangle()->rotatable);
}

TEST_F(LineMode, ATurnedRectangleFindsTheLeaningEdge)
{
    lineMode(true);
    centreOn(edgeMiddle(), 30);
    keyRelease(*window, Qt::Key_T);
    ASSERT_TRUE(answers.boxes.isEmpty()) << answers.boxes.join("|").toStdString();
    const QString text = result();
    ASSERT_TRUE(text.startsWith("Successful {AvgContrast:")) << text.toStdString();
    EXPECT_EQ(window->finder().GetToolRotation(), -30) << "the finder turns the other way";
    EXPECT_TRUE(text.endsWith(",A:30}")) << text.toStdString();
    // The finder part: its read-back rotation right after the y value, no comma between.
    EXPECT_TRUE(text.contains(QRegularExpression(",FinderPos\\{W:60\\.00,H:160\\.00,X:-?[0-9]+\\.[0-9]{2},Y:-?[0-9]+\\.[0-9]{2}A:-30\\}")))
        << text.toStdString();
    // This part repeats the rectangle as the user placed it, so its centre is the edge's middle to
    // two decimals and its angle is +30, against the finder's -30.
    EXPECT_TRUE(text.contains(QString(",FRPos{W:60.00,H:160.00,X:%1,Y:%2,A:30}")
                                  .arg(edgeMiddle().x(), 0, 'f', 2)
                                  .arg(edgeMiddle().y(), 0, 'f', 2)))
        << text.toStdString();
    EXPECT_EQ(window->resultText()->defaultTextColor(), darkGreen);

    // The line lies on the edge.
    const HSLine line = window->finder().GetOutputLine();
    for (const HSPoint &p : {line.GetStartPoint(), line.GetEndPoint()}) {
        const QPointF d = QPointF(p.GetImageX(), p.GetImageY()) - edgeBottom;
        // Projects onto the edge's normal (cos 30, sin 30), giving the distance from the edge in
        // pixels. For the edge's top, (150, -259.8), the two terms are 129.9 and -129.9 and cancel
        // to 0.
        const double across = d.x() * std::cos(M_PI / 6) + d.y() * std::sin(M_PI / 6);
        EXPECT_NEAR(across, 0, 2) << p.GetImageX() << "," << p.GetImageY();
    }
    // Drawn on the edge as the scene shows the picture, to a fraction of a
    // pixel, and along most of the tool's height.
    ASSERT_TRUE(window->foundLine()->isVisible());
    const QGraphicsLineItem *drawn = window->foundLine();
    // The line's end points are in the item's own coordinates and have to be mapped before they
    // compare with scene points.
    const QLineF shown(drawn->mapToScene(drawn->line().p1()), drawn->mapToScene(drawn->line().p2()));
    for (const QPointF &p : {shown.p1(), shown.p2()}) {
        const QPointF d = p - edgeBottom;
        EXPECT_NEAR(d.x() * std::cos(M_PI / 6) + d.y() * std::sin(M_PI / 6), 0, 0.25) << p.x() << "," << p.y();
        // Half the tool's height is 80, and 5 more allow for the ends.
        EXPECT_LT(QLineF(p, edgeMiddle()).length(), 85) << "inside the tool";
    }
    EXPECT_GT(shown.length(), 100);
    EXPECT_EQ(window->foundLine()->pen().color(), red);
}

TEST_F(LineMode, AFailureShowsRedAndTheNextSuccessDarkGreenAgain)
{
    lineMode(true);
    struct Step {
        const char *where;
        QPointF centre;
        bool found;
    };
    // Failure, success, failure: colour and visibility have to change in both directions. At (700,
    // 120) the turned tool reaches down to about y = 204, short of the block's top at 220, so it
    // sees no edge.
    const Step steps[] = {
        {"over black", {700, 120}, false},
        {"over the edge", edgeMiddle(), true},
        {"over black again", {700, 120}, false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.where);
        centreOn(s.centre, 30);
        keyRelease(*window, Qt::Key_T);
        ASSERT_TRUE(answers.boxes.isEmpty()) << answers.boxes.join("|").toStdString();
        EXPECT_EQ(window->resultText()->defaultTextColor(), s.found ? darkGreen : red);
        EXPECT_EQ(window->foundLine()->isVisible(), s.found);
        if (!s.found) {
            EXPECT_TRUE(result().contains(QRegularExpression("^Failed:\\[[0-9]+\\].*,FinderPos:-?[0-9]+\\.[0-9]{2},-?[0-9.e]+$")))
                << result().toStdString();
        }
        // The text is drawn in its colour.
        const QImage shown = viewinput::shown(*window);
        const QPoint at = window->mapFromScene(window->resultText()->mapToScene(window->resultText()->boundingRect().center()));
        int coloured = 0;
        const QColor want = s.found ? darkGreen : red;
        for (int y = at.y() - 40; y < at.y() + 40; ++y)
            for (int x = at.x() - 300; x < at.x() + 300; ++x)
                coloured += shown.rect().contains(x, y) && QColor(shown.pixel(x, y)) == want;
        EXPECT_GT(coloured, 20);
    }
}

// The finder keeps its tool relative to the model's origin, so the same rectangle can be laid
// wherever the model is found.
TEST_F(LineMode, SavingHandsTheToolOverRelativeToTheOriginWithYUp)
{
    lineMode(true);
    const QPointF origin = window->originPoint();
    centreOn(origin + QPointF(50, -20), 30, QSizeF(60, 160));
    window->saveModel();
    const KLineFinderHS::Tool tool = KLineFinderHS::ins()->tool();
    // The centre was placed at (50, -20) from the origin; x is kept and y changes sign to 20. The
    // rotation is the rectangle's own 30, not the finder's -30.
    EXPECT_EQ(tool.x, 50);
    EXPECT_EQ(tool.y, 20);
    EXPECT_EQ(tool.width, 60);
    EXPECT_EQ(tool.height, 160);
    EXPECT_EQ(tool.rotation, 30);
    EXPECT_TRUE(QFileInfo(modelfiles::visionFolder() + "/model1").isFile());
}

} // namespace

} // namespace buildmodelfinder_test
