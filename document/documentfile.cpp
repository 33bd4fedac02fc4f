/*
 * Opens, reads and saves drawings, choosing the DXF or ZKC path by the file name's suffix. Opening
 * decodes into local variables first, and a failed read returns before the document singleton is
 * changed. After a good read the layer names are reset, then the drawing is replaced, then for ZKC
 * the process parameters and job options are taken over. Saving runs the other way: it collects
 * the live entities and settings, encodes them and hands back a status, which becomes the log line
 * and the reason text.
 */
#include "document/documentfile.h"

#include "document/dxfexport.h"
#include "document/dxfimport.h"
#include "document/kdocument.h"
#include "document/zkcfile.h"
#include "settings/cuttersettings.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("KDocument", text);
}

bool hasSuffix(const QString &path, const char *suffix)
{
    return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

// The job options of the user settings; each is stored only on a change,
// so that only real changes notify.
void readExtends(const QJsonObject &extends)
{
    // A missing key or a value of another type falls back to false or 0, so a partial object
    // resets the options it does not name.
    KUserSetting *s = KUserSetting::ins();
    s->set_isCutCube(extends.value("isCutCube").toBool(false));
    s->set_cubeHalfType(extends.value("cubeHalfType").toBool(false));
    s->set_cubeRadius(extends.value("cubeRadius").toDouble(0));
}

// The keys must match those in readExtends, or an option falls back to its default on reopening.
QJsonObject writeExtends()
{
    const KUserSetting *s = KUserSetting::ins();
    return {
        {"isCutCube", s->isCutCube()}, {"cubeHalfType", s->cubeHalfType()}, {"cubeRadius", s->cubeRadius()}};
}

// Installs a hook for one scope and puts the do-nothing one back.
template<class Hook> class ScopedHook
{
public:
    ScopedHook(Hook &hook, Hook real, Hook idle)
        : m_hook(hook)
        , m_idle(std::move(idle))
    {
        m_hook = std::move(real);
    }
    ~ScopedHook() { m_hook = m_idle; }

private:
    // Held by reference, so the hook must outlive this object.
    Hook &m_hook;
    Hook m_idle;
};

// Call this only after the file was read: the old drawing is cleared before the first new entity
// is added, and an empty list leaves an empty drawing.
void replaceDrawing(const QString &path, const KEntityList &entities)
{
    KDocument *doc = KDocument::ins();
    cutterSettings().set_fileUrl(path);
    doc->clear();
    for (const KEntityPtr &e : entities)
        doc->addEntity(e);
}

// The DXF layer names go into the drawing's layer table, a fresh one when asked.
bool readDxfEntities(const QString &path, bool freshLayerNames, KEntityList &entities)
{
    KDxfImport receiver;
    if (!readDxfFile(path, receiver))
        return false;
    KDocument *doc = KDocument::ins();
    // Must stay between the read and finish(): earlier, a failed read would lose the names; later,
    // it would wipe those finish() has just looked up for the new entities.
    if (freshLayerNames)
        doc->clearLayerNames();
    entities = receiver.finish([doc](const QString &name) { return doc->layerIndex(name); });
    return true;
}

bool readZkc(const QString &path, KDocumentFileContent &content)
{
    const KDocumentFileStatus status = readDocumentFile(path, content);
    if (status != KDocumentFileStatus::Ok) {
        qWarning().noquote() << path << documentFileStatusText(status);
        return false;
    }
    return true;
}

bool openDxf(const QString &path)
{
    KEntityList entities;
    if (!readDxfEntities(path, true, entities))
        return false;
    replaceDrawing(path, entities);
    return true;
}

bool openZkc(const QString &path)
{
    KDocumentFileContent content;
    if (!readZkc(path, content))
        return false;
    KDocument::ins()->clearLayerNames();
    replaceDrawing(path, content.entities);
    // A file without this part leaves the current parameters in force.
    if (content.hasProcessParameter)
        KProcessParameter::ins()->fromJson(content.processParameter);
    if (content.hasExtends) {
        using Reader = std::function<void(const QJsonObject &)>;
        ScopedHook<Reader> hook(documentExtendsReader, readExtends, [](const QJsonObject &) {});
        documentExtendsReader(content.extends);
    }
    return true;
}

KDocumentFileStatus saveZkc(const QString &path)
{
    QJsonObject extends;
    {
        using Writer = std::function<QJsonObject()>;
        // The inner block puts the idle writer back before encoding starts; extends is declared
        // outside it to outlive the hook.
        ScopedHook<Writer> hook(documentExtendsWriter, writeExtends, [] { return QJsonObject(); });
        extends = documentExtendsWriter();
    }
    // Every layer, layer 0 included, in cut order; the live entities take
    // the numbers 1 .. n they are written with.
    const KEntityList entities = KDocument::ins()->orderedEntities();
    return writeDocumentBytes(path, encodeDocument(entities, KProcessParameter::ins()->toJson(), extends));
}

} // namespace

bool openDocument(const QString &path)
{
    qInfo().noquote() << tr("打开文件") + path;
    // Stays false for an unknown suffix, so "a.txt" ends in the same failure message as an
    // unreadable file.
    bool opened = false;
    if (hasSuffix(path, ".dxf"))
        opened = openDxf(path);
    else if (hasSuffix(path, ".zkc"))
        opened = openZkc(path);
    if (!opened)
        qWarning().noquote() << tr("打开文件失败");
    return opened;
}

bool readDocumentEntities(const QString &path, KEntityList *entities)
{
    bool read = false;
    if (hasSuffix(path, ".dxf")) {
        read = readDxfEntities(path, false, *entities);
    } else if (hasSuffix(path, ".zkc")) {
        KDocumentFileContent content;
        read = readZkc(path, content);
        if (read)
            *entities = content.entities;
    }
    if (!read)
        qWarning().noquote() << tr("打开文件失败");
    return read;
}

bool saveDocument(const QString &path, QString *why)
{
    // The starting value sends a name with neither suffix into the failure branch below, where the
    // reason already set takes precedence over the status.
    KDocumentFileStatus status = KDocumentFileStatus::CannotOpen;
    QString reason;
    if (hasSuffix(path, ".zkc"))
        status = saveZkc(path);
    else if (hasSuffix(path, ".dxf"))
        status = writeDxfFile(path, KDocument::ins()->entities(), KUserSetting::ins()->splineToPolylineTol());
    else
        reason = tr("文件名须以 .zkc 或 .dxf 结尾");
    if (status != KDocumentFileStatus::Ok) {
        if (reason.isEmpty())
            reason = status == KDocumentFileStatus::CannotOpen ? tr("文件或文件夹不可写") : tr("未能写完整个文件");
        qWarning().noquote() << tr("保存文件失败");
        if (why)
            *why = reason;
        return false;
    }
    qInfo().noquote() << tr("保存成功");
    return true;
}
