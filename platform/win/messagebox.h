#pragma once

#include <QString>

namespace pranixwin {

// Modal boxes without a parent window, as the program shows them to the
// operator. Every text also goes to the standard error stream, so that it is
// kept where nobody can see the screen; on a platform without a screen
// (offscreen, minimal) no box is shown, since nobody could close it.

enum class BoxIcon { Information, Warning, Critical };

// Shows the box with one OK button and returns when it is closed.
void messageBox(BoxIcon icon, const QString &title, const QString &text);

// True when boxes can be shown and closed by someone.
bool boxesCanBeShown();
// While set, no box is shown, as where nobody can answer one: the screenshot
// run shows every dialog with nobody at the screen.
void setNobodyAnswers(bool nobody);

} // namespace pranixwin
