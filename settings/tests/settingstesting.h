/*
 * Compares property values by content and writes and reads whole files, so that tests can check
 * settings and their files byte for byte.
 */
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>

// Property values compared by content: QVariant compares lists of numbers and
// flags by their address unless told how.
inline bool sameValue(const QVariant &a, const QVariant &b)
{
    // Types must match first: an int 1 and a double 1.0 count as different.
    if (a.userType() != b.userType())
        return false;
    if (a.userType() == qMetaTypeId<QList<double>>())
        return a.value<QList<double>>() == b.value<QList<double>>();
    if (a.userType() == qMetaTypeId<QList<bool>>())
        return a.value<QList<bool>>() == b.value<QList<bool>>();
    if (a.userType() == qMetaTypeId<QList<int>>())
        return a.value<QList<int>>() == b.value<QList<int>>();
    return a == b;
}

inline void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The marker keeps a file that cannot be opened from passing as an empty one.
inline QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
