#pragma once

#include "facade/kaddnewfunction.h"

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>
#include <QStringList>

#include <map>

// Counts the facade's change signals by property index (signal i notifies
// property i). Receives on the thread it lives in, so writes under test run there.
class ChangeCounter : public QObject
{
    Q_OBJECT

public:
    explicit ChangeCounter(QObject *facade)
        : m_facade(facade)
    {
        const QMetaObject &base = KAddNewFunctionBase::staticMetaObject;
        const QMetaMethod hit = staticMetaObject.method(staticMetaObject.indexOfSlot("hit()"));
        for (int i = 0; i < KAddNewFunctionBase::propertyCount; ++i)
            connect(facade, base.property(base.propertyOffset() + i).notifySignal(), this, hit);
    }

    int count(int property) const
    {
        const auto it = m_counts.find(property);
        return it == m_counts.end() ? 0 : it->second;
    }
    int total() const
    {
        int sum = 0;
        for (const auto &entry : m_counts)
            sum += entry.second;
        return sum;
    }
    void clear() { m_counts.clear(); }
    // "name x count" of every property that signalled, for failure messages.
    QString fired() const
    {
        const QMetaObject &base = KAddNewFunctionBase::staticMetaObject;
        QStringList out;
        for (const auto &entry : m_counts)
            out << QStringLiteral("%1x%2")
                       .arg(QLatin1String(base.property(base.propertyOffset() + entry.first).name()))
                       .arg(entry.second);
        return out.join(QLatin1Char(' '));
    }

public slots:
    void hit()
    {
        const int property = senderSignalIndex() - KAddNewFunctionBase::staticMetaObject.methodOffset();
        ++m_counts[property];
    }

private:
    QObject *m_facade;
    std::map<int, int> m_counts;
};

// The facade with every property at its start value.
class FacadeTest : public ::testing::Test
{
protected:
    void SetUp() override { facade()->restoreDefaults(); }
    void TearDown() override { facade()->restoreDefaults(); }

    static KAddNewFunction *facade() { return KAddNewFunction::ins(); }
};
