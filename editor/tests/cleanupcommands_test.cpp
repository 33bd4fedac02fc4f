// The clean-up commands on the selection: one undo step each, undo bringing
// the selected entities back as they were.
#include "document/craftmap.h"
#include "document/kdocument.h"
#include "editor/kactiondispatch.h"
#include "orderingfixtures.h"
#include "settings/kusersetting.h"

#include <gtest/gtest.h>

using namespace orderingfixtures;

namespace {

// Adds selected shapes to the shared document, runs one clean-up command through KActionDispatch
// and compares the entities before and after undo(). Document, undo stack and the three tolerances
// are global, so they are reset on both sides of each test; the expected results depend on those
// tolerances.
class CleanupCommands : public testing::Test
{
protected:
    void SetUp() override { restore(); }
    void TearDown() override { restore(); }
    static void restore()
    {
        KActionDispatch::ins()->clear();
        KDocument::ins()->clear();
        KUserSetting::ins()->set_joinTol(0.01);
        KUserSetting::ins()->set_overlapTol(0.01);
        KUserSetting::ins()->set_tinyTol(0.1);
    }
    static KEntityPtr selected(const KEntityPtr &e)
    {
        e->setFlag(KEntity::Selected, true);
        KDocument::ins()->addEntity(e);
        return e;
    }
    // Counts lines over the whole document, selected or not, so untouched ones are included.
    static int lines()
    {
        int n = 0;
        for (const KEntityPtr &e : KDocument::ins()->entities())
            n += e->type() == KEntity::LineType;
        return n;
    }
};

struct CommandSlot
{
    const char *text;
    void (KActionDispatch::*call)();
};

} // namespace

TEST_F(CleanupCommands, EachCommandIsOneStepAlsoOnAnEmptySelection)
{
    const CommandSlot commands[] = {{"splitPolyline", &KActionDispatch::splitPolyline},
                          {"splitIntersect", &KActionDispatch::splitIntersect},
                          {"dropOverlap", &KActionDispatch::dropOverlap},
                          {"dropTiny", &KActionDispatch::dropTiny},
                          {"mergePolyline", &KActionDispatch::mergePolyline}};
    for (const CommandSlot &s : commands) {
        // Empties the undo stack before each command, so a count of 1 belongs to that command
        // alone, even though nothing is selected.
        KActionDispatch::ins()->clear();
        (KActionDispatch::ins()->*s.call)();
        EXPECT_EQ(KActionDispatch::ins()->count(), 1) << s.text;
        EXPECT_EQ(KActionDispatch::ins()->undoText(), s.text);
    }
}

TEST_F(CleanupCommands, SplittingAnXAndUndoingIt)
{
    const KEntityPtr a = selected(line(0, 0, 10, 10, 2)), b = selected(line(0, 10, 10, 0, 3));
    const KEntityPtr untouched = line(50, 50, 60, 60);
    KDocument::ins()->addEntity(untouched);
    KActionDispatch::ins()->splitIntersect();
    // The two diagonals cross at (5, 5) and become four lines; the unselected one makes five.
    EXPECT_EQ(lines(), 5);
    KActionDispatch::ins()->undo();
    const KEntityList back = KDocument::ins()->entities();
    EXPECT_EQ(back.size(), 3);
    EXPECT_TRUE(back.contains(a) && back.contains(b) && back.contains(untouched));
}

TEST_F(CleanupCommands, MergingAndUndoBringsThePiecesBackWithTheirLeads)
{
    const KEntityPtr a = selected(line(0, 0, 10, 0)), b = selected(line(10, 0, 10, 5));
    const KEntityPtr closed = selected(rect(100, 100, 5, 5)); // takes no part
    a->setCraftValue(CraftKey::LeadIn, QVariantMap {{"type", 1}});
    KActionDispatch::ins()->mergePolyline();
    // The two touching lines become one entity and the closed rectangle stays as it is.
    EXPECT_EQ(KDocument::ins()->count(), 2);
    EXPECT_TRUE(KDocument::ins()->entities().contains(closed));
    KActionDispatch::ins()->undo();
    EXPECT_EQ(KDocument::ins()->count(), 3);
    EXPECT_TRUE(KDocument::ins()->entities().contains(a));
    // The lead was set before the merge, so finding it on the same entity after undo shows that
    // the original came back and not a rebuilt copy.
    EXPECT_TRUE(a->hasCraft(CraftKey::LeadIn));
}

TEST_F(CleanupCommands, DuplicatesAndTinyShapesGoAndComeBackOnUndo)
{
    selected(line(0, 0, 10, 0));
    selected(line(0, 0, 10, 0));
    selected(line(20, 0, 20.05, 0));
    KActionDispatch::ins()->dropOverlap();
    // One of the two equal lines goes, leaving it and the line of length 0.05. That one is below
    // the tiny tolerance of 0.1 and goes next.
    EXPECT_EQ(lines(), 2);
    KActionDispatch::ins()->dropTiny();
    EXPECT_EQ(lines(), 1) << "the merged line stays selected, as its origin was; the tiny one goes";
    KActionDispatch::ins()->undo();
    KActionDispatch::ins()->undo();
    // Two commands were run, so two undo steps are needed to get back to three lines.
    EXPECT_EQ(lines(), 3);
}
