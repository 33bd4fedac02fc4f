#pragma once

// Replacing a file in one step: the bytes go to a temporary file beside it,
// which is renamed over the old one only when every byte reached the disk.
// Nothing else is touched (no lock file, no other file beside it), so it suits
// files the operator names as well as the settings files.

#include <QByteArray>
#include <QString>

enum class AtomicWriteStatus {
    Ok,
    CannotOpen, // the temporary file could not be created (folder not writable, ...)
    WriteFailed, // not every byte reached the disk; the old file stays whole
};

// *error, when given, gets the system's reason on failure.
AtomicWriteStatus writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);
