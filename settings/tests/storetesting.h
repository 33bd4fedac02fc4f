#pragma once

#include "parametertesting.h"
#include "settingstesting.h"

#include "cutting/kcutter.h"
#include "settings/kmachinesetting.h"
#include "settings/koperatornotice.h"

#include <QMessageBox>
#include <QStringList>

#include <tuple>

// Answers the operator's dialogs as a test sets them up and keeps all it was asked.
class AnsweringNotice : public KOperatorNotice
{
public:
    QString fileAnswer; // returned by both file dialogs; empty cancels
    int buttonAnswer = QMessageBox::No; // returned by question boxes
    QStringList warnings;
    QStringList fileDialogs; // "open <caption> <filter>" / "save <caption> <filter>"
    QList<std::tuple<QString, QString, int>> questions; // title, text, buttons

    void informationBox(const QString &, const QString &text) override { warnings.append(text); }
    void warning(const QString &text, int) override { warnings.append(text); }
    int questionBox(const QString &title, const QString &text, int buttons) override
    {
        questions.append({title, text, buttons});
        return buttonAnswer;
    }
    QString openFileName(const QString &caption, const QString &filter, const QString &) override
    {
        fileDialogs.append(QStringLiteral("open %1 %2").arg(caption, filter));
        return fileAnswer;
    }
    QString saveFileName(const QString &caption, const QString &filter, const QString &) override
    {
        fileDialogs.append(QStringLiteral("save %1 %2").arg(caption, filter));
        return fileAnswer;
    }
};

// The parameters at their defaults, an operator who may edit settings, a
// machine without galvo scanner, splitting or rotary cutting, an empty layer
// clipboard, and the dialogs answered by notice.
class StoreTest : public ParameterTest
{
protected:
    void SetUp() override
    {
        ParameterTest::SetUp();
        KOperatorNotice::install(&notice);
        KCutter::ins()->set_userPermission(1);
        KMachineSetting *machine = KMachineSetting::ins();
        machine->set_currentMachineType(1);
        machine->set_existMirror(false);
        machine->set_existCracks(false);
        machine->set_existRotaryCut(false);
        layer()->clipboard() = KLayerClipboard();
    }
    void TearDown() override
    {
        KOperatorNotice::install(nullptr);
        KCutter::ins()->set_userPermission(0);
    }

    AnsweringNotice notice;
};

// Sets entry `at` of every list property of object named in names to a value
// that differs from its current one and is valid wherever it is read (ints
// become small non-negative codes, doubles stay positive).
inline void giveDistinctEntries(QObject *object, const QStringList &names, int at)
{
    for (const QString &name : names) {
        const QMetaProperty property =
            object->metaObject()->property(object->metaObject()->indexOfProperty(qPrintable(name)));
        ASSERT_TRUE(property.isValid()) << qPrintable(name);
        QVariant value = property.read(object);
        if (value.userType() == qMetaTypeId<QList<double>>()) {
            auto list = value.value<QList<double>>();
            list[at] = list[at] + 17.25 + at;
            value = QVariant::fromValue(list);
        } else if (value.userType() == qMetaTypeId<QList<int>>()) {
            auto list = value.value<QList<int>>();
            list[at] = list[at] == 1 ? 0 : 1;
            value = QVariant::fromValue(list);
        } else if (value.userType() == qMetaTypeId<QList<bool>>()) {
            auto list = value.value<QList<bool>>();
            list[at] = !list[at];
            value = QVariant::fromValue(list);
        } else if (value.userType() == QMetaType::QStringList) {
            QStringList list = value.toStringList();
            list[at] = QStringLiteral("%1 of layer %2").arg(name).arg(at);
            value = list;
        } else {
            ADD_FAILURE() << qPrintable(name) << " is not a list";
            continue;
        }
        ASSERT_TRUE(property.write(object, value)) << qPrintable(name);
    }
}

// Entry `at` of a list held in a variant, as a variant that compares by value.
inline QVariant entryOfList(const QVariant &value, int at)
{
    if (value.userType() == qMetaTypeId<QList<double>>())
        return value.value<QList<double>>().at(at);
    if (value.userType() == qMetaTypeId<QList<int>>())
        return value.value<QList<int>>().at(at);
    if (value.userType() == qMetaTypeId<QList<bool>>())
        return value.value<QList<bool>>().at(at);
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().at(at);
    ADD_FAILURE() << value.typeName() << " is not a list";
    return QVariant();
}

// Entry `at` of list property name.
inline QVariant entryOf(const QObject *object, const QString &name, int at)
{
    return entryOfList(object->property(qPrintable(name)), at);
}
