#pragma once

// The one undo record of the drawing: the entities an edit takes out of the
// document and the ones it puts in. Pushing it onto the editor's undo stack
// runs redo, so the record itself carries out the edit. Undo brings the old
// entities back with the cut order they had when the record was made, however
// the document renumbered them since; redo gives the new entities theirs.

#include "document/kentity.h"

#include <QList>
#include <QUndoCommand>

class KModifyEntityCommand : public QUndoCommand
{
public:
    KModifyEntityCommand(const KEntityList &before, const KEntityList &after, const QString &text,
                         QUndoCommand *parent = nullptr);
    // For edits that renumber entities standing in both lists: the numbers
    // before held before the edit wrote new ones, in the order of before.
    KModifyEntityCommand(const KEntityList &before, const QList<int> &beforeCutOrders,
                         const KEntityList &after, const QString &text, QUndoCommand *parent = nullptr);
    ~KModifyEntityCommand() override;

    void undo() override;
    void redo() override;

    const KEntityList &before() const { return m_before; }
    const KEntityList &after() const { return m_after; }

private:
    KEntityList m_before;
    KEntityList m_after;
    QList<int> m_beforeCutOrders; // same order as m_before
    QList<int> m_afterCutOrders; // same order as m_after
};
