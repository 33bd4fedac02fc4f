/*
 * Builds a cross from two line items centred on the group's own origin, so setPos on the group
 * puts the crossing exactly there.
 */
#include "vision/hexsight/marker.h"

#include <QGraphicsLineItem>
#include <QPen>

Marker::Marker(qreal halfLength, int width, Qt::GlobalColor colour)
    : m_horizontal(new QGraphicsLineItem(-halfLength, 0, halfLength, 0))
    , m_vertical(new QGraphicsLineItem(0, -halfLength, 0, halfLength))
{
    const QPen pen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    m_horizontal->setPen(pen);
    m_vertical->setPen(pen);
    addToGroup(m_horizontal);
    addToGroup(m_vertical);
}
