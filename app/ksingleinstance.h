#pragma once

#include <QLockFile>
#include <QString>

// Keeps a second copy of the program from running beside the first. The guard
// is a lock file named after the executable and the user in the temporary
// folder; a lock left by a crashed or killed instance is recognised (its
// process is gone) and taken over, so that a crash never keeps the program
// from starting again.
class KSingleInstance
{
public:
    // key: the executable's base name.
    explicit KSingleInstance(const QString &key);
    ~KSingleInstance();
    KSingleInstance(const KSingleInstance &) = delete;
    KSingleInstance &operator=(const KSingleInstance &) = delete;

    // True when this process now holds the guard; false when another running
    // instance does (or the lock file cannot be made).
    bool tryAcquire();

    QString lockFilePath() const { return m_path; }

    // What a second instance tells the operator.
    static const char *const noticeTitle; // "提示"
    static const char *const noticeText;

private:
    QString m_path;
    QLockFile m_lock;
};
