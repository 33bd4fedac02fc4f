// The nearest-ordering and layer-order dialogs offscreen: what they show,
// what they write and the ordering they start.
#include "dialogfixture.h"
#include "orderingfixtures.h"

#include <QQuickItem>

using namespace orderingfixtures;

using OrderingDialogs = DialogFixture;

TEST_F(OrderingDialogs, NearSortWritesTheBowSettingsAndOrdersEveryEntity)
{
    // Written before the dialog opens, so the field has to show this value and not a default of
    // its own.
    KCutter::ins()->set_oneLineNumber(5);
    KDocument::ins()->addEntity(rect(0, 0, 5, 5));
    KDocument::ins()->addEntity(rect(20, 0, 5, 5, 0));
    ASSERT_TRUE(open("NearSortDialog.qml"));
    EXPECT_TRUE(m_window->isVisible());
    QObject *bow = child("useBowType");
    QObject *columns = child("oneLineNumber");
    EXPECT_TRUE(bow->property("checked").toBool());
    EXPECT_EQ(field("oneLineNumber")->property("text").toString(), "5");
    EXPECT_TRUE(columns->property("enabled").toBool());

    field("oneLineNumber")->setProperty("text", "7");
    click(child("apply"));
    EXPECT_EQ(KCutter::ins()->oneLineNumber(), 7);
    EXPECT_EQ(KActionDispatch::ins()->count(), 1) << "one ordering record";
    EXPECT_FALSE(m_window->isVisible());

    // The same window is shown again after apply hid it, so the objects found above stay valid.
    QMetaObject::invokeMethod(m_window.get(), "openWindow");
    bow->setProperty("checked", false);
    EXPECT_FALSE(columns->property("enabled").toBool()) << "the column count goes with the bow mode";
    // The text is set from code, which works on a disabled field too; apply must then ignore the 9
    // and leave the 7 of the first run.
    field("oneLineNumber")->setProperty("text", "9");
    click(child("apply"));
    EXPECT_FALSE(KCutter::ins()->useBowType());
    EXPECT_EQ(KCutter::ins()->oneLineNumber(), 7) << "a disabled field writes nothing";
    EXPECT_EQ(KActionDispatch::ins()->count(), 2);
    EXPECT_TRUE(m_log.messages(QtWarningMsg).isEmpty()) << qPrintable(m_log.messages(QtWarningMsg).join('\n'));
}

TEST_F(OrderingDialogs, LayerSortListsTheRowsMovesThemAndOrdersOnOk)
{
    KDocument::ins()->addEntity(rect(0, 0, 5, 5, 2));
    KDocument::ins()->addEntity(rect(20, 0, 5, 5, 2));
    KLayerSortModel *model = KLayerSortModel::ins();
    ASSERT_TRUE(open("EditLayerSortDialog.qml"));
    QObject *rows = child("layerRows");
    // One row for each layer from 0 to 16.
    EXPECT_EQ(rows->property("count").toInt(), 17);
    EXPECT_EQ(model->items().at(2).entityCount, 2) << "opening counts the shapes";

    model->set_currentIndex(2);
    click(child("up"));
    EXPECT_EQ(model->items().at(1).layerIndex, 2);
    // The index is not set again before this click, so the move back to row 2 also shows that the
    // current row followed the layer up to row 1.
    click(child("down"));
    EXPECT_EQ(model->items().at(2).layerIndex, 2);

    QQuickItem *row2 = nullptr;
    // A list view creates items only for the rows it currently needs and returns null for others,
    // so the item is checked before its combo box is looked up.
    QMetaObject::invokeMethod(rows, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row2), Q_ARG(int, 2));
    ASSERT_NE(row2, nullptr);
    QObject *combo = row2->findChild<QObject *>(QStringLiteral("sortType2"));
    ASSERT_NE(combo, nullptr);
    // Emits the signal a user's choice would send. Setting currentIndex from code would not emit
    // it, and the handler that writes to the model would not run.
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 9));
    EXPECT_EQ(model->items().at(2).sortType, 9);
    EXPECT_EQ(combo->property("currentText").toString(), "自定义方向");

    click(child("ok"));
    EXPECT_EQ(KActionDispatch::ins()->count(), 1);
    EXPECT_FALSE(m_window->isVisible());
    // The sort type is held by the shared model, not by the window, so it is put back to 0 by
    // hand.
    model->setSortType(2, 0);
    EXPECT_TRUE(m_log.messages(QtWarningMsg).isEmpty()) << qPrintable(m_log.messages(QtWarningMsg).join('\n'));
}
