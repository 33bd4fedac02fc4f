#include "editor/kactiondispatch.h"

KActionDispatch::KActionDispatch(QObject *parent)
    : QUndoStack(parent)
{
    setUndoLimit(UndoLimit);
}

KActionDispatch *KActionDispatch::ins()
{
    static KActionDispatch *dispatch = new KActionDispatch;
    return dispatch;
}
