// The common widget documents of the dialogs.
#include "app/kapplicationshell.h"

#include "testsupport/logcapture.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>

#include <memory>

namespace {

// Builds single widget documents from the resources in a bare QML engine, with no main window, and
// drives them through their properties and invokable functions. SetUp registers the resources and
// publishes the services first, because create() resolves its documents under qrc and their
// bindings may read the context. The keypad tests then set a start state, invoke a function by
// name and read the result back. Engine and log capture are new for each test, so neither messages
// nor property values carry over.
class Widgets : public testing::Test
{
protected:
    void SetUp() override
    {
        shell::initResources();
        shell::publishServices(m_engine.rootContext());
    }

    // The document created, or null with the errors reported.
    std::unique_ptr<QObject> create(const QString &name)
    {
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/src/resource/") + name));
        std::unique_ptr<QObject> object(component.create());
        // EXPECT rather than ASSERT, since ASSERT needs a void function; a caller that goes on to
        // use the object must check for null itself.
        EXPECT_TRUE(object) << qPrintable(component.errorString());
        return object;
    }

    // Declared before the engine, so it is constructed first and destroyed last.
    LogCapture m_log;
    QQmlEngine m_engine;
};

// Setting the start text directly lets one edit serve many cases; each key then works on the text
// the previous key left.
QString press(QObject *edit, const QString &start, const QStringList &keys)
{
    edit->setProperty("padText", start);
    for (const QString &key : keys)
        QMetaObject::invokeMethod(edit, "pressKey", Q_ARG(QVariant, key));
    return edit->property("padText").toString();
}

} // namespace

TEST_F(Widgets, EveryWidgetDocumentLoadsWithoutWarnings)
{
    for (const char *name :
         {"KBackground.qml", "KButton.qml", "KButton_type1.qml", "KChart.qml", "KCheckBox.qml",
          "KComboBox.qml", "KGroupBox.qml", "KLableBox.qml", "KLableBox_type2.qml", "KLableBox_type3.qml",
          "KListView.qml", "KTextEdit.qml", "KWindow.qml", "KWindowBackground.qml", "Connector.qml"}) {
        SCOPED_TRACE(name);
        // The returned pointer is dropped, so each document is destroyed before the next one
        // loads.
        create(QString::fromLatin1(name));
    }
    // Read once after the loop: the log gathers the messages of all documents, and one failure
    // does not hide the others.
    const QStringList problems = m_log.messages(QtWarningMsg) + m_log.messages(QtCriticalMsg);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(QLatin1Char('\n')));
}

TEST_F(Widgets, KeypadEditsItsTextByTheKeyRules)
{
    const auto edit = create(QStringLiteral("KTextEdit.qml"));
    ASSERT_TRUE(edit);
    struct Case
    {
        const char *start;
        QStringList keys;
        const char *expected;
    };
    const Case cases[] = {
        {"0", {"1", "2"}, "12"},       {"0", {"0", "0"}, "0"}, // no zero after a lone zero
        {"5", {"0", "0"}, "500"},      {"1.5", {"."}, "1.5"}, // one decimal point only
        {"1", {".", "2", "."}, "1.2"}, {"12", {"-/+"}, "-12"}, {"-12", {"-/+"}, "12"},
        {"123", {"C"}, "0"},           {"12", {"<"}, "1"},     {"7", {"<"}, "0"}, // nothing left gives zero
    };
    for (const Case &c : cases)
        EXPECT_EQ(press(edit.get(), QString::fromLatin1(c.start), c.keys), QString::fromLatin1(c.expected))
            << c.start << " + " << qPrintable(c.keys.join(' '));
}

TEST_F(Widgets, KeypadTakesOnlyValuesWithinTheLimits)
{
    const auto edit = create(QStringLiteral("KTextEdit.qml"));
    ASSERT_TRUE(edit);
    edit->setProperty("minValue", -10);
    edit->setProperty("maxValue", 100);
    // Differs from every pad value below, so a refused entry cannot look as if it had been taken.
    edit->setProperty("text", QStringLiteral("7"));
    struct Case
    {
        const char *pad;
        bool taken;
        const char *message;
    };
    // Both limits are inclusive: -10 and 100 are taken, while -11 and 101 are refused.
    const Case cases[] = {
        {"-11", false, "数据超出最小值范围"},
        {"101", false, "数据超出最大值范围"},
        {"100", true, nullptr},
        {"-10", true, nullptr},
    };
    for (const Case &c : cases) {
        // Keeps a message from an earlier case from satisfying this one.
        m_log.clear();
        edit->setProperty("padText", QString::fromLatin1(c.pad));
        QVariant taken;
        QMetaObject::invokeMethod(edit.get(), "acceptPad", Q_RETURN_ARG(QVariant, taken));
        EXPECT_EQ(taken.toBool(), c.taken) << c.pad;
        if (c.taken) {
            EXPECT_EQ(edit->property("text").toString(), QString::fromLatin1(c.pad));
        } else {
            EXPECT_TRUE(m_log.contains(QString::fromUtf8(c.message))) << c.pad;
            EXPECT_NE(edit->property("text").toString(), QString::fromLatin1(c.pad));
        }
    }
}

TEST_F(Widgets, AnEmptyFieldTakesZeroOrItsMinimum)
{
    const auto edit = create(QStringLiteral("KTextEdit.qml"));
    ASSERT_TRUE(edit);
    struct Case
    {
        double min;
        double max;
        const char *expected;
    };
    // Zero wins when the range holds it; otherwise the minimum does, so -10 .. -2 gives -10
    // although -2 is nearer zero.
    for (const Case &c : {Case {-1000000, 1000000, "0"}, Case {5, 10, "5"}, Case {-10, -2, "-10"}}) {
        edit->setProperty("minValue", c.min);
        edit->setProperty("maxValue", c.max);
        QVariant value;
        QMetaObject::invokeMethod(edit.get(), "emptyValue", Q_RETURN_ARG(QVariant, value));
        EXPECT_EQ(value.toString(), QString::fromLatin1(c.expected)) << c.min << " .. " << c.max;
    }
}
