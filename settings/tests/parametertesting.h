#pragma once

#include "cutting/kcutter.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <map>
#include <memory>
#include <string>

class SignalCounter : public QObject
{
    Q_OBJECT
public:
    int count = 0;
public slots:
    void hit() { ++count; }
};

// Counts the change signals of every property of one object, by property name.
class SignalLog
{
public:
    explicit SignalLog(QObject *object)
    {
        const QMetaObject *meta = object->metaObject();
        const QMetaMethod hit =
            SignalCounter::staticMetaObject.method(SignalCounter::staticMetaObject.indexOfSlot("hit()"));
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!property.hasNotifySignal())
                continue;
            auto counter = std::make_unique<SignalCounter>();
            QObject::connect(object, property.notifySignal(), counter.get(), hit);
            m_counters[property.name()] = std::move(counter);
        }
    }
    int count(const char *property) const
    {
        const auto it = m_counters.find(property);
        return it == m_counters.end() ? -1 : it->second->count;
    }
    int total() const
    {
        int sum = 0;
        for (const auto &entry : m_counters)
            sum += entry.second->count;
        return sum;
    }
    // Each property in expected signalled that often, every other one never.
    void expectOnly(const std::map<const char *, int> &expected, const char *context) const
    {
        int expectedTotal = 0;
        for (const auto &e : expected) {
            EXPECT_EQ(count(e.first), e.second) << context << " " << e.first;
            expectedTotal += e.second;
        }
        EXPECT_EQ(total(), expectedTotal) << context << " fired " << qPrintable(fired().join(' '));
    }
    // Names of the properties that signalled, for failure messages.
    QStringList fired() const
    {
        QStringList out;
        for (const auto &entry : m_counters)
            if (entry.second->count)
                out << QStringLiteral("%1x%2")
                           .arg(QString::fromStdString(entry.first))
                           .arg(entry.second->count);
        return out;
    }

private:
    std::map<std::string, std::unique_ptr<SignalCounter>> m_counters;
};

// Both parameter singletons back at their defaults, the cutter without a variant
// and the main settings file named as in the program.
class ParameterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationName(QStringLiteral("Pranix"));
        KLayerParameter::ins()->restoreDefaults();
        KProcessParameter::ins()->restoreDefaults();
        KCutter::ins()->set_verType(QString());
        KCutter::ins()->set_existHeightControl(false);
    }

    KProcessParameter *base() const { return KProcessParameter::ins(); }
    KLayerParameter *layer() const { return KLayerParameter::ins(); }
};

// Every property of object that is declared after QObject's own, in meta-object order.
inline std::vector<QMetaProperty> ownProperties(const QObject *object)
{
    std::vector<QMetaProperty> out;
    const QMetaObject *meta = object->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i)
        out.push_back(meta->property(i));
    return out;
}
