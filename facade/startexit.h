#pragma once

#include <QString>

// What the facade's start-up step reads of the card and the program's files.
namespace startexit {

// The card's version texts assembled from its reply to "VER", which carries
// "ROM:", "HW:", "FPGA:", "MCC:", "SN:" and "MEM:", each followed by its
// value and a blank. A field whose key is missing, or has no blank after its
// value, reads as its key.
struct CardVersions
{
    QString rom; // ROM HW:<hw> FPGA:<fpga>
    QString mcc; // MCC SN:<sn> MEM<mem>
};
CardVersions parseVer(const QString &reply);

// The file's last-modified date as year, month and day run together without
// leading zeros ("2023731"); "000" when the file is missing.
QString fileDateText(const QString &path);

// The folder the program's libraries and manuals lie in: the executable's
// folder, unless a test put another.
QString programFolder();
void setProgramFolder(const QString &folder);

// The Linux names of the card library and the drilling library.
constexpr const char *cardLibraryFile = "libmccdll.so";
constexpr const char *drillingLibraryFile = "libOrvTolvane.so";

} // namespace startexit
