#include "kmccentrypoints.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMessageBox>

#include <dlfcn.h>
#include <mutex>

namespace {

std::mutex loaderMutex;

void defaultMessageBox(const QString &title, const QString &text)
{
    // A box needs the widgets application; without one the text goes to the log.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QMessageBox::warning(nullptr, title, text, QMessageBox::Ok);
    else
        qWarning().noquote() << text;
}

std::atomic<KMccMessageBox> messageBox {&defaultMessageBox};

template<class Fn> bool resolve(void *handle, std::atomic<Fn> &slot, const char *name)
{
    void *symbol = dlsym(handle, name);
    if (!symbol)
        return false;
    slot.store(reinterpret_cast<Fn>(symbol));
    return true;
}

} // namespace

KMccEntryPoints &mccEntryPoints()
{
    static KMccEntryPoints table;
    return table;
}

std::shared_mutex &mccUnloadLock()
{
    static std::shared_mutex lock;
    return lock;
}

void setMccMessageBox(KMccMessageBox box)
{
    messageBox.store(box ? box : &defaultMessageBox);
}

QString mccLibraryPath()
{
    QString folder;
    if (QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    else
        folder = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    return folder + QStringLiteral("/libmccdll.so");
}

int loadMccLibrary()
{
    std::lock_guard<std::mutex> guard(loaderMutex);
    KMccEntryPoints &t = mccEntryPoints();
    if (t.handle.load())
        return -2;
    const QByteArray path = QFile::encodeName(mccLibraryPath());
    // An absolute path: dlopen never searches for it.
    void *handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        messageBox.load()(QString(), QStringLiteral("mccdll.dll加载失败 "));
        return -1;
    }
    t.handle.store(handle);
    // Resolved in order; the first missing name stops the loader.
    bool ok = true;
#define KMCC_RESOLVE(name) ok = ok && resolve(handle, t.name, #name);
    KMCC_ENTRY_POINTS(KMCC_RESOLVE)
#undef KMCC_RESOLVE
    // A missing name leaves the library loaded with the names resolved so far.
    return ok ? 0 : -1;
}

void unloadMccLibrary()
{
    std::lock_guard<std::mutex> guard(loaderMutex);
    std::unique_lock<std::shared_mutex> noCalls(mccUnloadLock());
    KMccEntryPoints &t = mccEntryPoints();
    void *handle = t.handle.exchange(nullptr);
    if (!handle)
        return;
        // Forget the names too: a pointer into an unmapped library must not be called.
#define KMCC_FORGET(name) t.name = nullptr;
    KMCC_ENTRY_POINTS(KMCC_FORGET)
#undef KMCC_FORGET
    dlclose(handle);
}
