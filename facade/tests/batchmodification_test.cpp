// Batch modification: which shapes are peers of the template, what each
// operation makes of them, and that one Apply is one undo step.
#include "drawingedits.h"
#include "logcapture.h"

#include "document/craftmap.h"
#include "document/ksplineentity.h"
#include "motion/kwarning.h"

#include <QPainterPath>

namespace {

// The selected shape is the template, the others are candidates. batchModification takes its
// operations as bits: in these tests 0x01 concerns start points, 0x02 leads, 0x04 compensation,
// 0x08 sets Negative, 0x10 clears it and 0x20 reverses.
class Batch : public FacadeEdit
{
protected:
    // A closed square spline of side s from (x, y).
    static KEntity *squareSpline(double x, double y, double s)
    {
        QPainterPath path(QPointF(x, y));
        path.lineTo(x + s, y);
        path.lineTo(x + s, y + s);
        path.lineTo(x, y + s);
        path.lineTo(x, y);
        return new KEntitySpline(path);
    }
    static QVariantMap compensation(double v)
    {
        return {{"t", 0}, {"ur", false}, {"v", v}};
    }
    // The entity of the drawing whose box starts at (x, y).
    static KEntityPtr at(double x, double y)
    {
        // Shapes are replaced, not edited, so a changed one has to be looked up by position. The 1
        // is added because qFuzzyCompare works relative to its arguments and finds nothing but 0
        // itself equal to 0.
        for (const KEntityPtr &e : drawing())
            if (qFuzzyCompare(e->xmin + 1, x + 1) && qFuzzyCompare(e->ymin + 1, y + 1))
                return e;
        return {};
    }
};

} // namespace

// Peers share the template's kind and size to within 0.001 mm (exclusive).
TEST_F(Batch, peersHaveTheTemplatesKindAndSize)
{
    // The template lies at y = 50, away from the candidates at 0 to 25, so at() can't take it for
    // one of them.
    const KEntityPtr templ = add(line(0, 50, 10, 50), true);
    templ->setFlag(KEntity::Negative, true);
    struct Case
    {
        double width; // mm
        bool polyline; // the same box as a polyline instead of a line
        bool peer;
    };
    // 0.0009 mm off either way still makes a peer, 0.001 mm doesn't; the last shape has the right
    // box but is a polyline.
    const Case cases[] = {{10, false, true},     {10.0009, false, true},  {9.9991, false, true},
                          {10.001, false, false}, {9.999, false, false}, {10, true, false}};
    KEntityList candidates;
    double y = 0;
    for (const Case &c : cases) {
        KEntity *e = c.polyline ? static_cast<KEntity *>(new KEntityPolyline({{0, y, 0}, {c.width, y, 0}}))
                                : line(0, y, c.width, y);
        candidates << add(e);
        y += 5;
    }
    facade()->batchModification(0x08);
    ASSERT_EQ(steps(), 1);
    for (int i = 0; i < candidates.size(); ++i) {
        SCOPED_TRACE(i);
        const KEntityPtr now = at(0, candidates[i]->ymin);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->testFlag(KEntity::Negative), cases[i].peer);
        EXPECT_EQ(now == candidates[i], !cases[i].peer) << "only peers are replaced";
    }
}

TEST_F(Batch, compensationCarriesTheTemplatesValue)
{
    struct Case
    {
        bool expandOrReduce;
        double templ; // mm, the template's "cs"."v"
        bool kept; // the peer keeps a compensation
        double expand, reduce; // the user settings afterwards
    };
    // The template's amount also goes into the user settings, without its sign, as expansion or
    // reduction by expandOrReduce; the other setting keeps the default 0.05. An amount of 0.0005
    // counts as none and takes the peer's compensation away.
    const Case cases[] = {{true, 0.0005, false, 0.0005, 0.05}, {false, -0.2, true, 0.05, 0.2}, {true, 0.3, true, 0.3, 0.05}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.templ);
        // Each case starts from default settings and an empty drawing, because the operation
        // itself writes into the settings.
        defaults();
        doc()->clear();
        KCutter::ins()->set_userPermission(1);
        KUserSetting::ins()->set_expandOrReduce(c.expandOrReduce);
        const KEntityPtr templ = add(rect(0, 0, 10, 5), true);
        templ->setCraftValue(CraftKey::Compensation, compensation(c.templ));
        const KEntityPtr peer = add(rect(50, 0, 10, 5));
        peer->setCraftValue(CraftKey::Compensation, compensation(0.1));
        facade()->batchModification(0x04);
        EXPECT_DOUBLE_EQ(KUserSetting::ins()->compensateExpand(), c.expand);
        EXPECT_DOUBLE_EQ(KUserSetting::ins()->compensateReduce(), c.reduce);
        const KEntityPtr now = at(50, 0);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->hasCraft(CraftKey::Compensation), c.kept);
        if (c.kept) {
            EXPECT_DOUBLE_EQ(now->craftValue(CraftKey::Compensation).toMap().value("v").toDouble(), c.templ);
        }
    }
}

// The start point keeps its place relative to the box centre; open shapes get none.
TEST_F(Batch, startPointFollowsTheTemplate)
{
    add(rect(0, 0, 10, 5), true); // starts at its corner (0, 0)
    // The same rectangle drawn from its upper right corner.
    add(new KEntityPolyline({{110, 5, 0}, {100, 5, 0}, {100, 0, 0}, {110, 0, 0}, {110, 5, 0}}));
    const KEntityPtr open = add(new KEntityPolyline({{200, 0, 0}, {210, 0, 0}, {210, 5, 0}, {200, 5, 0}}));
    EXPECT_TRUE(facade()->startPoint_batchModification());
    const KEntityPtr peer = at(100, 0);
    ASSERT_TRUE(peer);
    // The template starts at (-5, -2.5) from its box centre; from the peer's centre (105, 2.5)
    // that is (100, 0). Seen from the old start (110, 5), this corner lies 10 + 5 = 15 mm along an
    // outline of 30 mm, hence 0.5.
    EXPECT_EQ(peer->craftValue(CraftKey::StartPoint).toMap(), (QVariantMap {{"r", 0.5}, {"t", 2}}));
    EXPECT_NEAR(peer->startPoint().x(), 100, 1e-6);
    EXPECT_NEAR(peer->startPoint().y(), 0, 1e-6);
    EXPECT_TRUE(inDocument(open));
    EXPECT_FALSE(open->hasCraft(CraftKey::StartPoint));
}

TEST_F(Batch, peerSplineBecomesAPolylineWithAStartPoint)
{
    const KEntityPtr templ = add(squareSpline(0, 0, 10), true);
    const KEntityPtr spline = add(squareSpline(50, 0, 10), false, 3);
    // A precondition for the rest: open shapes get no start point, so an open template would prove
    // nothing.
    ASSERT_TRUE(templ->isClosed());
    facade()->batchModification(0x01);
    const KEntityPtr now = at(50, 0);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->type(), KEntity::PolylineType);
    EXPECT_TRUE(now->hasCraft(CraftKey::StartPoint));
    EXPECT_EQ(now->layer(), 3) << "the polyline keeps the spline's attributes";
    EXPECT_FALSE(inDocument(spline));
}

// Fault pinned: the template's own lead was rewritten outside the undo record.
TEST_F(Batch, templatesRewrittenLeadIsPartOfTheStep)
{
    KUserSetting::ins()->set_leadOutType(1);
    const KEntityPtr templ = add(rect(0, 0, 10, 5), true);
    templ->setCraftValue(CraftKey::LeadIn, QVariantMap {{"t", 1}, {"l", 3.0}, {"n", false}, {"a", 0.5}});
    add(rect(50, 0, 10, 5));
    facade()->batchModification(0x01);
    ASSERT_EQ(steps(), 1);
    // The selection now holds a new object in the template's place, while templ still points to
    // the old one, which undo needs unaltered.
    const KEntityList selected = doc()->selectedEntities();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_TRUE(selected.first()->hasCraft(CraftKey::LeadOut)) << "lead-out from the current settings";
    EXPECT_DOUBLE_EQ(KUserSetting::ins()->leadInLength(), 3);
    dispatch()->undo();
    // Undo puts the original object back; its lack of a lead-out shows that the change was made on
    // a copy.
    EXPECT_TRUE(inDocument(templ));
    EXPECT_FALSE(templ->hasCraft(CraftKey::LeadOut));
    EXPECT_EQ(doc()->count(), 2);
}

TEST_F(Batch, reverseReplacesOnlyPeers)
{
    add(line(0, 0, 10, 0), true);
    const KEntityPtr peer = add(line(0, 10, 10, 10));
    const KEntityPtr other = add(circle(50, 50, 3));
    facade()->batchModification(0x20);
    EXPECT_TRUE(inDocument(other)) << "a non-peer stays the same object";
    EXPECT_FALSE(inDocument(peer));
    // Reversing leaves the box as it was, so the new line is still found at (0, 10), but it now
    // starts at the former end (10, 10).
    const KEntityPtr now = at(0, 10);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->startPoint(), QPointF(10, 10));
}

TEST_F(Batch, oneApplyIsOneStep)
{
    const KEntityPtr templ = add(rect(0, 0, 10, 5), true);
    templ->setCraftValue(CraftKey::LeadIn, QVariantMap {{"t", 1}, {"l", 2.0}, {"n", false}, {"a", 0.0}});
    const KEntityPtr peer = add(rect(50, 0, 10, 5));
    facade()->batchModification(0x02 | 0x20);
    ASSERT_EQ(steps(), 1);
    // Both operations are children of one command, run in this order and undone in the opposite
    // one, so a single undo brings back the peer as it was before the lead.
    const QUndoCommand *step = dispatch()->command(0);
    ASSERT_EQ(step->childCount(), 2);
    EXPECT_EQ(step->child(0)->text(), "lead_batchM");
    EXPECT_EQ(step->child(1)->text(), "reversesss");
    const KEntityPtr now = at(50, 0);
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->hasCraft(CraftKey::LeadIn));
    dispatch()->undo();
    EXPECT_TRUE(inDocument(peer));
    EXPECT_EQ(doc()->count(), 2);
}

TEST_F(Batch, nothingToChangeLeavesNoStep)
{
    const KEntityPtr templ = add(rect(0, 0, 10, 5), true);
    templ->setFlag(KEntity::Negative, true);
    add(circle(50, 50, 3)); // no peer
    const KEntityPtr already = add(rect(50, 0, 10, 5));
    already->setFlag(KEntity::Negative, true);
    // One bit finds its only peer already negative, the other finds no compensation to pass on.
    // Neither has a change to record, so not even an empty step may be pushed.
    facade()->batchModification(0x08 | 0x04); // no compensation on the template either
    EXPECT_EQ(steps(), 0);
    EXPECT_TRUE(inDocument(already));
    add(rect(80, 0, 10, 5));
    facade()->batchModification(0x08);
    ASSERT_EQ(steps(), 1);
    EXPECT_TRUE(inDocument(already)) << "only the new peer changes";
}

TEST_F(Batch, refusalsTellAndChangeNothing)
{
    QStringList notices;
    // Declared after notices so that it is destroyed first, which ends the connection before the
    // list the lambda writes to is gone.
    QObject guard;
    QObject::connect(KWarning::ins(), &KWarning::notifyNoticeMessage, &guard,
                     [&](const QString &text) { notices << text; });
    add(rect(0, 0, 10, 5), true);
    add(rect(50, 0, 10, 5), true);
    add(rect(100, 0, 10, 5));
    LogCapture log;
    facade()->batchModification(0x20);
    EXPECT_FALSE(facade()->startPoint_batchModification());
    EXPECT_FALSE(facade()->lead_batchModification());
    EXPECT_EQ(notices, QStringList({"只能选择一个图形作为批量修改的起始图形", "只能选择一个图形作为批量修改的起始图形",
                                      "只能选择一个图形作为批量修改的起始图形"}));
    EXPECT_EQ(steps(), 0);

    // One template again: refused while a job runs and at operator level 0.
    doc()->selectedEntities().last()->setFlag(KEntity::Selected, false);
    KCutter::ins()->set_isRunning(true);
    facade()->batchModification(0x20);
    KCutter::ins()->set_isRunning(false);
    KCutter::ins()->set_userPermission(0);
    facade()->batchModification(0x20);
    EXPECT_EQ(steps(), 0);
    KCutter::ins()->set_userPermission(1);
    // The same call succeeds once the job has stopped and the level is 1, so nothing else had
    // caused the refusals above.
    facade()->batchModification(0x20);
    EXPECT_EQ(steps(), 1);
}

TEST_F(Batch, preconditionsAndCompletionTexts)
{
    const KEntityPtr templ = add(rect(0, 0, 10, 5), true);
    add(rect(50, 0, 10, 5));
    LogCapture log;
    // Each bit checks the template by itself: it is not negative and has neither compensation nor
    // lead, so one call logs three refusals.
    facade()->batchModification(0x08 | 0x02 | 0x04);
    EXPECT_TRUE(log.contains("没有阴切，批量修改失败"));
    EXPECT_TRUE(log.contains("没有补偿，批量修改失败"));
    EXPECT_TRUE(log.contains("没有引线，或者引线设置窗口设置的引线类型为无，批量修改失败"));
    EXPECT_EQ(steps(), 0);
    templ->setFlag(KEntity::Negative, true);
    at(50, 0)->setFlag(KEntity::Negative, true);
    // 0x10 demands a template that isn't negative, the opposite of 0x08, so it is refused until
    // the flag is cleared below.
    facade()->batchModification(0x10);
    EXPECT_TRUE(log.contains("没有阳切，批量修改失败"));
    templ->setFlag(KEntity::Negative, false);
    facade()->batchModification(0x10);
    EXPECT_TRUE(log.contains("批量修改阳切完成")) << "fault pinned: the yang cut logged the yin text";
    EXPECT_FALSE(at(50, 0)->testFlag(KEntity::Negative));
}
