#pragma once

#include <QString>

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

    // Never null.
    static KOperatorNotice *current();
    // Not owned; null restores the default.
    static void install(KOperatorNotice *notice);
};
