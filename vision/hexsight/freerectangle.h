#pragma once

#include <QGraphicsItemGroup>
#include <QPointF>

class QGraphicsLineItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;

// The tool rectangle of the model windows: frames the area of a locator
// model and, turned, places a line finder's search tool. The pointer near a
// corner resizes it, near the centre moves it, on the centre turns it (only
// while rotatable). All lengths are scene pixels; the geometry fields are in
// item coordinates, and whoever changes them calls refresh().
class FreeRectangle : public QGraphicsItemGroup
{
public:
    enum Mode { Normal = 0, Move = 1, Resize = 2, Rotate = 3 };
    enum Corner { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

    FreeRectangle();

    // The rectangle (left, top, width, height) as of the last refresh.
    QRectF boundingRect() const override;
    // Lays the frame, axes, guideline and labels out on the fields below.
    void refresh();
    // The rectangle's centre in item coordinates.
    QPointF centre() const { return m_centre; }
    Mode mode() const { return m_mode; }
    bool nearCorner(Corner c) const { return m_corners[c]; }

    QGraphicsRectItem *frame() const { return m_frame; }
    QGraphicsLineItem *xAxis() const { return m_xAxis; }
    QGraphicsLineItem *yAxis() const { return m_yAxis; }
    QGraphicsLineItem *guideline() const { return m_guideline; }
    QGraphicsSimpleTextItem *xLabel() const { return m_xLabel; }
    QGraphicsSimpleTextItem *yLabel() const { return m_yLabel; }

    bool rotatable = false; // dragging the centre turns the rectangle
    int handleSize = 20;    // px, reach of the corner and centre handles
    int angle = 0;          // whole degrees, clockwise on screen, -359..359
    int penWidth = 4;       // px
    qreal left = 0;         // px, top-left corner in item coordinates
    qreal top = 0;
    qreal width = 300;      // px
    qreal height = 200;     // px

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void setLook(Mode mode);
    void placeLabels();

    bool m_corners[4] = {false, false, false, false};
    Mode m_mode = Normal;
    QRectF m_bounds;
    QGraphicsRectItem *m_frame;
    QGraphicsLineItem *m_guideline;
    QPointF m_centre;
    QPointF m_lastPosition; // item coordinates of the last press or resize step
    QGraphicsLineItem *m_xAxis;
    QGraphicsLineItem *m_yAxis;
    QGraphicsSimpleTextItem *m_xLabel;
    QGraphicsSimpleTextItem *m_yLabel;
};
