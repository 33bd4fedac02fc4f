#pragma once

#include "settings/propertystore.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QPointF>
#include <QString>

#include <type_traits>

// How the settings files' JSON values become property values. A value of the
// wrong JSON type reads as 0, false or the empty text; divisors and physical
// scales may refuse values that are not positive.
namespace settingsjson {

double toNumber(const QJsonValue &value); // a number, else 0
int toWhole(const QJsonValue &value); // an integral number within int, else 0
int toTruncated(const QJsonValue &value); // a number truncated toward zero, clamped to int, else 0
bool toBool(const QJsonValue &value); // true/false, else false
QString toText(const QJsonValue &value); // a string, else ""
QPointF toPoint(const QJsonValue &value); // [x, y]; a missing or non-number coordinate is 0

inline QJsonValue toJson(double value)
{
    return QJsonValue(value);
}
inline QJsonValue toJson(int value)
{
    return QJsonValue(value);
}
inline QJsonValue toJson(bool value)
{
    return QJsonValue(value);
}
inline QJsonValue toJson(const QString &value)
{
    return QJsonValue(value);
}
QJsonValue toJson(const QPointF &value);

template<typename T> QJsonArray toJson(const QList<T> &list)
{
    QJsonArray array;
    for (const T &entry : list)
        array.append(toJson(entry));
    return array;
}

// Which values read from a file a number property takes: Positive for divisors
// and physical scales, Range for codes and indices that readers use unchecked.
struct Accept
{
    enum Kind { Any, Positive, Range };
    Kind kind = Any;
    double low = 0; // Range only, inclusive
    double high = 0; // Range only, inclusive
};

// False (with a warning naming the key and, for a list, the layer) when a value
// read from a file is refused; the property then keeps previous. value is raw
// as converted; for Range both must lie in the range when raw is a number (so
// 1e12 is refused rather than read as 0), and a non-number reads as value.
bool accepts(const QString &key, const Accept &accept, const QJsonValue &raw, double value, double previous,
             int layer = -1);

// Logs that an array held more elements than its list has entries.
void warnExtraElements(const QString &key, int elements, int entries);

// Applies an array element by element: element i is stored as entry i under the
// list's mutex and the change signal follows each element, changed or not.
// A value that is not an array counts as empty; elements past the list's end
// are ignored, so the list keeps its length.
template<typename T, typename Convert, typename Emit>
void readElements(const QString &key, const QJsonValue &value, settingsstore::Mutex &mutex, QList<T> &list,
                  Convert convert, const Accept &accept, Emit emitChanged)
{
    const QJsonArray array = value.toArray();
    int count = array.size();
    int entries;
    {
        settingsstore::Lock lock(mutex);
        entries = list.size();
    }
    if (count > entries) {
        warnExtraElements(key, count, entries);
        count = entries;
    }
    for (int i = 0; i < count; ++i) {
        const QJsonValue raw = array.at(i);
        const T converted = convert(raw);
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
            if (accept.kind != Accept::Any) {
                T previous;
                {
                    settingsstore::Lock lock(mutex);
                    previous = list.at(i);
                }
                if (!accepts(key, accept, raw, double(converted), double(previous), i))
                    continue;
            }
        }
        {
            // Never written in place: a reader that just dropped its copy may
            // have read this very block, so the entry goes into a fresh one.
            settingsstore::Lock lock(mutex);
            QList<T> next = list;
            next[i] = converted;
            list = next;
        }
        emitChanged();
    }
}

} // namespace settingsjson
