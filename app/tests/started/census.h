#pragma once

// The census of the window's controls: every button, box, field and menu
// entry of the ribbon, the panels and the dialogs, found from the item tree,
// with its place, its text, whether it is shown and enabled, and what it calls.
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace census {

struct Control
{
    QString page; // "ribbon/常用", "ribbon/常用/选择", "rightPanel/加工控制", "EditScaleDialog.qml"
    QString name; // its text, or its object name where it shows no text of its own
    QString kind; // button, check, radio, tab, combo, field, spin, slider, menu entry
    bool shown = false;
    bool enabled = false;
    QString target; // the dialog or service operation it calls, where its entry says
    QString effect; // what pressing it did, where the census pressed it
    QStringList busyEnabled; // the busy states in which it was found enabled
    QPointer<QObject> object;
};

// A control disabled or hidden in the idle state by a rule of the program.
// A page row (name "*") covers every control of that page.
struct Rule
{
    QString page;
    QString name;
    QString rule;
    // Sets (true) and restores (false) the machine setting that shows or
    // enables it; null where the census does not exercise the rule.
    std::function<void(bool)> lift;
};

// What the census reads of the running program before and after a press:
// the readable properties of the published services ("cutter.isRunning"),
// the visible windows and popups, and the files of the working folder.
struct Observed
{
    QHash<QString, QString> properties;
    QSet<QString> shown;
    QMap<QString, QString> files;
};

// The readable properties of o, under its published name, as text.
void readProperties(const QString &name, const QObject *o, QHash<QString, QString> *into);
// The popups (menus, lists of boxes) under root.
QList<QObject *> popupsUnder(QObject *root);
// How the census names a popup: its object name, else its menu's title or
// the control it belongs to.
QString popupName(const QObject *popup);
// The files below folder, each with its size and time of change.
QMap<QString, QString> filesUnder(const QString &folder);
// What differs from before to after, one text each ("cutter.isPaused",
// "shows X", "hides X", "writes F"); the properties in noisy left out.
QStringList differences(const Observed &before, const Observed &after, const QSet<QString> &noisy);

// The controls under root (a loaded document of the main window such as
// "ribbon", or a dialog window) on page, every page of its tab bars visited.
QVector<Control> take(QObject *root, const QString &page);

// The rule that explains the control's state, or null.
const Rule *ruleFor(const QVector<Rule> &rules, const Control &c);
// "page  name" of every control that is shown but disabled, or (outside the
// dialogs) hidden, with no rule for it.
QStringList unexplained(const QVector<Control> &controls, const QVector<Rule> &rules);
// The printed table: one line per control, with the busy states in which
// it was found enabled, and why: the rule that greys or hides it, the reason
// a press of it shows no effect (quiet), and the reason it may act while the
// machine is busy (busy); enabled while busy without such a reason, it was
// pressed there and moved, fired and stopped nothing.
QString table(const QVector<Control> &controls, const QVector<Rule> &rules, const QVector<Rule> &quiet = {},
              const QVector<Rule> &busy = {});

} // namespace census
