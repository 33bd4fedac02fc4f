// Job programs whose full forms are not written yet. Each logs that it did
// nothing and returns what lets the job go on; the job frame and the
// dispatch call them by these names, so a full form replaces its body here
// (or moves to a file of its own) without touching the callers.

#include "cutting/kcuttingprocess.h"

namespace {

void notYet(const char *program, int entities = -1)
{
    if (entities < 0)
        qInfo("%s：尚未实现，跳过", program);
    else
        qInfo("%s：%d 个图形，尚未实现，跳过", program, entities);
}

} // namespace

void KCuttingProcess::cutMarkFigure()
{
    notYet("像素比标定切割");
}
