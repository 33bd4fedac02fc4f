#!/usr/bin/python3
"""Turns one property table (of a settings class, the job controller, the
facade) into its generated base class.

    settingsgen.py <table> <output folder>

writes <output folder>/<base in lower case>.h and .cpp (only when their text
changes, so that an unchanged table rebuilds nothing). The hand-written class
derives from the generated base and adds its own operations.

Table format (UTF-8 text, one property per line, '#' starts a comment, fields
separated by blanks, a field with blanks in double quotes):

    @class  KName          hand-written class; the base is KNameBase
    @base   QThread        optional: the Qt class the base derives from
                           (QObject, QThread or QQuickPaintedItem; QObject
                           without it)
    @notify owner          optional: every change signal is sent on the
                           object's own thread (queued when another thread
                           writes), so that QML bindings run on the GUI thread
    @count  71             number of property lines (checked)
    @read   a b c ...      optional, may repeat: the order in which
                           readStoredJson applies the stored keys (must name
                           each of them once); without it, table order
    @columns a b c ...     optional: the columns of the property lines, in
                           order; without it "name type default key rule
                           stored flags". name, type and default are needed;
                           key, rule and stored come all three or not at all
                           (a table without them has no JSON storage), and
                           page and owner likewise (see settings pages below)
    @pages  a b c ...      may repeat: the keys of the settings pages, in
                           order; needed with the page column
    @owner  KClass header  one per owner class of the page copies: the header
                           that declares it, reached through KClass::ins()

    name  type  default  key  rule  stored  flags

  name     property name: READ accessor name(), WRITE set_name(), signal
           nameChanged(); members, Q_PROPERTYs and signals follow table order.
  type     int | double | float | bool | QString | QPointF    one value
           T[n]   list of n entries of T (QString[n] is a QStringList,
                  QStringList[n] a list of QStringList, QPointF[n] a list of
                  points); T[] has no fixed length.
           Lists and QString/QPointF values have a mutex each and are read and
           written as copies; int/double/bool are atomic.
  default  value of a single value, or of every entry of a list; "a|b" for a
           QStringList entry; "x,y" for a point; "a|b|c" for a QString[3]
           list gives its entries one by one.
  key      JSON key, '=' for the property name.
  rule     how a JSON value is read (per element for lists):
             number  a number, anything else 0
             whole   an integral number within int, anything else 0
             trunc   a number truncated toward zero (clamped to int), else 0
             bool    true/false, anything else false
             text    a string, anything else ""
             point   [x, y] numbers, missing or non-numbers 0
             empty   written as an empty array and never read
           'a/b' uses rule a for the full object and b for the one-layer form.
  stored   A: in the full object; L: in the one-layer object (a list gives
           its entry of the layer); AL both; '-' never saved.
  flags    '-' or a comma list:
             positive  a value read from JSON that is not > 0 is refused: the
                       property keeps its value and a warning names the key
             range=lo..hi  likewise for a number outside lo..hi (inclusive),
                       before or after conversion
             quiet     a single value read from JSON is stored without its
                       change signal
             noreload  a page copy that only the opening of its page loads;
                       the full reload of all pages skips it
             pending   a page copy whose owner property is not built yet:
                       nothing loads or saves it, and its pages answer as
                       no page does
             counter   a single int that also gets add_<name>(delta): one
                       atomic addition, so that counting from another
                       thread cannot undo a write in between
             checked   a single number whose setter first asks
                       check_<name>(value), written by hand beside the
                       class: false refuses the write (the JSON read too,
                       which goes through the setter); the check logs why
  page     the settings pages that hold this property as a dialog copy, a
           comma list of @pages keys; '-' for none.
  owner    Class.property whose dialog copy this is, '-' for none; a copy is
           always named after its owner's property with T appended.

Settings pages: a table with the page and owner columns also generates
pageKeys (the @pages keys) and pageCopies (per page copy its property index,
owner, owner property, pages as bits of pageKeys, whether the full reload
loads it and whether it is pending), from which the pages are loaded and
saved. The page accessors come from a second run,

    settingsgen.py --pages <table> <output folder>

which writes <base in lower case>pages.cpp: per copy the load (the owner's
getter into the copy's setter, remembering the value loaded) and the
copy-back (settings/pagecopies.h: only what changed since that load goes to
the owner's setter), and pageOwner. It includes the owners' headers, so it is
built with them, apart from the base.

Reading the full object: a single value goes through the write rule (store and
notify only on a change); a list is an array whose element i is stored into
entry i under the list's mutex with one change signal per element; elements
past the list's length are ignored with a warning. Writes of a list whose
length differs from n are refused with a warning.
"""

import os
import shlex
import sys

SCALARS = {"int", "double", "float", "bool", "QString", "QPointF"}
ELEMENTS = {"int", "double", "bool", "QString", "QStringList", "QPointF"}
RULES = {"number", "whole", "trunc", "bool", "text", "point", "empty"}
RULE_FOR_TYPE = {
    "int": {"whole", "trunc", "empty"},
    "double": {"number"},
    "float": {"number"},
    "bool": {"bool"},
    "QString": {"text"},
    "QPointF": {"point"},
    "QStringList": set(),
}
CONVERTER = {
    "number": "settingsjson::toNumber",
    "whole": "settingsjson::toWhole",
    "trunc": "settingsjson::toTruncated",
    "bool": "settingsjson::toBool",
    "text": "settingsjson::toText",
    "point": "settingsjson::toPoint",
}


COLUMNS = ["name", "type", "default", "key", "rule", "stored", "flags"]
KNOWN_COLUMNS = set(COLUMNS) | {"page", "owner"}
JSON_COLUMNS = {"key", "rule", "stored"}
PAGE_COLUMNS = {"page", "owner"}


class TableError(Exception):
    pass


def check_columns(columns):
    unknown = set(columns) - KNOWN_COLUMNS
    if unknown:
        raise TableError("unknown columns %s" % sorted(unknown))
    if len(set(columns)) != len(columns):
        raise TableError("a column named twice")
    if not {"name", "type", "default"} <= set(columns):
        raise TableError("name, type and default are needed")
    for group in (JSON_COLUMNS, PAGE_COLUMNS):
        if set(columns) & group and not group <= set(columns):
            raise TableError("columns %s come together" % " ".join(sorted(group)))


class Prop:
    def __init__(self, fields, line, columns=COLUMNS):
        if len(fields) != len(columns):
            raise TableError("line %d: expected %d fields, got %d" % (line, len(columns), len(fields)))
        values = dict(zip(columns, fields))
        self.name, typ, self.default = values["name"], values["type"], values["default"]
        self.line = line
        self.json = "key" in values
        key, rule, stored = values.get("key", "-"), values.get("rule", "-"), values.get("stored", "-")
        flags = values.get("flags", "-")
        self.key = self.name if key == "=" else key
        if "[" in typ:
            self.element, rest = typ.split("[", 1)
            if not rest.endswith("]"):
                raise TableError("line %d: bad type %s" % (line, typ))
            self.length = int(rest[:-1]) if rest[:-1] else -1
            self.is_list = True
            if self.element not in ELEMENTS:
                raise TableError("line %d: bad element type %s" % (line, self.element))
        else:
            if typ not in SCALARS:
                raise TableError("line %d: bad type %s" % (line, typ))
            self.element, self.length, self.is_list = typ, 0, False
        self.pages = [] if values.get("page", "-") == "-" else values["page"].split(",")
        owner = values.get("owner", "-")
        self.owner = self.owner_property = None
        if owner != "-":
            self.owner, dot, self.owner_property = owner.partition(".")
            if not dot or not self.owner or not self.owner_property:
                raise TableError("line %d: owner %s is not Class.property" % (line, owner))
            if self.owner_property + "T" != self.name:
                raise TableError("line %d: the copy of %s must be named %sT" % (line, owner, self.owner_property))
        if bool(self.pages) != bool(self.owner):
            raise TableError("line %d: a page copy needs its pages and its owner" % line)
        if len(set(self.pages)) != len(self.pages):
            raise TableError("line %d: a page named twice" % line)
        rules = rule.split("/")
        self.rule_all = rules[0]
        self.rule_layer = rules[1] if len(rules) > 1 else rules[0]
        self.stored = "" if stored == "-" else stored
        if set(self.stored) - set("AL"):
            raise TableError("line %d: bad stored column %s" % (line, stored))
        self.flags = set() if flags == "-" else set(flags.split(","))
        self.range = None
        for flag in list(self.flags):
            if flag.startswith("range="):
                low, _, high = flag[len("range="):].partition("..")
                try:
                    self.range = (float(low), float(high))
                except ValueError:
                    raise TableError("line %d: bad range %s" % (line, flag))
                if self.range[0] > self.range[1]:
                    raise TableError("line %d: empty range %s" % (line, flag))
                self.flags.discard(flag)
                self.flags.add("range")
        if self.flags - {"positive", "quiet", "range", "noreload", "pending", "checked", "counter"}:
            raise TableError("line %d: bad flags %s" % (line, flags))
        if "counter" in self.flags and (self.is_list or self.element != "int"):
            raise TableError("line %d: counter applies to a single int" % line)
        if "checked" in self.flags and (self.is_list or self.element not in ("int", "double", "float")):
            raise TableError("line %d: checked applies to a single number" % line)
        for flag in ("noreload", "pending"):
            if flag in self.flags and not self.pages:
                raise TableError("line %d: %s applies to a page copy" % (line, flag))
        if not self.json:
            if self.flags & {"positive", "quiet", "range"}:
                raise TableError("line %d: %s needs JSON storage" % (line, flags))
            return
        if {"positive", "range"} <= self.flags:
            raise TableError("line %d: positive and range together" % line)
        for r in {self.rule_all, self.rule_layer}:
            if r not in RULES:
                raise TableError("line %d: bad rule %s" % (line, r))
            if self.stored and r not in RULE_FOR_TYPE[self.element]:
                raise TableError("line %d: rule %s does not fit %s" % (line, r, self.element))
        if "L" in self.stored and self.is_list and self.length < 0:
            raise TableError("line %d: a one-layer entry needs a fixed length" % line)
        if self.flags & {"positive", "range"} and self.element not in ("int", "double"):
            raise TableError("line %d: positive and range need a number" % line)
        if "quiet" in self.flags and (self.is_list or not self.locked or self.flags & {"positive", "range"}):
            raise TableError("line %d: quiet applies to a single text or point" % line)

    @property
    def accept(self):
        """The settingsjson::Accept of the value check, or None."""
        if "positive" in self.flags:
            return "settingsjson::Accept{settingsjson::Accept::Positive}"
        if self.range:
            return "settingsjson::Accept{settingsjson::Accept::Range, %r, %r}" % self.range
        return None

    @property
    def locked(self):
        return self.is_list or self.element in ("QString", "QPointF")

    @property
    def cpp_element(self):
        return self.element

    @property
    def cpp_type(self):
        if not self.is_list:
            return self.element
        if self.element == "QString":
            return "QStringList"
        return "QList<%s>" % self.element

    @property
    def member(self):
        return "m_" + self.name

    @property
    def mutex(self):
        return "m_%sMutex" % self.name

    @property
    def signal(self):
        return self.name + "Changed"

    def element_default(self):
        e, d = self.element, self.default
        if e in ("double", "float"):
            float(d)
            return d if any(c in d for c in ".e") else d + ".0"
        if e == "int":
            int(d)
            return d
        if e == "bool":
            if d not in ("true", "false"):
                raise TableError("line %d: bad bool default %s" % (self.line, d))
            return d
        if e == "QString":
            return cpp_string(d)
        if e == "QPointF":
            x, y = d.split(",")
            return "QPointF(%s, %s)" % (float(x), float(y))
        if e == "QStringList":
            return "QStringList{%s}" % ", ".join(cpp_string(s) for s in d.split("|"))
        raise TableError("line %d: no default for %s" % (self.line, e))

    def value_default(self):
        if not self.is_list:
            return self.element_default()
        if self.element == "QString" and "|" in self.default:
            entries = self.default.split("|")
            if len(entries) != self.length:
                raise TableError("line %d: %d entries for a list of %d" % (self.line, len(entries), self.length))
            return "QStringList{%s}" % ", ".join(cpp_string(e) for e in entries)
        if self.length < 0:
            return "%s()" % self.cpp_type
        return "settingsstore::filled<%s>(%d, %s)" % (self.element, self.length, self.element_default())


def cpp_string(text):
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        else:
            out.append(ch)
    return 'QStringLiteral("%s")' % "".join(out)


SUPERCLASSES = {"QObject", "QThread", "QQuickPaintedItem"}
# The parent a base of each superclass is constructed with.
PARENT_TYPE = {"QObject": "QObject", "QThread": "QObject", "QQuickPaintedItem": "QQuickItem"}
NOTIFY_MODES = {"owner"}


class Table:
    """What a table declares besides its properties."""

    def __init__(self):
        self.cls = None
        self.superclass = "QObject"
        self.notify = None
        self.count = None
        self.read_order = []
        self.columns = COLUMNS
        self.pages = []
        self.owners = {}

    @property
    def json(self):
        return "key" in self.columns

    @property
    def has_pages(self):
        return "page" in self.columns


def parse(path):
    table, props = Table(), []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            fields = shlex.split(raw, comments=True)
            if not fields:
                continue
            if fields[0] == "@class":
                table.cls = fields[1]
            elif fields[0] == "@base":
                if fields[1] not in SUPERCLASSES:
                    raise TableError("line %d: bad base %s" % (number, fields[1]))
                table.superclass = fields[1]
            elif fields[0] == "@notify":
                if len(fields) != 2 or fields[1] not in NOTIFY_MODES:
                    raise TableError("line %d: @notify takes one of %s" % (number, sorted(NOTIFY_MODES)))
                table.notify = fields[1]
            elif fields[0] == "@count":
                table.count = int(fields[1])
            elif fields[0] == "@read":
                table.read_order.extend(fields[1:])
            elif fields[0] == "@columns":
                if props:
                    raise TableError("line %d: @columns after a property" % number)
                check_columns(fields[1:])
                table.columns = fields[1:]
            elif fields[0] == "@pages":
                table.pages.extend(fields[1:])
            elif fields[0] == "@owner":
                if len(fields) != 3 or fields[1] in table.owners:
                    raise TableError("line %d: @owner needs a class, once, and its header" % number)
                table.owners[fields[1]] = fields[2]
            elif fields[0].startswith("@"):
                raise TableError("line %d: unknown directive %s" % (number, fields[0]))
            else:
                props.append(Prop(fields, number, table.columns))
    if not table.cls:
        raise TableError("no @class")
    for p in props:
        # Checks the default also where a list without fixed length never uses it.
        p.element_default()
        p.value_default()
    if table.has_pages != bool(table.pages):
        raise TableError("the page column and @pages come together")
    if len(set(table.pages)) != len(table.pages):
        raise TableError("a page key named twice in @pages")
    for p in props:
        unknown = set(p.pages) - set(table.pages)
        if unknown:
            raise TableError("line %d: page %s is not in @pages" % (p.line, ", ".join(sorted(unknown))))
        if p.owner and "pending" not in p.flags and p.owner not in table.owners:
            raise TableError("line %d: no @owner for %s" % (p.line, p.owner))
    if table.owners and not table.has_pages:
        raise TableError("@owner in a table without pages")
    if table.read_order and not table.json:
        raise TableError("@read in a table without JSON storage")
    names = [p.name for p in props]
    if len(set(names)) != len(names):
        raise TableError("duplicate property names")
    if table.count is not None and table.count != len(props):
        raise TableError("@count %d but %d properties" % (table.count, len(props)))
    read_order = table.read_order
    by_name = {p.name: p for p in props}
    readable = [p.name for p in props if "A" in p.stored and p.rule_all != "empty"]
    if read_order:
        if sorted(read_order) != sorted(readable):
            missing = set(readable) - set(read_order)
            extra = set(read_order) - set(readable)
            raise TableError("@read must name each stored key once (missing %s, extra %s)"
                             % (sorted(missing), sorted(extra)))
    else:
        read_order = readable
    return table, props, [by_name[n] for n in read_order]


def header(table, base, props, has_layer):
    cls = table.cls
    out = []
    w = out.append
    w("// Generated from the property table of %s; edit the table, not this file." % cls)
    w("#pragma once")
    w("")
    if table.json:
        w('#include "settings/jsonconvert.h"')
    w('#include "settings/propertystore.h"')
    w("")
    if table.json:
        w("#include <QJsonObject>")
    w("#include <QList>")
    w("#include <%s>" % table.superclass)
    w("#include <QPointF>")
    w("#include <QString>")
    w("#include <QStringList>")
    w("")
    w("#include <atomic>")
    w("")
    w("// The properties of %s with the write rule; %s adds its operations." % (cls, cls))
    w("class %s : public %s" % (base, table.superclass))
    w("{")
    w("    Q_OBJECT")
    for p in props:
        w("    Q_PROPERTY(%s %s READ %s WRITE set_%s NOTIFY %s)"
          % (p.cpp_type, p.name, p.name, p.name, p.signal))
    w("")
    w("public:")
    w("    explicit %s(%s *parent = nullptr);" % (base, PARENT_TYPE[table.superclass]))
    w("")
    w("    static constexpr int propertyCount = %d;" % len(props))
    w("")
    for p in props:
        if p.locked:
            w("    %s %s() const { return settingsstore::lockedCopy(%s, %s); }"
              % (p.cpp_type, p.name, p.mutex, p.member))
            w("    void set_%s(const %s &value);" % (p.name, p.cpp_type))
        else:
            w("    %s %s() const { return %s.load(); }" % (p.cpp_type, p.name, p.member))
            w("    void set_%s(%s value);" % (p.name, p.cpp_type))
            if "counter" in p.flags:
                w("    // Adds delta in one atomic step and notifies; returns the new value.")
                w("    int add_%s(int delta);" % p.name)
    w("")
    checked = [p for p in props if "checked" in p.flags]
    if checked:
        w("    // Written by hand beside the class: false refuses the write and logs why.")
        for p in checked:
            w("    bool check_%s(%s value) const;" % (p.name, p.cpp_type))
        w("")
    w("    // Writes every property's default through the write rule.")
    w("    void restoreDefaults();")
    w("")
    if table.has_pages:
        page_declarations(w, table, props)
    w("signals:")
    for p in props:
        w("    void %s();" % p.signal)
    w("")
    if table.json:
        w("protected:")
        w("    // Applies the stored keys present in object; missing keys change nothing.")
        w("    void readStoredJson(const QJsonObject &object);")
        w("    // Puts every stored key into object, replacing members of the same name.")
        w("    void writeStoredJson(QJsonObject &object) const;")
    if has_layer:
        w("    // The one-layer form: lists give and take their entry of layer (0 .. length-1).")
        w("    void readLayerJsonEntries(const QJsonObject &object, int layer);")
        w("    void writeLayerJsonEntries(QJsonObject &object, int layer) const;")
    w("")
    w("private:")
    for p in props:
        if p.locked:
            # A line of its own: a write to one list must not slow readers of its neighbours.
            w("    alignas(64) mutable settingsstore::Mutex %s;" % p.mutex)
            w("    %s %s;" % (p.cpp_type, p.member))
        else:
            w("    std::atomic<%s> %s{%s};" % (p.cpp_type, p.member, p.element_default()))
    w("};")
    w("")
    return "\n".join(out)


def page_copies(props):
    return [(i, p) for i, p in enumerate(props) if p.pages]


def page_declarations(w, table, props):
    w("    // The settings pages whose dialog copies this class holds, and the owner")
    w("    // property of each copy, from which the pages load and to which they save.")
    w("    static constexpr int pageCount = %d;" % len(table.pages))
    w("    static const char *const pageKeys[pageCount];")
    w("    struct PageCopy")
    w("    {")
    w("        int property; // index among the properties of this class, in table order")
    w("        const char *owner; // class of the owner")
    w("        const char *ownerProperty; // the owner's property; the copy's name adds T")
    w("        unsigned pages; // bit i: the page pageKeys[i]")
    w("        bool fullReload; // false: only opening one of its pages loads it")
    w("        bool pending; // its owner's property is not built yet: never loaded or saved")
    w("    };")
    w("    static constexpr int pageCopyCount = %d;" % len(page_copies(props)))
    w("    static const PageCopy pageCopies[pageCopyCount];")
    w("")
    w("    // The page accessors, generated apart with the owners (%sbasepages.cpp). GUI" % table.cls.lower())
    w("    // thread only; one instance of the class, as for every service.")
    w("    // Copy i of pageCopies from its owner, remembering the value loaded.")
    w("    void loadPageCopy(int copy);")
    w("    // Copy i back into its owner as far as it changed since it was loaded:")
    w("    // nothing when unchanged, of a list only the changed entries; the whole")
    w("    // copy when it was never loaded.")
    w("    void savePageCopy(int copy);")
    w("    // Forgets every value loaded.")
    w("    void forgetPageLoads();")
    w("    // The owner object of the class named owner; null for no owner.")
    w("    static QObject *pageOwner(const char *owner);")
    w("")


def page_definitions(w, table, base, props):
    w("")
    w("const char *const %s::pageKeys[pageCount] = {" % base)
    for key in table.pages:
        w('    "%s",' % key)
    w("};")
    w("")
    w("const %s::PageCopy %s::pageCopies[pageCopyCount] = {" % (base, base))
    for i, p in page_copies(props):
        bits = sum(1 << table.pages.index(k) for k in p.pages)
        w('    {%d, "%s", "%s", 0x%xu, %s, %s},' % (i, p.owner, p.owner_property, bits,
                                                   "false" if "noreload" in p.flags else "true",
                                                   "true" if "pending" in p.flags else "false"))
    w("};")


def pages_source(table, base, props):
    """The page accessors of a table with pages, built with the owners."""
    out = []
    w = out.append
    w("// Generated from the page columns of the property table of %s; edit the" % table.cls)
    w("// table, not this file.")
    w('#include "%s.h"' % base.lower())
    w("")
    w('#include "settings/pagecopies.h"')
    for owner in sorted(set(table.owners.values())):
        w('#include "%s"' % owner)
    w("")
    w("#include <cstring>")
    w("")
    live = [(n, p) for n, (_, p) in enumerate(page_copies(props)) if "pending" not in p.flags]
    w("namespace {")
    w("")
    w("// The value each copy had when it was last loaded from its owner.")
    w("struct PageLoads")
    w("{")
    for _, p in live:
        w("    pagecopies::Loaded<%s> %s;" % (p.cpp_type, p.name))
    w("};")
    w("")
    w("PageLoads &loads()")
    w("{")
    w("    static PageLoads values;")
    w("    return values;")
    w("}")
    w("")
    w("} // namespace")
    w("")
    def copy_switch(function, case_lines):
        w("void %s::%s(int copy)" % (base, function))
        w("{")
        w("    switch (copy) {")
        for n, p in live:
            w("    case %d:" % n)
            for line in case_lines(p):
                w("        " + line)
            w("        break;")
        w("    default:")
        w("        break;")
        w("    }")
        w("}")
        w("")

    copy_switch("loadPageCopy", lambda p: [
        "set_%s(pagecopies::remember(loads().%s, %s::ins()->%s()));" % (p.name, p.name, p.owner, p.owner_property)])
    copy_switch("savePageCopy", lambda p: [
        "pagecopies::writeBack(",
        "    loads().%s, %s(), [] { return %s::ins()->%s(); }," % (p.name, p.name, p.owner, p.owner_property),
        "    [](const %s &value) { %s::ins()->set_%s(value); });" % (p.cpp_type, p.owner, p.owner_property)])
    w("void %s::forgetPageLoads()" % base)
    w("{")
    w("    loads() = PageLoads();")
    w("}")
    w("")
    w("QObject *%s::pageOwner(const char *owner)" % base)
    w("{")
    for cls in sorted(table.owners):
        w('    if (owner && std::strcmp(owner, "%s") == 0)' % cls)
        w("        return %s::ins();" % cls)
    w("    return nullptr;")
    w("}")
    w("")
    return "\n".join(out)


def key_literal(p):
    return 'QStringLiteral("%s")' % p.key


def apply_single_value(w, p):
    """Stores the converted single value `value` read from JSON key `it`."""
    if "quiet" in p.flags:
        w("        settingsstore::Lock lock(%s);" % p.mutex)
        w("        %s = value;" % p.member)
    elif p.accept:
        w("        if (settingsjson::accepts(%s, %s, it.value(), value, %s()))" % (key_literal(p), p.accept, p.name))
        w("            set_%s(value);" % p.name)
    else:
        w("        set_%s(value);" % p.name)


def emission(table, base, p):
    """The statement that sends p's change signal."""
    if table.notify == "owner":
        return "settingsstore::notifyOnOwnThread(this, &%s::%s)" % (base, p.signal)
    return "emit %s()" % p.signal


def source(table, base, props, read_order, header_name, has_layer):
    cls = table.cls
    out = []
    w = out.append
    w("// Generated from the property table of %s; edit the table, not this file." % cls)
    w('#include "%s"' % header_name)
    w("")
    if table.json:
        w("#include <QJsonArray>")
        w("")
    inits = ["%s(parent)" % table.superclass]
    for p in props:
        if p.locked:
            inits.append("%s(%s)" % (p.member, p.value_default()))
    w("%s::%s(%s *parent)" % (base, base, PARENT_TYPE[table.superclass]))
    w("    : " + "\n    , ".join(inits))
    w("{")
    w("}")
    w("")
    for p in props:
        if p.locked:
            w("void %s::set_%s(const %s &value)" % (base, p.name, p.cpp_type))
            w("{")
            if p.is_list and p.length >= 0:
                w('    if (!settingsstore::acceptLength("%s", value.size(), %d))' % (p.name, p.length))
                w("        return;")
            w("    if (settingsstore::replaceIfChanged(%s, %s, value))" % (p.mutex, p.member))
            w("        %s;" % emission(table, base, p))
            w("}")
        else:
            w("void %s::set_%s(%s value)" % (base, p.name, p.cpp_type))
            w("{")
            if "checked" in p.flags:
                w("    if (!check_%s(value))" % p.name)
                w("        return;")
            w("    if (settingsstore::exchangeIfChanged(%s, value))" % p.member)
            w("        %s;" % emission(table, base, p))
            w("}")
            if "counter" in p.flags:
                w("")
                w("int %s::add_%s(int delta)" % (base, p.name))
                w("{")
                w("    const int value = %s.fetch_add(delta) + delta;" % p.member)
                w("    if (delta != 0)")
                w("        %s;" % emission(table, base, p))
                w("    return value;")
                w("}")
        w("")
    w("void %s::restoreDefaults()" % base)
    w("{")
    for p in props:
        w("    set_%s(%s);" % (p.name, p.value_default()))
    w("}")
    if table.has_pages:
        page_definitions(w, table, base, props)
    if not table.json:
        w("")
        return "\n".join(out)
    w("")
    # Full object.
    w("void %s::readStoredJson(const QJsonObject &object)" % base)
    w("{")
    if not read_order:
        # A class whose properties all live elsewhere (a device's own memory).
        w("    Q_UNUSED(object);")
    else:
        w("    QJsonObject::const_iterator it;")
    for p in read_order:
        w("    if ((it = object.constFind(%s)) != object.constEnd()) {" % key_literal(p))
        conv = CONVERTER[p.rule_all]
        if p.is_list:
            w("        settingsjson::readElements<%s>(%s, it.value(), %s, %s, %s, %s, [this] { %s; });"
              % (p.element, key_literal(p), p.mutex, p.member, conv, p.accept or "settingsjson::Accept()",
                 emission(table, base, p)))
        else:
            w("        const %s value = %s(it.value());" % (p.cpp_type, conv))
            apply_single_value(w, p)
        w("    }")
    w("}")
    w("")
    w("void %s::writeStoredJson(QJsonObject &object) const" % base)
    w("{")
    if not any("A" in p.stored for p in props):
        w("    Q_UNUSED(object);")
    for p in props:
        if "A" not in p.stored:
            continue
        if p.rule_all == "empty":
            w("    object.insert(%s, QJsonArray());" % key_literal(p))
        else:
            w("    object.insert(%s, settingsjson::toJson(%s()));" % (key_literal(p), p.name))
    w("}")
    if has_layer:
        w("")
        w("void %s::readLayerJsonEntries(const QJsonObject &object, int layer)" % base)
        w("{")
        w("    QJsonObject::const_iterator it;")
        for p in props:
            if "L" not in p.stored:
                continue
            conv = CONVERTER[p.rule_layer]
            w("    if ((it = object.constFind(%s)) != object.constEnd()) {" % key_literal(p))
            w("        const %s value = %s(it.value());" % (p.element, conv))
            if p.is_list:
                cond = ['settingsstore::acceptLayer("%s", layer, %d)' % (p.name, p.length)]
                if p.accept:
                    cond.append("settingsjson::accepts(%s, %s, it.value(), value, %s().value(layer), layer)"
                                % (key_literal(p), p.accept, p.name))
                w("        if (%s) {" % " && ".join(cond))
                w("            %s list = %s();" % (p.cpp_type, p.name))
                w("            list[layer] = value;")
                w("            set_%s(list);" % p.name)
                w("        }")
            else:
                apply_single_value(w, p)
            w("    }")
        w("}")
        w("")
        w("void %s::writeLayerJsonEntries(QJsonObject &object, int layer) const" % base)
        w("{")
        lists = [p for p in props if "L" in p.stored and p.is_list]
        if lists:
            w('    if (!settingsstore::acceptLayer("%s", layer, %d))' % (cls, lists[0].length))
            w("        return;")
        for p in props:
            if "L" not in p.stored:
                continue
            if p.is_list:
                w("    object.insert(%s, settingsjson::toJson(%s().at(layer)));" % (key_literal(p), p.name))
            else:
                w("    object.insert(%s, settingsjson::toJson(%s()));" % (key_literal(p), p.name))
        w("}")
    w("")
    # The class's moc code is compiled with it, so that no single unit holds
    # the moc code of every table of a folder.
    w('#include "moc_%s.cpp"' % os.path.splitext(header_name)[0])
    w("")
    return "\n".join(out)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    pages = len(argv) == 4 and argv[1] == "--pages"
    if pages:
        argv = argv[:1] + argv[2:]
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    table, outdir = argv[1], argv[2]
    try:
        parsed, props, read_order = parse(table)
        cls = parsed.cls
        base = cls + "Base"
        has_layer = any("L" in p.stored for p in props)
        lengths = {p.length for p in props if "L" in p.stored and p.is_list}
        if len(lengths) > 1:
            raise TableError("one-layer lists must share one length")
        name = base.lower()
        stem = os.path.splitext(os.path.basename(table))[0]
        if stem + "base" != name:
            raise TableError("the table of %s must be named %s.table" % (cls, cls.lower()))
        if pages:
            if not parsed.has_pages:
                raise TableError("--pages needs a table with pages")
            text = pages_source(parsed, base, props)
        else:
            h = header(parsed, base, props, has_layer)
            cpp = source(parsed, base, props, read_order, name + ".h", has_layer)
    except (TableError, ValueError) as e:
        sys.stderr.write("%s: %s\n" % (table, e))
        return 1
    os.makedirs(outdir, exist_ok=True)
    if pages:
        write_if_changed(os.path.join(outdir, name + "pages.cpp"), text)
        return 0
    write_if_changed(os.path.join(outdir, name + ".h"), h)
    write_if_changed(os.path.join(outdir, name + ".cpp"), cpp)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
