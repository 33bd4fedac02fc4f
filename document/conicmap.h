#pragma once

// Circles, arcs and ellipses under affine maps. Any of them is the conic
// centre + cos t * axis + sin t * ratio * perp(axis), t from start to end
// (perp turns a quarter counter-clockwise). Its image under an affine map is
// again such a conic; the entity kinds use this to give the true image of a
// curve under any scale, mirror or shear-free map.

#include "document/kentity.h"

#include <QPainterPath>
#include <QPointF>
#include <QTransform>

struct KConic
{
    QPointF centre; // mm
    QPointF axis; // mm, major axis vector from the centre
    double ratio = 1; // minor / major
    double start = 0; // rad, parameter
    double end = 0; // rad, parameter
};

// T with the base point held fixed: p -> T(p) + base - T(base).
QTransform transformAbout(const QTransform &t, const QPointF &base);

// The exact image of the conic under t. When the images of the axis and of the
// minor direction stay perpendicular the mapped axis is kept as the axis (so an
// axis-aligned scale keeps its familiar form); otherwise the principal axes
// are found. A mirror runs the parameter backwards. The new angles lie in the
// same 2*pi window as the old start.
KConic mapConic(const KConic &conic, const QTransform &t);

// The entity of a mapped conic. Circular results (ratio within 1e-6 of 1)
// become an arc or circle: keepArc forces an arc, keepCircle a circle;
// otherwise a full sweep gives a circle. Others give an ellipse.
enum class KConicKind { Arc, Circle, ByShape };
KEntityPtr conicEntity(const KConic &conic, KConicKind kind);

// Qt's cubic approximation of the conic, starting at its start point; a
// clean path for a spline entity.
QPainterPath conicPath(const KConic &conic);
