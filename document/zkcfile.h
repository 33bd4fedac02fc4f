#pragma once

// The document file ".zkc": the CBOR form of one JSON object
// {"ents": entity records in cut order, "processParameter": {...},
// "extends": job options}. Reading builds everything aside first, so a file
// that fails to read leaves the drawing and the settings as they were.

#include "document/kentity.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>

struct KDocumentFileContent
{
    KEntityList entities; // file order, cut orders 1 .. n
    bool hasProcessParameter = false;
    QJsonObject processParameter;
    bool hasExtends = false;
    QJsonObject extends;
};

enum class KDocumentFileStatus {
    Ok,
    CannotOpen, // the file cannot be opened (read) or created (write)
    NotADocument, // not one complete CBOR map
    TooDeep, // records nested past the reader's limit
    WriteFailed, // the bytes did not all reach the disk; the old file stays
};

// What went wrong, for the log.
QString documentFileStatusText(KDocumentFileStatus status);

// Deeper CBOR nesting than this is refused before anything is decoded.
constexpr int MaxDocumentNesting = 256;

// folder: where relative image paths point (the document's folder).
KDocumentFileStatus decodeDocument(const QByteArray &bytes, const QString &folder, KDocumentFileContent &out);
QByteArray encodeDocument(const KEntityList &entitiesInCutOrder, const QJsonObject &processParameter,
                          const QJsonObject &extends);

KDocumentFileStatus readDocumentFile(const QString &path, KDocumentFileContent &out);
// Replaces path by bytes in one step; on failure the old file stays whole.
KDocumentFileStatus writeDocumentBytes(const QString &path, const QByteArray &bytes);

// How the file reaches the job options without knowing the settings:
// opening installs the real reader and saving the real writer only while
// they run; otherwise the reader does nothing and the writer returns {}.
extern std::function<void(const QJsonObject &)> documentExtendsReader;
extern std::function<QJsonObject()> documentExtendsWriter;
