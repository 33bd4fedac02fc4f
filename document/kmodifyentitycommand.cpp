/*
 * Swaps two entity lists in the document: redo takes out the old list and puts in the new one, and
 * undo does the reverse. The constructors record the cut orders by index without touching the
 * document, and each direction writes them back.
 */
#include "document/kmodifyentitycommand.h"

#include "document/canvasview.h"
#include "document/kdocument.h"

namespace {

QList<int> cutOrdersOf(const KEntityList &entities)
{
    QList<int> orders;
    orders.reserve(entities.size());
    for (const KEntityPtr &e : entities)
        orders.append(e->cutOrder.load());
    return orders;
}

} // namespace

KModifyEntityCommand::KModifyEntityCommand(const KEntityList &before, const KEntityList &after,
                                           const QString &text, QUndoCommand *parent)
    : QUndoCommand(text, parent)
    , m_before(before)
    , m_after(after)
    , m_beforeCutOrders(cutOrdersOf(before))
    , m_afterCutOrders(cutOrdersOf(after))
{
}

// For an entity in both lists, reading the number here would give the new one: if 1, 2 has already
// become 2, 1, undo could not return to 1, 2.
KModifyEntityCommand::KModifyEntityCommand(const KEntityList &before, const QList<int> &beforeCutOrders,
                                           const KEntityList &after, const QString &text,
                                           QUndoCommand *parent)
    : QUndoCommand(text, parent)
    , m_before(before)
    , m_after(after)
    , m_beforeCutOrders(beforeCutOrders)
    , m_afterCutOrders(cutOrdersOf(after))
{
    // A list of another length would leave entities without a number to go back to.
    if (m_beforeCutOrders.size() != m_before.size())
        m_beforeCutOrders = cutOrdersOf(before);
}

KModifyEntityCommand::~KModifyEntityCommand() = default;

void KModifyEntityCommand::redo()
{
    KDocument *doc = KDocument::ins();
    // All removals come first; an entity standing in both lists would otherwise be added and then
    // taken out again.
    for (const KEntityPtr &e : qAsConst(m_before))
        doc->removeEntity(e);
    for (int i = 0; i < m_after.size(); ++i) {
        // Set before the entity is added, so the document receives it with its recorded number.
        m_after.at(i)->cutOrder = m_afterCutOrders.at(i);
        doc->addEntity(m_after.at(i));
    }
    KCanvasView::ins().requestUpdate();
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
    KCanvasView::ins().requestUpdate();
}
