#include "kcuttingprocess.h"

#include "cutting/kcutter.h"
#include "settings/kdeviceconfig.h"

#include <cmath>

namespace {

constexpr int motorX = 1;
constexpr int motorY = 2;
constexpr int motorSecondY = 4;

double countPerUnit(int motor)
{
    const QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    return motor < counts.size() ? counts.at(motor) : 0.0;
}

// Whole counts per mm the card is given; 0 for a value it cannot take.
double wholeCounts(double counts)
{
    return std::isfinite(counts) ? std::trunc(counts) : 0.0;
}

double scaled(double value, int motor)
{
    const double counts = countPerUnit(motor);
    const double whole = wholeCounts(counts);
    // A start refuses such a configuration; never send an infinity meanwhile.
    return whole == 0.0 ? value : value * counts / whole;
}

} // namespace

double KCuttingProcess::scaleX(double x)
{
    return scaled(x, motorX);
}

double KCuttingProcess::scaleY(double y)
{
    return scaled(y, motorY);
}

QString KCuttingProcess::countPerUnitProblem(bool secondPlatform)
{
    for (int motor : {motorX, motorY, motorSecondY}) {
        if (motor == motorSecondY && !secondPlatform)
            continue;
        const double counts = countPerUnit(motor);
        if (wholeCounts(counts) == 0.0)
            return QStringLiteral("电机%1的每毫米脉冲数为 %2，不能加工：须至少为 1").arg(motor).arg(counts);
    }
    return QString();
}

void KCuttingProcess::setJobMode(const QString &mode)
{
    settingsstore::replaceIfChanged(m_jobModeMutex, m_jobMode, mode);
}

QString KCuttingProcess::jobMode() const
{
    return settingsstore::lockedCopy(m_jobModeMutex, m_jobMode);
}

// The job programs of each mode join here; every job ends in finishJob.
void KCuttingProcess::run()
{
    stopRequest = false;
    qInfo("开始加工：%s", qUtf8Printable(jobMode()));
    KCutter::ins()->finishJob();
}
