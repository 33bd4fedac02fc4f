#pragma once

#include <QString>

namespace pranixwin {

// Absolute path of the running executable, symbolic links resolved; empty when
// the system does not tell.
QString executablePath();

// The folder of the executable.
QString executableFolder();

// The executable's file name without folder and suffix ("Pranix").
QString executableBaseName();

} // namespace pranixwin
