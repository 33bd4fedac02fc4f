#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>

// The accuracy measurement's arithmetic, apart from the job controller's
// result lists and the drawing, so that it can be checked on plain values.

// Reads the card's gathered samples: lines split at line feeds, each of at
// least four comma fields "<2-character prefix><number>" in counts; fewer
// fields skip the line, a field that is not a finite number reads 0. A line
// equal to the one before adds nothing. real gets (field 2, field 4) and
// post (field 1, field 3), in mm by countsPerMmX and countsPerMmY. False, with
// a warning naming the axis and nothing appended, when a count per mm is
// below 1 or not finite.
bool parseErrorMeasureSamples(const QByteArray &data, double countsPerMmX, double countsPerMmY,
                              QList<QPointF> &real, QList<QPointF> &post);

// The roundness of one measured circle; every figure mm, rounded to 4
// decimals as printed with "%.4f".
struct KCircleFigures
{
    double averageRadius = 0; // mean distance of the samples from the centre
    double maxRadius = 0;
    double minRadius = 0;
    double maxError = 0; // largest |distance - nominal radius|
    double minError = 0;
    // Where each extreme lies; on a tie the earlier sample.
    QPointF maxRadiusAt;
    QPointF minRadiusAt;
    QPointF maxErrorAt;
    QPointF minErrorAt;
};

// The figures of samples about centre against the nominal radius (mm);
// false when there is no sample.
bool circleFigures(const QList<QPointF> &samples, const QPointF &centre, double radius, KCircleFigures &out);
