#pragma once

#include <QGraphicsItemGroup>

class QGraphicsLineItem;

// A cross of two lines through the item origin, for the model origin and the
// pointer of the model windows.
class Marker : public QGraphicsItemGroup
{
public:
    // halfLength and width in scene pixels.
    Marker(qreal halfLength, int width, Qt::GlobalColor colour);

    QGraphicsLineItem *horizontal() const { return m_horizontal; }
    QGraphicsLineItem *vertical() const { return m_vertical; }

private:
    QGraphicsLineItem *m_horizontal;
    QGraphicsLineItem *m_vertical;
};
