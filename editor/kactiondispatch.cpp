/*
 * Serves as the editor's undo stack and holds the state shared around it: the current operation,
 * the per-layer lists and the display process. undo, redo and setIndex ask the edit rule before
 * they move the stack, and the layer lists are read as copies and replaced as a whole. init()
 * loads the setup first and connects the signals after it. The watch on the edit rule's sources is
 * connected once, by whichever of init, drawingEditable and toolsUsable runs first.
 */
#include "editor/kactiondispatch.h"

#include "document/entityrecord.h"
#include "document/explode.h"
#include "document/kdocument.h"
#include "devices/editorreset.h"
#include "devices/kdualplatform.h"
#include "editor/editrule.h"
#include "editor/kcursefilecommands.h"
#include "editor/kdrawingview.h"
#include "editor/kmainsettingsfile.h"
#include "motion/kmotionmanager.h"
#include "settings/applicationthread.h"
#include "settings/cuttersettings.h"
#include "settings/kdeviceconfig.h"
#include "settings/kusersetting.h"
#include "vision/kvisionview.h"

#include <QJsonDocument>

namespace {

const QString SelectOperation = QStringLiteral("select");

// Six decimals are written, so -2000 for I113 gives "I113=-2000.000000".
QString limitCommand(const char *name, double counts)
{
    return QString::asprintf("%s=%lf", name, counts);
}

// Returns true only if the stored list was replaced. A refused length or an equal list gives
// false, and the setters then emit no change signal.
template<typename T>
bool storeLayerList(settingsstore::Mutex &mutex, QList<T> &stored, const QList<T> &value,
                    const char *property)
{
    if (!settingsstore::acceptLength(property, value.size(), KActionDispatch::LayerCount))
        return false;
    return settingsstore::replaceIfChanged(mutex, stored, value);
}

} // namespace

KActionDispatch::KActionDispatch(QObject *parent)
    : QUndoStack(parent)
    , m_currentOperation(SelectOperation)
{
    // Qt accepts an undo limit only while the stack is empty, so it has to be set here, before any
    // push.
    setUndoLimit(UndoLimit);
    for (int i = 0; i < LayerCount; ++i) {
        m_layerFrozen.append(false);
        m_layerVisible.append(true);
        m_layerColor.append(KEntity::layerColor(i));
    }
}

KActionDispatch *KActionDispatch::ins()
{
    // The static is initialised once, even when several threads make the first call together. The
    // object is never deleted here.
    static KActionDispatch *dispatch = onApplicationThread(new KActionDispatch);
    return dispatch;
}

// Only emits the signal; unlike KActionDispatch::reset it leaves the current operation, the flags
// and the view's values alone.
void resetEditorOperation()
{
    emit KActionDispatch::ins()->notifyReset();
}

QList<bool> KActionDispatch::layerFrozen() const
{
    // The caller gets a copy taken under the lock; changing it has no effect until it is handed to
    // the setter.
    return settingsstore::lockedCopy(m_layerFrozenLock, m_layerFrozen);
}

void KActionDispatch::set_layerFrozen(const QList<bool> &value)
{
    if (storeLayerList(m_layerFrozenLock, m_layerFrozen, value, "layerFrozen"))
        emit layerFrozenChanged();
}

QList<bool> KActionDispatch::layerVisible() const
{
    return settingsstore::lockedCopy(m_layerVisibleLock, m_layerVisible);
}

void KActionDispatch::set_layerVisible(const QList<bool> &value)
{
    if (storeLayerList(m_layerVisibleLock, m_layerVisible, value, "layerVisible"))
        emit layerVisibleChanged();
}

QList<QColor> KActionDispatch::layerColor() const
{
    return settingsstore::lockedCopy(m_layerColorLock, m_layerColor);
}

void KActionDispatch::set_layerColor(const QList<QColor> &value)
{
    if (storeLayerList(m_layerColorLock, m_layerColor, value, "layerColor"))
        emit layerColorChanged();
}

QVariantList KActionDispatch::layerColorList() const
{
    QVariantList out;
    for (const QColor &c : layerColor())
        out.append(c);
    return out;
}

void KActionDispatch::set_layerColorList(const QVariantList &value)
{
    QList<QColor> colors;
    // A value that is no colour becomes an invalid QColor instead of being skipped, so the later
    // colours keep their layer positions.
    for (const QVariant &v : value)
        colors.append(v.value<QColor>());
    set_layerColor(colors);
}

void KActionDispatch::init()
{
    m_displayProcess.setProgram(QString::fromLatin1(DisplayProgram));
    // When nothing could be loaded, the values now in memory are written out as the setup.
    if (!loadSetup())
        saveSetup();
    // Queued, so the slot runs on this object's thread even when another thread emits. Unique, so
    // a second init() does not make the slot take the same raw pointer twice.
    connect(this, &KActionDispatch::notifyAddEntity, this, &KActionDispatch::slotAddEntity,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(this, &QUndoStack::indexChanged, this, &KActionDispatch::undoStackindexChanged,
            Qt::UniqueConnection);
    // exchange returns the old value, so only the first caller sees false and connects, even if
    // two threads arrive together.
    if (!m_editRuleWatched.exchange(true))
        watchEditRule();
}

// Connects signals directly to the signal drawingEditableChanged, which carries no answer; a
// listener has to read drawingEditable() again.
void KActionDispatch::watchEditRule()
{
    // What the edit rule reads; each change announced on the window's thread.
    const auto editRuleSource = &KActionDispatch::drawingEditableChanged;
    KCutterBase *cutter = &cutterSettings();
    connect(cutter, &KCutterBase::isRunningChanged, this, editRuleSource, Qt::UniqueConnection);
    connect(cutter, &KCutterBase::machineBusyChanged, this, editRuleSource, Qt::UniqueConnection);
    connect(cutter, &KCutterBase::userPermissionChanged, this, editRuleSource, Qt::UniqueConnection);
    connect(KDualPlatform::ins(), &KDualPlatform::isRunningChanged, this, editRuleSource, Qt::UniqueConnection);
    connect(KVisionView::ins(), &KVisionView::isAutoMarkLocChanged, this, editRuleSource, Qt::UniqueConnection);
}

bool KActionDispatch::drawingEditable()
{
    // A window loaded before the start-up's init reads it first.
    if (!m_editRuleWatched.exchange(true))
        watchEditRule();
    return editrule::refusal() == editrule::Refusal::None;
}

// An identification alone leaves this true while drawingEditable() is false.
bool KActionDispatch::toolsUsable()
{
    if (!m_editRuleWatched.exchange(true))
        watchEditRule();
    return editrule::toolRefusal() == editrule::Refusal::None;
}

void KActionDispatch::undo()
{
    if (editrule::allows("撤销"))
        QUndoStack::undo();
}

void KActionDispatch::redo()
{
    if (editrule::allows("重做"))
        QUndoStack::redo();
}

void KActionDispatch::setIndex(int idx)
{
    // A jump to where the stack stands changes nothing.
    const int to = qBound(0, idx, count());
    // idx is bounded first: with 5 steps a request for 9 becomes 5, and if the stack already
    // stands at 5 the rule is not asked and nothing is logged. The direction of the move decides
    // whether a refusal is reported under undo's or redo's name.
    if (to != index() && editrule::allows(to < index() ? "撤销" : "重做"))
        QUndoStack::setIndex(to);
}

void KActionDispatch::deInit()
{
    saveSetup();
}

bool KActionDispatch::loadSetup()
{
    return KMainSettingsFile::loadSetup();
}

bool KActionDispatch::saveSetup()
{
    return KMainSettingsFile::saveSetup();
}

void KActionDispatch::saveOneLayerCurse(int layerIndex)
{
    cursefile::saveOneLayerCurse(layerIndex);
}

void KActionDispatch::loadOneLayerCurse(int layerIndex)
{
    cursefile::loadOneLayerCurse(layerIndex);
}

// Has three outcomes. While a polyline is drawn only the signal goes out and the tool stays
// active. With "select" current, the selection and cut marks are cleared. Any other operation ends
// and "select" takes its place.
void KActionDispatch::reset()
{
    const QString operation = currentOperation();
    if (operation == QLatin1String("drawPolyline")) {
        emit notifyReset();
        return;
    }
    KDrawingView *view = KDrawingView::ins();
    if (operation == QLatin1String("drag")) {
        view->set_dragX(0);
        view->set_dragY(0);
    } else if (operation == QLatin1String("setEntityOrder")) {
        view->set_jumplineVisible(false);
        view->set_orderVisible(false);
        // With false this clears the order marks only; the switch to "select" follows below.
        setAllEntityUnManualSort(false);
    }
    // The flags are written directly and no record is pushed, so undo does not bring the selection
    // or the cut marks back. An empty document returns early and sends neither signal.
    if (operation == SelectOperation) {
        const KEntityList all = KDocument::ins()->entities();
        if (all.isEmpty())
            return;
        for (const KEntityPtr &e : all) {
            e->setFlag(KEntity::Selected, false);
            for (const KEntityPtr &piece : explodeEntity(e, false, false))
                piece->setFlag(KEntity::AlreadyCut, false);
        }
        emit view->notifyUpdate();
        emit notifyReset();
        return;
    }
    set_currentOperation(SelectOperation);
    emit view->notifyDrawInfo(QStringLiteral("取消"));
    emit notifyReset();
}

void KActionDispatch::printData()
{
    for (const KEntityPtr &e : KDocument::ins()->selectedEntities())
        qInfo("%s", QJsonDocument(entityToJson(e)).toJson(QJsonDocument::Compact).constData());
}

void KActionDispatch::openKVHProcess()
{
    // A process that is still starting counts as running too, so a quick second call does not
    // launch another.
    if (m_displayProcess.state() != QProcess::NotRunning)
        return;
    // Covers a call made before init() has set the program.
    if (m_displayProcess.program().isEmpty())
        m_displayProcess.setProgram(QString::fromLatin1(DisplayProgram));
    m_displayProcess.open(QIODevice::ReadWrite);
}

// Sends all four limits in either case, so switching off overwrites every value that switching on
// had set.
void KActionDispatch::setSoftLimit(bool isLimit)
{
    QStringList commands;
    if (isLimit) {
        const KDeviceConfig *c = KDeviceConfig::ins();
        const QList<double> scale = c->countPerUnit(); // counts per mm of each motor
        // Entry 0 is not used here. value() gives 0 for a missing entry instead of failing, which
        // makes both limits of that motor 0.
        const double k1 = scale.value(1), k2 = scale.value(2);
        // For either sign of the scale the "13" value is the lower limit.
        commands << limitCommand("I113", (k1 < 0 ? c->cutRangeRight() : c->cutRangeLeft()) * k1)
                 << limitCommand("I114", (k1 < 0 ? c->cutRangeLeft() : c->cutRangeRight()) * k1)
                 << limitCommand("I213", (k2 < 0 ? c->cutRangeTop() : c->cutRangeBottom()) * k2)
                 << limitCommand("I214", (k2 < 0 ? c->cutRangeBottom() : c->cutRangeTop()) * k2);
    } else {
        commands << QStringLiteral("I113=0") << QStringLiteral("I114=0") << QStringLiteral("I213=0")
                 << QStringLiteral("I214=0");
    }
    // The commands go out one at a time in list order, and their replies are not examined.
    for (const QString &command : qAsConst(commands))
        KMotionManager::ins()->getResponse(command);
}

// Takes ownership of the raw pointer: the emitter must not delete it or send it a second time. No
// undo record is pushed here.
void KActionDispatch::slotAddEntity(void *pEntity)
{
    if (!pEntity)
        return;
    KDocument::ins()->addEntity(KEntityPtr(static_cast<KEntity *>(pEntity)));
}

void KActionDispatch::undoStackindexChanged()
{
    // Set on each move of the index, whether by a push, an undo or a redo; nothing here sets it
    // back.
    set_undoStackChange(true);
}

void KActionDispatch::setAllEntityUnManualSort(bool isManualSorts)
{
    KDrawingView *view = KDrawingView::ins();
    // Only true switches the operation and shows the order display. With false the caller has to
    // restore both, as reset() does.
    if (isManualSorts) {
        emit view->notifyDrawInfo(QStringLiteral("手动设置序号：第一个序号为1"));
        KUserSetting::ins()->set_manualOrderIndex(1);
        view->set_jumplineVisible(true);
        view->set_orderVisible(true);
        set_currentOperation(QStringLiteral("setEntityOrder"));
        emit view->notifyUpdate();
    }
    // Runs in both cases: the selection of the cut entities is dropped on entering and on leaving,
    // and only the awaiting mark follows the argument.
    for (const KEntityPtr &e : KDocument::ins()->cutEntities()) {
        e->setFlag(KEntity::Selected, false);
        e->setFlag(KEntity::AwaitingOrder, isManualSorts);
    }
}
