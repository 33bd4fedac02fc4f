#pragma once

#include "klayerparameterbase.h"
#include "settings/kprocessparameterex.h"
#include "settings/layerclipboard.h"
#include "settings/layercount.h"

// The extended process parameters: galvo, splitting, drilling, ink removal,
// jump moves, smoothing and the job switches, per layer or machine-wide. It is
// the base parameters' extension, so their JSON forms carry it as "EX".
// Published to QML as "layerParameter".
class KLayerParameter : public KLayerParameterBase, public KProcessParameterEx
{
    Q_OBJECT

public:
    // Built on the first call: defaults, registration with the base parameters,
    // then the "EX" object of the main settings file.
    static KLayerParameter *ins();

    void readLayerJson(const QJsonObject &object, int layer) override;
    void writeLayerJson(QJsonObject &object, int layer) override;
    // Ends, in every call, by setting the cutter's existHeightControl and
    // applying applyHeightFollow.
    void readAllLayersJson(const QJsonObject &object) override;
    // useHeightContry to whether the machine variant is "TGQ", which also
    // clears useAxisZ; elsewhere useAxisZ stays as read.
    void applyHeightFollow();
    void writeAllLayersJson(QJsonObject &object) override;

    // Applies "processParameter"/"EX" of the main settings file in the working
    // folder. A missing file, or one without that object, changes nothing; an
    // unreadable or damaged one is reported and changes nothing either.
    void loadParameterFile();

    KLayerClipboard &clipboard() { return m_clipboard; }

public slots:
    // Entry index of inkRemovalFreq; 0.0 for an index outside the list.
    double getInkRemovalFreq(int index);

    // The layer dialog's copy and paste of a layer's main process values
    // (defined in layercopy.cpp). Paste asks the operator first, writes only
    // the groups that the copy took and reloads the dialog's page; both refuse
    // a layer outside 0 .. 16, and paste an operator who may not edit settings.
    void copyCurrentLayerPa(int layer);
    void translateLayerPaTo(int layer);

private:
    KLayerParameter();
    ~KLayerParameter();

    KLayerClipboard m_clipboard;
};
