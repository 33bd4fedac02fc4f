#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The list of recently opened drawings as kept in "recentFiles.dat": most recent
// first, no duplicates, at most maxCount names, none empty and none holding the
// separator, so that the file always reads back as the list that was written.
namespace RecentFiles {

constexpr int maxCount = 20;
extern const char *const fileName; // "recentFiles.dat", in the working folder
extern const QChar separator; // '|'

// A name the file can carry: not empty and free of the separator.
bool isStorable(const QString &name);

// UTF-8 text split at the separator; empty names are skipped.
QStringList parse(const QByteArray &bytes);
// The storable names joined with the separator, UTF-8, no line end, no byte-order
// mark; an empty list gives zero bytes.
QByteArray serialize(const QStringList &names);

// The list after a drawing named name was opened: the name first, its other
// copies removed, the oldest dropped beyond maxCount. A name that cannot be
// stored leaves the list as it is.
QStringList opened(QStringList names, const QString &name);
// The list without any copy of name (exact, case-sensitive).
QStringList removed(QStringList names, const QString &name);

// Reads the file into *names. False when it is missing or unreadable; *names is
// then left alone.
bool load(QStringList *names);
// Writes the file atomically; false (with a logged warning) when it failed, the
// old file then being left as it was.
bool save(const QStringList &names);

} // namespace RecentFiles
