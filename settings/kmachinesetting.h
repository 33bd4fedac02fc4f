#pragma once

#include "kmachinesettingbase.h"

#include <QStringList>

// The work-type codes a layer stores in cutTypeIndex, and the splitting-type
// codes of ceasmaTypeIndex. The cutting thread reads the codes; the names are
// what the layer settings offer.
enum WorkTypeCode {
    WorkMotorMachining = 0,
    WorkMotorDrilling = 1,
    WorkGalvoMachining = 2,
    WorkGalvoDrilling = 3,
    WorkGalvoFlyingDrilling = 4,
};
enum SplitTypeCode {
    SplitMotor = 0,
    SplitGalvo = 1,
};

// What machine the program drives (glass, film or ceramic cutting) and which
// optional equipment it has; from these it derives the work and splitting
// types a layer may use. Kept in "KMachineSetting.json" in the working folder.
// Published to QML as "machineSetting".
class KMachineSetting : public KMachineSettingBase
{
    Q_OBJECT

public:
    static const char *const fileName; // "KMachineSetting.json"
    // A machine declares its serial touch panel with this key of the file
    // (a JSON bool); no control of the program sets it.
    static const char *const touchScreenKey; // "existTouchScreen"

    // Reads the file. A missing file gives the defaults; one that exists but
    // cannot be used is reported, the defaults serve this run and the layers'
    // work types are left alone (see updateWorkTypes). Ends by telling the
    // cutter whether the file declares a touch panel.
    explicit KMachineSetting(QObject *parent = nullptr);

    static KMachineSetting *ins();

    // True when the file existed but could not be read or parsed.
    bool fileDamaged() const { return m_fileDamaged; }

    // Whether this machine can run a layer with the work type or splitting type
    // of that code; any other code, negatives included, cannot.
    bool allowsWorkType(int code) const;
    bool allowsSplitType(int code) const;

    // Rebuilds workTypeMode and cracksTypeMode and sets every layer's work and
    // splitting type that this machine cannot run back to 0, unless the file
    // was damaged: then the machine settings are not known, and the layers keep
    // what they have.
    void updateWorkTypes();

public slots:
    // Writes the seven stored keys and the touch panel's key to the file, atomically under its lock file;
    // false (logged) when that failed, the old file then being left as it was.
    bool deInit();
    // Logs the machine type and the option flags.
    void testCurrentMachineType();

private:
    bool m_fileDamaged = false;
    bool m_existTouchScreen = false; // as the file declares it; kept to be written back
};
