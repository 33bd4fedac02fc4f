#pragma once

#include <QString>
#include <QStringList>

// The passwords of the three permission levels (0 operator, 1 technician,
// 2 administrator), one entry per level as "Cutter.json" joins them with "|".
// An entry is a salted PBKDF2-SHA256 hash with a version prefix:
//   "pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>"
// Entries of older files are the password scrambled with encData; such an
// entry still admits its password once, and the caller then stores it hashed.
// An empty or missing entry admits nothing.
namespace permissionpasswords {

constexpr int levelCount = 3;

enum class Match {
    No,
    Hashed, // a hashed entry admitted the password
    Legacy, // a scrambled entry admitted it: store the password hashed
};

// A new entry for password, with a fresh salt from the system generator.
QString hashEntry(const QString &password);

// Whether entry admits password; the comparison takes the same time wherever
// the two differ.
Match check(const QString &entry, const QString &password);

bool isHashed(const QString &entry);

// The level names as the login dialog shows them.
QString levelName(int level);

// Hashed entries of the three single-digit default passwords.
QStringList defaultEntries();

// The scrambler of older files: each UTF-8 byte XOR a fixed 12-character key;
// applying it twice gives the input back for ASCII text. Only reads old entries.
QString encData(const QString &data);

} // namespace permissionpasswords
