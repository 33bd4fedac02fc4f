// Mark groups: the per-group and per-mark lists that the job thread and
// vision read, the slots that assign groups and bind contour models to marks,
// and the vision view's two measuring points.

#include "editor/editrule.h"
#include "facade/kaddnewfunction.h"

#include "cutting/kcutter.h"
#include "document/kdocument.h"
#include "editor/kactiondispatch.h"
#include "editor/kmarknumbers.h"
#include "editor/kdrawingview.h"
#include "vision/kcontourview.h"
#include "vision/kvisionview.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int lastUiGroup = 196; // the dialog's highest group number
constexpr double keepMeasuredTol = 0.01; // mm, a mark moved less keeps its measured position

// Group 0 passes as well: undoGroup puts entities there to take them out of their group.
bool validGroup(int id)
{
    return id >= 0 && id < MarkGroupCount;
}

// Clones of entities with group id, unselected; only those whose id changes.
void regroup(const KEntityList &entities, int id, KEntityList &before, KEntityList &after)
{
    for (const KEntityPtr &e : entities) {
        // An entity already in the group stays out of both lists, so a call that changes nothing
        // leaves them empty and the callers push no edit.
        if (e->groupId() == id)
            continue;
        // The change is made on a clone because the original goes into before as the state the
        // edit replaces. Both lists grow together, so before[i] and after[i] are the same entity.
        KEntityPtr copy = e->clone();
        copy->setFlag(KEntity::Selected, false);
        copy->setGroupId(id);
        before << e;
        after << copy;
    }
}

} // namespace

// All five lists are copied under one lock, so counts, indexes and points belong to the same
// rebuild. Reading the properties one after another could mix the lists of two rebuilds.
KAddNewFunction::MarkLists KAddNewFunction::markSnapshot()
{
    settingsstore::Lock lock(markDisplayMutex);
    return {groupN(), markGroupN(), markIndexs(), theoryNew(), actualNew()};
}

// Rebuilds the flat mark lists from the drawing. Marks of groups 0, 0, 2 give groups {0, 2},
// counts {2, 1} and indexes {0, 1, 0}; theory and actual hold one point for each mark in the same
// order.
void KAddNewFunction::resetMarkDisplay()
{
    int outside = 0;
    const KEntityList marks = marksInListOrder(KDocument::ins()->markedEntities(), &outside);
    if (outside > 0)
        qWarning("%d 个Mark点的组号不在 0-199 之内，未计入分组", outside);
    {
        // Held from the reading of the old lists to the writing of the new ones. Otherwise a
        // position that setMarkActual stores in between would be overwritten and lost.
        settingsstore::Lock lock(markDisplayMutex);
        const QList<QPointF> oldTheory = theoryNew();
        const QList<QPointF> oldActual = actualNew();

        QList<int> groups, counts, indexes;
        QList<QPointF> theory;
        for (const KEntityPtr &mark : marks) {
            const int g = mark->groupId();
            // Only the last group is compared, so the marks of a group must stand next to each
            // other in marks; a scattered group would be entered twice.
            if (groups.isEmpty() || groups.last() != g) {
                groups << g;
                counts << 0;
            }
            // The count before the increment is the mark's index within its group, starting at 0.
            indexes << counts.last()++;
            theory << mark->boundingRect().center();
        }

        // A mark whose drawing position did not move keeps what was measured for it.
        QList<QPointF> actual = theory;
        if (!oldTheory.isEmpty()) {
            for (int i = 0; i < theory.size(); ++i) {
                // Old marks are matched by position, not by index, so measured values survive when
                // marks are added, removed or regrouped. X and Y are tested separately: a mark
                // shifted by 0.005 mm in both keeps its value, one shifted by 0.02 mm in X starts
                // again from its drawing position. The first old mark that fits wins.
                for (int j = 0; j < oldTheory.size() && j < oldActual.size(); ++j) {
                    if (std::fabs(theory[i].x() - oldTheory[j].x()) < keepMeasuredTol &&
                        std::fabs(theory[i].y() - oldTheory[j].y()) < keepMeasuredTol) {
                        actual[i] = oldActual[j];
                        break;
                    }
                }
            }
        }

        set_markGroupN(counts);
        set_groupN(groups);
        // The vision dialog redraws its rows on every rebuild, changed or not.
        if (markIndexs() == indexes)
            emit markIndexsChanged();
        else
            set_markIndexs(indexes);
        if (theoryNew() == theory)
            emit theoryNewChanged();
        else
            set_theoryNew(theory);
        set_actualNew(actual);
        // With no marks left the groups may have been empty before too, so the signal is sent
        // explicitly.
        if (marks.isEmpty())
            emit groupNChanged();
    }
    // Sent after the block above has released the lock, so the redraw does not hold up threads
    // that wait for the lists.
    emit notifyDrawGroup();
}

// markIndex counts through the whole flat list, not within a group: with counts {2, 1} the only
// mark of the second group has index 2. A rebuild may have shortened the list since the caller
// took its index, hence the range check and the result.
bool KAddNewFunction::setMarkActual(int markIndex, const QPointF &actual)
{
    settingsstore::Lock lock(markDisplayMutex);
    QList<QPointF> list = actualNew();
    if (markIndex < 0 || markIndex >= list.size()) {
        qInfo("Mark点序号 %d 超出范围（共 %d 个），实际坐标未写入", markIndex, int(list.size()));
        return false;
    }
    list[markIndex] = actual;
    set_actualNew(list);
    return true;
}

// These lists are indexed by the group number itself, not by the group's place in groupN.
bool KAddNewFunction::setGroupOneMark(int group, int method, double angle, double offsetX, double offsetY,
                                      const QPointF &theory)
{
    settingsstore::Lock lock(markDisplayMutex);
    if (!validGroup(group)) {
        qInfo("组号 %d 超出范围，单点定位结果未写入", group);
        return false;
    }
    QList<int> methods = specialIdentifyMethod();
    QList<double> angles = specialangle(), xs = specialOffsetX(), ys = specialOffsetY();
    QList<QPointF> theories = specialTheory();
    // All five sizes are checked before anything is written, so a short list leaves every one of
    // them unchanged and they stay in step.
    if (group >= methods.size() || group >= angles.size() || group >= xs.size() || group >= ys.size() ||
        group >= theories.size()) {
        qInfo("组号 %d 超出单点定位列表，结果未写入", group);
        return false;
    }
    methods[group] = method;
    angles[group] = angle;
    xs[group] = offsetX;
    ys[group] = offsetY;
    theories[group] = theory;
    set_specialIdentifyMethod(methods);
    set_specialangle(angles);
    set_specialOffsetX(xs);
    set_specialOffsetY(ys);
    set_specialTheory(theories);
    return true;
}

// Computed from the theory points, not from the present actual ones: repeated calls do not add up,
// and measured values are replaced. Theory (10, 5) with d (0.5, -0.2) gives (10.5, 4.8) whatever
// was there before.
bool KAddNewFunction::shiftMarkActuals(const QPointF &d)
{
    settingsstore::Lock lock(markDisplayMutex);
    const QList<QPointF> theory = theoryNew();
    QList<QPointF> actual = actualNew();
    if (theory.size() != actual.size()) {
        qInfo("理论值 %d 个与实际值 %d 个不一致，实际坐标未平移", int(theory.size()), int(actual.size()));
        return false;
    }
    for (int i = 0; i < actual.size(); ++i)
        actual[i] = theory.at(i) + d;
    set_actualNew(actual);
    return true;
}

// Writes the flag alone; the group's method, angle and offsets go in separately through
// setGroupOneMark.
bool KAddNewFunction::setGroupPlacedByOneMark(int group, bool placed)
{
    settingsstore::Lock lock(markDisplayMutex);
    QList<bool> oneMark = specialIdentify();
    if (!validGroup(group) || group >= oneMark.size()) {
        qInfo("组号 %d 超出范围，单点定位标记未写入", group);
        return false;
    }
    oneMark[group] = placed;
    set_specialIdentify(oneMark);
    return true;
}

void KAddNewFunction::setMarkGroupIndex(int value)
{
    if (!editrule::allows("分组"))
        return;
    const KEntityList selection = KDocument::ins()->selectedEntities();
    if (selection.isEmpty()) {
        qInfo("请选择图形");
        return;
    }
    if (!validGroup(value)) {
        qInfo("组号 %d 超出范围 0-199，未分组", value);
        return;
    }
    KEntityList before, after;
    regroup(selection, value, before, after);
    if (!before.isEmpty())
        pushEdit(before, after, QStringLiteral("setLayerIndex"));
    // Must follow the push, since the lists are rebuilt from the marks in the drawing.
    resetMarkDisplay();
}

void KAddNewFunction::setMoreMarkGroup()
{
    // The sign is dropped and the number brought into 1 to 196: -5 becomes 5, 0 becomes 1, 250
    // becomes 196. The result is stored back before use, so the property shows the group really
    // assigned.
    int n = std::abs(initmoreGroupN());
    if (n <= 0)
        n = 1;
    else if (n > lastUiGroup)
        n = lastUiGroup;
    set_initmoreGroupN(n);
    setMarkGroupIndex(n);
}

// A nonzero model takes the whole drawing, 0 only the selection. Ungrouping is a move to group 0,
// pushed as an edit like any other regrouping.
void KAddNewFunction::undoGroup(int model)
{
    if (!editrule::allows(model != 0 ? "删除所有分组" : "删除选中分组"))
        return;
    KDocument *doc = KDocument::ins();
    const KEntityList entities = model != 0 ? doc->entities() : doc->selectedEntities();
    KEntityList before, after;
    regroup(entities, 0, before, after);
    if (!before.isEmpty())
        pushEdit(before, after, QStringLiteral("undoGroup"));
    resetMarkDisplay();
}

void KAddNewFunction::undo_redoMark()
{
    // Follows the undo or redo just pressed: where the rule refused it, the
    // marks are as they were and the lists an identification measures stay.
    if (editrule::refusal() != editrule::Refusal::None)
        return;
    if (KDocument::ins()->markedEntities().size() != theoryNew().size())
        resetMarkDisplay();
}

void KAddNewFunction::setAllMarkUnselect()
{
    // The flag is changed on the entities themselves, without clones or a pushed edit, so this
    // makes no undo step.
    for (const KEntityPtr &mark : KDocument::ins()->markedEntities())
        mark->setFlag(KEntity::Selected, false);
    emit KActionDispatch::ins()->notifyReset();
}

// Asks the drawing rather than groupN, so the answer does not depend on when the lists were last
// rebuilt.
bool KAddNewFunction::checkGroupExistMark(int GP)
{
    for (const KEntityPtr &mark : KDocument::ins()->markedEntities()) {
        if (mark->groupId() == GP)
            return true;
    }
    return false;
}

void KAddNewFunction::selectCut(bool cutFlag)
{
    const KEntityList selection = KDocument::ins()->selectedEntities();
    // A running job cuts by this flag: it is an edit of the drawing.
    if (selection.isEmpty() || !editrule::allows(cutFlag ? "设置选中图形为加工" : "设置选中图形为不加工"))
        return;
    // An entity drawn in its layer's colour is one to be cut; white ones are not.
    for (const KEntityPtr &e : selection)
        e->setFlag(KEntity::LayerColour, cutFlag);
    emit KDrawingView::ins()->notifyUpdate();
}

void KAddNewFunction::updateModelNumb()
{
    const QStringList names = KContourView::ins()->contourNames();
    if (names.isEmpty()) {
        set_modelNumb({});
        return;
    }
    const QString current = KContourView::ins()->currentName();
    QList<int> numbers;
    for (const KEntityPtr &mark : KDocument::ins()->markedEntities()) {
        const QString name = mark->markName();
        // With names {A, B} and B current, a mark named A gets 0 and an unnamed one 1. A name no
        // longer stored gives -1 from indexOf, which is raised to 0, the first model.
        numbers << std::max(0, int(names.indexOf(name.isEmpty() ? current : name)));
    }
    set_modelNumb(numbers);
    // Follows the drawing and the models, pressed by nobody: the names are
    // written back only where an edit may run now, and a refusal says nothing.
    if (editrule::refusal() == editrule::Refusal::None)
        setMarkModel();
}

namespace {

// Marks may be bound to models of their own: user models, binding on, models stored.
bool bindingActive(const QStringList &names)
{
    const KVisionView *view = KVisionView::ins();
    return !names.isEmpty() && view->typeIndex() == UserModelType && view->useMuiltModel();
}

} // namespace

void KAddNewFunction::setCurrentModelN(int allMarkIndex, int modelIndex)
{
    const QStringList names = KContourView::ins()->contourNames();
    if (!bindingActive(names))
        return;
    // The number list comes from updateModelNumb; until that has filled it, every index is refused
    // here.
    QList<int> numbers = modelNumb();
    if (allMarkIndex < 0 || allMarkIndex >= numbers.size() || modelIndex < 0 || modelIndex >= names.size()) {
        qInfo("Mark点 %d 或模型 %d 超出范围，未绑定模型", allMarkIndex, modelIndex);
        return;
    }
    // Refused before the number changes: an identification reads it.
    if (!editrule::allows("绑定模型"))
        return;
    numbers[allMarkIndex] = modelIndex;
    set_modelNumb(numbers);
    setMarkModel();
}

// Turns the numbers into names on the marks. It walks markedEntities in the order updateModelNumb
// used, so number i belongs to mark i.
void KAddNewFunction::setMarkModel()
{
    const QStringList names = KContourView::ins()->contourNames();
    if (!bindingActive(names))
        return;
    const KEntityList marks = KDocument::ins()->markedEntities();
    const QList<int> numbers = modelNumb();
    KEntityList before, after;
    int refused = 0;
    for (int i = 0; i < marks.size(); ++i) {
        // A list shorter than the marks yields -1 here, and the mark is counted as refused instead
        // of being read out of range.
        const int model = numbers.value(i, -1);
        if (model < 0 || model >= names.size()) {
            ++refused;
            continue;
        }
        // Marks that already carry the name are skipped, so repeated calls from updateModelNumb
        // push no empty edits.
        if (marks[i]->markName() == names[model])
            continue;
        KEntityPtr copy = marks[i]->clone();
        copy->setMarkName(names[model]);
        before << marks[i];
        after << copy;
    }
    if (refused > 0)
        qInfo("%d 个Mark点没有有效的模型序号，未绑定模型", refused);
    // The rule is asked only when there is something to write, so a call without changes cannot
    // bring up a refusal.
    if (!before.isEmpty() && editrule::allows("绑定模型"))
        pushEdit(before, after, QStringLiteral("setMarkerModel"));
}

// The position stored here is what setCameraStartP and setCameraEndP later take as their point.
void KAddNewFunction::setcurrentCameraP(const QPointF &p)
{
    KCutter::ins()->set_currentCamerP(p);
}

void KAddNewFunction::setCameraStartP()
{
    KCutter *cutter = KCutter::ins();
    const QPointF p = cutter->currentCamerP();
    cutter->set_camerStartP(p);
    qInfo("起始坐标==(%g, %g)", p.x(), p.y());
}

void KAddNewFunction::setCameraEndP()
{
    KCutter *cutter = KCutter::ins();
    const QPointF end = cutter->currentCamerP();
    cutter->set_camerEndP(end);
    qInfo("终点坐标==(%g, %g)", end.x(), end.y());
    // Measured from the start point stored last, so the start has to be set first: (0, 0) to (3,
    // 4) logs 5.
    qInfo("长度==%g", QLineF(cutter->camerStartP(), end).length());
}
