#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>

// The accuracy measurement's results, which the facade keeps in the job
// controller's e_m_ lists and the drawing's auxiliary entities; started by
// the job and the mark location. The facade implements it; ins() is defined
// beside the facade's ins().
class MeasureResults
{
public:
    virtual ~MeasureResults() = default;

    // The samples the card gathered as measured (real) and commanded (post)
    // positions, mm.
    virtual void analyErrorMeasureData(const QByteArray &data, QList<QPointF> &real, QList<QPointF> &post) = 0;
    // Appends the roundness figures of post about center against radius r.
    virtual void addErrorMeasurPa(QList<QPointF> real, QList<QPointF> post, QPointF center, int order, double r) = 0;
    // Empties the results and takes the auxiliary entities out of the drawing.
    virtual void clearErrorMeasurResual() = 0;

    static MeasureResults &ins();
};
