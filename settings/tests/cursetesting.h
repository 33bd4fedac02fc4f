#pragma once

#include "settings/kcursedatamodel.h"
#include "settings/kcursemanager.h"
#include "settings/kcursethumview.h"
#include "settings/kcurseview.h"
#include "settings/koperatornotice.h"
#include "settings/kprocessparameter.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>
#include <utility>

inline std::ostream &operator<<(std::ostream &os, const QString &text)
{
    return os << text.toStdString();
}

// Counts the emissions of one signal while it lives.
class SignalCount
{
public:
    template<typename Sender, typename Signal> SignalCount(Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_context, [this]() { ++count; });
    }
    int count = 0;

private:
    QObject m_context;
};

// Answers the operator's boxes and keeps every text shown.
class RecordingNotice : public KOperatorNotice
{
public:
    QList<std::pair<QString, QString>> boxes; // title, text
    QStringList warnings;

    void informationBox(const QString &title, const QString &text) override { boxes.append({title, text}); }
    void warning(const QString &text, int type) override
    {
        EXPECT_EQ(type, 0);
        warnings.append(text);
    }
};

// The curve editor wired as at start-up, with every curve back at its default,
// layer 1's power curve in the model and the chart at 600 x 480.
class CurveEditorTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        KCurseDataModel::ins()->init();
        KCurseManager::ins()->init();
        KCurseThumView::ins()->init();
        KCurseView::ins()->init();
    }

    void SetUp() override
    {
        KOperatorNotice::install(&notice);
        KCurseManager *store = KCurseManager::ins();
        store->set_layerIndex(1);
        store->set_freqOrPower(false);
        for (int layer = 0; layer < LAYER_COUNT; ++layer) {
            store->curseData(layer, true) = KCurseData();
            store->curseData(layer, false) = KCurseData();
        }
        model()->download();
        KCurseView *view = KCurseView::ins();
        view->set_orginBorder(50);
        view->setWidth(600);
        view->setHeight(480);
        view->set_currentIndex(0);
        notice.boxes.clear();
        notice.warnings.clear();
    }
    void TearDown() override { KOperatorNotice::install(nullptr); }

    static KCurseDataModel *model() { return KCurseDataModel::ins(); }
    static KCurseManager *store() { return KCurseManager::ins(); }

    // Puts points into the model as the store's current curve would.
    static void useCurve(const KCursePoints &points, int showType = 2, int currentIndex = 1)
    {
        KCurseData data;
        data.points = points;
        data.showType = showType;
        data.currentIndex = currentIndex;
        store()->currentCurseData() = data;
        model()->download();
    }

    RecordingNotice notice;
};
