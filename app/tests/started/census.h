#pragma once

// The census of the window's controls: every button, box, field, menu entry
// and mouse area with a press handler of the ribbon, the panels, the canvas
// and the dialogs, found from the item tree, with its place, its text,
// whether it is shown and enabled, and what it calls; beside them the keys
// of the pendant and of the touch panel.
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

namespace census {

struct Control
{
    QString page; // "ribbon/常用", "ribbon/常用/选择", "rightPanel/加工控制", "EditScaleDialog.qml"
    QString name; // its text, or its object name where it shows no text of its own
    QString kind; // button, check, radio, tab, combo, field, spin, slider, menu entry, mouse area, key
    bool shown = false;
    bool enabled = false;
    QString target; // the dialog or service operation it calls, where its entry says
    QString effect; // what pressing it did while the machine was idle
    QString machine; // the machine on which it was walked first
    QMap<QString, QString> busy; // busy state -> what it did there while found enabled
    QPointer<QObject> object;
    int buttons = 0; // a mouse area: the buttons it is pressed with (Qt::MouseButton)
    // A copy of a list's delegate, told from its first only by its index:
    // the first's name. The census presses the first only.
    QString sameAs;
    // Its place among the controls of its page, kind and name, in the order
    // the walk met them: the n-th of like-named controls stays the n-th when
    // its view makes its rows anew.
    int nth = 0;
    // A key of the pendant or the touch panel: held (true) and let go (false).
    std::function<void(bool)> key;
};

// A control disabled or hidden by a rule of the program, or one whose press
// shows nothing, or one that may act while the machine is busy: the rule
// names one control (page and name) and gives one reason.
struct Rule
{
    QString page;
    QString name;
    QString rule;
    // Sets (true) and restores (false) the setting that shows or enables it;
    // null where the census meets the control shown on one of its machines.
    std::function<void(bool)> lift;
};

// The properties of the published services, read quickly: each read keeps
// the values as they are, and only those that differ are put into words.
class PropertyReader
{
public:
    void add(const QString &name, QObject *service);
    QVector<QVariant> read() const;
    // The names of the properties whose values differ between two reads.
    QStringList differing(const QVector<QVariant> &before, const QVector<QVariant> &after) const;
    QString name(int i) const { return m_names.value(i); }

private:
    struct Source
    {
        QPointer<QObject> service;
        QVector<int> properties; // meta property indexes
        int first = 0; // its first entry in a read
    };
    QVector<Source> m_sources;
    QStringList m_names;
};

// What the census reads of the running program before and after a press:
// the readable properties of the published services ("cutter.isRunning"),
// the visible windows and popups, and the files of the working folder.
struct Observed
{
    QVector<QVariant> values; // PropertyReader::read
    QHash<QString, QString> properties; // the few read otherwise, as text
    QSet<QString> shown;
    QMap<QString, QString> files;
};

// The text the census shows of a value.
QString textOf(const QVariant &v);
// The popups (menus, lists of boxes) under root.
QList<QObject *> popupsUnder(QObject *root);
// How the census names a popup: its object name, else its menu's title or
// the control it belongs to.
QString popupName(const QObject *popup);
// The files below folder, each with its size and time of change.
QMap<QString, QString> filesUnder(const QString &folder);
// What differs from before to after, one text each ("cutter.isPaused",
// "shows X", "hides X", "writes F"); the properties in noisy left out.
QStringList differences(const PropertyReader &reader, const Observed &before, const Observed &after,
                        const QSet<QString> &noisy);

// The controls under root (a loaded document of the main window such as
// "ribbon", or a dialog window) on page, every page of its tab bars visited.
QVector<Control> take(QObject *root, const QString &page);
// Whether the control's item stands in root's tree now: a row its view let
// go of keeps its own children and reads enabled, but hangs under nothing,
// and its handlers no longer run. A popup's items stand where the popup is
// declared. Root is a loaded document or a dialog's window.
bool onScreen(const Control &c, QObject *root);
// The control of controls that is c, the n-th of its page, kind and name;
// null where there is none now.
const Control *counterpart(const QVector<Control> &controls, const Control &c);
// What tells a control from every other of its machine's census, its object
// made anew included: its page, kind, name and place among like-named ones.
QString identity(const Control &c);
// Presses a mouse area with button at its centre, as the mouse does.
void pressArea(QObject *area, int button);

// The name a control shows now: a button's text changes with its state
// ("开始" and "继续"); the name it was found with where it shows none.
QString nameNow(const Control &c);

// The rule for the control, or null.
const Rule *ruleFor(const QVector<Rule> &rules, const Control &c);
// "page  name" of every rule that names no control of controls.
QStringList unusedRules(const QVector<Rule> &rules, const QVector<Control> &controls);
// "page  name" of every control that is shown but disabled, or (outside the
// dialogs) hidden, with no rule for it.
QStringList unexplained(const QVector<Control> &controls, const QVector<Rule> &rules);
// The printed table: one line per control, with its rule or what it did
// idle, and what it did in each busy state in which it was found enabled.
QString table(const QVector<Control> &controls, const QVector<Rule> &rules);

} // namespace census
