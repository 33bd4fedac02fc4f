// The write rule over all 376 facade properties, walked by kind through the
// meta-object, the way QML and the settings pages write them.
#include "facadetesting.h"
#include "logcapture.h"

#include <QPointF>
#include <QVariant>
#include <QVector>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Writes test values to each property of the facade through the meta-object and counts the change
// signals. A write that changes the value must signal once, and a write of an equal value not at
// all. A property's type decides its kind, and the kind decides the values and the comparison rule
// that are tried. The tally of kinds is compared at the end, so that a property that is added or
// changes its type is noticed. Start values are checked in a test of their own.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Holds one property together with what is needed to write it and count its signals. The object
// and the counter are only borrowed and must outlive the probe.
struct Probe
{
    QObject *object;
    QMetaProperty property;
    int index; // among the facade's properties
    ChangeCounter *counter;

    // How many change signals one write of value gave.
    int write(const QVariant &value) const
    {
        // Cleared first, so the count belongs to this write alone. The write itself must succeed
        // even when the setter refuses the value, since Qt reports only that the property could be
        // written.
        counter->clear();
        EXPECT_TRUE(property.write(object, value)) << property.name();
        return counter->count(index);
    }
    QVariant read() const { return property.read(object); }
};

template<typename T> QVariant toVariant(const QList<T> &list)
{
    return QVariant::fromValue(list);
}
// String list properties have the type QStringList, which is also what kindOf() looks for, so the
// variant has to carry that type.
template<> QVariant toVariant(const QList<QString> &list)
{
    return QVariant(QStringList(list));
}
template<typename T> QList<T> fromVariant(const QVariant &value)
{
    return value.value<QList<T>>();
}
template<> QList<QString> fromVariant(const QVariant &value)
{
    return value.toStringList();
}

// A list that shares no data with any other.
template<typename T> QList<T> rebuilt(const QList<T> &list)
{
    // Appending entry by entry gives the list storage of its own. A plain copy would share it, and
    // Qt takes lists with shared storage as equal without looking at the entries.
    QList<T> out;
    for (const T &entry : list)
        out.append(entry);
    return out;
}

// Lists: a fixed-length list (its start value has entries) refuses every other
// length; the others take any length.
template<typename T>
void checkList(const Probe &p, const T &a, const T &b, const std::optional<T> &notANumber)
{
    const char *name = p.property.name();
    // Has to be read before the first write: afterwards a list of free length is no longer empty
    // and would pass for a fixed one.
    const int fixed = fromVariant<T>(p.read()).size();
    const int length = fixed > 0 ? fixed : 3;
    QList<T> value;
    // Only the last entry is b, for example a, a, b for length 3. A list of nothing but a could
    // equal the start value and give no signal.
    for (int i = 0; i < length; ++i)
        value.append(i == length - 1 ? b : a);

    EXPECT_EQ(p.write(toVariant(value)), 1) << name << ": another list";
    EXPECT_EQ(p.write(toVariant(rebuilt(value))), 0) << name << ": an equal list built anew";
    EXPECT_EQ(p.write(p.read()), 0) << name << ": the list read back";
    QList<T> changed = rebuilt(value);
    changed[0] = b;
    EXPECT_EQ(p.write(toVariant(changed)), 1) << name << ": one entry changed";

    if (notANumber) {
        QList<T> withNan = rebuilt(value);
        withNan[0] = *notANumber;
        EXPECT_EQ(p.write(toVariant(withNan)), 1) << name << ": NaN entered";
        // The list read back shares its storage with the stored one and counts as equal despite
        // the NaN. The one built anew is compared entry by entry, and NaN equals nothing, not even
        // itself.
        EXPECT_EQ(p.write(p.read()), 0) << name << ": the NaN list read back";
        EXPECT_EQ(p.write(toVariant(rebuilt(withNan))), 1) << name << ": a NaN list built anew";
    }

    QList<T> longer = rebuilt(value);
    // One entry too many, such as 9 for a fixed length of 8.
    longer.append(a);
    if (fixed > 0) {
        LogCapture log;
        EXPECT_EQ(p.write(toVariant(longer)), 0) << name << ": another length is refused";
        // A refusal must leave the stored list alone and not cut the new one to length.
        EXPECT_EQ(fromVariant<T>(p.read()).size(), fixed) << name;
        EXPECT_TRUE(log.contains(QLatin1String(name))) << name << ": the refusal names the property";
        EXPECT_EQ(p.write(toVariant(QList<T>())), 0) << name << ": the empty list is refused";
    } else {
        EXPECT_EQ(p.write(toVariant(longer)), 1) << name << ": another length";
        EXPECT_EQ(p.write(toVariant(QList<T>())), 1) << name << ": emptied";
        EXPECT_EQ(p.write(toVariant(QList<T>())), 0) << name << ": empty over empty";
    }
}

enum class Kind {
    Bool,
    Int,
    Double,
    String,
    Point,
    BoolList,
    IntList,
    DoubleList,
    StringList,
    PointList,
    StringListList
};

Kind kindOf(int type)
{
    if (type == QMetaType::Bool)
        return Kind::Bool;
    if (type == QMetaType::Int)
        return Kind::Int;
    if (type == QMetaType::Double)
        return Kind::Double;
    if (type == QMetaType::QString)
        return Kind::String;
    if (type == QMetaType::QPointF)
        return Kind::Point;
    if (type == QMetaType::QStringList)
        return Kind::StringList;
    // Lists of these types have no constant in QMetaType, so their ids are asked for by type.
    if (type == qMetaTypeId<QList<bool>>())
        return Kind::BoolList;
    if (type == qMetaTypeId<QList<int>>())
        return Kind::IntList;
    if (type == qMetaTypeId<QList<double>>())
        return Kind::DoubleList;
    if (type == qMetaTypeId<QList<QPointF>>())
        return Kind::PointList;
    if (type == qMetaTypeId<QList<QStringList>>())
        return Kind::StringListList;
    ADD_FAILURE() << "a property of an unexpected type " << QMetaType::typeName(type);
    // The failure is already recorded; some kind has to be returned so that the walk can go on to
    // the remaining properties.
    return Kind::Bool;
}

void checkProperty(const Probe &p, std::map<Kind, int> &kinds)
{
    const char *name = p.property.name();
    const Kind kind = kindOf(p.property.userType());
    ++kinds[kind];
    switch (kind) {
    case Kind::Bool: {
        // The start value is read and not assumed, so the check holds for flags that start on as
        // well as off.
        const bool start = p.read().toBool();
        EXPECT_EQ(p.write(start), 0) << name;
        EXPECT_EQ(p.write(!start), 1) << name;
        EXPECT_EQ(p.write(!start), 0) << name;
        break;
    }
    case Kind::Int:
        EXPECT_EQ(p.write(p.read()), 0) << name;
        // Gives a signal only if no integer property starts at -7; a new one that does would fail
        // here.
        EXPECT_EQ(p.write(-7), 1) << name;
        EXPECT_EQ(p.write(-7), 0) << name;
        break;
    case Kind::Double:
        EXPECT_EQ(p.write(0.25), 1) << name;
        EXPECT_EQ(p.write(0.25), 0) << name;
        EXPECT_EQ(p.write(nan), 1) << name << ": NaN";
        // NaN differs from itself, so writing it again counts as a change each time, while -0.0
        // equals 0.0 and stays silent.
        EXPECT_EQ(p.write(nan), 1) << name << ": NaN over NaN";
        EXPECT_EQ(p.write(0.0), 1) << name;
        EXPECT_EQ(p.write(-0.0), 0) << name << ": -0.0 over 0.0";
        break;
    case Kind::String:
        // Holds because the string properties start empty, and a null QString equals an empty one.
        EXPECT_EQ(p.write(QString()), 0) << name << ": null over empty";
        EXPECT_EQ(p.write(QStringLiteral("1/2/")), 1) << name;
        EXPECT_EQ(p.write(QString::fromLatin1("1/2/")), 0) << name;
        // A single blank at the end makes a different text, so the setter must not trim.
        EXPECT_EQ(p.write(QStringLiteral("1/2/ ")), 1) << name;
        break;
    case Kind::Point:
        EXPECT_EQ(p.write(QPointF(0, 5)), 1) << name;
        // The stored point is (0, 5). An x of 5e-13 is within 1e-12 of 0, and y is off by only
        // 1e-13 of its size, so nothing changes.
        EXPECT_EQ(p.write(QPointF(5e-13, 5 * (1 + 1e-13))), 0) << name << ": within 1e-12";
        EXPECT_EQ(p.write(QPointF(3e-12, 5)), 1) << name << ": beyond 1e-12 of 0";
        // Here x is the same as stored, so y decides alone: it is off by 1e-11 of its size, ten
        // times the limit.
        EXPECT_EQ(p.write(QPointF(3e-12, 5 * (1 + 1e-11))), 1) << name << ": beyond 1e-12 relative";
        EXPECT_EQ(p.write(QPointF(nan, 5)), 1) << name << ": NaN";
        EXPECT_EQ(p.write(QPointF(nan, 5)), 1) << name << ": NaN over NaN";
        break;
    case Kind::BoolList:
        checkList<bool>(p, false, true, std::nullopt);
        break;
    case Kind::IntList:
        checkList<int>(p, 0, 9, std::nullopt);
        break;
    case Kind::DoubleList:
        checkList<double>(p, 0.0, 2.5, nan);
        break;
    case Kind::StringList:
        // The plain entry is a null string; what matters is only that it differs from "b".
        checkList<QString>(p, QString(), QStringLiteral("b"), std::nullopt);
        break;
    case Kind::PointList:
        checkList<QPointF>(p, QPointF(), QPointF(1, 2), QPointF(nan, 0));
        break;
    case Kind::StringListList:
        checkList<QStringList>(p, QStringList(), QStringList {QStringLiteral("x"), QStringLiteral("y")},
                               std::nullopt);
        break;
    }
}

} // namespace

TEST_F(FacadeTest, everyPropertyStoresAndNotifiesOnlyOnARealChange)
{
    ChangeCounter counter(facade());
    const QMetaObject &base = KAddNewFunctionBase::staticMetaObject;
    std::map<Kind, int> kinds;
    int others = 0;
    for (int i = 0; i < KAddNewFunctionBase::propertyCount; ++i) {
        // The offset skips the properties inherited from QObject, so index 0 is the first one the
        // base class declares itself.
        const Probe probe {facade(), base.property(base.propertyOffset() + i), i, &counter};
        checkProperty(probe, kinds);
        // No write of one property signals for another.
        others += counter.total() - counter.count(i);
    }
    EXPECT_EQ(others, 0) << qPrintable(counter.fired());
    // The numbers add up to 376. Whoever adds, removes or retypes a property has to adjust the
    // entry of its kind here.
    const std::map<Kind, int> expected {
        {Kind::Bool, 66},       {Kind::Int, 36},       {Kind::Double, 114},      {Kind::String, 3},
        {Kind::Point, 2},       {Kind::StringList, 7}, {Kind::BoolList, 28},     {Kind::IntList, 29},
        {Kind::DoubleList, 86}, {Kind::PointList, 4},  {Kind::StringListList, 1}};
    EXPECT_EQ(kinds, expected);
}

// T is deduced from the list and from the entry, and both must agree: a list of doubles needs 0.0,
// since a plain 0 would not compile.
template<typename T> void expectFilled(const char *name, const QList<T> &list, int length, const T &entry)
{
    EXPECT_EQ(list, QList<T>(QVector<T>(length, entry).toList())) << name;
}

TEST_F(FacadeTest, fixedListsStartWithTheirStartUpEntries)
{
    // The values hold only for a facade that nothing has written to yet.
    const KAddNewFunction *f = facade();
    expectFilled("specialIdentify", f->specialIdentify(), 200, false);
    expectFilled("specialIdentifyMethod", f->specialIdentifyMethod(), 200, 0);
    expectFilled("specialangle", f->specialangle(), 200, 0.0);
    expectFilled("specialOffsetY", f->specialOffsetY(), 200, 0.0);
    expectFilled("specialTheory", f->specialTheory(), 200, QPointF());
    expectFilled("enableFillIn", f->enableFillIn(), 8, false);
    expectFilled("fillInType", f->fillInType(), 8, 0);
    // Line spacing and line count start at 1, not at zero like the other entries.
    expectFilled("fillInLineSpace", f->fillInLineSpace(), 8, 1.0);
    expectFilled("nCyLineCount", f->nCyLineCount(), 8, 1);
    // Starting empty is also how checkList() recognises a list that accepts any length.
    EXPECT_TRUE(f->lineSpeedT().isEmpty());
    EXPECT_TRUE(f->theoryNew().isEmpty());
    EXPECT_EQ(f->endPoint(), QPointF());
    EXPECT_TRUE(f->hasCycleNT().isEmpty());
}
