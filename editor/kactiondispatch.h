#pragma once

// The editor's command dispatcher, which is also the drawing's undo stack.
// Only the stack itself lives here so far.

#include <QUndoStack>

class KActionDispatch : public QUndoStack
{
    Q_OBJECT

public:
    static constexpr int UndoLimit = 500; // steps

    explicit KActionDispatch(QObject *parent = nullptr);
    static KActionDispatch *ins();
};
