#pragma once

// The census of the window's controls: every button, box, field and menu
// entry of the ribbon, the panels and the dialogs, found from the item tree,
// with its place, its text, whether it is shown and enabled, and what it calls.
#include <QObject>
#include <QPointer>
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

// The controls under root (a loaded document of the main window such as
// "ribbon", or a dialog window) on page, every page of its tab bars visited.
QVector<Control> take(QObject *root, const QString &page);

// The rule that explains the control's state, or null.
const Rule *ruleFor(const QVector<Rule> &rules, const Control &c);
// "page  name" of every control that is shown but disabled, or (outside the
// dialogs) hidden, with no rule for it.
QStringList unexplained(const QVector<Control> &controls, const QVector<Rule> &rules);
// The printed table: one line per control.
QString table(const QVector<Control> &controls, const QVector<Rule> &rules);

} // namespace census
