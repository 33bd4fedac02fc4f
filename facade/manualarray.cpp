// "手动阵列": one copy of the selection moved by the offset between two taught
// machine positions (the same feature on two pieces of the workpiece).
#include "editor/editrule.h"
#include "facade/kaddnewfunction.h"

#include "document/kdocument.h"
#include "editor/editcommand.h"
#include "editor/kactiondispatch.h"
#include "settings/kusersetting.h"

#include <QSet>

namespace {

const QString ArrayText = QStringLiteral("矩形阵列");
constexpr int MaxGroupId = 199; // the canvas and the vision marks number groups up to here

// The lowest group id from 1 that none of entities carries; 0 when 1 .. 199 are all taken.
int freeGroupId(const KEntityList &entities)
{
    QSet<int> taken;
    for (const KEntityPtr &e : entities)
        taken.insert(e->groupId());
    for (int id = 1; id <= MaxGroupId; ++id)
        if (!taken.contains(id))
            return id;
    return 0;
}

} // namespace

void KAddNewFunction::handleRegularArray()
{
    if (!editrule::allows("手动阵列"))
        return;
    const double dx = offsePointX() - basicPointX(); // mm
    const double dy = offsePointY() - basicPointY(); // mm
    if (dx == 0 && dy == 0)
        return;
    KDocument *doc = KDocument::ins();
    const KEntityList selection = doc->selectedEntities();
    if (selection.isEmpty())
        return;
    const KUserSetting *user = KUserSetting::ins();
    const bool autoGroup = user->arrayAutoGroup();
    const bool removeOthers = user->arrayAutoRemoveOthers();

    // Everything is checked before the drawing changes.
    int groupId = 0;
    if (autoGroup) {
        const int first = selection.first()->groupId();
        for (const KEntityPtr &e : selection) {
            if (e->groupId() != first) {
                qInfo("勾选自动分组时，只能选单个组进行阵列");
                return;
            }
        }
        groupId = freeGroupId(removeOthers ? selection : doc->entities());
        if (groupId == 0) {
            qInfo("组号 1 到 %d 都已使用，无法自动分组，阵列失败", MaxGroupId);
            return;
        }
    }

    // The removal of the others and the copies undo as one step.
    editcommand::Macro step(ArrayText);
    if (removeOthers) {
        const KEntityList others = doc->unselectedEntities();
        if (!others.isEmpty())
            editcommand::push(others, {}, ArrayText);
    }
    const int count = doc->count();
    KEntityList copies;
    copies.reserve(selection.size());
    for (int k = 0; k < selection.size(); ++k) {
        const KEntityPtr copy = selection.at(k)->translated(dx, dy);
        copy->cutOrder = count + k + 1;
        if (autoGroup)
            copy->setGroupId(groupId);
        copy->setFlag(KEntity::Selected, false);
        copies.append(copy);
    }
    editcommand::push({}, copies, ArrayText);
    emit KActionDispatch::ins()->notifyReset();
}
