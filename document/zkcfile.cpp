/*
 * Turns a drawing into CBOR bytes and back, and moves those bytes to and from disk. Loading runs
 * from readDocumentFile into decodeDocument, which checks the raw bytes, decodes them and builds
 * the entities through one record reader. Saving takes two calls: encodeDocument makes the bytes,
 * then writeDocumentBytes stores them. Failures come back as a status, and a failed load leaves
 * the caller's output untouched.
 */
#include "document/zkcfile.h"

#include "document/entityrecord.h"
#include "settings/atomicfile.h"

#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

std::function<void(const QJsonObject &)> documentExtendsReader = [](const QJsonObject &) {};
std::function<QJsonObject()> documentExtendsWriter = [] { return QJsonObject(); };

namespace {

// Walks the bytes without building anything: exactly one item, a map, no
// nesting past the limit, nothing after it. Qt's decoder recurses, so a
// stack of containers must be turned away before it sees them.
bool isOneShallowMap(const QByteArray &bytes)
{
    QCborStreamReader reader(bytes);
    if (reader.type() != QCborStreamReader::Map || !reader.enterContainer())
        return false;
    int depth = 1;
    while (depth > 0) {
        if (reader.lastError() != QCborError::NoError)
            return false;
        if (!reader.hasNext()) {
            if (!reader.leaveContainer())
                return false;
            --depth;
        } else if (reader.isContainer()) {
            // The outer map already counts as depth 1, so 256 nested containers pass and the 257th
            // is refused before it is entered.
            if (++depth > MaxDocumentNesting || !reader.enterContainer())
                return false;
        } else if (!reader.next()) {
            return false;
        }
    }
    // The walk stops where the map ends, so leftover bytes show up as an offset short of the size.
    return reader.lastError() == QCborError::NoError && reader.currentOffset() == bytes.size();
}

} // namespace

QString documentFileStatusText(KDocumentFileStatus status)
{
    switch (status) {
    case KDocumentFileStatus::Ok:
        return QStringLiteral("ok");
    case KDocumentFileStatus::CannotOpen:
        return QStringLiteral("cannot open the file");
    case KDocumentFileStatus::NotADocument:
        return QStringLiteral("not a document: the content is not one CBOR map");
    case KDocumentFileStatus::TooDeep:
        return QStringLiteral("entity records nested too deep");
    case KDocumentFileStatus::WriteFailed:
        return QStringLiteral("the file could not be written completely");
    }
    return {};
}

KDocumentFileStatus decodeDocument(const QByteArray &bytes, const QString &folder, KDocumentFileContent &out)
{
    if (!isOneShallowMap(bytes))
        return KDocumentFileStatus::NotADocument;
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError || !value.isMap())
        return KDocumentFileStatus::NotADocument;
    const QJsonObject object = value.toMap().toJsonObject();

    KDocumentFileContent content;
    KEntityRecordReader reader(folder);
    // A missing or non-array "ents" yields an empty array, and the document loads with no
    // entities.
    for (const QJsonValue &v : object.value("ents").toArray()) {
        KEntityPtr e = reader.read(v.toObject());
        // A refused record ends the whole load, whereas a null entity below only drops that one
        // record.
        if (reader.refused())
            return KDocumentFileStatus::TooDeep;
        if (!e)
            continue;
        content.entities.append(e);
        // Taken after the append, so numbering starts at 1 and skipped records leave no gap: if
        // the second of three is null, the others get 1 and 2.
        e->cutOrder = content.entities.size();
    }
    // The flag tells a missing key from an empty object. A value that is not an object still sets
    // it, next to an empty object.
    content.hasProcessParameter = object.contains("processParameter");
    content.processParameter = object.value("processParameter").toObject();
    content.hasExtends = object.contains("extends");
    content.extends = object.value("extends").toObject();
    out = content;
    return KDocumentFileStatus::Ok;
}

QByteArray encodeDocument(const KEntityList &entities, const QJsonObject &processParameter,
                          const QJsonObject &extends)
{
    QJsonArray ents;
    // List order becomes the cut order on the next load; cutOrder itself is not consulted here.
    for (const KEntityPtr &e : entities)
        ents.append(entityToJson(e));
    const QJsonObject object {{"ents", ents}, {"processParameter", processParameter}, {"extends", extends}};
    return QCborValue::fromJsonValue(object).toCbor();
}

KDocumentFileStatus readDocumentFile(const QString &path, KDocumentFileContent &out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return KDocumentFileStatus::CannotOpen;
    const QByteArray bytes = file.readAll();
    // readAll returns what it got before an error, so a partial read must be caught before
    // decoding.
    if (file.error() != QFileDevice::NoError)
        return KDocumentFileStatus::CannotOpen;
    return decodeDocument(bytes, QFileInfo(path).absolutePath(), out);
}

KDocumentFileStatus writeDocumentBytes(const QString &path, const QByteArray &bytes)
{
    switch (writeFileAtomically(path, bytes)) {
    case AtomicWriteStatus::Ok:
        return KDocumentFileStatus::Ok;
    case AtomicWriteStatus::CannotOpen:
        return KDocumentFileStatus::CannotOpen;
    case AtomicWriteStatus::WriteFailed:
        break;
    }
    return KDocumentFileStatus::WriteFailed;
}
