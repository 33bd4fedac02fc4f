#include "document/kmodifyentitycommand.h"

#include "document/kdocument.h"
#include "editor/kdrawingview.h"

KModifyEntityCommand::KModifyEntityCommand(const KEntityList &before, const KEntityList &after,
                                           const QString &text, QUndoCommand *parent)
    : QUndoCommand(text, parent)
    , m_before(before)
    , m_after(after)
{
    m_beforeCutOrders.reserve(before.size());
    for (const KEntityPtr &e : before)
        m_beforeCutOrders.append(e->cutOrder.load());
}

KModifyEntityCommand::~KModifyEntityCommand() = default;

void KModifyEntityCommand::redo()
{
    KDocument *doc = KDocument::ins();
    for (const KEntityPtr &e : qAsConst(m_before))
        doc->removeEntity(e);
    for (const KEntityPtr &e : qAsConst(m_after))
        doc->addEntity(e);
    emit KDrawingView::ins()->notifyUpdate();
}

void KModifyEntityCommand::undo()
{
    KDocument *doc = KDocument::ins();
    for (const KEntityPtr &e : qAsConst(m_after))
        doc->removeEntity(e);
    for (int i = 0; i < m_before.size(); ++i) {
        m_before.at(i)->cutOrder = m_beforeCutOrders.at(i);
        doc->addEntity(m_before.at(i));
    }
    emit KDrawingView::ins()->notifyUpdate();
}
