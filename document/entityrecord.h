#pragma once

// One entity as its record in the document file: {"t": type code, "d": the
// kind's data, the kind's own keys, the common keys}. Missing keys read as
// 0, false or empty; a record may nest (groups, hatch boundaries) only so
// deep.

#include "document/kentity.h"

#include <QJsonObject>
#include <QString>

QJsonObject entityToJson(const KEntityPtr &entity);
// Null when the record gives no entity. Relative image paths resolve
// against the working folder.
KEntityPtr entityFromJson(const QJsonObject &record);

// Reads the records of one file. A record nested deeper than MaxDepth
// refuses the whole file (refused() true): a stack of records built to
// exhaust the reader is not a drawing.
class KEntityRecordReader
{
public:
    static constexpr int MaxDepth = 64;
    // Pixels of the largest picture decoded for an image entity.
    static constexpr qint64 MaxImagePixels = 100'000'000;

    // folder: where relative image paths of the file point.
    explicit KEntityRecordReader(const QString &folder);

    KEntityPtr read(const QJsonObject &record) { return read(record, 0); }
    bool refused() const { return m_refused; }

private:
    KEntityPtr read(const QJsonObject &record, int depth);
    KEntityList readList(const QJsonArray &records, int depth);
    KEntityPtr readImage(const QJsonArray &d) const;

    QString m_folder;
    bool m_refused = false;
};

// The picture an image record names, loaded only from an existing local
// regular file (a relative path taken against folder) whose pixel count,
// read from its header, is at most maxPixels; a null image otherwise.
class QImage;
QImage loadImageFileSafely(const QString &path, const QString &folder, qint64 maxPixels);
