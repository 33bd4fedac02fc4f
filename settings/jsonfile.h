#pragma once

#include <QJsonObject>
#include <QString>

// The settings files: one JSON object per file in the working folder, read with
// a clear report of what is wrong, written atomically (QSaveFile) under a lock
// file of the same stem. A file that exists but does not hold a JSON object is
// never overwritten: the next write moves it aside as "<name>.bad-<date-time>".
namespace jsonfile {

constexpr int lockTimeoutMs = 5000;
// A lock file still without its owner this long after it was made belongs to
// a process killed while taking it: it is removed.
constexpr int ownerlessLockAgeMs = 1000;
// Temporary files of cut-short saves older than this are removed by the next write.
constexpr int leftoverAgeMs = 60000;

enum class ReadStatus {
    Ok, // object holds the file's top-level object
    Missing, // no such file; nothing is logged
    Unreadable, // it exists but cannot be opened
    Damaged, // empty, not JSON, or a top level that is not an object
};

struct ReadResult
{
    ReadStatus status = ReadStatus::Missing;
    QJsonObject object; // empty unless status is Ok
    QString error; // what is wrong, for the log; empty when Ok or Missing
};

// Reads fileName; logs a warning naming the file when it is unreadable or damaged.
ReadResult readObject(const QString &fileName);

// Replaces fileName by object (indented JSON) in one step under the lock file.
// A lock file left empty by a killed save is taken over once it is
// ownerlessLockAgeMs old; leftover temporary files are removed.
// False, with *error set and a logged warning, when the lock is not had in
// lockTimeoutMs, a damaged file in the way cannot be moved aside, or the write
// fails; the old file then stays as it was.
bool writeObject(const QString &fileName, const QJsonObject &object, QString *error = nullptr);

// Replaces fileName by bytes in one step under the lock file, whatever the old
// file held; false, with *error set and a logged warning, on failure.
bool writeBytes(const QString &fileName, const QByteArray &bytes, QString *error = nullptr);

// Renames fileName to "<fileName>.bad-<yyyyMMdd-HHmmss>" (a counter is added on a
// clash); returns the new name, or an empty string when the rename failed.
QString moveAside(const QString &fileName);

// "<dir>/<stem>.lock" beside fileName: "Pranix.json" -> "Pranix.lock".
QString lockFileName(const QString &fileName);

// The main settings file: the application name followed by ".json".
QString mainSettingsFileName();

} // namespace jsonfile
