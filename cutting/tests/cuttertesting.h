#pragma once

#include "cutting/kcutter.h"
#include "facade/kaddnewfunction.h"
#include "motion/kmotionmanager.h"
#include "platform/mccdll/mccsim.h"
#include "settings/klayerparameter.h"
#include "vision/koutcprojection.h"
#include "vision/kvisionview.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

// One layer's entry of a per-layer list property: owner->set_name(list with
// list[layer] = value).
#define SET_LAYER_ENTRY(owner, name, layer, value)                                                                 \
    do {                                                                                                           \
        auto list_ = (owner)->name();                                                                              \
        list_[layer] = value;                                                                                      \
        (owner)->set_##name(list_);                                                                                \
    } while (false)

// The job controller back at its defaults, as an ordinary machine with nobody
// logged in, and the layers' settings at theirs; each test runs in a fresh
// working folder.
class CutterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cutter()->restoreDefaults();
        // After the cutter: going back to the default variant from another
        // sets the layers' Z flags as that variant wants them.
        KLayerParameter::ins()->restoreDefaults();
    }

    static KCutter *cutter() { return KCutter::ins(); }

    // No mark groups, no group registered by one mark or by a fit, and the
    // vision's results not applied: what a cut job reads to choose and map its
    // groups, as a drawing without marks leaves it.
    static void noMarkGroups()
    {
        KAddNewFunction::ins()->restoreDefaults();
        KOutCProjection::ins()->clearJection();
        KVisionView::ins()->set_useAutoResult(false);
    }

    // Card 1 is a fresh simulated card on its fast clock, linked and active.
    static bool openFastSimulatedCard()
    {
        mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
        mccsim_reset();
        cutter()->set_noLinkSuccess(false);
        if (!KMotionManager::ins()->openCard(QStringLiteral("192.6.6.6"), 5000))
            return false;
        KMotionManager::ins()->activation();
        return true;
    }

    static void writeCutterFile(const QByteArray &bytes)
    {
        QFile file(QString::fromLatin1(KCutter::fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    static QByteArray cutterFileBytes()
    {
        QFile file(QString::fromLatin1(KCutter::fileName));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QJsonObject cutterFileObject() { return QJsonDocument::fromJson(cutterFileBytes()).object(); }

    static QStringList asideFiles()
    {
        return QDir().entryList({QStringLiteral("Cutter.json.bad-*")}, QDir::Files);
    }
};
