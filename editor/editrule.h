#pragma once

// The one rule for edits of the drawing and its marks: an operator above
// level 0, and no job running or closing, no automation of the exchange table
// and no identification measuring the marks (the vision dialog's or a job's).
// Every entry that changes the drawing asks it right before the change, and
// again once a question or file dialog it opened has closed (their loop
// serves the other keys, a job's start among them); the window's controls
// read it through KActionDispatch::drawingEditable. What changes no drawing
// is not asked.

#include <QString>

namespace editrule {

enum class Refusal {
    None,
    Running, // a job runs or closes, or the exchange table's automation runs
    Identification, // an identification measures the marks
    Level, // the operator's level is 0
};

// Why an edit may not run now; None when it may.
Refusal refusal();

// Why the operator's tools beside the drawing (measuring on the canvas, the
// craft dialogs' settings) may not be used now: they change no drawing, so
// only level 0 and a job running or closing or the automation keep them; an
// identification reads neither.
Refusal toolRefusal();

// True when an edit may run now; otherwise false with the reason logged once,
// naming what was refused ("删除", "撤销", ...).
bool allows(const char *what);
bool allows(const QString &what);

// The program's own preparation of a drawing it has just read (the opening's
// clean-ups and ordering) is no operator's edit: while one lives on this
// thread, allows() lets everything pass.
class ProgramEdit
{
public:
    ProgramEdit();
    ~ProgramEdit();
    ProgramEdit(const ProgramEdit &) = delete;
    ProgramEdit &operator=(const ProgramEdit &) = delete;
};

} // namespace editrule
