#pragma once

#include <QString>

class QQmlApplicationEngine;

namespace shell {

// With PRANIX_SCREENSHOTS naming a folder, the program saves a picture of the
// login dialog ("login.png"), logs in at the highest level with the password
// PRANIX_SCREENSHOTS_PASSWORD names, then saves a picture of the main window
// and of every dialog it created (the loaders named "dialog:<document>") into
// that folder once the window is up, and quits.
// A dialog that offers pages (a `count` of pages and a `currentIndex`) gets one
// picture per page; the contour model editor, the locator's model builder
// and the tool kits windows are saved too. Returns
// whether the run was asked for.
bool scheduleScreenshots(QQmlApplicationEngine &engine);

// Saves the pictures now; returns the number of files written. Used by the
// program's run above and by tests that load a window of their own.
int saveScreenshots(QQmlApplicationEngine &engine, const QString &folder);

} // namespace shell
