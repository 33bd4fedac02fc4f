// The shape conversions on the selection and their dialogs: what replaces
// what, which attributes survive, and what undo brings back.
#include "dialogfixture.h"
#include "document/karcentity.h"
#include "document/kgroupentity.h"
#include "document/kpointentity.h"
#include "document/kpolylineentity.h"
#include "document/ksplineentity.h"
#include "orderingfixtures.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"

#include <QPainterPath>

using namespace orderingfixtures;

namespace {

// Works on process-wide singletons: a test adds selected entities to the document, runs a
// conversion through the dispatch, then looks the results up by type, because a conversion may put
// new objects in place of the ones the test created.
class Conversions : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // Turning points into lines overwrites the pitch of their layer in the process parameters,
        // which outlive the test, so the list is kept here and written back in TearDown.
        m_pitches = KProcessParameter::ins()->dotPitch();
        KUserSetting::ins()->set_pointsToLinesLR(true);
    }
    void TearDown() override
    {
        KProcessParameter::ins()->set_dotPitch(m_pitches);
        DialogFixture::TearDown();
    }
    // Returns the pointer it was given. The document shares that entity, so callers can still
    // change its layer, group id or craft values after it has been added.
    static KEntityPtr selected(const KEntityPtr &e)
    {
        e->setFlag(KEntity::Selected, true);
        KDocument::ins()->addEntity(e);
        return e;
    }
    static KEntityList ofType(int type)
    {
        KEntityList out;
        for (const KEntityPtr &e : KDocument::ins()->entities())
            if (e->type() == type)
                out << e;
        return out;
    }
    static KActionDispatch *dispatch() { return KActionDispatch::ins(); }

    QList<double> m_pitches;
};

// The outline starts at (0, 0) and stops at (0, gap), so its two ends lie exactly gap apart.
KEntityPtr openSquare(double gap)
{
    return KEntityPtr(new KEntityPolyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, gap, 0}}));
}

} // namespace

TEST_F(Conversions, CloseLineClosesBelowTheToleranceOnly)
{
    selected(openSquare(0.04));
    // Layer 2 marks the shape that has to stay open; the other one keeps the default layer 1.
    selected(openSquare(0.05))->setLayer(2);
    dispatch()->handleCloseLine();
    EXPECT_EQ(dispatch()->undoText(), "闭合图形");
    int closed = 0;
    // A closed shape on layer 1 counts 1, a closed one on another layer 100. The sum is 1 only if
    // the 0.04 shape alone closed; both closing would give 101, the wrong one alone 100.
    for (const KEntityPtr &e : ofType(KEntity::PolylineType))
        closed += e->isClosed() ? (e->layer() == 1 ? 1 : 100) : 0;
    EXPECT_EQ(closed, 1) << "0.04 apart closes, 0.05 apart does not";
    EXPECT_EQ(KDocument::ins()->count(), 2);
}

TEST_F(Conversions, ArcsBecomeChordsOnTheArcsLayerWithoutCraft)
{
    const KEntityPtr arc = selected(layered(new KEntityArc(0, 0, 10, 0, M_PI), 5));
    arc->setCraftValue(KEntity::craftKeyList().first(), 1);
    // n points along the arc make n - 1 chords. The count matches only while the conversion
    // flattens with the same 0.01 that is passed here.
    const int expected = int(arc->toPoints(0.01).size()) - 1;
    dispatch()->handleArcToPolyLine();
    const KEntityList lines = ofType(KEntity::LineType);
    EXPECT_EQ(lines.size(), expected);
    // Keeps the comparison above from passing on a nearly empty flattening.
    EXPECT_GT(expected, 10);
    for (const KEntityPtr &l : lines) {
        EXPECT_EQ(l->layer(), 5);
        EXPECT_TRUE(l->craftAttributes().isEmpty());
    }
    dispatch()->undo();
    // The lists compare pointers, so undo has to bring back the very same arc and not an equal
    // copy.
    EXPECT_EQ(KDocument::ins()->entities(), KEntityList({arc}));
}

TEST_F(Conversions, SplinesBecomePolylinesThatKeepEveryAttribute)
{
    QPainterPath path(QPointF(0, 0));
    path.cubicTo(10, 20, 30, -20, 40, 0);
    const KEntityPtr spline = selected(layered(new KEntitySpline(path), 5));
    spline->setGroupId(4);
    spline->cutOrder = 9;
    dispatch()->splineToPolyline();
    const KEntityList polylines = ofType(KEntity::PolylineType);
    ASSERT_EQ(polylines.size(), 1);
    EXPECT_EQ(polylines[0]->layer(), 5);
    EXPECT_EQ(polylines[0]->groupId(), 4);
    EXPECT_EQ(polylines[0]->cutOrder, 9);
    EXPECT_EQ(dispatch()->undoText(), "splineToPolyline");
}

TEST_F(Conversions, PointsBecomeLinesAndUndoRestoresThePitches)
{
    // Eleven points 0.1 apart run from x = 0 to x = 1 on layer 3, which is why entry 3 of the
    // pitch list is the one checked below.
    for (int i = 0; i < 11; ++i)
        selected(layered(new KEntityPoint(0.1 * i, 5), 3));
    // A copy of the whole list, so the comparison after undo also catches a change to the pitch of
    // some other layer.
    const QList<double> before = KProcessParameter::ins()->dotPitch();
    dispatch()->convertPointsToLines();
    ASSERT_EQ(ofType(KEntity::LineType).size(), 1);
    EXPECT_EQ(ofType(KEntity::LineType)[0]->layer(), 3);
    EXPECT_DOUBLE_EQ(KProcessParameter::ins()->dotPitch()[3], 100);
    dispatch()->undo();
    EXPECT_EQ(ofType(KEntity::PointType).size(), 11);
    EXPECT_EQ(KProcessParameter::ins()->dotPitch(), before);
    dispatch()->redo();
    EXPECT_DOUBLE_EQ(KProcessParameter::ins()->dotPitch()[3], 100);

    // One point alone pushes nothing.
    KDocument::ins()->clear();
    // Emptying the document leaves the undo stack alone; without this the count below would
    // include the earlier step.
    dispatch()->clear();
    selected(layered(new KEntityPoint(1, 1), 1));
    dispatch()->convertPointsToLines();
    EXPECT_EQ(dispatch()->count(), 0);
}

TEST_F(Conversions, AGroupBecomesOnePointKeepingLayerAndOrder)
{
    // The rectangle's box and the circle are both centred on (5, 2), where the point is expected.
    const KEntityPtr group = selected(KEntityPtr(new KEntityGroup({rect(0, 0, 10, 4), circle(5, 2, 1)})));
    group->setLayer(6);
    group->cutOrder = 3;
    dispatch()->convert2PointSelected();
    const KEntityList points = ofType(KEntity::PointType);
    ASSERT_EQ(points.size(), 1);
    EXPECT_EQ(points[0]->layer(), 6);
    EXPECT_EQ(points[0]->cutOrder, 3);
    EXPECT_EQ(points[0]->startPoint(), QPointF(5, 2));
    EXPECT_EQ(KDocument::ins()->count(), 1);
}

TEST_F(Conversions, DialogsWriteTheirToleranceAndRunTheirCommand)
{
    // A gap of 0.08 lies between the tolerance the dialog shows first, 0.05, and the 0.1 typed
    // below. The shape therefore closes only if the dialog stores the new value before it runs the
    // command.
    selected(openSquare(0.08));
    ASSERT_TRUE(open("CloseLineDialog.qml"));
    EXPECT_EQ(field("closeLineTol")->property("text").toString(), "0.05");
    field("closeLineTol")->setProperty("text", "0.1");
    click(child("apply"));
    EXPECT_DOUBLE_EQ(KCutter::ins()->closeLineTol(), 0.1);
    EXPECT_EQ(dispatch()->undoText(), "闭合图形");
    EXPECT_TRUE(ofType(KEntity::PolylineType).at(0)->isClosed());

    selected(layered(new KEntityArc(0, 0, 10, 0, M_PI), 1));
    ASSERT_TRUE(open("ArcToPolyLineDialog.qml"));
    field("accuracy")->setProperty("text", "0.5");
    click(child("apply"));
    EXPECT_DOUBLE_EQ(KCutter::ins()->accuracy(), 0.5);
    EXPECT_EQ(ofType(KEntity::ArcType).size(), 0);

    ASSERT_TRUE(open("EditCvtSmallToPointDialog.qml"));
    EXPECT_EQ(child("question")->property("text").toString(), "要把选中的图形转换为点吗？");
    click(child("ok"));
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(dispatch()->undoText(), "convert2Point");
    // QML reports binding and type errors as warnings without failing anything, so the log is
    // checked once the three dialogs have been used.
    EXPECT_TRUE(m_log.messages(QtWarningMsg).isEmpty()) << qPrintable(m_log.messages(QtWarningMsg).join('\n'));
}
