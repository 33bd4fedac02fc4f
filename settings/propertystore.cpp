/*
 * Refuse a wrong list length or layer index with a logged warning and a false result, so the
 * caller can drop the write before storing.
 */
#include "propertystore.h"

#include <QtGlobal>

namespace settingsstore {

bool acceptLength(const char *property, int size, int expected)
{
    if (size == expected)
        return true;
    qWarning("参数 %s 的写入被拒绝：列表长度为 %d，应为 %d", property, size, expected);
    return false;
}

bool acceptLayer(const char *owner, int layer, int count)
{
    if (layer >= 0 && layer < count)
        return true;
    qWarning("%s: 图层序号 %d 超出范围 0..%d", owner, layer, count - 1);
    return false;
}

} // namespace settingsstore
