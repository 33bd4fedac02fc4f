// The wiring document's reactions for the facade's settings pages.
#include "app/kapplicationshell.h"
#include "logcapture.h"
#include "settingspagesfixture.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <memory>

TEST_F(SettingsPages, theConnectorKeepsTheLayerSwitchesSpeedsAndTablesInLine)
{
    shell::initResources();
    // These settings come before the document is created, because its completion handler is
    // expected to act on them: all 17 layers at 1 must end with PSO on for all 17.
    KMachineSetting::ins()->set_currentMachineType(1);
    KLayerParameter::ins()->set_modleCutPSO(settingsstore::filled(17, 1));
    KMachineSetting::ins()->set_useDoublePlat(true);
    facade()->loadAllSetUp();

    // Capturing starts before the engine exists, so warnings from loading the document and from
    // its first bindings are included.
    LogCapture log;
    QQmlEngine engine;
    shell::publishServices(engine.rootContext());
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/src/resource/Connector.qml")));
    const std::unique_ptr<QObject> connector(component.create());
    ASSERT_TRUE(connector) << qPrintable(component.errorString());
    EXPECT_TRUE(log.messages(QtWarningMsg).isEmpty()) << qPrintable(log.messages().join('\n'));

    // At completion: TPWM everywhere switches PSO on.
    EXPECT_EQ(KProcessParameter::ins()->usePSO(), settingsstore::filled(17, true));

    // The getters' lists are copied, changed at layer index 2 and written back whole. The
    // recommended speed for that layer must then carry the product of pitch and frequency, 10 * 20
    // = 200.
    QList<double> pitch = facade()->dotPitchT();
    QList<double> kHz = facade()->repetLaserFreqT();
    pitch[2] = 10;
    kHz[2] = 20;
    facade()->set_repetLaserFreqT(kHz);
    facade()->set_dotPitchT(pitch);
    EXPECT_TRUE(KLayerParameter::ins()->recommendedSpeed().at(2).contains(QStringLiteral(":200/100/")));

    // Switching the double platform off must bring the selected platform back to 0, whether the
    // machine setting or the facade's own switch is used.
    facade()->set_currentPlatT(2);
    KMachineSetting::ins()->set_useDoublePlat(false);
    EXPECT_EQ(facade()->currentPlatT(), 0);
    facade()->set_useDoublePlatT(true);
    facade()->set_currentPlatT(1);
    facade()->set_useDoublePlatT(false);
    EXPECT_EQ(facade()->currentPlatT(), 0);
}
