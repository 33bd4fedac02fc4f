/*
 * Turns JSON values into C++ values by checking the JSON type first, so a wrong type yields a
 * neutral default. The two int readers differ on numbers that do not fit: one gives 0, the other
 * truncates and clamps. A converted number may then be put to accepts, which logs a refusal and
 * leaves keeping the previous value to the caller.
 */
#include "jsonconvert.h"

#include <QJsonDocument>
#include <QtGlobal>

#include <climits>
#include <cmath>

namespace settingsjson {

double toNumber(const QJsonValue &value)
{
    return value.isDouble() ? value.toDouble() : 0.0;
}

int toWhole(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // The range is tested before the cast, since casting a double outside int is undefined; 2.5
    // and 1e12 both give 0.
    if (number < double(INT_MIN) || number > double(INT_MAX) || std::trunc(number) != number)
        return 0;
    return int(number);
}

int toTruncated(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = std::trunc(value.toDouble());
    if (number <= double(INT_MIN))
        return INT_MIN;
    if (number >= double(INT_MAX))
        return INT_MAX;
    return int(number);
}

bool toBool(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

QString toText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

QPointF toPoint(const QJsonValue &value)
{
    // A value that is not an array becomes an empty one, and at() past the end yields an undefined
    // value, which toNumber turns into 0.
    const QJsonArray array = value.toArray();
    return QPointF(toNumber(array.at(0)), toNumber(array.at(1)));
}

QJsonValue toJson(const QPointF &value)
{
    return QJsonArray {value.x(), value.y()};
}

namespace {

bool inRange(const Accept &accept, double value)
{
    return value >= accept.low && value <= accept.high;
}

} // namespace

bool accepts(const QString &key, const Accept &accept, const QJsonValue &raw, double value, double previous,
             int layer)
{
    QString rule;
    // Written as a negation so that NaN is refused too.
    if (accept.kind == Accept::Positive && !(value > 0)) {
        rule = QStringLiteral("不是正数");
    } else if (accept.kind == Accept::Range &&
               (!inRange(accept, value) || (raw.isDouble() && !inRange(accept, raw.toDouble())))) {
        rule = QStringLiteral("超出范围 %1..%2").arg(accept.low).arg(accept.high);
    } else {
        return true;
    }
    // A JSON document needs an array or object at its top, so a non-number is wrapped: the text
    // abc is logged as ["abc"].
    const QString text = raw.isDouble()
        ? QString::number(raw.toDouble())
        : QString::fromUtf8(QJsonDocument(QJsonArray {raw}).toJson(QJsonDocument::Compact));
    const QString where = layer >= 0 ? QStringLiteral("参数 %1 第 %2 层的值").arg(key).arg(layer)
                                     : QStringLiteral("参数 %1 的值").arg(key);
    qWarning("%s %s %s，保留原值 %g", qUtf8Printable(where), qUtf8Printable(text), qUtf8Printable(rule),
             previous);
    return false;
}

void warnExtraElements(const QString &key, int elements, int entries)
{
    qWarning("参数 %s 有 %d 个元素，只取前 %d 个", qUtf8Printable(key), elements, entries);
}

} // namespace settingsjson
