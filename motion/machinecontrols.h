#pragma once

// The machine actions of the operator's controls that code below the facade
// starts too (the pendant's keys, the touch screen, the job, the mark
// location): the facade implements them with its checks; ins() is defined
// beside the facade's ins().
class MachineControls
{
public:
    virtual ~MachineControls() = default;

    // The air (blow) output: for cutting (isCut) when the layers use air, for
    // splitting when cracking uses air, always with isForce.
    virtual void set_airIO(bool open_cloase, bool isCut, bool isForce) = 0;
    // The vacuum (adsorption) output of the current table.
    virtual void set_adsorIO(bool open_cloase) = 0;
    // Blows air at the layers' default pressure.
    virtual void openAir() = 0;
    // Moves axis axsiX and axsiY to the exchange table's fixed point.
    virtual void moveToFixedPoint(int axsiX, int axsiY) = 0;
    // Raises the head to the layer's safe height and waits; false when the
    // wait ended early.
    virtual bool moveSafeHeightZ() = 0;
    // The stop's own lift to the safe height: as moveSafeHeightZ, but no
    // job's stop request ends its wait; it has a time limit of its own.
    virtual bool liftAfterStop() = 0;
    // Brings the head to the camera's focus height and waits; false when the
    // wait ended early.
    virtual bool moveClearPosion() = 0;
    // The same for the automatic mark location, without its log lines.
    virtual void autoIdentifyMoveClearPosion() = 0;
    // The program line "M2".
    virtual void sendM2Change() = 0;
    // Jog stop of the motors of both cards but those the motion buffer drives.
    virtual void stopAllAxis() = 0;
    // The positioning check's move to the first, previous or next selected entity.
    virtual void moveToSelectEnt(int selectFlag) = 0;

    static MachineControls &ins();
};
