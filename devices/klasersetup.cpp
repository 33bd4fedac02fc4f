// The laser set-up before a layer is cut and the one-shot set-up: the laser
// source's commands by type, then one pulse line for motion card 1, either
// at a fixed frequency (G12/G13) or synchronised to the distance travelled
// (G26).
#include "klaseralltyep.h"

#include "devices/kfocushightdebugpro.h"
#include "motion/kmotionmanager.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kprocessparameter.h"

#include <QDebug>
#include <QThread>

#include <cmath>

namespace {

constexpr int blazerLayerPauseMs = 120;
constexpr int blazerOnePauseMs = 110;

// Empty when the value a set-up divides by is a finite number above 0;
// otherwise "name = value".
QString divisorProblem(const char *name, double value)
{
    // isfinite is needed for infinity, which would pass the comparison; NaN fails both tests.
    if (std::isfinite(value) && value > 0)
        return QString();
    return QStringLiteral("%1 = %2").arg(QString::fromUtf8(name), QString::number(value));
}

bool refused(const QString &problem)
{
    if (problem.isEmpty())
        return false;
    qWarning().noquote() << QStringLiteral("激光设置被拒绝：%1，必须大于0").arg(problem);
    return true;
}

template<typename T> T entry(const QList<T> &list, int index, T fallback = T())
{
    // An index outside the list, which includes every index into an empty list, gives the
    // fallback, so a layer without an entry reads as 0 or false.
    return index >= 0 && index < list.size() ? list.at(index) : fallback;
}

qint64 wholeAbs(double value)
{
    // Drops the sign and the fraction: -2.7 gives 2.
    return qint64(std::trunc(std::fabs(value)));
}

} // namespace

bool KLaserAllTyep::serialPortClosed() const
{
    // A type for which sendsSerial() is false never counts as closed, so its set-up is not
    // reported as CardOnly.
    return sendsSerial(laserTypeInde()) && !isConnectSuc();
}

namespace {

// How a layer's set-up of a kind fires the laser: the hardware switch, the
// synchronised path, and the lowest frequency (Hz) that path divides by.
struct PulseMode
{
    bool hardware = false;
    bool synchronised = false;
    double lowest = 0;
};

// Both the check in pulseLineProblem() and the sending in laserSendCmd() take their mode from
// here, so the values checked are the ones divided by. Keep the choice of path in this one place.
PulseMode pulseMode(int layerIndex, int psoType, int laserType)
{
    const KLayerParameter *layers = KLayerParameter::ins();
    bool soft = false;
    PulseMode mode;
    switch (psoType) {
    case 0:
        // For psoType 0 the hardware switch comes from the process parameters, while its software
        // switch and both switches of the other kinds come from the layer parameters.
        mode.hardware = entry(KProcessParameter::ins()->usePSO(), layerIndex);
        soft = entry(layers->useSoftPSO(), layerIndex);
        break;
    case 1:
        mode.hardware = entry(layers->inkRemovalPSO(), layerIndex);
        soft = entry(layers->inkRemovalSoftPSO(), layerIndex);
        break;
    case 2:
        mode.hardware = entry(layers->seasmaPSO(), layerIndex);
        soft = entry(layers->seasmaSoftPSO(), layerIndex);
        break;
    default:
        // An unknown psoType leaves both switches off and so ends on the fixed-frequency path.
        break;
    }
    const int cutType = entry(layers->cutTypeIndex(), layerIndex);
    // Either switch is enough, but a Mopa laser or a cut type other than 0 and 1 keeps the fixed
    // frequency. A layer without a cut type entry reads as 0 and therefore qualifies.
    mode.synchronised =
        (mode.hardware || soft) && laserType != KLaserAllTyep::Mopa && (cutType == 0 || cutType == 1);
    mode.lowest = psoType == 2 ? entry(layers->c_lowestFrequency(), layerIndex)
                               : entry(layers->lowestFrequency(), layerIndex);
    return mode;
}

} // namespace

QString KLaserAllTyep::pulseLineProblem(int layerIndex, double frequency, double lineSpeeds,
                                        int psoType) const
{
    const PulseMode mode = pulseMode(layerIndex, psoType, laserTypeInde());
    // Frequency is checked on both paths, the speed and the lowest frequency only where the
    // synchronised path divides by them. The first problem found is the one reported.
    QString problem = divisorProblem("frequency", frequency);
    if (problem.isEmpty() && mode.synchronised)
        problem = divisorProblem("lineSpeeds", lineSpeeds);
    if (problem.isEmpty() && mode.synchronised)
        problem = divisorProblem("lowestFrequency", mode.lowest);
    return problem;
}

KLaserAllTyep::Setup KLaserAllTyep::laserSendCmd(int layerIndex, double frequency, double duty,
                                                 double lineSpeeds, double dotPitchs, double laserPower, int,
                                                 int psoType, int burstN)
{
    KLayerParameter *layers = KLayerParameter::ins();
    KProcessParameter *process = KProcessParameter::ins();
    const int machineType = KMachineSetting::ins()->currentMachineType();
    const int type = laserTypeInde();
    const PulseMode mode = pulseMode(layerIndex, psoType, type);
    const bool hardware = mode.hardware;
    const bool synchronised = mode.synchronised;
    const double lowest = mode.lowest;

    // Every value the set-up divides by is checked before anything is sent.
    if (refused(pulseLineProblem(layerIndex, frequency, lineSpeeds, psoType)))
        return Setup::Refused;
    // A closed port takes no commands; the card's line still goes out.
    const bool reached = !serialPortClosed();
    if (!reached)
        qWarning().noquote()
            << QStringLiteral("激光设置未送达激光器：激光器串口 %1 未连接").arg(currentPortName());

    KMotionManager *card = KMotionManager::ins();
    // The FPS commands go out only for psoType 0 on machine type 1 with the hardware switch off;
    // they precede the laser source's own commands.
    if (!hardware && machineType == 1 && psoType == 0) {
        if (entry(layers->useFPS(), layerIndex)) {
            card->getResponse(QStringLiteral("SPWM FPS OPEN"));
            card->getResponse(QString::asprintf("SPWM FPS %f,%f", entry(layers->initialPulseW(), layerIndex),
                                                entry(layers->stepPlusW(), layerIndex)));
            card->getResponse(QString::asprintf("SPWM %f,%f", frequency, duty));
        } else {
            // A layer without FPS still sends a pair of zeros before the close, which overwrites
            // the pair an earlier layer may have sent.
            card->getResponse(QStringLiteral("SPWM FPS OPEN"));
            card->getResponse(QStringLiteral("SPWM FPS 0,0"));
            card->getResponse(QStringLiteral("SPWM FPS CLOSE"));
        }
    }

    // With the port closed the type is replaced by General, which matches no case, so no source
    // command is sent and control goes on to the card's line.
    switch (reached ? type : General) {
    case Ipg:
        configurationLaser(frequency, duty, laserPower, entry(layers->l_workModleIndex(), layerIndex));
        break;
    case Hchd:
        sendLaserFre(frequency);
        sendLaserBur(burstN);
        sendSpeed(lineSpeeds, dotPitchs);
        sendRestitution();
        break;
    case Blazer:
        sendBlazer(frequency, laserPower, blazerLayerPauseMs);
        break;
    case Mopa:
        // The MOPA laser takes its frequency from its own commands; no card line.
        setMoPa(entry(layers->l_moPaPlusWidth(), layerIndex), entry(layers->l_moPapower(), layerIndex), frequency,
                duty);
        return Setup::Sent;
    default:
        break;
    }

    // Entry 1 of the counts list; 1000 stands in when the list is shorter.
    const double countsY = entry(KDeviceConfig::ins()->countPerUnit(), 1, 1000.0);
    if (synchronised) {
        // The dot pitch in counts, whole: a pitch of 50 at 2000 counts per unit gives 50 * 2000 /
        // 1000 = 100.
        const qint64 u = wholeAbs(dotPitchs * countsY / 1000);
        // The on-time within one dot interval. Pitch 10, speed 500 and duty 50 give 10 / 500 *
        // 1000 = 20 for the interval and 10 for v.
        const double v = dotPitchs / lineSpeeds * 1000 * duty / 100;
        // What the period of the lowest frequency leaves after the on-time: 1000 Hz is 1000 µs, so
        // with v = 10 w is 990.
        qint64 w = qint64(std::trunc(1000000 / lowest - v));
        // The second dot pitch replaces that time with a distance in counts, scaled as u is.
        // psoType 2 does not use it.
        if (psoType != 2 && entry(layers->useSecondDotPicth(), layerIndex))
            w = wholeAbs(countsY * entry(layers->secondDotpitcValue(), layerIndex) / 1000);
        const int modleCut = entry(layers->modleCutPSO(), layerIndex);
        // Decides whether the line carries A, B and C: on machine type 0 for every kind, on type 1
        // for psoType 0 only, on type 2 only when modleCut is 1.
        const bool longLine = machineType == 0 || (machineType == 1 && psoType == 0) ||
                              (machineType == 2 && modleCut == 1);
        if (longLine) {
            // The s_ coefficients and lineSpeed1 apply to psoType 2 on machine type 0 alone;
            // machine type 2 takes the ordinary ones even for psoType 2. Coefficients are
            // percentages, so 80 is sent as 0.8.
            const bool splitting = machineType == 0 && psoType == 2;
            const double a = (splitting ? entry(layers->s_powerCoefficient(), layerIndex)
                                        : entry(layers->powerCoefficient(), layerIndex)) /
                             100;
            const double b = (splitting ? entry(layers->s_speedCoefficient(), layerIndex)
                                        : entry(layers->speedCoefficient(), layerIndex)) /
                             100;
            const double c = splitting ? entry(process->lineSpeed1(), layerIndex)
                                       : entry(process->lineSpeed(), layerIndex);
            card->sendLine(QString::asprintf("G26X0Y0Z0U%lldV%fW%lldA%fB%fC%f", u, v, w, a, b, c));
        } else {
            // Overrides whichever w was worked out above, the second dot pitch included, but only
            // on the short line.
            if (modleCut == 2)
                w = 500000;
            card->sendLine(QString::asprintf("G26X0Y0Z0U%lldV%fW%lld", u, v, w));
        }
        // CardOnly tells the caller that the card has its line while the laser source received
        // nothing.
        return reached ? Setup::Sent : Setup::CardOnly;
    }

    const double period = 1000000 / frequency; // µs
    // At 50000 Hz and 30 percent duty the period is 20 µs, on is 6 and the rest 14, which gives
    // X6.000000Y14.000000.
    const double on = period * duty / 100;
    // G13 needs both psoType 2 and laserUseChannel1 switched off; everything else goes out as G12.
    const bool channel2 = psoType == 2 && !layers->laserUseChannel1();
    card->sendLine(QString::asprintf(channel2 ? "G13X%fY%f" : "G12X%fY%f", on, period - on));
    return reached ? Setup::Sent : Setup::CardOnly;
}

KLaserAllTyep::Setup KLaserAllTyep::laserOneSendCmd(double plusWidths, double frequency, double duty,
                                                    double laserPower, double plusPowers, int models,
                                                    int method)
{
    KFocusHightDebugPro *focus = KFocusHightDebugPro::ins();
    const bool synchronised = method == 2 && focus->usePso();
    const int type = laserTypeInde();
    QString problem = divisorProblem("frequency", frequency);
    // processSpeed divides only on the synchronised path, so a zero speed does not refuse a
    // fixed-frequency set-up.
    if (problem.isEmpty() && synchronised)
        problem = divisorProblem("processSpeed", focus->processSpeed());
    if (refused(problem))
        return Setup::Refused;
    const bool reached = !serialPortClosed();
    if (!reached)
        qWarning().noquote()
            << QStringLiteral("激光设置未送达激光器：激光器串口 %1 未连接").arg(currentPortName());

    // Only Ipg and Blazer have source commands here; the remaining types except Mopa get just the
    // card's line.
    if (reached && type == Ipg)
        configurationLaser(frequency, duty, laserPower, models);
    else if (reached && type == Blazer)
        sendBlazer(frequency, laserPower, blazerOnePauseMs);
    if (type == Mopa) {
        setMoPa(plusWidths, plusPowers, frequency, duty);
        return Setup::Sent;
    }

    KMotionManager *card = KMotionManager::ins();
    if (synchronised) {
        const double spacing = focus->pointSpacing();
        // Same scaling as in the layer set-up: spacing 50 at 1000 counts per unit gives 50.
        const qint64 u = wholeAbs(spacing * entry(KDeviceConfig::ins()->countPerUnit(), 1, 1000.0) / 1000);
        const double v = spacing / focus->processSpeed() * 1000 * duty / 100;
        // W repeats U here. No lowest frequency enters this line, which is why none is checked
        // above.
        card->sendLine(QString::asprintf("G26X0Y0Z0U%lldV%fW%lld", u, v, u));
    } else {
        const double period = 1000000 / frequency;
        const double on = period * duty / 100;
        card->sendLine(QString::asprintf("G12X%fY%f", on, period - on));
    }
    return reached ? Setup::Sent : Setup::CardOnly;
}
