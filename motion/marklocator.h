#pragma once

// The camera's automatic mark location as the machine folders see it: the
// motion manager jogs at the run speed while it runs, and the exchange
// table's marking steps start it and send its result to the controller. The
// vision service implements it; ins() is that one instance.
class MarkLocator
{
public:
    virtual ~MarkLocator() = default;

    static MarkLocator &ins();

    // mm: Y of the camera against the tool.
    virtual double cameraOffsetY() const = 0;
    // Starts the location with the shrinkage of the stacked workpiece.
    virtual void startLocation() = 0;
    virtual bool locationRunning() const = 0;
    virtual bool locationFailed() const = 0;
    // The two-point result: rotation and offsets.
    virtual double twoPointAngle() const = 0;
    virtual double twoPointOffsetX() const = 0; // mm
    virtual double twoPointOffsetY() const = 0; // mm
};
