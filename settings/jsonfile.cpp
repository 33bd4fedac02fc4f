/*
 * Reads and replaces JSON settings files, with one lock file guarding each save from its first
 * check to its last write. Both write functions take the lock, then pass their bytes to
 * saveLocked, which clears old temporary files and writes atomically; writeObject first moves an
 * unusable file out of the way. Reading takes no lock and reports its outcome as a status, so a
 * missing file can be told from a damaged one. Failures on the write path go through fail, which
 * logs the text and hands it to the caller.
 */
#include "jsonfile.h"

#include "settings/atomicfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLockFile>

#include <algorithm>

namespace jsonfile {

namespace {

// Classifies bytes that came from a file; fills object when they hold one.
ReadStatus parseObject(const QByteArray &bytes, QJsonObject *object, QString *error)
{
    // Tested apart from the parser so that an empty or all-blank file gets its own message instead
    // of a parse error at some offset.
    if (bytes.trimmed().isEmpty()) {
        *error = QStringLiteral("文件为空");
        return ReadStatus::Damaged;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("不是有效的 JSON（第 %1 字节：%2）")
                     .arg(parseError.offset)
                     .arg(parseError.errorString());
        return ReadStatus::Damaged;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("顶层不是 JSON 对象");
        return ReadStatus::Damaged;
    }
    *object = document.object();
    return ReadStatus::Ok;
}

ReadResult readUnlogged(const QString &fileName)
{
    ReadResult result;
    QFile file(fileName);
    // A fresh result already has the status Missing, so it is returned as it is.
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = ReadStatus::Unreadable;
        result.error = QStringLiteral("无法打开：%1").arg(file.errorString());
        return result;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so the error state is checked before the
    // bytes are parsed; otherwise a half-read file would be reported as Damaged.
    if (file.error() != QFileDevice::NoError) {
        result.status = ReadStatus::Unreadable;
        result.error = QStringLiteral("读取失败：%1").arg(file.errorString());
        return result;
    }
    result.status = parseObject(bytes, &result.object, &result.error);
    return result;
}

// Returns false in every case, so that a caller can log, fill the optional error and leave with
// one return statement.
bool fail(QString *error, const QString &text)
{
    qWarning("%s", qUtf8Printable(text));
    if (error)
        *error = text;
    return false;
}

// Qt writes its owner into a lock file right after creating it; a process
// killed in between leaves an empty file that Qt counts as live for 30 s.
// Such a file, old enough that no live owner can still be about to write it,
// is removed; removal fails while a live owner holds the file's system lock.
bool removeOwnerlessLock(QLockFile &lock, const QString &lockName)
{
    const QFileInfo info(lockName);
    if (!info.exists())
        return false;
    // The absolute value lets a file stamped in the future, as after the clock was set back, count
    // as old too: a stamp 10 s ahead gives an age of 10000 ms.
    const qint64 age = qAbs(info.lastModified().msecsTo(QDateTime::currentDateTime()));
    if (age < ownerlessLockAgeMs)
        return false;
    QFile file(lockName);
    if (file.open(QIODevice::ReadOnly)) {
        bool ok = false;
        // The first line of a Qt lock file is the owner's process id. A positive number there
        // means the owner was written, so the file is not ownerless and is left to Qt.
        const qint64 pid = file.readLine(64).trimmed().toLongLong(&ok);
        if (ok && pid > 0)
            return false; // Qt tells whether that owner lives
    }
    if (!lock.removeStaleLockFile())
        return false;
    qWarning("设置文件的锁 \"%s\" 没有写入持有者（保存被中断），已移除", qUtf8Printable(lockName));
    return true;
}

// Takes the lock of fileName within lockTimeoutMs; a live lock wins.
bool takeLock(QLockFile &lock, const QString &fileName)
{
    const QString lockName = lockFileName(fileName);
    QElapsedTimer waited;
    waited.start();
    // Tries at once, then removes an ownerless lock if there is one, then waits in slices of at
    // most 100 ms. The short slices matter: a lock file too young to be removed in one round is
    // looked at again in the next, instead of costing the whole timeout.
    for (;;) {
        if (lock.tryLock(0))
            return true;
        // Any error other than a lock held elsewhere, such as a folder without write permission,
        // would not pass by waiting, so it ends the loop at once.
        if (lock.error() != QLockFile::LockFailedError)
            return false;
        if (removeOwnerlessLock(lock, lockName))
            continue;
        const qint64 left = lockTimeoutMs - waited.elapsed();
        if (left <= 0)
            return false;
        if (lock.tryLock(int(std::min<qint64>(left, 100))))
            return true;
    }
}

// Temporary files of saves cut short ("<name>.XXXXXX" beside the file) that
// no save can still be writing. The caller holds the lock.
void removeLeftoverTemporaries(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString pattern = info.fileName() + QStringLiteral(".??????");
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-leftoverAgeMs);
    const QFileInfoList found =
        info.dir().entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &leftover : found) {
        // The ? wildcard matches any character, so the suffix must also consist of ASCII letters
        // and digits: "main.json.a-b_c1" is kept. Files set aside by moveAside have a longer
        // suffix and do not match the pattern at all.
        const QString suffix = leftover.fileName().right(6);
        const bool temporary = std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        });
        if (!temporary || leftover.lastModified() > before)
            continue;
        if (QFile::remove(leftover.filePath()))
            qInfo("已删除中断保存留下的临时文件 \"%s\"", qUtf8Printable(leftover.filePath()));
    }
}

} // namespace

ReadResult readObject(const QString &fileName)
{
    // The logging lives here and not in readUnlogged because writeObject words its own warning,
    // which also names the file the damaged one was moved to.
    ReadResult result = readUnlogged(fileName);
    if (result.status == ReadStatus::Unreadable || result.status == ReadStatus::Damaged)
        qWarning("设置文件 \"%s\" %s，未采用其中的设置", qUtf8Printable(fileName),
                 qUtf8Printable(result.error));
    return result;
}

namespace {

// The caller holds the lock file.
bool saveLocked(const QString &fileName, const QByteArray &bytes, QString *error)
{
    // Done under the lock, so that two saves using this lock do not clean up at the same time.
    removeLeftoverTemporaries(fileName);
    QString reason;
    switch (writeFileAtomically(fileName, bytes, &reason)) {
    case AtomicWriteStatus::Ok:
        return true;
    case AtomicWriteStatus::CannotOpen:
        return fail(error, QStringLiteral("设置文件 \"%1\" 无法写入：%2").arg(fileName, reason));
    case AtomicWriteStatus::WriteFailed:
        break;
    }
    return fail(error, QStringLiteral("设置文件 \"%1\" 写入失败：%2").arg(fileName, reason));
}

bool lockFailed(const QString &fileName, QString *error)
{
    return fail(error,
                QStringLiteral("设置文件 \"%1\" 被占用（%2 ms 内未取得锁），未保存")
                    .arg(fileName)
                    .arg(lockTimeoutMs));
}

} // namespace

bool writeObject(const QString &fileName, const QJsonObject &object, QString *error)
{
    // The lock object is a local: its destructor releases the lock on every return path, after the
    // write is done.
    QLockFile lock(lockFileName(fileName));
    if (!takeLock(lock, fileName))
        return lockFailed(fileName, error);

    // Read after the lock is taken, so that the verdict on the old file still holds when it is
    // replaced. Ok and Missing go straight on to the save.
    const ReadResult existing = readUnlogged(fileName);
    if (existing.status == ReadStatus::Unreadable || existing.status == ReadStatus::Damaged) {
        const QString aside = moveAside(fileName);
        // Without a place for the damaged file the save is given up, since going on would destroy
        // what may still be recovered from it by hand.
        if (aside.isEmpty())
            return fail(error, QStringLiteral("设置文件 \"%1\" 已损坏且无法移开，未保存").arg(fileName));
        qWarning("设置文件 \"%s\" %s，已另存为 \"%s\"", qUtf8Printable(fileName),
                 qUtf8Printable(existing.error), qUtf8Printable(aside));
    }
    return saveLocked(fileName, QJsonDocument(object).toJson(QJsonDocument::Indented), error);
}

bool writeBytes(const QString &fileName, const QByteArray &bytes, QString *error)
{
    QLockFile lock(lockFileName(fileName));
    if (!takeLock(lock, fileName))
        return lockFailed(fileName, error);
    return saveLocked(fileName, bytes, error);
}

QString moveAside(const QString &fileName)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = QStringLiteral("%1.bad-%2").arg(fileName, stamp);
    // The stamp has a resolution of one second, so a second file set aside within that second gets
    // "-1" after the stamp, a third "-2".
    for (int n = 1; QFile::exists(target); ++n)
        target = QStringLiteral("%1.bad-%2-%3").arg(fileName, stamp).arg(n);
    return QFile::rename(fileName, target) ? target : QString();
}

QString lockFileName(const QString &fileName)
{
    const QFileInfo info(fileName);
    // completeBaseName drops just the last extension: "main.json" gives "main.lock", "a.b.json"
    // gives "a.b.lock". Files in one folder that differ only in that extension therefore share a
    // lock.
    const QString name = info.completeBaseName() + QStringLiteral(".lock");
    return info.path() == QLatin1String(".") ? name : QDir(info.path()).filePath(name);
}

QString mainSettingsFileName()
{
    // Asked for on each call, so changing the application name later also changes which file is
    // meant.
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QStringLiteral("Pranix");
    return name + QStringLiteral(".json");
}

} // namespace jsonfile
