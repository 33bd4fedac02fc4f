// The entries of the settings a running job reads again: they wait until the
// job has ended, its closing included; those an identification reads wait
// for it too, and for a travel and the automation, as the choice of table.

#include "facade/kaddnewfunction.h"

#include "cutting/jobreadsettings.h"
#include "cutting/kcutter.h"
#include "editor/kactiondispatch.h"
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

// What keeps row's entry waiting now: a job running or its thread still
// closing; for an identification's row also an identification, a travel
// and the automation, whose next cut reads the zero and the marks.
QString readerOf(const jobreads::Setting &row)
{
    const KCutter *cutter = KCutter::ins();
    if (row.reader == jobreads::Reader::Identification)
        return cutter->tableSwitchWaitsFor();
    const bool thread = cutter->jobThreadRunning();
    if (!thread && !cutter->isRunning())
        return QString();
    return thread && cutter->stopRequested() ? QStringLiteral("加工停止中") : QStringLiteral("加工中");
}

// True, logged with the reader's reason, while row's reader runs.
bool refusedWhileRead(const jobreads::Setting &row)
{
    const QString busy = readerOf(row);
    if (busy.isEmpty())
        return false;
    qWarning("%s，%s被拒绝", qUtf8Printable(busy), row.what);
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
    if (owner == "actionDispatch")
        return KActionDispatch::ins();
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
    if (!row || refusedWhileRead(*row))
        return false;
    return ownerOf(*row, this)->setProperty(row->name, value);
}

bool KAddNewFunction::runJobSetting(const QString &name, const QVariantList &args)
{
    const jobreads::Setting *row = rowOf(name, jobreads::Kind::Action);
    if (!row || refusedWhileRead(*row))
        return false;
    return invokeSlot(ownerOf(*row, this), row->name, args);
}

bool KAddNewFunction::readByJob(const QString &name) const
{
    return jobreads::find(name.toUtf8().constData()) != nullptr;
}

bool KAddNewFunction::readByIdentification(const QString &name) const
{
    const jobreads::Setting *row = jobreads::find(name.toUtf8().constData());
    return row && row->reader == jobreads::Reader::Identification;
}

bool KAddNewFunction::jobSettingRefused(const QString &name) const
{
    const jobreads::Setting *row = jobreads::find(name.toUtf8().constData());
    return row && refusedWhileRead(*row);
}
