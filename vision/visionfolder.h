#pragma once

#include <QString>

// The vision folder beside the program ("../vision" from the working folder)
// holds the model databases of the standard marks and of the user models.
// Names that come from the operator or from stored settings are joined onto
// it only through filePath, so that no name reaches a file outside it.
namespace visionfolder {

// Absolute and cleaned: the working folder's parent followed by "/vision".
QString path();
// path(), created when missing.
QString ensure();
// A name that stays a file directly inside the vision folder: not empty, no
// "/" or "\", no "..", no drive letter ("C:"), no NUL, and the cleaned
// joined path neither leaves the folder nor names the folder itself.
bool isPlainName(const QString &name);
// path() + "/" + name for a plain name; otherwise empty, and the refusal is
// logged with the name.
QString filePath(const QString &name);

} // namespace visionfolder
