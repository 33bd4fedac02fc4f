// The laser values of an entity's layer, sent once per change of layer.

#include "cutting/kcutter.h"
#include "cutting/kcuttingprocess.h"
#include "devices/klaseralltyep.h"
#include "motion/kmotionmanager.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/threadcall.h"

#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

constexpr quint16 powerRegister = 0xC3; // HCHD power, %, whole
constexpr quint8 writeRegisters = 16;
constexpr int internalControl = 1; // laserContryM of an HCHD laser under its own control

// Work types 2, 3 and 4 select the galvo value set; every other number falls to the motor set.
bool galvoWork(int cutType)
{
    return cutType == 2 || cutType == 3 || cutType == 4;
}

// One reading of a layer's settings, so that a caller checks and sends the same numbers even if
// the settings change in between.
struct LaserValues
{
    double frequency = 0; // Hz
    double duty = 0; // %
    double lineSpeed = 0; // mm/s
    double dotPitch = 0;
    double power = 0; // %
    int workMode = 0; // 0 continuous, 1 pulsed
    int burst = 0;
    bool galvo = false; // the mM_ set of galvo work types
    // The setting of the first value that is not finite; empty when all are.
    QString notFinite() const
    {
        // The prefix makes the reported name match the set the value came from: a NaN power on a
        // layer of work type 3 is reported as "mM_laserPower", on a layer of the motor set as
        // "laserPower".
        const QString set = galvo ? QStringLiteral("mM_") : QString();
        if (!std::isfinite(frequency))
            return set + QStringLiteral("laserFreq");
        if (!std::isfinite(duty))
            return set + QStringLiteral("laserDuty");
        if (!std::isfinite(lineSpeed))
            return set + QStringLiteral("lineSpeed");
        // No prefix here, because valuesOf reads the dot pitch from the same place for both sets.
        if (!std::isfinite(dotPitch))
            return QStringLiteral("dotPitch");
        if (!std::isfinite(power))
            return set + QStringLiteral("laserPower");
        return QString();
    }
};

LaserValues valuesOf(int layer)
{
    const KLayerParameter *layers = KLayerParameter::ins();
    const KProcessParameter *process = KProcessParameter::ins();
    LaserValues v;
    // The dot pitch is the motor one for both sets.
    v.dotPitch = process->dotPitch().value(layer);
    // Like the dot pitch, the work mode is shared; only frequency, duty, line speed, power and
    // burst depend on the work type.
    v.workMode = layers->l_workModleIndex().value(layer);
    v.galvo = galvoWork(layers->cutTypeIndex().value(layer));
    if (v.galvo) {
        v.frequency = layers->mM_laserFreq().value(layer);
        v.duty = layers->mM_laserDuty().value(layer);
        v.lineSpeed = layers->mM_lineSpeed().value(layer);
        v.power = layers->mM_laserPower().value(layer);
        v.burst = layers->mmBurstNumber().value(layer);
    } else {
        v.frequency = process->laserFreq().value(layer);
        v.duty = process->laserDuty().value(layer);
        v.lineSpeed = process->lineSpeed().value(layer);
        v.power = process->laserPower().value(layer);
        v.burst = layers->burstNumber().value(layer);
    }
    return v;
}

} // namespace

void KCuttingProcess::sendLayerLaserSettings(const KEntityPtr &entity, int lastLaserLayer)
{
    sendLayerLaserSettings(entity->layer(), lastLaserLayer);
}

// Sends nothing and does not end the job, so it can be asked before a start. Finiteness is tested
// first, so the pulse line check only gets finite numbers. The settings are read afresh when they
// are sent, which is why sendLayerLaserSettings tests them again.
QString KCuttingProcess::layerLaserProblem(int layer)
{
    const LaserValues v = valuesOf(layer);
    const QString notFinite = v.notFinite();
    if (!notFinite.isEmpty())
        return QStringLiteral("图层 %1 的激光参数 %2 不是有限数值").arg(layer).arg(notFinite);
    const QString pulse = KLaserAllTyep::ins()->pulseLineProblem(layer, v.frequency, v.lineSpeed, 0);
    if (!pulse.isEmpty())
        return QStringLiteral("图层 %1 的激光参数不能使用：%2，必须大于0").arg(layer).arg(pulse);
    return QString();
}

QString KCuttingProcess::layerName(int layer)
{
    return QStringLiteral("图层 %1").arg(layer);
}

// Only Sent lets the caller go on. Both other results have already ended the job through failJob
// when false comes back, so a caller just returns and adds no message.
bool KCuttingProcess::laserReached(LaserSetupResult result, const QString &what)
{
    switch (result) {
    case LaserSetupResult::Sent:
        return true;
    case LaserSetupResult::Refused:
        failJob(QStringLiteral("%1的激光设置被拒绝，加工结束").arg(what));
        return false;
    case LaserSetupResult::CardOnly:
        break;
    }
    failJob(QStringLiteral("%1的激光设置未送达激光器：激光器串口 %2 未连接，加工结束")
                .arg(what, KLaserAllTyep::ins()->currentPortName()));
    return false;
}

// With lastLaserLayer starting at -1 and entities on layers 1, 1, 2, the first and third send and
// the second returns at once. The layer is passed by value, so the caller must record it. Nothing
// is returned on failure: the caller notices it through the job's stop request.
void KCuttingProcess::sendLayerLaserSettings(int layer, int lastLaserLayer)
{
    if (layer == lastLaserLayer)
        return;
    const LaserValues v = valuesOf(layer);
    const QString notFinite = v.notFinite();
    if (!notFinite.isEmpty()) {
        failJob(QStringLiteral("图层 %1 的激光参数 %2 不是有限数值，加工结束").arg(layer).arg(notFinite));
        return;
    }
    if (!laserReached(KLaserAllTyep::ins()->laserSendCmd(layer, v.frequency, v.duty, v.lineSpeed, v.dotPitch,
                                                         v.power, v.workMode, 0, v.burst),
                      layerName(layer)))
        return;
    // Reached only when the set-up got through, so no power goes out for settings the laser did
    // not take.
    sendLaserPower(v.power);
}

// power must be finite, since the clamp lets NaN through to the integer conversion;
// sendLayerLaserSettings has checked it. For the register 79.9 becomes 79 and a negative value 0,
// and clamping before the cast keeps the conversion within quint16.
void KCuttingProcess::sendLaserPower(double power)
{
    KLaserAllTyep *laser = KLaserAllTyep::ins();
    if (laser->laserTypeInde() == KLaserAllTyep::Hchd && laser->laserContryM() == internalControl) {
        // The register holds whole percent.
        const quint16 percent = quint16(std::clamp(std::trunc(power), 0.0, 65535.0));
        // The laser's port belongs to the laser's thread: the signal goes out there.
        const auto send = [laser, percent] {
            emit laser->send_modBusCmdSign(powerRegister, writeRegisters, 0, false, 0, percent);
        };
        // Already on the laser's thread, the signal is emitted directly. The lambda holds copies
        // of the pointer and the percentage, so it does not depend on this call's locals when it
        // runs elsewhere.
        if (QThread::currentThread() == laser->thread())
            send();
        else
            settingsstore::postToThreadOf(laser, send);
    } else {
        KCutter::ins()->sendLaserPowrCmd(power);
    }
}

// The speed line precedes the move it applies to. The numbers go out with six decimals: a height
// of 12.5 is sent as "G01Z12.500000".
bool KCuttingProcess::moveZForLayer(double zSpeed, double height, bool command)
{
    KMotionManager *mm = KMotionManager::ins();
    mm->sendLine(QString::asprintf("G06D%f", zSpeed));
    mm->sendLine(QStringLiteral("G04D10"));
    mm->sendLine(QString::asprintf("G01Z%f", height));
    if (command)
        mm->getResponse(QStringLiteral("G04D0"));
    KCutter::ins()->waitCmdExecute();
    // The wait may have ended because the job did, so the job's state is asked afterwards; on
    // false the caller must not count on Z having arrived.
    return jobGoesOn();
}

// For layer 3 this sends "G21T3,3" with the frequency curve enabled and "G21T3" without it.
void KCuttingProcess::sendCurveSelect(int layer)
{
    const bool frequencyCurve = KProcessParameter::ins()->isEnableFreqCurse().value(layer);
    KMotionManager::ins()->getResponse(frequencyCurve ? QString::asprintf("G21T%d,%d", layer, layer)
                                                      : QString::asprintf("G21T%d", layer));
}
