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

    // One layer in the form of a process store file (".zpp"): the layer's entry
    // of each carried base list and, with an extension, "EX". Empty for a layer
    // outside 0 .. 16. Defined with the store file (processstore.cpp).
    QJsonObject layerToJson(int layerIndex) const;
    // Applies such an object to one layer (nothing for a layer outside 0 .. 16),
    // then resets imported codes the machine cannot use to 0 and derives
    // useHeightContry from the machine variant, never from the file.
    void layerFromJson(const QJsonObject &object, int layerIndex);

    // The extended layer parameters, registered by their constructor; not owned.
    KProcessParameterEx *extension = nullptr;

public slots:
    // The layer settings' store buttons: ask for a ".zpp" file and write the
    // layer to it, or load it into the layer. Refused with a message unless the
    // operator may edit settings and the layer is 0 .. 16; a failed write or an
    // unusable file is reported and changes nothing.
    void exportProcessParameter(int layerIndex);
    void importProcessParameter(int layerIndex);
};
