#pragma once

#include <QObject>
#include <QString>

// The positioning object of the vision module, published to QML as
// "modifyFunciton". So far it carries the ribbon's document commands, which
// wrap the dispatcher's; mark identification and the vision parameters kept
// with a drawing join it with the mark service.
class KModifyFunction : public QObject
{
    Q_OBJECT

public:
    static KModifyFunction *ins();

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

private:
    KModifyFunction() = default;
    void opened(bool wasRead);
};
