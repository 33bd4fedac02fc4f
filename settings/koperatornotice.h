#pragma once

#include <QString>
#include <QStringList>

// How the settings code reaches the operator without knowing the windows: the
// application shell installs the real boxes and the canvas's warning line,
// tests install a recorder. Until one is installed, texts go to the log (whose
// handler shows warnings on the canvas's warning line).
class KOperatorNotice
{
public:
    virtual ~KOperatorNotice() = default;

    // A modal box with the OK button only, without parent; returns when closed.
    virtual void informationBox(const QString &title, const QString &text) = 0;
    // One line of the main window's warning log; type 0 for the settings code.
    virtual void warning(const QString &text, int type) = 0;

    // A modal warning box without parent offering buttons (QMessageBox
    // standard button flags); returns the code of the button pressed. Where
    // nobody can answer a box the text is logged and the answer is No when
    // offered, else the first button offered.
    virtual int questionBox(const QString &title, const QString &text, int buttons);
    // A modal box (font Arial, 14 pt) with the main text title, the
    // informative text and one button per non-empty text of buttonTexts: the
    // first as Ok, the second as Cancel, the third as Help; returns the code
    // of the button pressed. Where nobody can answer it the text is logged
    // and the answer is leastCommittalCustomButton.
    virtual int customQuestionBox(const QString &title, const QString &text, const QStringList &buttonTexts);
    // Cancel when offered, else the first button offered, else 0.
    static int leastCommittalCustomButton(const QStringList &buttonTexts);
    // File dialogs without parent; the open dialog starts at startPath (a
    // file or folder), the save dialog proposes proposedName; empty starts
    // where the platform likes. The chosen name, empty when cancelled. Where
    // nobody can answer a dialog it is logged and counts as cancelled.
    virtual QString openFileName(const QString &caption, const QString &filter,
                                 const QString &startPath = QString());
    virtual QString saveFileName(const QString &caption, const QString &filter,
                                 const QString &proposedName = QString());
    // A folder dialog (folders only) starting at startPath; the chosen folder,
    // empty when cancelled or where nobody can answer it (logged).
    virtual QString existingFolder(const QString &caption, const QString &startPath = QString());
    // A one-line text input box without parent (normal echo) with label,
    // preset to text; the text entered, empty when cancelled or where nobody
    // can answer it (logged).
    virtual QString textInput(const QString &title, const QString &label, const QString &text = QString());

    // Never null.
    static KOperatorNotice *current();
    // Not owned; null restores the default.
    static void install(KOperatorNotice *notice);
};
