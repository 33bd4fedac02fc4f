#pragma once

// What the contour model tests share: the store opened in a working folder of
// its own ("data" inside the test's temporary folder, so that the vision
// folder "../vision" lies inside it too), and the operator's questions and
// name input answered by the test.
#include "settings/koperatornotice.h"
#include "vision/kcontourview.h"
#include "vision/modelfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class ContourAnswers : public KOperatorNotice
{
public:
    void informationBox(const QString &, const QString &text) override { boxes << text; }
    void warning(const QString &text, int) override { boxes << text; }
    int questionBox(const QString &, const QString &text, int) override
    {
        boxes << text;
        return answer;
    }
    QString textInput(const QString &, const QString &label, const QString &text) override
    {
        labels << label;
        proposed << text;
        return keepProposed ? text : name;
    }
    bool keepProposed = true; // the name input answers with the proposed name
    QString name; // else with this; empty cancels
    int answer = QMessageBox::Ok; // every question's answer
    QStringList boxes;
    QStringList labels;
    QStringList proposed;
};

class ContourStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir::current().mkpath(QStringLiteral("data")));
        ASSERT_TRUE(QDir::setCurrent(QStringLiteral("data")));
        ASSERT_TRUE(QDir::current().mkpath(modelfiles::visionFolder()));
        KOperatorNotice::install(&answers);
        store->closeStore();
        store->openStore();
    }
    void TearDown() override
    {
        store->closeStore();
        KOperatorNotice::install(nullptr);
        QDir::setCurrent(m_previous);
    }
    // Stores points under name, answering the name input with it.
    bool storeAs(const QString &name, const QPolygon &points)
    {
        answers.keepProposed = true;
        return store->storeModel(points, name);
    }
    // The store as the next start of the program sees it.
    void reopen()
    {
        store->closeStore();
        store->openStore();
    }

    KContourView *store = KContourView::ins();
    ContourAnswers answers;

private:
    QString m_previous;
};
