// A cut job with automatic location, end to end: the simulated camera over
// every mark of the sheet in turn, each group fitted from its measured marks,
// and the laser's trace on the simulated card where the sheet really lies.
#include "locationfixture.h"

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
