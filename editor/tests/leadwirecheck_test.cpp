// The lead-wire check of the drawing with answers given: a 20 mm square whose
// straight lead-in joins the middle of its bottom edge, and a short line
// across that lead 3 mm out from the join.
#include "document/craftmap.h"
#include "editfixture.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace {

// Runs the dispatcher's lead-wire check on small drawings and looks at the inverted-lead marks,
// lead lengths and start points it leaves behind. An Answers object gives the reply to the
// question box and records the texts shown, so it has to exist before checkLeadwire() is called.
// The two repair options are shared settings, so the fixture turns both on before and after each
// test, and the repair cases override them.
class LeadCheck : public EditFixture
{
protected:
    void SetUp() override
    {
        EditFixture::SetUp();
        KUserSetting::ins()->set_leadwireChangePos(true);
        KUserSetting::ins()->set_leadwireChangeSize(true);
    }
    void TearDown() override
    {
        KUserSetting::ins()->set_leadwireChangePos(true);
        KUserSetting::ins()->set_leadwireChangeSize(true);
        EditFixture::TearDown();
    }
    // The square with a lead of length (mm) below its bottom edge; with a
    // neighbour, the line across the lead.
    KEntityPtr square(double lead, bool neighbour)
    {
        const KEntityPtr s = add(rect(0, 0, 20, 20));
        s->setCraftValue(CraftKey::LeadIn, QVariantMap {{"t", 1}, {"a", M_PI / 2}, {"l", lead}, {"n", false}});
        // The outline is 80 mm long, so 0.125 is 10 mm along it, the middle of the bottom edge. A
        // start moved to 0.375 is at 30 mm, the middle of the next edge.
        s->setStartPoint(0.125);
        s->cutOrder = 1;
        // The line crosses x = 10 at y = -3, so leads of 8 mm and 4 mm both run through it, while
        // one shortened to 1 mm stops before it.
        if (neighbour)
            add(line(9, -3, 11, -3))->cutOrder = 2;
        return s;
    }
    static QVariantList invLead(const KEntityPtr &e) { return e->craftValue(CraftKey::InvertedLeads).toList(); }
};

} // namespace

TEST_F(LeadCheck, ACleanDrawingPasses)
{
    const KEntityPtr s = square(8, false);
    // A mark left from an earlier check, which a passing check has to clear.
    s->setCraftValue(CraftKey::InvertedLeads, QVariantList {-1});
    Answers answers;
    QList<bool> shown;
    QObject guard;
    QObject::connect(dispatch(), &KActionDispatch::isProcessDialogShowChanged, &guard,
                     [&] { shown << dispatch()->isProcessDialogShow(); });
    dispatch()->checkLeadwire();
    EXPECT_EQ(answers.informed, QStringList {QStringLiteral("引线检查通过！ ")});
    EXPECT_FALSE(s->hasCraft(CraftKey::InvertedLeads));
    EXPECT_EQ(shown, (QList<bool> {true, false}));
    EXPECT_EQ(dispatch()->progressDialogTitle(), QStringLiteral("引线检查中，请稍等 "));
    EXPECT_EQ(dispatch()->count(), 0) << "no undo step";
}

TEST_F(LeadCheck, AnswersAndRepairOptions)
{
    struct Case
    {
        const char *name;
        double lead;
        int answer;
        bool movePos, shorten;
        QVariantList invLead; // afterwards
        double leadLength, startRatio;
        bool failureBox;
    };
    const Case cases[] = {
        {"No keeps the old marks", 8, QMessageBox::No, true, true, {-2}, 8, 0.125, false},
        {"moving the start", 8, QMessageBox::Yes, true, true, {}, 8, 0.375, false},
        {"shortening alone", 4, QMessageBox::Yes, false, true, {}, 1, 0.125, false},
        {"neither", 8, QMessageBox::Yes, false, false, {-1}, 8, 0.125, true},
    };
    for (const Case &k : cases) {
        // Google Test runs SetUp() once per test, not per loop pass, so each case renews the
        // fixture itself.
        restore();
        SetUp();
        const KEntityPtr s = square(k.lead, true);
        // The old mark is -2 and a failed repair leaves -1, so the result tells a kept mark from a
        // newly written one.
        s->setCraftValue(CraftKey::InvertedLeads, QVariantList {-2});
        // Has to follow SetUp(), which turns both options on.
        KUserSetting::ins()->set_leadwireChangePos(k.movePos);
        KUserSetting::ins()->set_leadwireChangeSize(k.shorten);
        Answers answers;
        answers.answer = k.answer;
        dispatch()->checkLeadwire();
        EXPECT_EQ(answers.asked.value(0), QStringLiteral("存在不合法的引线，是否自动修复？ ")) << k.name;
        EXPECT_EQ(answers.asked.contains(QStringLiteral("存在修复失败引线，请手动更改！ ")), k.failureBox) << k.name;
        EXPECT_EQ(invLead(s), k.invLead) << k.name;
        EXPECT_DOUBLE_EQ(s->craftValue(CraftKey::LeadIn).toMap().value("l").toDouble(), k.leadLength) << k.name;
        EXPECT_DOUBLE_EQ(s->craftValue(CraftKey::StartPoint).toMap().value("r").toDouble(), k.startRatio) << k.name;
    }
}

TEST_F(LeadCheck, ClearingTheProgressFlagStops)
{
    KEntityList marked;
    for (int i = 0; i < 5; ++i) {
        const KEntityPtr e = add(rect(i * 30.0, 100, 10, 10));
        e->setCraftValue(CraftKey::InvertedLeads, QVariantList {-1});
        marked << e;
    }
    Answers answers;
    // A zero timer fires only when events are processed, so the flag drops while the check is
    // running and not before it starts.
    QTimer::singleShot(0, dispatch(), [] { dispatch()->set_isProcessDialogShow(false); });
    dispatch()->checkLeadwire();
    int cleared = 0;
    for (const KEntityPtr &e : marked)
        cleared += !e->hasCraft(CraftKey::InvertedLeads);
    EXPECT_EQ(cleared, 1) << "the loop ends after the shape it was at";
    EXPECT_FALSE(dispatch()->isProcessDialogShow());
    // Stopping early also puts the progress back to zero.
    EXPECT_EQ(dispatch()->progressDialogRatio(), 0);
}
