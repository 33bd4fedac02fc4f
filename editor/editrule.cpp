/*
 * Decides whether the drawing may change at this moment, from the live machine states, the
 * published busy text and the operator's level. refusal() and toolRefusal() share running() and
 * differ in the identification test; allows() turns refusal() into a yes or no and logs the
 * reason, unless a ProgramEdit is alive. Nothing is cached here, so an answer holds only for the
 * moment of the call.
 */
#include "editor/editrule.h"

#include "devices/kdualplatform.h"
#include "settings/cuttersettings.h"
#include "settings/jobcontrol.h"
#include "vision/kvisionview.h"

#include <QDebug>

namespace editrule {

namespace {
// A count and not a flag, so that nested ProgramEdits keep the pass until the outermost one ends.
// It is per thread: an edit on another thread is still checked.
thread_local int programEdits = 0;
} // namespace

ProgramEdit::ProgramEdit()
{
    ++programEdits;
}

ProgramEdit::~ProgramEdit()
{
    --programEdits;
}

namespace {

// A job runs or closes, or the automation runs.
bool running(const KCutterBase &cutter, const QString &busy)
{
    // The interlock's published text beside the live states: a job's thread
    // still closing and the automation between two passes show only there.
    return cutter.isRunning() || JobControl::ins().jobThreadRunning() || KDualPlatform::ins()->isRunning()
        || busy == QLatin1String("加工中") || busy == QLatin1String("加工停止中")
        || busy == QLatin1String("交换台运行中");
}

} // namespace

// The first match wins: during a job at level 0 the answer is Running, not Level.
Refusal refusal()
{
    const KCutterBase &cutter = cutterSettings();
    const QString busy = cutter.machineBusy();
    if (running(cutter, busy))
        return Refusal::Running;
    if (KVisionView::ins()->isAutoMarkLoc() || busy == QLatin1String("自动识别中"))
        return Refusal::Identification;
    if (cutter.userPermission() <= 0)
        return Refusal::Level;
    return Refusal::None;
}

Refusal toolRefusal()
{
    const KCutterBase &cutter = cutterSettings();
    if (running(cutter, cutter.machineBusy()))
        return Refusal::Running;
    if (cutter.userPermission() <= 0)
        return Refusal::Level;
    return Refusal::None;
}

bool allows(const QString &what)
{
    if (programEdits > 0)
        return true;
    switch (refusal()) {
    case Refusal::None:
        return true;
    case Refusal::Running:
        qInfo("%s：系统正在运行过程中，不允许修改图纸", qUtf8Printable(what));
        break;
    case Refusal::Identification:
        qWarning("自动识别中，%s被拒绝", qUtf8Printable(what));
        break;
    case Refusal::Level:
        qInfo("%s：当前操作员权限不能修改图纸", qUtf8Printable(what));
        break;
    }
    return false;
}

bool allows(const char *what)
{
    return allows(QString::fromUtf8(what));
}

} // namespace editrule
