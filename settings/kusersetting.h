#pragma once

#include "kusersettingbase.h"

#include <QJsonObject>

// The operator's working settings that belong to no single layer: craft
// defaults, fly-cut and clean-up options, the relative zero and coordinate
// systems, edge finding, the sphere mode, run counters, the laser device
// connection and the recent-file list. Stored as "userSetting" in the main
// settings file (whose loader and writer hand the object over) and in
// "recentFiles.dat". Published to QML as "userSetting".
class KUserSetting : public KUserSettingBase
{
    Q_OBJECT

public:
    // Entries of relativeZerosX/Y and tagPointX/Y, indexed by csType and tagType.
    static constexpr int pointSlots = 11;

    // Takes the recent-file list from "recentFiles.dat" when there is one, so
    // that the list survives a main settings file without "userSetting".
    explicit KUserSetting(QObject *parent = nullptr);

    static KUserSetting *ins();

    // Applies the keys present (a tagType outside 0 .. 10 is refused with a
    // warning), then reads "recentFiles.dat" again.
    void fromJson(const QJsonObject &object);
    // The 167 stored keys; rewrites "recentFiles.dat" from recentFile on the way.
    QJsonObject toJson() const;

    // Reads "recentFiles.dat" into recentFile; a missing file changes nothing.
    void loadRecentFiles();
    // Writes recentFile to "recentFiles.dat"; false (logged) when that failed.
    bool saveRecentFiles() const;
};
