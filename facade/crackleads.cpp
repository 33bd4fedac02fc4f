// The crack lines of the regular array. Not drawn yet: the array asks and
// is told no, so that it never builds a grid without the lines it promised.
#include "facade/kaddnewfunction.h"

bool KAddNewFunction::autoCreatelead(QList<QPointF> &endPList)
{
    endPList.clear();
    qInfo("自动生成裂片线尚不可用");
    return false;
}

bool KAddNewFunction::autoCreateleadReg(int, int, double, double, double, double)
{
    qInfo("自动生成裂片线尚不可用");
    return false;
}
