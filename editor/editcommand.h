#pragma once

// What the editor's command families share: pushing one edit, mapping the
// selection to new entities, and one undo step made of several edits.

#include "document/kentity.h"

#include <QString>

#include <functional>

class QUndoCommand;

namespace editcommand {

// Pushes one record of the entities taken out and put in; pushing performs it.
void push(const KEntityList &before, const KEntityList &after, const QString &text);

enum class WhenEmpty { Nothing, EmptyStep };

// One new entity per selected entity, in the document's order, as one step.
// With nothing selected: no step, or a step that changes nothing.
void mapSelected(const QString &text, WhenEmpty whenEmpty, const std::function<KEntityPtr(const KEntityPtr &)> &make);

// Gathers the edits pushed while it lives into one undo step. A step that
// gathered nothing is dropped again, so that it leaves no trace.
class Macro
{
public:
    explicit Macro(const QString &text);
    ~Macro();
    Macro(const Macro &) = delete;
    Macro &operator=(const Macro &) = delete;

private:
    const QUndoCommand *m_macro = nullptr;
};

} // namespace editcommand
