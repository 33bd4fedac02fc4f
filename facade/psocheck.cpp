// The PSO frequency of the layer page: firing one pulse per dot pitch, a
// layer's speed over its dot pitch must not exceed the laser's repetition
// frequency. Speeds in mm/s, dot pitches in µm, repetition frequencies in kHz.
#include "kaddnewfunction.h"

#include "document/kdocument.h"
#include "motion/kwarning.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/layercount.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Too fast when speed / pitch (pulses per ms) passes the repetition frequency.
// A pitch of 0 or less fires without limit, however slow the speed.
bool tooFast(double speed, double dotPitch, double repetitionKHz)
{
    if (!(dotPitch > 0))
        return true;
    return speed / dotPitch * 1000 > repetitionKHz * 1000;
}

// The layers of the drawing in the order they first appear; layer 1 for an
// empty drawing.
QList<int> usedLayers()
{
    QList<int> layers;
    for (const KEntityPtr &entity : KDocument::ins()->entities())
        if (!layers.contains(entity->layer()))
            layers.append(entity->layer());
    if (layers.isEmpty())
        layers.append(1);
    return layers;
}

// "speed/speed/…" for 1 to 50 pulses per dot: each rounded to 3 decimals and
// shown with at most 6 significant digits.
QString recommendedSpeeds(const char *label, double dotPitch, double repetitionKHz)
{
    QString text = QString::fromUtf8(label);
    for (int pulses = 1; pulses <= 50; ++pulses) {
        char printed[64];
        std::snprintf(printed, sizeof printed, "%.3f", dotPitch * repetitionKHz / pulses);
        if (pulses > 1)
            text += QLatin1Char('/');
        text += QString::number(std::strtod(printed, nullptr), 'g', 6);
    }
    return text;
}

} // namespace

bool KAddNewFunction::checkFre()
{
    const int machineType = KMachineSetting::ins()->currentMachineType();
    const bool cracks = KMachineSetting::ins()->existCracks();
    const QList<int> cutType = cutTypeIndexT(), cutMode = modleCutPSOT();
    const QList<double> speed = lineSpeedT(), pitch = dotPitchT(), frequency = repetLaserFreqT();
    const QList<int> splitType = ceasmaTypeIndexT(), splitMode = modleSeasmaPSOT();
    const QList<double> splitSpeed = lineSpeed1T(), splitPitch = seasmaDotPitchT(),
                        splitFrequency = s_repetLaserFreqT();
    const bool laserAllows = laserTypeIndeT() != 2;

    QStringList cutLayers, splitLayers;
    for (int layer : usedLayers()) {
        const int type = cutType.value(layer);
        const int mode = cutMode.value(layer);
        const bool cutChecked = type >= 2 && type <= 4 && laserAllows &&
            ((machineType == 0 && mode == 1) || (machineType == 2 && mode == 2));
        if (cutChecked && tooFast(speed.value(layer), pitch.value(layer), frequency.value(layer)))
            cutLayers << QString::number(layer);
        const int split = splitMode.value(layer);
        const bool splitChecked = splitType.value(layer) == 0 && cracks &&
            ((split == 1 && machineType == 0) || (split == 2 && machineType == 2));
        if (splitChecked &&
            tooFast(splitSpeed.value(layer), splitPitch.value(layer), splitFrequency.value(layer)))
            splitLayers << QString::number(layer);
    }
    if (cutLayers.isEmpty() && splitLayers.isEmpty())
        return true;

    const QString separator = QStringLiteral("、");
    QString question;
    if (!cutLayers.isEmpty())
        question += QStringLiteral("图层") + cutLayers.join(separator) +
            QStringLiteral("切割参数PSO频率输出高于激光器基频\n");
    if (!splitLayers.isEmpty())
        question += QStringLiteral("图层") + splitLayers.join(separator) +
            QStringLiteral("裂片参数PSO频率输出高于激光器基频");
    question += QStringLiteral("确定应用此参数？");
    return KWarning::ins()->waitSelect(KWarning::yesNoButtons, question) == KWarning::yesButton;
}

void KAddNewFunction::repetRecoSpeed()
{
    const QList<double> pitch = dotPitchT(), frequency = repetLaserFreqT();
    const QList<double> splitPitch = seasmaDotPitchT(), splitFrequency = s_repetLaserFreqT();
    QStringList cutting, splitting;
    for (int layer = 0; layer < LAYER_COUNT; ++layer) {
        cutting << recommendedSpeeds("推荐切割速度(毫米/秒):", pitch.value(layer), frequency.value(layer));
        splitting << recommendedSpeeds("推荐裂片速度(毫米/秒):", splitPitch.value(layer),
                                       splitFrequency.value(layer));
    }
    KLayerParameter::ins()->set_recommendedSpeed(cutting);
    KLayerParameter::ins()->set_s_recommendedSpeed(splitting);
}
