/*
 * Pauses the calling thread through a replaceable function guarded by a mutex.
 */
#include "settings/machinewaits.h"

#include "settings/propertystore.h"

#include <QThread>

namespace {

settingsstore::Mutex sleepMutex;
machinewaits::Sleep currentSleep;

} // namespace

namespace machinewaits {

void sleepMs(int ms)
{
    // Copied under the lock but called outside it, so a long pause holds up neither setSleep nor
    // other sleepers.
    Sleep sleep;
    {
        settingsstore::Lock lock(sleepMutex);
        sleep = currentSleep;
    }
    if (sleep)
        sleep(ms);
    else
        QThread::msleep(static_cast<unsigned long>(ms));
}

Sleep setSleep(Sleep sleep)
{
    settingsstore::Lock lock(sleepMutex);
    std::swap(currentSleep, sleep);
    return sleep;
}

} // namespace machinewaits
