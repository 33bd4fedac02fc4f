// The settings pages' dialog copies: a page is loaded from its owners when its
// dialog opens and written back when the dialog saves. The owners reached so
// far are the ones pageOwner lists; the other services join it with their
// pages, and saveSetUp with their save steps.
#include "kaddnewfunction.h"

#include "devices/kdualplatform.h"
#include "motion/kwarning.h"

#include <QMetaProperty>

#include <cstring>

namespace {

QObject *pageOwner(const char *owner)
{
    if (std::strcmp(owner, "KDualPlatform") == 0)
        return KDualPlatform::ins();
    return nullptr;
}

// The bit of the page key among pageKeys; 0 for a key that names no page.
unsigned pageBit(const QString &type)
{
    for (int i = 0; i < KAddNewFunctionBase::pageCount; ++i) {
        if (type == QLatin1String(KAddNewFunctionBase::pageKeys[i]))
            return 1u << i;
    }
    return 0;
}

// Calls f(copy's property of the facade, owner) for each copy on the page
// whose owner is reached.
template<typename F> void forEachCopy(const QString &type, F f)
{
    const unsigned bit = pageBit(type);
    if (!bit)
        return;
    const QMetaObject &base = KAddNewFunctionBase::staticMetaObject;
    for (const KAddNewFunctionBase::PageCopy &copy : KAddNewFunctionBase::pageCopies) {
        if (!(copy.pages & bit))
            continue;
        if (QObject *owner = pageOwner(copy.owner))
            f(base.property(base.propertyOffset() + copy.property), owner, copy.ownerProperty);
    }
}

} // namespace

void KAddNewFunction::openWindowLoadSetUp(const QString &type)
{
    forEachCopy(type, [this](const QMetaProperty &copy, QObject *owner, const char *name) {
        copy.write(this, owner->property(name));
    });
    emit setUpLoaded(type);
}

void KAddNewFunction::saveSetUp(const QString &type)
{
    if (type != QLatin1String("dualPlatforms")) {
        qWarning("设置页 %s 还不能保存", qUtf8Printable(type));
        return;
    }
    forEachCopy(type, [this](const QMetaProperty &copy, QObject *owner, const char *name) {
        owner->setProperty(name, copy.read(this));
    });
    // A file that was not written is no success to report.
    if (KDualPlatform::ins()->saveSetup())
        KWarning::ins()->showNoticeMessage(QStringLiteral("双平台参数保存成功 "));
    else
        KWarning::ins()->showNoticeMessage(QStringLiteral("双平台参数保存失败"));
}
