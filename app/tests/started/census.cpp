/*
 * Walks a live Qt Quick item tree, turns the controls it finds into a flat list of records, and
 * compares, matches and prints such lists. take() drives the collection: tabs are chosen one after
 * another, Walk descends the tree at each stop and appends to one shared vector, and copies and
 * like-named records are marked once the vector is complete. identity() depends on that last
 * numbering, and counterpart() uses it to find a record again in a later list. PropertyReader,
 * filesUnder() and differences() work apart from the walk, on two observations taken around some
 * action. The rule functions and table() only read the finished records.
 */
#include "census.h"

#include "qmlwindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDirIterator>
#include <QJSValue>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSequentialIterable>
#include <QSet>
#include <QVariantMap>

namespace census {

namespace {

void settle()
{
    // Handling one event often posts others, so several short passes run instead of one. The 5 ms
    // limit of each pass keeps a scene that never stops posting events from holding the loop.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A double click of a mouse area, beside its buttons.
constexpr int doubleClick = 0x10000;

QString kindOf(const QObject *o)
{
    // The first match wins and inherits() also accepts base classes, so QQuickAbstractButton has
    // to stay below the button types derived from it. Placed first, it would turn each check,
    // radio, switch, tab and menu entry into a plain "button".
    static const std::pair<const char *, const char *> kinds[] = {
        {"QQuickMenuItem", "menu entry"}, {"QQuickTabButton", "tab"},   {"QQuickCheckBox", "check"},
        {"QQuickRadioButton", "radio"},   {"QQuickSwitch", "switch"},   {"QQuickAbstractButton", "button"},
        {"QQuickComboBox", "combo"},      {"QQuickTextField", "field"}, {"QQuickTextArea", "field"},
        {"QQuickSpinBox", "spin"},        {"QQuickSlider", "slider"},
    };
    for (const auto &k : kinds)
        if (o->inherits(k.first))
            return QString::fromLatin1(k.second);
    // The empty kind means "no control": Walk then looks for mouse gestures on the object and goes
    // on into its children.
    return QString();
}

// Whether a signal of o has a receiver, a handler of its document included.
struct SignalProbe : QObject
{
    static bool connected(const QObject *o, const char *signal)
    {
        using Probe = bool (QObject::*)(const QMetaMethod &) const;
        // isSignalConnected is protected in QObject. Naming it through this derived class makes it
        // accessible, and the pointer still has the type of a QObject member, so it can be called
        // on an object of whatever class.
        const Probe probe = &SignalProbe::isSignalConnected;
        const QMetaObject *meta = o->metaObject();
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod m = meta->method(i);
            // The comparison is by name without the parameter list, so a connection to one
            // overload of a signal is enough.
            if (m.methodType() == QMetaMethod::Signal && m.name() == signal && (o->*probe)(m))
                return true;
        }
        return false;
    }
};

// The gestures that act on an item that is no control of its own kind: the
// buttons of its click and press handlers, and a double click.
int gesturesOf(const QObject *o)
{
    // Mouse areas are recognised by having an acceptedButtons property, not by class name, so
    // types derived from them in QML count too.
    if (!qobject_cast<const QQuickItem *>(o) || o->metaObject()->indexOfProperty("acceptedButtons") < 0)
        return 0;
    const bool press = SignalProbe::connected(o, "clicked") || SignalProbe::connected(o, "pressed")
        || SignalProbe::connected(o, "released") || SignalProbe::connected(o, "pressAndHold");
    int gestures = 0;
    if (press) {
        // Left is 1 and right is 2, so an area that accepts both gives 3, and one that accepts
        // only the middle button gives 0. The mask also keeps the doubleClick bit free of button
        // bits.
        const int accepted = o->property("acceptedButtons").toInt();
        gestures |= accepted & (Qt::LeftButton | Qt::RightButton);
    }
    if (SignalProbe::connected(o, "doubleClicked"))
        gestures |= doubleClick;
    return gestures;
}

// What shows the operator which control it is.
QString nameOf(const QObject *o, const QString &kind)
{
    // The text of a field is what was typed into it, which is content and not a name. These four
    // kinds therefore go straight to the object name.
    const bool labelled = kind != QLatin1String("field") && kind != QLatin1String("combo")
        && kind != QLatin1String("spin") && kind != QLatin1String("slider");
    const QString text = labelled ? o->property("text").toString().trimmed() : QString();
    if (!text.isEmpty())
        return text;
    // The prefix is only a marker: "cmd:open" is listed as "open". The result may be empty, and
    // Walk::add then falls back on the surrounding field's name.
    QString name = o->objectName();
    if (name.startsWith(QLatin1String("cmd:")))
        name = name.mid(4);
    return name;
}

// A mouse area by its object name, else its owner's (the item it is the
// surface of), else its id in its document, else the document itself.
QString areaName(const QObject *o)
{
    if (!o->objectName().isEmpty())
        return o->objectName();
    // An owner's name with a colon is passed over, since names such as "page:..." and "cmd:..."
    // carry a marker rather than a plain name.
    const auto *owner = qobject_cast<const QQuickItem *>(o->parent());
    if (owner && !owner->objectName().isEmpty() && !owner->objectName().contains(QLatin1Char(':')))
        return owner->objectName();
    if (QQmlContext *context = QQmlEngine::contextForObject(o)) {
        const QString id = context->nameForObject(const_cast<QObject *>(o));
        if (!id.isEmpty())
            return id;
        return QLatin1Char('(') + context->baseUrl().fileName() + QLatin1Char(')');
    }
    return QString::fromLatin1(o->metaObject()->className());
}

QString gestureName(int gesture)
{
    // A left press adds nothing, so an area keeps its bare name for it, and its right press and
    // double click are told apart by the suffix.
    if (gesture == Qt::RightButton)
        return QStringLiteral(" 右键");
    if (gesture == doubleClick)
        return QStringLiteral(" 双击");
    return QString();
}

QString targetOf(const QObject *o)
{
    const QVariant entry = o->property("entry");
    if (!entry.isValid())
        return QString();
    // The entry may arrive as a variant map or as a JavaScript object wrapped in a QJSValue. The
    // latter gives an empty map at first and has to be unpacked before its members can be read.
    QVariantMap e = entry.toMap();
    if (e.isEmpty())
        e = entry.value<QJSValue>().toVariant().toMap();
    // A dialog takes precedence over an operation. Without one, service "cutter" and operation
    // "pause" give "cutter.pause".
    if (e.value("dialog").isValid())
        return e.value("dialog").toString();
    if (e.value("operation").isValid())
        return e.value("service").toString() + QLatin1Char('.') + e.value("operation").toString();
    return QStringLiteral("(its own sequence)");
}

// One Walk serves all passes of a take(). seen belongs to a single pass and is cleared between
// passes, while byObject lasts, so an object met under several tabs keeps one record. It stores
// indexes and not pointers because appending may move the vector's elements.
struct Walk
{
    QVector<Control> *out;
    QSet<QObject *> seen;
    QHash<QPair<QObject *, int>, int> byObject; // index into out

    void add(QObject *o, const QString &page, const QString &kind, bool shown, const QString &target,
             const QString &around = QString(), int gesture = 0)
    {
        // The gesture is part of the key, because one mouse area can have up to three records:
        // left, right and double click.
        auto at = byObject.find(qMakePair(o, gesture));
        if (at != byObject.end()) {
            // Visited again under another tab: shown when shown under any.
            Control &c = (*out)[*at];
            // Only the visibility is merged. Page, name, enabled state and target stay as the
            // first visit found them.
            c.shown = c.shown || shown;
            return;
        }
        Control c;
        c.page = page;
        c.kind = kind;
        c.name = gesture ? areaName(o) + gestureName(gesture) : nameOf(o, kind);
        // A part of a compound field is known by the field.
        if ((c.name.isEmpty() || c.name == QLatin1String("valueField")) && !around.isEmpty())
            c.name = around;
        c.shown = shown;
        // For an item this is the effective state, so a control inside a disabled parent reads as
        // disabled.
        c.enabled = o->property("enabled").toBool();
        c.target = target;
        c.object = o;
        c.buttons = gesture;
        // The size before the append is the index the new record is about to get, so this line
        // must stay above the append.
        byObject.insert(qMakePair(o, gesture), out->size());
        out->append(c);
    }

    static QString pageBelow(QObject *o, const QString &page)
    {
        // With page "ribbon", an object named "page:常用" makes the page of everything below it
        // "ribbon/常用". Objects that match none of these cases leave the path unchanged.
        const QString name = o->objectName();
        if (name.startsWith(QLatin1String("page:")))
            return page + QLatin1Char('/') + name.mid(5);
        if (o->inherits("QQuickGroupBox")) {
            const QString title = o->property("title").toString();
            if (!title.isEmpty())
                return page + QLatin1Char('/') + title;
        }
        if (name == QLatin1String("layerColumn") || name == QLatin1String("markGroups"))
            return page + QLatin1Char('/') + name;
        return page;
    }

    // What names the compound field an object is part of: its object name,
    // or its caption or label.
    static QString namedBy(QObject *o, const QString &above)
    {
        // Only non-empty strings are taken, since a property of that name may hold something else,
        // such as an object. A caption wins over a label, and both win over the object name.
        for (const char *p : {"caption", "label"}) {
            const QVariant v = o->property(p);
            if (v.type() == QVariant::String && !v.toString().isEmpty())
                return v.toString();
        }
        const QString name = o->objectName();
        if (!name.isEmpty() && !name.contains(QLatin1Char(':')) && name != QLatin1String("valueField"))
            return name;
        return above;
    }

    void walk(QObject *o, const QString &pageAbove, bool shownAbove, const QString &namedAbove = QString())
    {
        // An object can be reached by more than one way, for example a menu already handled
        // through its button. The check keeps the first path's page and ends repeated descent.
        if (seen.contains(o))
            return;
        seen.insert(o);
        const QString page = pageBelow(o, pageAbove);
        auto *item = qobject_cast<QQuickItem *>(o);
        // Once something above is hidden, all below it counts as hidden. An object that is no item
        // has no visibility of its own here and passes on what it was given.
        const bool shown = shownAbove && (!item || item->isVisible());
        const QString kind = kindOf(o);
        const QString named = kind.isEmpty() ? namedBy(o, namedAbove) : namedAbove;
        // A menu entry met on this path gets no record here; walkMenu adds entries from their
        // menu, where the page and the open state are known.
        if (!kind.isEmpty() && kind != QLatin1String("menu entry")) {
            add(o, page, kind, shown, targetOf(o), named);
            // A menu's entries belong to the button that opens it.
            for (QObject *child : o->children())
                if (child->inherits("QQuickMenu"))
                    walkMenu(child, page + QLatin1Char('/') + nameOf(o, kind), shown);
            return; // the parts of a control are no controls of their own
        }
        if (o->inherits("QQuickMenu")) {
            const QString name = o->objectName();
            // An empty name or one with a colon adds no step to the path, so the entries are
            // listed on the page around the menu.
            walkMenu(o, name.isEmpty() || name.contains(QLatin1Char(':')) ? page : page + QLatin1Char('/') + name,
                     shown);
            return;
        }
        if (kind.isEmpty()) {
            const int gestures = gesturesOf(o);
            // Each gesture becomes its own record, so it can be pressed and judged separately. An
            // area with a click handler, both buttons accepted and a double click handler gives
            // three.
            for (int g : {int(Qt::LeftButton), int(Qt::RightButton), doubleClick})
                if (gestures & g)
                    add(o, page, QStringLiteral("mouse area"), shown, QString(), named, g);
        }
        // Unlike a control, a mouse area does not end the descent, so controls placed inside it
        // are still found.
        const QObjectList next = visualChildren(o);
        for (QObject *c : next)
            walk(c, page, shown, named);
    }

    // The entries of a menu: an open menu shows those it shows, a closed
    // one those of the button that opens it.
    void walkMenu(QObject *menu, const QString &page, bool shown)
    {
        // Marking the menu and its entries keeps walk() from handling them a second time under
        // another page in the same pass.
        seen.insert(menu);
        const bool open = menu->property("opened").toBool();
        const int count = menu->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem *entry = nullptr;
            // itemAt is called by name through the meta object, which needs no header of the
            // menu's class. If the call fails, entry stays null and the index is skipped.
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i));
            if (entry && !seen.contains(entry)) {
                seen.insert(entry);
                add(entry, page, kindOf(entry), open ? shown && entry->isVisible() : shown, targetOf(entry));
            }
        }
    }
};

// Every index of every tab bar under root, one bar at a time.
void visitTabs(QObject *root, const std::function<void()> &take)
{
    // The first call records the tree as it stands. Bars are then stepped independently and not in
    // combination: bars of three and two tabs lead to 1 + 3 + 2 = 6 calls. The bars are collected
    // before a tab is changed, so one created later by a tab change is not stepped through.
    take();
    QList<QObject *> bars;
    std::function<void(QObject *)> find = [&](QObject *o) {
        if (o->inherits("QQuickTabBar"))
            bars << o;
        const QObjectList next = visualChildren(o);
        for (QObject *c : next)
            find(c);
    };
    find(root);
    for (QObject *bar : qAsConst(bars)) {
        const int before = bar->property("currentIndex").toInt();
        const int count = bar->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            bar->setProperty("currentIndex", i);
            // The page switch follows from bindings and events, so these have to run before the
            // tree is read.
            settle();
            take();
        }
        // Putting the old index back before the next bar starts means each bar is stepped while
        // the others stand where they were found.
        bar->setProperty("currentIndex", before);
    }
    settle();
}

// The controls a view may show several of: one page, kind and name.
QString likeNamed(const Control &c)
{
    // The buttons are included so that the gestures of one mouse area are numbered separately.
    return c.page + QStringLiteral("  ") + c.name + QLatin1Char('|') + c.kind + QLatin1Char('|')
        + QString::number(c.buttons);
}

bool matches(const Rule &r, const Control &c)
{
    // The name must match exactly; only the page can be left open, with "*".
    return r.name == c.name && (r.page == c.page || r.page == QLatin1String("*"));
}

} // namespace

QString textOf(const QVariant &v)
{
    // The order of the tests matters: a script value is unpacked first, and containers are taken
    // apart before the general string conversion. A map with a = 1 and b = [2, 3] becomes
    // "{a=1,b=[2,3]}". Map keys come out sorted, so equal maps give equal texts.
    if (v.userType() == qMetaTypeId<QJSValue>())
        return textOf(v.value<QJSValue>().toVariant());
    if (v.userType() == QMetaType::QString)
        return v.toString();
    if (v.canConvert<QVariantList>() && v.userType() != QMetaType::QStringList) {
        QStringList parts;
        const QSequentialIterable items = v.value<QSequentialIterable>();
        for (const QVariant &item : items)
            parts << textOf(item);
        return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    if (v.canConvert<QVariantMap>()) {
        const QVariantMap map = v.toMap();
        QStringList parts;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts << it.key() + QLatin1Char('=') + textOf(it.value());
        return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    // Objects are shown by class alone, so differing() reports no change when a property moves
    // from one object to another of the same class.
    if (auto *o = v.value<QObject *>())
        return QString::fromLatin1(o->metaObject()->className());
    if (v.canConvert<QString>())
        return v.toString();
    QString text;
    QDebug(&text) << v;
    return text;
}

void PropertyReader::add(const QString &name, QObject *service)
{
    Source s;
    s.service = service;
    // Must be taken before the names are appended. If the first service has four readable
    // properties, the second starts at 4, and read() puts its values in the slots that match
    // m_names.
    s.first = m_names.size();
    const QMetaObject *meta = service->metaObject();
    // objectName is no state of a service.
    for (int i = 1; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (!p.isReadable())
            continue;
        s.properties << i;
        m_names << name + QLatin1Char('.') + QString::fromLatin1(p.name());
    }
    m_sources << s;
}

QVector<QVariant> PropertyReader::read() const
{
    QVector<QVariant> values(m_names.size());
    for (const Source &s : m_sources) {
        // The slots of a destroyed service stay as invalid variants, so the values of later
        // services keep their positions.
        if (!s.service)
            continue;
        const QMetaObject *meta = s.service->metaObject();
        for (int i = 0; i < s.properties.size(); ++i)
            values[s.first + i] = meta->property(s.properties[i]).read(s.service);
    }
    return values;
}

QStringList PropertyReader::differing(const QVector<QVariant> &before, const QVector<QVariant> &after) const
{
    QStringList out;
    // Values are compared by position, so both reads must come from this reader. The double bound
    // covers a read taken before another service was added: only the common beginning is compared.
    for (int i = 0; i < after.size() && i < before.size(); ++i) {
        // Values of a type Qt cannot compare differ as values; their texts decide.
        if (before[i] != after[i] && textOf(before[i]) != textOf(after[i]))
            out << m_names[i];
    }
    return out;
}

QList<QObject *> popupsUnder(QObject *root)
{
    QList<QObject *> out;
    std::function<void(QObject *)> walk = [&](QObject *o) {
        // A popup is listed and still descended into, so popups nested in it are found too and
        // follow it in the list.
        if (o->inherits("QQuickPopup"))
            out << o;
        for (QObject *c : visualChildren(o))
            walk(c);
    };
    walk(root);
    return out;
}

QString popupName(const QObject *popup)
{
    if (!popup->objectName().isEmpty())
        return popup->objectName();
    const QString title = popup->property("title").toString();
    if (!title.isEmpty())
        return title;
    // A popup without name or title is named after the control that owns it: the list of a combo
    // named "material" becomes "material's popup".
    const QObject *owner = popup->parent();
    const QString kind = owner ? kindOf(owner) : QString();
    return owner && !kind.isEmpty() ? nameOf(owner, kind) + QStringLiteral("'s popup")
                                    : QString::fromLatin1(popup->metaObject()->className());
}

QMap<QString, QString> filesUnder(const QString &folder)
{
    QMap<QString, QString> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        it.next();
        // Size and time are joined into one text such as "120@1700000000000", so differences()
        // finds a changed file by comparing strings. Paths are relative to the folder.
        const QFileInfo info = it.fileInfo();
        files.insert(base.relativeFilePath(info.filePath()),
                     QString::number(info.size()) + QLatin1Char('@')
                         + QString::number(info.lastModified().toMSecsSinceEpoch()));
    }
    return files;
}

QStringList differences(const PropertyReader &reader, const Observed &before, const Observed &after,
                        const QSet<QString> &noisy)
{
    QStringList out;
    for (const QString &p : reader.differing(before.values, after.values))
        if (!noisy.contains(p))
            out << p;
    // Only the keys of the later observation are looped over. A key new there compares against an
    // empty text, and one found only in the earlier observation is not reported.
    for (auto it = after.properties.cbegin(); it != after.properties.cend(); ++it)
        if (!noisy.contains(it.key()) && before.properties.value(it.key()) != it.value())
            out << it.key();
    for (const QString &w : after.shown)
        if (!before.shown.contains(w))
            out << QStringLiteral("shows ") + w;
    for (const QString &w : before.shown)
        if (!after.shown.contains(w))
            out << QStringLiteral("hides ") + w;
    // A file absent before yields an empty text, which never equals a size and time, so new and
    // changed files are both reported as written.
    for (auto it = after.files.cbegin(); it != after.files.cend(); ++it)
        if (before.files.value(it.key()) != it.value())
            out << QStringLiteral("writes ") + it.key();
    for (auto it = before.files.cbegin(); it != before.files.cend(); ++it)
        if (!after.files.contains(it.key()))
            out << QStringLiteral("removes ") + it.key();
    // Hashes and sets have no fixed order; sorting makes the same changes give the same list each
    // time.
    std::sort(out.begin(), out.end());
    return out;
}

// Copies of one delegate of a list: three or more of one type whose object
// names differ only in their numbers, or mouse areas of one name.
void markCopies(QVector<Control> &controls)
{
    // Each run of digits becomes "#", so "row1" and "row12" share the key part "row#". Page, kind,
    // buttons and class must agree as well.
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    QVector<QString> keys(controls.size());
    QHash<QString, int> count;
    for (int i = 0; i < controls.size(); ++i) {
        const Control &c = controls[i];
        auto *item = qobject_cast<QQuickItem *>(c.object.data());
        if (!item)
            continue;
        const bool area = c.kind == QLatin1String("mouse area");
        const QString name = area ? c.name : item->objectName();
        // A record skipped here keeps an empty key, which the second loop takes as "not a copy".
        // Controls need a digit in the object name; mouse areas need only a name.
        if (name.isEmpty() || !(area || name.contains(digits)))
            continue;
        keys[i] = c.page + QLatin1Char('|') + c.kind + QLatin1Char('|') + QString::number(c.buttons) + QLatin1Char('|')
            + QString::fromLatin1(item->metaObject()->className()) + QLatin1Char('|')
            + QString(name).replace(digits, QStringLiteral("#"));
        ++count[keys[i]];
    }
    QHash<QString, QString> first;
    for (int i = 0; i < controls.size(); ++i) {
        // Two alike are still treated as separate controls. With cell0, cell1 and cell2, the first
        // stays unmarked, and the other two get its displayed name in sameAs.
        if (keys[i].isEmpty() || count.value(keys[i]) < 3)
            continue;
        const auto at = first.constFind(keys[i]);
        if (at == first.constEnd())
            first.insert(keys[i], controls[i].name);
        else
            controls[i].sameAs = *at;
    }
}

QVector<Control> take(QObject *root, const QString &page)
{
    QVector<Control> out;
    Walk walk {&out, {}, {}};
    if (!root)
        return out;
    // Pages stand in stacks; each is walked while its tab is chosen.
    visitTabs(root, [&] {
        // Without this, the second pass would stop at the root, which the first pass has already
        // marked as seen.
        walk.seen.clear();
        walk.walk(root, page, true);
    });
    markCopies(out);
    // Counting starts at 0 in the order of discovery, so three like-named controls get 0, 1 and 2.
    // It has to follow the complete walk, since identity() relies on the number.
    QHash<QString, int> met;
    for (Control &c : out)
        c.nth = met[likeNamed(c)]++;
    return out;
}

bool onScreen(const Control &c, QObject *root)
{
    // The record's pointer is a QPointer, so a destroyed object reads as null and the control
    // counts as gone.
    auto *item = qobject_cast<QQuickItem *>(c.object.data());
    if (!item || !root)
        return false;
    // A row let go of loses its context with its place.
    if (QQmlContext *context = QQmlEngine::contextForObject(item))
        if (!context->isValid())
            return false;
    auto *window = qobject_cast<QQuickWindow *>(root);
    // A window is no item itself; the climb has to end at its content item instead.
    const QQuickItem *top = window ? window->contentItem() : qobject_cast<QQuickItem *>(root);
    for (QQuickItem *at = item; at;) {
        if (at == top)
            return true;
        // An open popup hangs its item under the window's overlay, a closed
        // one under nothing: the popup itself stands in its owner.
        QObject *popup = at->parent();
        // A popup's item has the popup as its QObject parent, so the climb leaves the visual tree
        // here and goes on from the item that declares the popup. If that parent is no item, the
        // loop ends and the answer is false.
        if (popup && popup->inherits("QQuickPopup")) {
            at = qobject_cast<QQuickItem *>(popup->parent());
            continue;
        }
        at = at->parentItem();
    }
    return false;
}

const Control *counterpart(const QVector<Control> &controls, const Control &c)
{
    const QString id = identity(c);
    // The result points into the caller's vector and is valid only while that vector lives
    // unchanged.
    for (const Control &now : controls)
        if (identity(now) == id)
            return &now;
    return nullptr;
}

void pressArea(QObject *area, int gesture)
{
    auto *item = qobject_cast<QQuickItem *>(area);
    if (!item)
        return;
    // The local centre: an area of 100 by 40 is pressed at (50, 20). The scene and global
    // positions are derived from the same point.
    const QPointF at(item->width() / 2, item->height() / 2);
    const Qt::MouseButton button = gesture == Qt::RightButton ? Qt::RightButton : Qt::LeftButton;
    // sendEvent delivers directly and at once, so the handlers have run when it returns. held is
    // the button state after the event, hence no button on release.
    const auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent event(type, at, item->mapToScene(at), item->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(item, &event);
    };
    send(QEvent::MouseButtonPress, button);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    // A double click is sent as the full sequence of press, release, press, double click, release,
    // so the handlers of a single click run as well.
    if (gesture == doubleClick) {
        send(QEvent::MouseButtonPress, button);
        send(QEvent::MouseButtonDblClick, button);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
}

QString identity(const Control &c)
{
    // Keys are told apart by page and name alone. Other controls add kind, buttons and number, as
    // in "ribbon  open|button|0#0".
    return c.key ? c.page + QStringLiteral("  ") + c.name : likeNamed(c) + QLatin1Char('#') + QString::number(c.nth);
}

QString nameNow(const Control &c)
{
    // Mouse areas keep the recorded name because it was built from areaName() and the gesture,
    // which nameOf() would not reproduce.
    if (!c.object || c.kind == QLatin1String("mouse area") || c.kind == QLatin1String("menu entry"))
        return c.name;
    const QString now = nameOf(c.object, c.kind);
    return now.isEmpty() ? c.name : now;
}

const Rule *ruleFor(const QVector<Rule> &rules, const Control &c)
{
    // The first match wins, so a rule for one page must stand before a "*" rule of the same name
    // to take effect.
    for (const Rule &r : rules)
        if (matches(r, c))
            return &r;
    return nullptr;
}

QStringList unusedRules(const QVector<Rule> &rules, const QVector<Control> &controls)
{
    QStringList out;
    for (const Rule &r : rules) {
        bool used = false;
        for (const Control &c : controls)
            used = used || matches(r, c);
        if (!used)
            out << r.page + QStringLiteral("  ") + r.name;
    }
    return out;
}

QStringList unexplained(const QVector<Control> &controls, const QVector<Rule> &rules)
{
    QStringList out;
    for (const Control &c : controls) {
        const bool dialog = c.page.contains(QLatin1String(".qml"));
        // Shown and disabled is odd everywhere; hidden is odd only outside dialogs, which are
        // recognised by ".qml" in the page. Shown and enabled is never odd.
        const bool odd = c.shown ? !c.enabled : !dialog;
        if (odd && !ruleFor(rules, c))
            out << c.page + QStringLiteral("  ") + c.name + (c.shown ? QStringLiteral(" (disabled)")
                                                                     : QStringLiteral(" (hidden)"));
    }
    return out;
}

QString table(const QVector<Control> &controls, const QVector<Rule> &rules)
{
    QString out;
    for (const Control &c : controls) {
        const Rule *r = ruleFor(rules, c);
        const QString state = !c.shown ? QStringLiteral("hidden") : c.enabled ? QStringLiteral("enabled")
                                                                              : QStringLiteral("disabled");
        QString why = c.target;
        // The rule's reason replaces the target only while the control is hidden or disabled. For
        // a usable control the target stays, even if a rule names it.
        if (r && (!c.shown || !c.enabled))
            why = QStringLiteral("rule: ") + r->rule;
        if (!c.sameAs.isEmpty())
            why += QStringLiteral(" (a copy of the list's %1, pressed in its place)").arg(c.sameAs);
        if (!c.effect.isEmpty())
            why += QStringLiteral(" -> ") + c.effect;
        QStringList busy;
        for (auto it = c.busy.cbegin(); it != c.busy.cend(); ++it)
            busy << it.key() + QStringLiteral(": ") + it.value();
        // All seven texts go into a single arg() call, which fills the places in one pass, so a
        // "%1" inside a control's name is not replaced by a later value.
        out += QStringLiteral("%1 | %2 %3 | %4 | %5 | %6 | busy: %7\n")
                   .arg(c.page, c.kind, c.name, state, c.machine, why,
                        busy.isEmpty() ? QStringLiteral("-") : busy.join(QStringLiteral("; ")));
    }
    return out;
}

} // namespace census
