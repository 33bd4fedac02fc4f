#pragma once

#include <QList>
#include <QRectF>
#include <QStringList>

// The soft limits of the machine against the extent of the work to be cut.
namespace softlimits {

// The job controller's limit lists, indexed by motor number: switched on, and
// the limit positions (mm, machine coordinates).
struct Limits
{
    QList<bool> forwardOn;
    QList<bool> negativeOn;
    QList<double> forward;
    QList<double> negative;
};

// The texts of the switched-on limits of X (motor 1) and of the Y motor yAxis
// that the work in box (mm) reaches or lies past, bounds included, in the
// order "X轴正限位-", "X轴负限位-", "Y轴正限位-", "Y轴负限位-". A limit at 0 never
// counts.
QStringList limitsReached(const QRectF &box, const Limits &limits, int yAxis);

// True, with a warning naming them, when a switched-on soft limit lies within
// the extent of the work to be cut.
bool warnIfWorkOutside();

} // namespace softlimits
