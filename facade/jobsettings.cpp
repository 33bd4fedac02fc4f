// The entries of the settings a running job reads again: they wait until the
// job has ended, its closing included.

#include "facade/kaddnewfunction.h"

#include "cutting/jobreadsettings.h"
#include "cutting/kcutter.h"
#include "settings/kusersetting.h"
#include "vision/kcontourview.h"
#include "vision/kvisionview.h"

#include <QMetaMethod>

#include <array>

namespace {

const jobreads::Setting *rowOf(const QString &name, jobreads::Kind kind)
{
    const jobreads::Setting *row = jobreads::find(name.toUtf8().constData());
    if (!row || row->kind != kind) {
        qWarning("%s 不是加工读取的设置", qUtf8Printable(name));
        return nullptr;
    }
    return row;
}

// True, logged, while a job runs or its thread still closes.
bool refusedDuringJob(const jobreads::Setting &row)
{
    const KCutter *cutter = KCutter::ins();
    const bool thread = cutter->jobThreadRunning();
    if (!thread && !cutter->isRunning())
        return false;
    qWarning("%s，%s被拒绝", thread && cutter->stopRequested() ? "加工停止中" : "加工中", row.what);
    return true;
}

QObject *ownerOf(const jobreads::Setting &row, QObject *facade)
{
    const QByteArray owner(row.owner);
    if (owner == "visionView")
        return KVisionView::ins();
    if (owner == "contourView")
        return KContourView::ins();
    if (owner == "userSetting")
        return KUserSetting::ins();
    return facade;
}

// The slot name of target called with args, each converted to its parameter's type.
bool invokeSlot(QObject *target, const char *name, QVariantList args)
{
    const QMetaObject *meta = target->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != name || method.parameterCount() != args.size() || args.size() > 10)
            continue;
        std::array<QGenericArgument, 10> passed;
        for (int a = 0; a < args.size(); ++a) {
            if (!args[a].convert(method.parameterType(a)))
                return false;
            passed[size_t(a)] = QGenericArgument(args[a].typeName(), args[a].constData());
        }
        return method.invoke(target, Qt::DirectConnection, passed[0], passed[1], passed[2], passed[3], passed[4],
                             passed[5], passed[6], passed[7], passed[8], passed[9]);
    }
    return false;
}

} // namespace

bool KAddNewFunction::setJobSetting(const QString &name, const QVariant &value)
{
    const jobreads::Setting *row = rowOf(name, jobreads::Kind::Property);
    if (!row || refusedDuringJob(*row))
        return false;
    return ownerOf(*row, this)->setProperty(row->name, value);
}

bool KAddNewFunction::runJobSetting(const QString &name, const QVariantList &args)
{
    const jobreads::Setting *row = rowOf(name, jobreads::Kind::Action);
    if (!row || refusedDuringJob(*row))
        return false;
    return invokeSlot(ownerOf(*row, this), row->name, args);
}

bool KAddNewFunction::readByJob(const QString &name) const
{
    return jobreads::find(name.toUtf8().constData()) != nullptr;
}
