/*
 * Loads and stores the extended process parameters through the inherited JSON methods and keeps
 * the height-control switches in step with the machine. Construction registers the object with
 * KProcessParameter and then applies the settings file, which ends in readAllLayersJson; that call
 * also informs the cutter settings and overrides values just read where height follow is in use.
 */
#include "klayerparameter.h"

#include "settings/applicationthread.h"
#include "settings/cuttersettings.h"
#include "settings/jsonfile.h"
#include "settings/kprocessparameter.h"

KLayerParameter::KLayerParameter()
{
    KProcessParameter::ins()->extension = this;
    // Runs inside the initialisation of the static in ins(), so nothing called from here may call
    // KLayerParameter::ins() again.
    loadParameterFile();
}

// The base parameters outlive this object at exit; leave them no dangling pointer.
KLayerParameter::~KLayerParameter()
{
    KProcessParameter *base = KProcessParameter::ins();
    if (base->extension == this)
        base->extension = nullptr;
}

KLayerParameter *KLayerParameter::ins()
{
    static KLayerParameter instance;
    static KLayerParameter *const homed = onApplicationThread(&instance);
    return homed;
}

void KLayerParameter::readLayerJson(const QJsonObject &object, int layer)
{
    readLayerJsonEntries(object, layer);
}

void KLayerParameter::writeLayerJson(QJsonObject &object, int layer)
{
    writeLayerJsonEntries(object, layer);
}

void KLayerParameter::readAllLayersJson(const QJsonObject &object)
{
    readStoredJson(object);
    cutterSettings().set_existHeightControl(cutterHeightFollow());
    // Has to come after readStoredJson, or a useAxisZ read as true would survive on a machine with
    // height follow.
    applyHeightFollow();
}

void KLayerParameter::applyHeightFollow()
{
    const bool hasHeightController = cutterHeightFollow();
    set_useHeightContry(hasHeightController);
    // Z moves only through the height controller there.
    if (hasHeightController)
        set_useAxisZ(false);
}

void KLayerParameter::writeAllLayersJson(QJsonObject &object)
{
    writeStoredJson(object);
}

void KLayerParameter::loadParameterFile()
{
    const jsonfile::ReadResult file = jsonfile::readObject(jsonfile::mainSettingsFileName());
    if (file.status != jsonfile::ReadStatus::Ok)
        return;
    const auto parameters = file.object.constFind(QStringLiteral("processParameter"));
    if (parameters == file.object.constEnd())
        return;
    const QJsonObject parameterObject = parameters.value().toObject();
    const auto ex = parameterObject.constFind(QStringLiteral("EX"));
    if (ex == parameterObject.constEnd())
        return;
    // A value of EX that is not an object arrives as an empty one, and the height-control steps
    // still run.
    readAllLayersJson(ex.value().toObject());
}

double KLayerParameter::getInkRemovalFreq(int index)
{
    // The range test and the lookup use one local list, so they cannot see different lengths.
    const QList<double> frequencies = inkRemovalFreq();
    return index >= 0 && index < frequencies.size() ? frequencies.at(index) : 0.0;
}
