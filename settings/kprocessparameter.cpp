/*
 * Reads and writes the base values of all layers as one JSON object, handing the nested "EX" part
 * to the extension when one is registered.
 */
#include "kprocessparameter.h"
#include "settings/applicationthread.h"

KProcessParameter::KProcessParameter(QObject *parent)
    : KProcessParameterBase(parent)
{ }

KProcessParameter *KProcessParameter::ins()
{
    static KProcessParameter instance;
    static KProcessParameter *const homed = onApplicationThread(&instance);
    return homed;
}

void KProcessParameter::fromJson(const QJsonObject &object)
{
    readStoredJson(object);
    // A missing "EX" still leads to the call, with an empty object.
    if (extension)
        extension->readAllLayersJson(object.value(QStringLiteral("EX")).toObject());
}

QJsonObject KProcessParameter::toJson() const
{
    QJsonObject object;
    writeStoredJson(object);
    if (extension) {
        QJsonObject ex;
        extension->writeAllLayersJson(ex);
        object.insert(QStringLiteral("EX"), ex);
    }
    return object;
}
