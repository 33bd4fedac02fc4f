/*
 * Turns each scale, rotation or shear about a base point into one transform. Mapped kinds pass it
 * to their own mapped, while round kinds apply it to their conic or to its outline.
 */
#include "document/kmappedentity.h"

#include "document/ksplineentity.h"

KEntityPtr KMappedEntity::scaled(const QPointF &base, double sx, double sy) const
{
    return mapped(transformAbout(QTransform::fromScale(sx, sy), base));
}

KEntityPtr KMappedEntity::rotated(const QPointF &base, double angleDeg) const
{
    return mapped(transformAbout(QTransform().rotate(angleDeg), base));
}

KEntityPtr KMappedEntity::sheared(const QPointF &base, double shx, double shy) const
{
    return mapped(transformAbout(QTransform().shear(shx, shy), base));
}

KEntityPtr KConicEntity::scaled(const QPointF &base, double sx, double sy) const
{
    const QTransform t = transformAbout(QTransform::fromScale(sx, sy), base);
    return withAttributes(conicEntity(mapConic(conic(), t), roundKind()));
}

KEntityPtr KConicEntity::sheared(const QPointF &base, double shx, double shy) const
{
    const QTransform t = transformAbout(QTransform().shear(shx, shy), base);
    // The cubic outline is sheared, not the conic, so the result is a spline even for a shear of
    // 0.
    return withAttributes(KEntityPtr(new KEntitySpline(t.map(conicPath(conic())))));
}
