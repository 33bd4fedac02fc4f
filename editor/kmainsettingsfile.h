#pragma once

#include <QJsonObject>
#include <QString>

// The main settings file "Pranix.json" in the working folder: one JSON object
// with the members "userSetting", "deviceConfig", "processParameter" (with the
// extended layer parameters under "EX") and "laserDevice", each read and
// written by the service that owns it. The editor's dispatcher loads it at
// start-up and saves it at exit and when the relative zero is set.
class KMainSettingsFile
{
public:
    // The four members, in the order in which they are read and written.
    static const char *const userSettingKey; // "userSetting"
    static const char *const deviceConfigKey; // "deviceConfig"
    static const char *const processParameterKey; // "processParameter"
    static const char *const laserDeviceKey; // "laserDevice"

    // Reads the file and hands each member present to its owner; a missing
    // member leaves its owner as it is. False when there is no file or it
    // cannot be read. A file that is not a JSON object is moved aside as
    // "Pranix.json.bad-<date-time>" with a warning, nothing is loaded, and true
    // is returned: the run goes on with the current values, and the next save
    // writes a fresh file without losing the damaged one.
    static bool loadSetup();
    // Replaces the file in one step (a failed or interrupted write leaves the
    // old file whole). False, with a logged warning, when it could not be written.
    static bool saveSetup();

    static QString fileName();
};
