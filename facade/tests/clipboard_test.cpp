// The clipboard: copy, cut, preview and paste.
#include "drawingedits.h"
#include "logcapture.h"

namespace {

// Adds nothing to FacadeEdit and only gives these tests a suite name of their own.
class Clipboard : public FacadeEdit
{
};


} // namespace

// The shapes move together by one offset taken from the corner of their common box. That corner is
// (10, 20), so pasting at (100, 100) shifts by (90, 80) and takes the circle's box corner from
// (28, 38) to (118, 118).
TEST_F(Clipboard, pasteMovesTheBoxCornerToThePoint)
{
    const KEntityPtr a = add(rect(10, 20, 5, 5), true);
    const KEntityPtr b = add(circle(30, 40, 2), true);
    facade()->setCopyEnt();
    EXPECT_TRUE(facade()->mainCopyEnts());
    EXPECT_FALSE(facade()->mainCutEnts());
    facade()->pasteCurrentEnt({100, 100});
    ASSERT_EQ(steps(), 1);
    EXPECT_EQ(dispatch()->command(0)->text(), "粘贴");
    // The cast relies on the paste being recorded as a KModifyEntityCommand, whose after() list
    // holds the pasted copies.
    const auto *record = static_cast<const KModifyEntityCommand *>(dispatch()->command(0));
    EXPECT_EQ(corners(record->after()), (QList<QPointF> {{100, 100}, {118, 118}}));
    EXPECT_EQ(corners({a, b}), (QList<QPointF> {{10, 20}, {28, 38}})) << "the copied shapes stay";
    EXPECT_EQ(doc()->count(), 4);
}

TEST_F(Clipboard, previewThenPasteAddsOnce)
{
    add(rect(10, 20, 5, 5), true);
    facade()->setCopyEnt();
    facade()->updateCopyEntPostion({100, 100});
    EXPECT_EQ(corners(KAddNewFunction::copiedEntities), (QList<QPointF> {{100, 100}}));
    EXPECT_EQ(doc()->count(), 1) << "the preview adds nothing";
    facade()->pasteCurrentEnt({100, 100});
    EXPECT_EQ(doc()->count(), 2);
    // Exactly one shape may have its corner here; a second would mean that the previewed copy and
    // the pasted one both went in.
    EXPECT_EQ(corners(drawing()).count(QPointF(100, 100)), 1);
}

TEST_F(Clipboard, cutThenTwoPastes)
{
    const KEntityPtr a = add(rect(10, 20, 5, 5), true);
    add(circle(50, 50, 1));
    facade()->setCutEnt();
    EXPECT_TRUE(facade()->mainCutEnts());
    EXPECT_FALSE(inDocument(a));
    EXPECT_EQ(dispatch()->command(0)->text(), "删除");
    facade()->pasteCurrentEnt({0, 0});
    facade()->pasteCurrentEnt({100, 0});
    // One circle was left after the cut, and two pastes make three.
    EXPECT_EQ(doc()->count(), 3);
    dispatch()->undo();
    EXPECT_EQ(corners(drawing()).count(QPointF(100, 0)), 0);
    EXPECT_EQ(corners(drawing()).count(QPointF(0, 0)), 1);
    // These two undos take back the first paste and then the cut.
    dispatch()->undo();
    dispatch()->undo();
    EXPECT_TRUE(inDocument(a)) << "undoing the cut brings the shape back";
}

TEST_F(Clipboard, emptySelectionKeepsTheFlagsAndPastesNothing)
{
    add(rect(10, 20, 5, 5), true);
    facade()->setCopyEnt();
    // Deselecting through the flag leaves the earlier copy as the last successful one, so the
    // calls below meet an empty selection with the copy flag already set.
    doc()->selectedEntities().first()->setFlag(KEntity::Selected, false);
    LogCapture log;
    facade()->setCopyEnt();
    facade()->setCutEnt();
    EXPECT_TRUE(log.contains("请先选中图形,再复制"));
    EXPECT_TRUE(log.contains("请先选中图形,再剪切"));
    EXPECT_TRUE(facade()->mainCopyEnts()) << "paste stays offered";
    facade()->updateCopyEntPostion({5, 5});
    facade()->pasteCurrentEnt({5, 5});
    // The copy flag is still true here, yet pasting neither adds a shape nor pushes an undo step.
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(doc()->count(), 1);
}
