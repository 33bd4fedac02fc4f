#include "census.h"

#include "qmlwindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDirIterator>
#include <QJSValue>
#include <QMetaProperty>
#include <QSequentialIterable>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QVariantMap>

namespace census {

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QString kindOf(const QObject *o)
{
    static const std::pair<const char *, const char *> kinds[] = {
        {"QQuickMenuItem", "menu entry"}, {"QQuickTabButton", "tab"},   {"QQuickCheckBox", "check"},
        {"QQuickRadioButton", "radio"},   {"QQuickSwitch", "switch"},   {"QQuickAbstractButton", "button"},
        {"QQuickComboBox", "combo"},      {"QQuickTextField", "field"}, {"QQuickTextArea", "field"},
        {"QQuickSpinBox", "spin"},        {"QQuickSlider", "slider"},
    };
    for (const auto &k : kinds)
        if (o->inherits(k.first))
            return QString::fromLatin1(k.second);
    return QString();
}

// What shows the operator which control it is.
QString nameOf(const QObject *o, const QString &kind)
{
    const bool labelled = kind != QLatin1String("field") && kind != QLatin1String("combo")
        && kind != QLatin1String("spin") && kind != QLatin1String("slider");
    const QString text = labelled ? o->property("text").toString().trimmed() : QString();
    if (!text.isEmpty())
        return text;
    QString name = o->objectName();
    if (name.startsWith(QLatin1String("cmd:")))
        name = name.mid(4);
    return name;
}

QString targetOf(const QObject *o)
{
    const QVariant entry = o->property("entry");
    if (!entry.isValid())
        return QString();
    QVariantMap e = entry.toMap();
    if (e.isEmpty())
        e = entry.value<QJSValue>().toVariant().toMap();
    if (e.value("dialog").isValid())
        return e.value("dialog").toString();
    if (e.value("operation").isValid())
        return e.value("service").toString() + QLatin1Char('.') + e.value("operation").toString();
    return QStringLiteral("(its own sequence)");
}

struct Walk
{
    QVector<Control> *out;
    QSet<QObject *> seen;
    QHash<QObject *, int> byObject; // index into out

    void add(QObject *o, const QString &page, const QString &kind, bool shown, const QString &target,
             const QString &around = QString())
    {
        auto at = byObject.find(o);
        if (at != byObject.end()) {
            // Visited again under another tab: shown when shown under any.
            Control &c = (*out)[*at];
            c.shown = c.shown || shown;
            return;
        }
        Control c;
        c.page = page;
        c.kind = kind;
        c.name = nameOf(o, kind);
        // A part of a compound field is known by the field.
        if ((c.name.isEmpty() || c.name == QLatin1String("valueField")) && !around.isEmpty())
            c.name = around;
        c.shown = shown;
        c.enabled = o->property("enabled").toBool();
        c.target = target;
        c.object = o;
        byObject.insert(o, out->size());
        out->append(c);
    }

    static QString pageBelow(QObject *o, const QString &page)
    {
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
        if (seen.contains(o))
            return;
        seen.insert(o);
        const QString page = pageBelow(o, pageAbove);
        auto *item = qobject_cast<QQuickItem *>(o);
        const bool shown = shownAbove && (!item || item->isVisible());
        const QString kind = kindOf(o);
        const QString named = kind.isEmpty() ? namedBy(o, namedAbove) : namedAbove;
        if (!kind.isEmpty() && kind != QLatin1String("menu entry")) {
            add(o, page, kind, shown, targetOf(o), named);
            // A menu's entries belong to the button that opens it.
            for (QObject *child : o->children())
                if (child->inherits("QQuickMenu"))
                    walkMenu(child, page + QLatin1Char('/') + nameOf(o, kind), shown);
            return; // the parts of a control are no controls of their own
        }
        if (o->inherits("QQuickMenu")) {
            walkMenu(o, page, shown);
            return;
        }
        const QObjectList next = visualChildren(o);
        for (QObject *c : next)
            walk(c, page, shown, named);
    }

    void walkMenu(QObject *menu, const QString &page, bool shown)
    {
        seen.insert(menu);
        const int count = menu->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem *entry = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i));
            if (entry && !seen.contains(entry)) {
                seen.insert(entry);
                add(entry, page, kindOf(entry), shown, targetOf(entry));
            }
        }
    }
};

// Every index of every tab bar under root, one bar at a time.
void visitTabs(QObject *root, const std::function<void()> &take)
{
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
            settle();
            take();
        }
        bar->setProperty("currentIndex", before);
    }
    settle();
}

bool matches(const Rule &r, const Control &c)
{
    return r.page == c.page && (r.name == QLatin1String("*") || r.name == c.name);
}

} // namespace

namespace {

QString textOf(const QVariant &v)
{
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
    if (auto *o = v.value<QObject *>())
        return QString::fromLatin1(o->metaObject()->className());
    if (v.canConvert<QString>())
        return v.toString();
    QString text;
    QDebug(&text) << v;
    return text;
}

} // namespace

void readProperties(const QString &name, const QObject *o, QHash<QString, QString> *into)
{
    const QMetaObject *meta = o->metaObject();
    // objectName is no state of a service.
    for (int i = 1; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (p.isReadable())
            into->insert(name + QLatin1Char('.') + QString::fromLatin1(p.name()), textOf(p.read(o)));
    }
}

QList<QObject *> popupsUnder(QObject *root)
{
    QList<QObject *> out;
    std::function<void(QObject *)> walk = [&](QObject *o) {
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
        const QFileInfo info = it.fileInfo();
        files.insert(base.relativeFilePath(info.filePath()),
                     QString::number(info.size()) + QLatin1Char('@')
                         + QString::number(info.lastModified().toMSecsSinceEpoch()));
    }
    return files;
}

QStringList differences(const Observed &before, const Observed &after, const QSet<QString> &noisy)
{
    QStringList out;
    for (auto it = after.properties.cbegin(); it != after.properties.cend(); ++it)
        if (!noisy.contains(it.key()) && before.properties.value(it.key()) != it.value())
            out << it.key();
    for (const QString &w : after.shown)
        if (!before.shown.contains(w))
            out << QStringLiteral("shows ") + w;
    for (const QString &w : before.shown)
        if (!after.shown.contains(w))
            out << QStringLiteral("hides ") + w;
    for (auto it = after.files.cbegin(); it != after.files.cend(); ++it)
        if (before.files.value(it.key()) != it.value())
            out << QStringLiteral("writes ") + it.key();
    for (auto it = before.files.cbegin(); it != before.files.cend(); ++it)
        if (!after.files.contains(it.key()))
            out << QStringLiteral("removes ") + it.key();
    std::sort(out.begin(), out.end());
    return out;
}

QVector<Control> take(QObject *root, const QString &page)
{
    QVector<Control> out;
    Walk walk {&out, {}, {}};
    if (!root)
        return out;
    // Pages stand in stacks; each is walked while its tab is chosen.
    visitTabs(root, [&] {
        walk.seen.clear();
        walk.walk(root, page, true);
    });
    return out;
}

const Rule *ruleFor(const QVector<Rule> &rules, const Control &c)
{
    for (const Rule &r : rules)
        if (matches(r, c))
            return &r;
    return nullptr;
}

QStringList unexplained(const QVector<Control> &controls, const QVector<Rule> &rules)
{
    QStringList out;
    for (const Control &c : controls) {
        const bool dialog = c.page.contains(QLatin1String(".qml"));
        const bool odd = c.shown ? !c.enabled : !dialog;
        if (odd && !ruleFor(rules, c))
            out << c.page + QStringLiteral("  ") + c.name + (c.shown ? QStringLiteral(" (disabled)")
                                                                     : QStringLiteral(" (hidden)"));
    }
    return out;
}

QString table(const QVector<Control> &controls, const QVector<Rule> &rules, const QVector<Rule> &quiet,
              const QVector<Rule> &busy)
{
    QString out;
    for (const Control &c : controls) {
        const Rule *r = ruleFor(rules, c);
        const QString state = !c.shown ? QStringLiteral("hidden") : c.enabled ? QStringLiteral("enabled")
                                                                              : QStringLiteral("disabled");
        QString why = c.target;
        if (r && (!c.shown || !c.enabled))
            why = QStringLiteral("rule: ") + r->rule;
        if (!c.effect.isEmpty())
            why += QStringLiteral(" -> ") + c.effect;
        else if (const Rule *q = c.shown && c.enabled ? ruleFor(quiet, c) : nullptr)
            why += QStringLiteral(" -> no effect: ") + q->rule;
        QString whileBusy = QStringLiteral("-");
        if (!c.busyEnabled.isEmpty()) {
            const Rule *b = ruleFor(busy, c);
            whileBusy = c.busyEnabled.join(QLatin1Char(',')) +
                        (b ? QStringLiteral(" (acts: ") + b->rule + QLatin1Char(')')
                           : QStringLiteral(" (moves, fires and stops nothing)"));
        }
        out += QStringLiteral("%1 | %2 %3 | %4 | busy: %5 | %6\n").arg(c.page, c.kind, c.name, state, whileBusy, why);
    }
    return out;
}

} // namespace census
