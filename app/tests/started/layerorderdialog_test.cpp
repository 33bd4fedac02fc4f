// The layer order dialog's rows: the step, the layer by its ribbon caption in
// its colour, and moving a layer up.
#include "startedwindow.h"

#include "editor/kactiondispatch.h"
#include "settings/klayersortmodel.h"

#include <QColor>

using namespace started;

namespace {

class LayerOrderDialog : public StartedWindow
{
};

} // namespace

// Rows count from 0 and the test expects the default order, where row 5 holds layer 5; a different
// order left in the model would fail the first checks.
TEST_F(LayerOrderDialog, MovingUpTakesTheCaptionAndItsColourAlong)
{
    QQuickWindow *w = openDialog("EditLayerSortDialog.qml");
    ASSERT_NE(w, nullptr);
    settle(50);
    const QList<QColor> colours = KActionDispatch::ins()->layerColor();
    // Index 5 is the highest read below, so a shorter list must stop the test here.
    ASSERT_GE(colours.size(), 6);
    // Looked up by row at each call, so a check after a move reads what that row shows by then.
    auto caption = [&](int row) { return control(w, ("layer" + std::to_string(row)).c_str()); };
    auto colour = [&](int row) { return caption(row)->property("color").value<QColor>(); };
    EXPECT_EQ(control(w, "step5")->property("text").toString(), QStringLiteral("5"));
    EXPECT_EQ(caption(0)->property("text").toString(), QStringLiteral("Mark层"));
    EXPECT_EQ(caption(5)->property("text").toString(), QStringLiteral("工艺5"));
    EXPECT_EQ(colour(5), colours[5]);

    clickItem(caption(5));
    ASSERT_EQ(KLayerSortModel::ins()->currentIndex(), 5);
    click(control(w, "up"));
    EXPECT_EQ(caption(4)->property("text").toString(), QStringLiteral("工艺5"));
    EXPECT_EQ(colour(4), colours[5]);
    EXPECT_EQ(caption(5)->property("text").toString(), QStringLiteral("工艺4"));
    EXPECT_EQ(colour(5), colours[4]);
    // The step number belongs to the row, not to the layer moved into it.
    EXPECT_EQ(control(w, "step4")->property("text").toString(), QStringLiteral("4"));

    // Nothing is selected anew: 工艺5 returns from row 4 to row 5 only if the selection followed it
    // up.
    click(control(w, "down"));
    EXPECT_EQ(caption(5)->property("text").toString(), QStringLiteral("工艺5"));
}
