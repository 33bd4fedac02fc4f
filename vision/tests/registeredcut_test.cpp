// A cut job with automatic location, end to end: the simulated camera over
// every mark of the sheet in turn, each group fitted from its measured marks,
// and the laser's trace on the simulated card where the sheet really lies.
#include "contourfixture.h"
#include "locationfixture.h"
#include "renderedmarks.h"

#include "cutting/tests/cuttrack.h"
#include "document/kpolylineentity.h"
#include "settings/kprocessparameter.h"

using location::group1;
using location::group2;
using location::pixel;
using location::truePose;

namespace {

constexpr int cutLayer = 1;

class RegisteredCut : public LocationTest
{
protected:
    void SetUp() override
    {
        LocationTest::SetUp();
        KProcessParameter *p = KProcessParameter::ins();
        QList<double> speeds = p->lineSpeed();
        speeds[cutLayer] = 500;
        p->set_lineSpeed(speeds);
        KLayerParameter::ins()->set_layerJumpSpeed(1000);
        KUserSetting::ins()->set_useMicroStep(false);
        KUserSetting::ins()->set_autoLocate(true);
        KLayerParameter::ins()->set_useOrientationGroup(true); // every group is worked
        KCutter::ins()->set_hasClosedLoop(false);
        KCutter::ins()->closedLoop();
    }
    void TearDown() override
    {
        KProcessParameter::ins()->restoreDefaults();
        LocationTest::TearDown();
    }
    // A rectangle of the cut layer in mark group g, drawing mm.
    static KEntityPtr rectangle(double x, double y, double w, double h, int g)
    {
        KEntityPtr r(
            new KEntityPolyline({{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}, {x, y, 0}}));
        r->setLayer(cutLayer);
        r->setGroupId(g);
        return r;
    }
    bool runCut()
    {
        KCutter *cutter = KCutter::ins();
        if (!cutter->startJob(QStringLiteral("cut")))
            return false;
        return waitFor([cutter] { return !cutter->isRunning() && !cutter->cuttingProcess().isRunning(); },
                       120000);
    }
};

// A group placed by one mark of a user model: a flag that shows the sheet's
// turn, its model cut from a picture at the camera's scale and made current.
class OneMarkCut : public RegisteredCut
{
protected:
    void SetUp() override
    {
        RegisteredCut::SetUp();
        store->closeStore();
        store->openStore();
        ContourAnswers names; // keeps the proposed name
        KOperatorNotice::install(&names);
        const bool stored =
            store->storeModel(renderedmarks::polygonOf(renderedmarks::modelOfFlag(location::pixelsPerMM)),
                              QStringLiteral("flag"));
        KOperatorNotice::install(&boxes);
        ASSERT_TRUE(stored);
        ASSERT_EQ(store->currentName(), QStringLiteral("flag"));
    }
    void TearDown() override
    {
        RegisteredCut::TearDown();
        store->closeStore();
    }
    // The flag's outline at drawing point at, as a mark of the scene file.
    static QByteArray flagAt(const QPointF &at)
    {
        QByteArray points;
        for (const camsim::Point &p : renderedmarks::flag(at.x(), at.y(), 0).points)
            points += QByteArray(points.isEmpty() ? "" : ", ") + '[' + QByteArray::number(p.x, 'g', 12) +
                ", " + QByteArray::number(p.y, 'g', 12) + ']';
        return "{\"type\": \"outline\", \"points\": [" + points + "]}";
    }

    KContourView *store = KContourView::ins();
};

} // namespace

TEST_F(RegisteredCut, TheLaserCutsWhereTheSheetLies)
{
    addMarks(group1, 1);
    addMarks(group2, 2);
    useScene(location::sceneOf(group1 + group2));
    const QList<QRectF> parts {{10, 10, 80, 60}, {140, 10, 80, 60}};
    KDocument::ins()->addEntity(rectangle(10, 10, 80, 60, 1));
    KDocument::ins()->addEntity(rectangle(140, 10, 80, 60, 2));
    camsim_calls_clear();
    mccsim_record_clear();
    ASSERT_TRUE(runCut());

    // The camera stood over every mark in turn: group 1 where the drawing
    // has its marks, group 2 where group 1's fit expects them.
    const QList<QPointF> theory = facade->theoryNew();
    ASSERT_EQ(theory, group1 + group2);
    const QList<QPointF> targets = headTargets();
    ASSERT_GE(targets.size(), theory.size());
    for (int t = 0; t < theory.size(); ++t) {
        SCOPED_TRACE(t);
        if (t < group1.size())
            EXPECT_EQ(targets[t], theory[t]);
        else
            EXPECT_LT(QLineF(targets[t], truePose(theory[t])).length(), 0.05);
    }
    EXPECT_GE(callsOf({QStringLiteral("MV_CC_GetOneFrame")}).size(), theory.size()) << "a frame at each mark";

    // Every mark measured where it really lies.
    const QList<QPointF> actual = facade->actualNew();
    for (int t = 0; t < theory.size(); ++t)
        EXPECT_LT(QLineF(actual[t], truePose(theory[t])).length(), pixel) << t;

    // The trace passes through every corner of the parts where the sheet put it.
    const std::vector<cuttrack::Piece> pieces = cuttrack::trackPieces();
    ASSERT_EQ(pieces.size(), size_t(parts.size())) << "one laser-on piece per part";
    for (int k = 0; k < parts.size(); ++k) {
        const QRectF &r = parts[k];
        for (const QPointF &corner : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}) {
            double nearest = 1e9;
            for (const QPointF &p : pieces[size_t(k)].points)
                nearest = std::min(nearest, QLineF(p, truePose(corner)).length());
            EXPECT_LT(nearest, 0.02) << "part " << k << " corner " << corner.x() << "," << corner.y();
        }
    }
}

TEST_F(OneMarkCut, AGroupOfOneModelMarkIsTurnedAndMovedByItsMark)
{
    // The sheet turned 2° (a whole step of the model's rotations) and moved.
    const double turn = 2 * M_PI / 180;
    const QPointF move(1.5, -0.8);
    // p turned by a (radians) about the origin.
    const auto turned = [](const QPointF &p, double a) {
        return QPointF(std::cos(a) * p.x() - std::sin(a) * p.y(), std::sin(a) * p.x() + std::cos(a) * p.y());
    };
    const QPointF mark(5, 4);
    addMarks({mark}, 1);
    useScene(location::sceneWith({flagAt(mark)},
                                 R"js({"angle": 2, "shiftX": 1.5, "shiftY": -0.8, "scale": 1})js"));
    view->set_typeIndex(2);
    const QRectF part(10, 10, 80, 60);
    KDocument::ins()->addEntity(rectangle(part.x(), part.y(), part.width(), part.height(), 1));
    mccsim_record_clear();
    ASSERT_TRUE(runCut());

    const QList<QPointF> targets = headTargets();
    ASSERT_FALSE(targets.isEmpty());
    EXPECT_EQ(targets.front(), mark) << "the camera over the mark first";
    // The group was placed by its mark, measured where the sheet put it.
    EXPECT_TRUE(facade->specialIdentify().value(1));
    EXPECT_EQ(facade->specialIdentifyMethod().value(1), 2);
    EXPECT_EQ(facade->specialTheory().value(1), mark);
    const double angle = facade->specialangle().value(1); // radians
    const QPointF offset(facade->specialOffsetX().value(1), facade->specialOffsetY().value(1));
    EXPECT_NEAR(angle, turn, 0.25 * M_PI / 180);
    EXPECT_LT(QLineF(mark + offset, turned(mark, turn) + move).length(), 2 * pixel);

    // The trace is the drawing turned by the measured angle about the mark
    // and moved by the measured offset.
    const std::vector<cuttrack::Piece> pieces = cuttrack::trackPieces();
    ASSERT_EQ(pieces.size(), size_t(1));
    for (const QPointF &corner : {part.topLeft(), part.topRight(), part.bottomRight(), part.bottomLeft()}) {
        const QPointF placed = mark + offset + turned(corner - mark, angle);
        double nearest = 1e9;
        for (const QPointF &p : pieces.front().points)
            nearest = std::min(nearest, QLineF(p, placed).length());
        EXPECT_LT(nearest, 0.02) << "corner " << corner.x() << "," << corner.y();
    }
}
