#pragma once

#include "kprocessparameterbase.h"
#include "settings/kprocessparameterex.h"
#include "settings/layercount.h"

// The base process parameters of the seventeen layers: speeds, laser values,
// heights and gas per layer. Each list property holds LAYER_COUNT entries under
// a mutex of its own; the cutting thread reads copies while the GUI thread
// writes whole lists. Published to QML as "processParameter".
class KProcessParameter : public KProcessParameterBase
{
    Q_OBJECT

public:
    explicit KProcessParameter(QObject *parent = nullptr);

    static KProcessParameter *ins();

    // The "processParameter" object of "Pranix.json" and of saved drawings.
    // Present keys are applied element by element, each element with its change
    // signal; "EX" goes to the extension when one is registered.
    void fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    // The extended layer parameters, registered by their constructor; not owned.
    KProcessParameterEx *extension = nullptr;
};
