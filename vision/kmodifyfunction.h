#pragma once

#include "settings/propertystore.h"

#include <QObject>
#include <QString>

#include <atomic>

// The positioning object of the vision module, published to QML as
// "modifyFunciton". So far it carries the ribbon's document commands, which
// wrap the dispatcher's, and the automatic mark location in its least form;
// mark identification and the vision parameters kept with a drawing join it
// with the mark service.
class KModifyFunction : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double twoPointAngle READ twoPointAngle WRITE set_twoPointAngle NOTIFY twoPointAngleChanged)
    Q_PROPERTY(double twoPointOffsetX READ twoPointOffsetX WRITE set_twoPointOffsetX NOTIFY twoPointOffsetXChanged)
    Q_PROPERTY(double twoPointOffsetY READ twoPointOffsetY WRITE set_twoPointOffsetY NOTIFY twoPointOffsetYChanged)

public:
    static KModifyFunction *ins();

    // The workpiece's rotation (degrees) and offset (mm) from the last two-mark location.
    double twoPointAngle() const { return m_twoPointAngle; }
    void set_twoPointAngle(double value);
    double twoPointOffsetX() const { return m_twoPointOffsetX; }
    void set_twoPointOffsetX(double value);
    double twoPointOffsetY() const { return m_twoPointOffsetY; }
    void set_twoPointOffsetY(double value);

public slots:
    void init() { }

    // Asks whether to save unsaved changes first (Yes, No, Cancel), then
    // starts an empty drawing.
    void newFileFunction();
    // Opens a drawing chosen in the open dialog, or a recent one by name; only
    // a drawing that was read refreshes the layers and clears the edit flag.
    void openCurrentFile();
    void recentlyOpenFile(const QString &url);
    // Saves under the open drawing's name, or through the save dialog when no
    // drawing was opened since the start or the last new one.
    void saveCurrentFile();
    void saveToOtherFile();

    // Starts the automatic location on the global thread pool. The view's
    // isAutoMarkLoc is set before this returns and cleared when the location
    // ends; isAutoMarkLocFail tells how it went. The marks are not visited
    // with the camera yet: the location registers the drawing's first two
    // marks (theoryNew) by the positions measured for them (actualNew).
    void execAutoMarkLoc();

signals:
    void twoPointAngleChanged();
    void twoPointOffsetXChanged();
    void twoPointOffsetYChanged();

private:
    KModifyFunction() = default;
    void opened(bool wasRead);
    void locate();

    std::atomic<double> m_twoPointAngle {0};
    std::atomic<double> m_twoPointOffsetX {0};
    std::atomic<double> m_twoPointOffsetY {0};
};
