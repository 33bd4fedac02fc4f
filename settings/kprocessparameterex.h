#pragma once

#include <QJsonObject>

// How the base parameters hand their nested "EX" object to the extended layer
// parameters, in the one-layer and the all-layers form. The implementer lives
// as long as the process; nothing deletes it through this interface.
class KProcessParameterEx
{
public:
    virtual void readLayerJson(const QJsonObject &object, int layer) = 0;
    virtual void writeLayerJson(QJsonObject &object, int layer) = 0;
    virtual void readAllLayersJson(const QJsonObject &object) = 0;
    virtual void writeAllLayersJson(QJsonObject &object) = 0;

protected:
    ~KProcessParameterEx() = default;
};
