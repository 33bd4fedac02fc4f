// The card's own log files, fetched into a folder the operator chooses, and
// the layer functions the machine offers.

#include "cutting/kcutter.h"

#include "motion/kmotionmanager.h"
#include "settings/kmachinesetting.h"
#include "settings/koperatornotice.h"

namespace {

struct CardLog
{
    const char *file;
    int mode; // the card's upload mode
};

constexpr CardLog cardLogs[] = {
    {"/config.txt", 1},
    {"/lastCnc.txt", 5},
    {"/dbgLog.txt", 6},
    {"/lastCmd.txt", 7},
};

} // namespace

void KCutter::getMccLog()
{
    const QString folder = KOperatorNotice::current()->existingFolder(QString(), QString());
    if (folder.isEmpty())
        return;
    for (const CardLog &log : cardLogs)
        KMotionManager::ins()->fileUpload(folder + QLatin1String(log.file), log.mode);
}

void KCutter::functionNameChangeS()
{
    QStringList names {QStringLiteral("切割")};
    if (KMachineSetting::ins()->existCracks())
        names << QStringLiteral("裂片");
    if (KMachineSetting::ins()->existInkRemoval())
        names << QStringLiteral("除墨");
    set_functionName(names);
}
