#include "ksingleinstance.h"

#include <QDir>

#include <unistd.h>

const char *const KSingleInstance::noticeTitle = "提示";
const char *const KSingleInstance::noticeText = " 应用程序已在后台打开，请先关闭应用程序";

namespace {

// One guard per user, as each user's session runs its own copy.
QString lockPath(const QString &key)
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2.instance.lock").arg(key).arg(::getuid()));
}

} // namespace

KSingleInstance::KSingleInstance(const QString &key)
    : m_path(lockPath(key))
    , m_lock(m_path)
{
    // Never stale by age: an instance may run for weeks. Staleness is decided
    // only by whether the holder's process still runs.
    m_lock.setStaleLockTime(0);
}

KSingleInstance::~KSingleInstance() = default;

bool KSingleInstance::tryAcquire()
{
    return m_lock.tryLock(0);
}
