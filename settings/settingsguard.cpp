/*
 * Both checks answer true silently, or send one warning to the current operator notice and answer
 * false, which leaves the caller to stop the refused action.
 */
#include "settingsguard.h"

#include "settings/cuttersettings.h"
#include "settings/koperatornotice.h"
#include "settings/layercount.h"

namespace settingsguard {

bool operatorMayEdit(const QString &action)
{
    // Level 0 and any negative level are refused.
    if (cutterSettings().userPermission() > 0)
        return true;
    KOperatorNotice::current()->warning(
        QStringLiteral("权限不足，不能%1，请先登录技术员或管理员").arg(action), 0);
    return false;
}

bool layerInRange(int layer, const QString &action)
{
    if (layer >= 0 && layer < LAYER_COUNT)
        return true;
    // With 17 layers the message names 0 to 16.
    KOperatorNotice::current()->warning(QStringLiteral("图层 %1 不存在（只有 0 到 %2 层），不能%3")
                                            .arg(layer)
                                            .arg(LAYER_COUNT - 1)
                                            .arg(action),
                                        0);
    return false;
}

} // namespace settingsguard
