#pragma once

// Two families of kinds that share their transforms.

#include "document/conicmap.h"
#include "document/kentity.h"

#include <QTransform>

// Kinds whose every transform maps each of their points (point, line,
// spline): scaling, rotation and shear are one map about the base point.
class KMappedEntity : public KEntity
{
public:
    KEntityPtr scaled(const QPointF &base, double sx, double sy) const override;
    KEntityPtr rotated(const QPointF &base, double angleDeg) const override;
    KEntityPtr sheared(const QPointF &base, double shx, double shy) const override;

protected:
    // A new entity of this kind mapped by t, with the attributes copied.
    virtual KEntityPtr mapped(const QTransform &t) const = 0;
};

// Circles, arcs and ellipses: a scale gives the exact image conic (a circle
// or arc when it stays round), a shear a spline of Qt's cubic arcs.
class KConicEntity : public KEntity
{
public:
    virtual KConic conic() const = 0;

    KEntityPtr scaled(const QPointF &base, double sx, double sy) const override;
    KEntityPtr sheared(const QPointF &base, double shx, double shy) const override;

protected:
    // What a round image of this kind becomes.
    virtual KConicKind roundKind() const = 0;
};
