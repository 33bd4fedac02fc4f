// What a new operator meets first in the started program: controls drawn as
// they act once the login enables them, and Qt's own texts in Chinese.
#include "startedwindow.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QQmlComponent>
#include <QQuickItemGrabResult>

using namespace started;

namespace {

class FirstUse : public StartedWindow
{
protected:
    // The item as the window draws it, on its own.
    static QImage picture(QObject *o)
    {
        auto *item = qobject_cast<QQuickItem *>(o);
        if (!item)
            return QImage();
        const QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage();
        if (!grab)
            return QImage();
        bool ready = false;
        QObject::connect(grab.data(), &QQuickItemGrabResult::ready, [&ready] { ready = true; });
        waitFor([&ready] { return ready; });
        return grab->image();
    }

    // A second button of the same kind and command as the given one, made
    // while its command is enabled and placed outside every page: one that
    // was never disabled.
    QQuickItem *twinOf(QObject *button)
    {
        QQmlComponent component(Program::engine.get());
        component.setData("import QtQuick 2.15\n"
                          "KRibbonButton { property var twin; avail: twin.avail; entry: twin.entry }\n",
                          QUrl(QStringLiteral("qrc:/src/resource/twin.qml")));
        QObject *made = component.beginCreate(Program::engine->rootContext());
        EXPECT_NE(made, nullptr) << qPrintable(component.errorString());
        if (!made)
            return nullptr;
        made->setProperty("twin", QVariant::fromValue(button));
        component.completeCreate();
        m_twin.reset(made);
        auto *item = qobject_cast<QQuickItem *>(made);
        item->setParentItem(m_window->contentItem());
        item->setZ(1000);
        settle(20);
        return item;
    }

    std::unique_ptr<QObject> m_twin;
};

} // namespace

// Fault: the ribbon's file commands were drawn greyed after the login, which
// had enabled them, since the page was disabled when they were made.
TEST_F(FirstUse, ARibbonCommandIsDrawnAsItActsAfterTheLogin)
{
    KCutter::ins()->set_userPermission(0);
    ASSERT_TRUE(logIn(1, "2"));
    QObject *open = ribbonCommand("打开");
    ASSERT_TRUE(enabled(open));
    QQuickItem *twin = twinOf(open);
    ASSERT_NE(twin, nullptr);
    ASSERT_TRUE(enabled(twin));
    const QImage enabledLook = picture(twin);
    ASSERT_FALSE(enabledLook.isNull());
    EXPECT_TRUE(picture(open) == enabledLook) << "drawn as enabled";

    // Greyed again at level 0, and drawn so.
    ASSERT_TRUE(logIn(0, "1"));
    EXPECT_FALSE(enabled(open));
    EXPECT_FALSE(picture(open) == enabledLook) << "drawn as disabled";
    ASSERT_TRUE(logIn(1, "2"));
    EXPECT_TRUE(picture(open) == enabledLook) << "drawn as enabled again";
}

// Fault: Qt's own buttons read "Yes" and "No" in a Chinese program.
TEST_F(FirstUse, AQuestionBoxReadsQtsChineseButtons)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("1轴2轴未回零，是否回零"),
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().toStdString(), "是(&Y)");
    EXPECT_EQ(box.button(QMessageBox::No)->text().toStdString(), "否(&N)");
}
