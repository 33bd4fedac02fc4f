#include "settings/atomicfile.h"

#include <QSaveFile>

AtomicWriteStatus writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return AtomicWriteStatus::CannotOpen;
    }
    // A short write (a full disk, a size limit) may surface only when the
    // buffer is flushed, and commit does not look again: flush first.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return AtomicWriteStatus::WriteFailed;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return AtomicWriteStatus::WriteFailed;
    }
    return AtomicWriteStatus::Ok;
}
