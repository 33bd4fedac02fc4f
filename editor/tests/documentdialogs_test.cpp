// The curve repair and docking dialogs drive the dispatcher's commands.
#include "devices/kdualplatform.h"
#include "dialogfixture.h"
#include "document/klineentity.h"
#include "document/ksplineentity.h"
#include "motion/kmotionmanager.h"
#include "settings/kusersetting.h"

#include <QPainterPath>
#include <QQuickItem>

namespace {

// Adds the settings and machine position that these dialogs read or change, and puts them back
// before the base class clears the document.
class DocumentDialogs : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        KCutter::ins()->set_userPermission(1);
        KCutter::ins()->set_splitRepairTol(0.01);
    }
    void TearDown() override
    {
        KCutter::ins()->set_userPermission(1);
        KCutter::ins()->set_splitRepairTol(0.01);
        KUserSetting::ins()->set_dockedType(1);
        KUserSetting::ins()->set_currentRelativeZero(QPointF(0, 0));
        KMotionManager::ins()->set_currentX(0);
        KMotionManager::ins()->set_currentY(0);
        DialogFixture::TearDown();
    }
    // The repair commands work on the selection, so the spline is selected before it is added. It
    // goes straight into the document without an undo step.
    static KEntityPtr selectedSpline()
    {
        QPainterPath path(QPointF(0, 0));
        path.cubicTo(10, 20, 30, -20, 40, 0);
        KEntityPtr e(new KEntitySpline(path));
        e->setLayer(1);
        e->setFlag(KEntity::Selected, true);
        KDocument::ins()->addEntity(e);
        return e;
    }
    // A Repeater's items are visual children only.
    QQuickItem *referencePoint(int type) const
    {
        // child() can find the grid but not the items in it, since findChild() follows QObject
        // parents; childItems() lists the visual children.
        auto *grid = qobject_cast<QQuickItem *>(child("referencePoints"));
        for (QQuickItem *item : grid->childItems())
            if (item->objectName() == QStringLiteral("docked:%1").arg(type))
                return item;
        ADD_FAILURE() << "no reference point " << type;
        return nullptr;
    }
};

} // namespace

TEST_F(DocumentDialogs, RepairDialogMarksUnmarksAndReplacesAfterConfirmation)
{
    // Differs from the fixture's 0.01, so the text in the field must have come from the setting.
    KCutter::ins()->set_splitRepairTol(0.25);
    selectedSpline();
    ASSERT_TRUE(open("SplineRepairDialog.qml"));
    EXPECT_EQ(field("splitRepairTol")->property("text").toString(), "0.25");
    field("splitRepairTol")->setProperty("text", "0.5");
    // Setting the text does not by itself confirm it. The signal is sent on the numeric field, not
    // on the text field inside it, and its handler stores 0.5.
    QMetaObject::invokeMethod(child("splitRepairTol"), "accepted");
    EXPECT_DOUBLE_EQ(KCutter::ins()->splitRepairTol(), 0.5);

    click(child("repair"));
    ASSERT_EQ(KDocument::ins()->selectedEntities().size(), 1);
    // The entity is fetched from the document again for each check, because a command may replace
    // it with a copy.
    EXPECT_TRUE(KDocument::ins()->selectedEntities().first()->hasCraft("fixed"));
    click(child("cancel"));
    EXPECT_FALSE(KDocument::ins()->selectedEntities().first()->hasCraft("fixed"));

    click(child("replace"));
    // The first click only brings up the question; the curve is still a spline until it is
    // answered with yes.
    EXPECT_TRUE(child("replaceConfirm")->property("visible").toBool());
    click(child("replaceNo"));
    EXPECT_EQ(KDocument::ins()->entities().first()->type(), KEntity::SplineType) << "No replaces nothing";
    click(child("replace"));
    click(child("replaceYes"));
    EXPECT_EQ(KActionDispatch::ins()->undoText(), "曲线修复");
    EXPECT_EQ(KDocument::ins()->entities().first()->type(), KEntity::PolylineType);
}

TEST_F(DocumentDialogs, DockingDialogStartsFromTheLastDockingAndDocksTheChosenPoint)
{
    // Not the 1 that TearDown() restores, so a checked point 3 shows that the dialog read the last
    // docking.
    KUserSetting::ins()->set_dockedType(3);
    KEntityPtr e(new KEntityLine(10, 10, 30, 20));
    e->setLayer(1);
    KDocument::ins()->addEntity(e);
    KMotionManager::ins()->set_currentX(300);
    KMotionManager::ins()->set_currentY(200);
    ASSERT_TRUE(open("CraftDockedDialog.qml"));
    EXPECT_TRUE(referencePoint(3)->property("checked").toBool());
    EXPECT_FALSE(child("docked:0")->property("checked").toBool());

    click(referencePoint(7));
    click(child("confirm"));
    EXPECT_EQ(KUserSetting::ins()->dockedType(), 7);
    // Point 7 puts the box's left and top sides on the machine position. The line from (10, 10) to
    // (30, 20) moves by 290 and 190, which gives left 300 and top 200.
    const QRectF box = KDocument::ins()->entities().first()->boundingRect();
    EXPECT_DOUBLE_EQ(box.left(), 300);
    EXPECT_DOUBLE_EQ(box.top(), 200);
    EXPECT_FALSE(m_window->isVisible());
}
