/*
 * Turns edits into records on the dispatcher's undo stack. mapSelected reads the selection, builds
 * the replacements and hands both lists to push. Macro brackets such pushes between its
 * constructor and destructor, so its scope decides which edits fall into one step.
 */
#include "editor/editcommand.h"

#include "document/kdocument.h"
#include "document/kmodifyentitycommand.h"
#include "editor/kactiondispatch.h"

namespace editcommand {

void push(const KEntityList &before, const KEntityList &after, const QString &text)
{
    KActionDispatch::ins()->push(new KModifyEntityCommand(before, after, text));
}

void mapSelected(const QString &text, WhenEmpty whenEmpty, const std::function<KEntityPtr(const KEntityPtr &)> &make)
{
    const KEntityList before = KDocument::ins()->selectedEntities();
    if (before.isEmpty() && whenEmpty == WhenEmpty::Nothing)
        return;
    KEntityList after;
    after.reserve(before.size());
    for (const KEntityPtr &e : before)
        after.append(make(e));
    push(before, after, text);
}

Macro::Macro(const QString &text)
{
    KActionDispatch *stack = KActionDispatch::ins();
    stack->beginMacro(text);
    m_macro = stack->command(stack->count() - 1);
}

Macro::~Macro()
{
    KActionDispatch *stack = KActionDispatch::ins();
    stack->endMacro();
    const int top = stack->index() - 1;
    // m_macro is the step opened by the constructor, so no other step can be dropped here. In a
    // nested macro the index has not moved yet, so top is the step before the outer one and the
    // test fails.
    if (top >= 0 && stack->command(top) == m_macro && m_macro->childCount() == 0) {
        // An obsolete command leaves the stack when it is undone.
        const_cast<QUndoCommand *>(m_macro)->setObsolete(true);
        // The qualified call bypasses the dispatcher's own undo(), whose edit rule could refuse
        // and leave the empty step on the stack.
        stack->QUndoStack::undo();
    }
}

} // namespace editcommand
