// The accuracy measurement's reading of the samples the card gathered while
// it cut. Least form: the samples become positions; their analysis (circle
// fit, radius and error extremes) comes with the accuracy measurement.

#include "facade/kaddnewfunction.h"
#include "settings/kdeviceconfig.h"

#include <QRegularExpression>

#include <cmath>

void KAddNewFunction::analyErrorMeasureData(const QByteArray &data, QList<QPointF> &real, QList<QPointF> &post)
{
    const QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    const double perX = counts.value(1), perY = counts.value(2); // counts per mm
    if (!(perX > 0) || !(perY > 0) || !std::isfinite(perX) || !std::isfinite(perY))
        return;
    static const QRegularExpression sample(
        QStringLiteral("AX(-?[0-9.]+),CX(-?[0-9.]+),AY(-?[0-9.]+),CY(-?[0-9.]+)"));
    for (const QByteArray &line : data.split('\n')) {
        const QRegularExpressionMatch m = sample.match(QString::fromLatin1(line));
        if (!m.hasMatch())
            continue;
        real.append(QPointF(m.captured(1).toDouble() / perX, m.captured(3).toDouble() / perY));
        post.append(QPointF(m.captured(2).toDouble() / perX, m.captured(4).toDouble() / perY));
    }
}
