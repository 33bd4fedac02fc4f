/*
 * Puts the settings singletons back to their defaults around each test and records what the code
 * under test reports. The fixture installs its own notice recorder, so boxes and warnings raised
 * during a test land in lists the test can read. The signal recorder works apart from the fixture:
 * a test creates one, has it watch objects, and reads back which properties were notified.
 */
#pragma once

// The settings pages under test: owners at their defaults, a technician
// logged in, the operator's boxes and warning lines recorded.
#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "devices/klaseralltyep.h"
#include "facadetesting.h"
#include "motion/ksecondmotionmanager.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/koperatornotice.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"
#include "vision/kvisionview.h"

#include <QFile>
#include <QMetaMethod>

class RecordingNotice : public KOperatorNotice
{
public:
    QStringList boxes;
    QStringList warnings;
    void informationBox(const QString &title, const QString &text) override
    {
        // A non-empty title fails the test without stopping it, and the text is recorded either
        // way.
        EXPECT_TRUE(title.isEmpty()) << qPrintable(title);
        boxes << text;
    }
    void warning(const QString &text, int) override { warnings << text; }
    // Matches by substring, case-sensitively, so a fragment of one warning is enough.
    bool warned(const QString &part) const { return !warnings.filter(part).isEmpty(); }
};

// Counts the change signals of any object's properties by property name.
class PropertySignals : public QObject
{
    Q_OBJECT

public:
    void watch(QObject *object)
    {
        const QMetaObject *meta = object->metaObject();
        // The notify signals are known only at run time, so both ends of the connection are
        // QMetaMethods. hit() takes no arguments and therefore fits a signal with any parameters.
        const QMetaMethod hit = staticMetaObject.method(staticMetaObject.indexOfSlot("hit()"));
        for (int i = 0; i < meta->propertyCount(); ++i)
            if (meta->property(i).hasNotifySignal())
                connect(object, meta->property(i).notifySignal(), this, hit);
    }
    QStringList fired() const { return m_fired; }
    void clear() { m_fired.clear(); }

public slots:
    void hit()
    {
        // sender() is set only while a signal is being delivered, so hit() must not be called
        // directly. An inherited property is recorded under the sender's most derived class name.
        const QMetaObject *meta = sender()->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i)
            if (meta->property(i).notifySignalIndex() == senderSignalIndex())
                m_fired << QString::fromLatin1(meta->className()) + QLatin1String("::") +
                        QLatin1String(meta->property(i).name());
    }

private:
    QStringList m_fired;
};

class SettingsPages : public FacadeTest
{
protected:
    void SetUp() override
    {
        FacadeTest::SetUp();
        restoreOwners();
        facade()->forgetPageLoads();
        // Must follow restoreOwners(), which also resets KCutter and could undo the permission.
        KCutter::ins()->set_userPermission(1);
        KOperatorNotice::install(&notice);
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture, so it is uninstalled before it is destroyed.
        KOperatorNotice::install(nullptr);
        restoreOwners();
        facade()->forgetPageLoads();
        FacadeTest::TearDown();
    }
    static void restoreOwners()
    {
        KProcessParameter::ins()->restoreDefaults();
        KLayerParameter::ins()->restoreDefaults();
        KUserSetting::ins()->restoreDefaults();
        KDeviceConfig::ins()->restoreDefaults();
        KMachineSetting::ins()->restoreDefaults();
        KCutter::ins()->restoreDefaults();
        KDualPlatform::ins()->restoreDefaults();
        KLaserAllTyep::ins()->restoreDefaults();
        KSecondMotionManager::ins()->restoreDefaults();
        KVisionView::ins()->restoreDefaults();
    }
    static bool fileExists(const char *name) { return QFile::exists(QString::fromLatin1(name)); }

    RecordingNotice notice;
};
