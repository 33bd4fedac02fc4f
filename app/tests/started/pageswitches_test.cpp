// Switches of the settings pages as the operator sees them: what they show
// while disabled, and which the machine offers.
#include "startedwindow.h"

#include "settings/kusersetting.h"

using namespace started;

namespace {

class PageSwitches : public StartedWindow
{
};

} // namespace

// Fault: the switches showed clear while the page was disabled.
TEST_F(PageSwitches, OptimisationSwitchesShowTheStoredValueWhileDisabled)
{
    KUserSetting *user = KUserSetting::ins();
    const bool automatic = user->autoPointsToLines(), rows = user->pointsToLinesLR();
    QQuickWindow *dialog = openFromRibbon("优化设置", "OptimSettingDialog.qml");
    ASSERT_NE(dialog, nullptr);
    KCutter::ins()->set_userPermission(0);
    for (bool on : {true, false}) {
        user->set_autoPointsToLines(on);
        user->set_pointsToLinesLR(on);
        for (const char *name : {"autoPointsToLines", "pointsToLinesLR"}) {
            QObject *box = control(dialog, name);
            EXPECT_FALSE(enabled(box)) << name;
            EXPECT_EQ(box->property("checked").toBool(), on) << name;
        }
    }
    user->set_autoPointsToLines(automatic);
    user->set_pointsToLinesLR(rows);
}

TEST_F(PageSwitches, TheZAxisSwitchIsOfferedWithoutAHeightController)
{
    ASSERT_FALSE(KCutter::ins()->existHeightControl());
    click(control(m_window, "cmd:工艺参数"));
    QQuickWindow *layers = dialog("LayerSettingDialog.qml");
    ASSERT_TRUE(layers && layers->isVisible());
    m_opened << layers;
    click(control(layers, "tab:0"));
    EXPECT_TRUE(shown(control(layers, "useAxisZT")));
}
