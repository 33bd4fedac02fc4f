// The layer settings dialog edits the lists from QML: one assigned element
// writes the whole list back through the write rule.
#include "logcapture.h"
#include "parametertesting.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <memory>

namespace parameterqml_test {
namespace {

// Runs the script in an engine of its own, with the object reachable as processParameter. The
// engine does not take ownership of a context property, so the singleton survives the engine's
// end.
void runQml(QObject *processParameter, const QByteArray &onCompleted)
{
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("processParameter"), processParameter);
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\nQtObject { Component.onCompleted: { " + onCompleted + " } }",
                      QUrl());
    // create() runs onCompleted before it returns, so the script's writes are done when the caller
    // checks them. A syntax error yields null here, and errorString() tells why.
    const std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << qPrintable(component.errorString());
}

TEST_F(ParameterTest, qmlElementAssignmentWritesTheWholeListOnce)
{
    SignalLog log(base());
    runQml(base(),
           "processParameter.isEnablePowerCurse[3] = true; processParameter.lineSpeed[2] = 55;"
           "if (processParameter.lineSpeed.length !== 17) throw new Error('length');");
    EXPECT_TRUE(base()->isEnablePowerCurse()[3]);
    EXPECT_FALSE(base()->isEnablePowerCurse()[2]);
    EXPECT_EQ(base()->lineSpeed()[2], 55.0);
    EXPECT_EQ(base()->lineSpeed()[3], 200.0);
    log.expectOnly({{"isEnablePowerCurse", 1}, {"lineSpeed", 1}}, "element writes");
}

TEST_F(ParameterTest, qmlListOfAnotherLengthIsRefused)
{
    LogCapture logged;
    SignalLog log(base());
    // A list of 2 and one grown from 17 to 18 are both refused, so the sizes, the old speed of 200
    // and a signal total of 0 must all hold.
    runQml(base(), "processParameter.lineSpeed = [1, 2]; processParameter.laserFreq.push(5);");
    EXPECT_EQ(base()->lineSpeed().size(), LAYER_COUNT);
    EXPECT_EQ(base()->lineSpeed()[0], 200.0);
    EXPECT_EQ(base()->laserFreq().size(), LAYER_COUNT);
    EXPECT_TRUE(logged.contains("lineSpeed"));
    EXPECT_EQ(log.total(), 0) << qPrintable(log.fired().join(' '));
}

} // namespace
} // namespace parameterqml_test
