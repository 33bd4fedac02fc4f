/*
 * Draws a rectangle with axes and a guideline that the pointer can move, resize and turn. Hovering
 * picks the mode from the pointer's distance to the corners and the centre, and a left-button drag
 * then acts in that mode. Drags change the public geometry fields or the item's position and
 * rotation, and refresh() carries the fields over to the child items, the bounds and the cached
 * centre. The hover and mouse handlers share m_mode, m_corners and m_centre, so a drag relies on
 * the hover before it.
 */
#include "vision/hexsight/freerectangle.h"

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QPen>

#include <cmath>

namespace {

QPen toolPen(Qt::GlobalColor colour, qreal width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

FreeRectangle::FreeRectangle()
    : m_frame(new QGraphicsRectItem)
    , m_guideline(new QGraphicsLineItem)
    , m_xAxis(new QGraphicsLineItem)
    , m_yAxis(new QGraphicsLineItem)
    , m_xLabel(new QGraphicsSimpleTextItem(QStringLiteral("X")))
    , m_yLabel(new QGraphicsSimpleTextItem(QStringLiteral("Y")))
{
    // addToGroup makes the group the parent of each child, so the children are deleted with it.
    for (QGraphicsItem *child : std::initializer_list<QGraphicsItem *> {m_frame, m_guideline, m_xAxis, m_yAxis, m_xLabel, m_yLabel})
        addToGroup(child);
    setLook(Normal);
    refresh();
    setAcceptHoverEvents(true);
    setFlags(ItemIsMovable | ItemSendsScenePositionChanges);
}

QRectF FreeRectangle::boundingRect() const
{
    return m_bounds;
}

// Derives bounds, centre and child geometry from the four fields: left 0, top 0, width 300, height
// 200 give the centre (150, 100). Until it runs, changed fields have no effect on boundingRect()
// or centre().
void FreeRectangle::refresh()
{
    // The scene's index drops the item under its old bounds, so those bounds
    // must still be what boundingRect reports until this point.
    prepareGeometryChange();
    m_bounds = QRectF(left, top, width, height);
    m_centre = QPointF(left + width / 2, top + height / 2);
    m_frame->setRect(left, top, width, height);
    placeLabels();
    m_xAxis->setLine(QLineF(m_centre, QPointF(left + width, top + height / 2)));
    m_yAxis->setLine(QLineF(m_centre, QPointF(left + width / 2, top)));
    m_guideline->setLine(left + width / 2, top + height, left + width / 2, top);
    update();
}

void FreeRectangle::placeLabels()
{
    m_xLabel->setPos(left + width, top + height / 2);
    m_yLabel->setPos(left + width / 2, top);
}

// Normal sets every pen, the labels and the arrow cursor. The other modes change only the frame
// and axis pens, so hoverMoveEvent sets their cursor itself. With penWidth 4 the frame goes from 4
// to 5 px and the axes from 2 to 4.
void FreeRectangle::setLook(Mode mode)
{
    m_mode = mode;
    switch (mode) {
    case Normal:
        m_frame->setPen(toolPen(Qt::green, penWidth));
        m_xAxis->setPen(toolPen(Qt::darkYellow, penWidth / 2.0));
        m_yAxis->setPen(toolPen(Qt::darkYellow, penWidth / 2.0));
        for (QGraphicsSimpleTextItem *label : {m_xLabel, m_yLabel}) {
            label->setScale(3);
            label->setPen(toolPen(Qt::cyan, penWidth / 2.0));
        }
        m_guideline->setPen(toolPen(Qt::yellow, penWidth));
        setCursor(Qt::ArrowCursor);
        break;
    case Move:
    case Resize:
    case Rotate: {
        m_frame->setPen(toolPen(mode == Resize ? Qt::red : Qt::blue, penWidth + 1));
        const Qt::GlobalColor axis = mode == Rotate ? Qt::yellow : Qt::darkYellow;
        m_xAxis->setPen(toolPen(axis, penWidth));
        m_yAxis->setPen(toolPen(axis, penWidth));
        break;
    }
    }
}

QVariant FreeRectangle::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange || change == ItemScenePositionHasChanged)
        refresh();
    return QGraphicsItemGroup::itemChange(change, value);
}

// Corners are tested first, so they win over the centre on a small rectangle. With handleSize 20,
// a pointer 8 px from the centre selects Rotate, 15 px Move and 25 px Normal.
void FreeRectangle::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    const QPointF p = event->pos();
    const qreal d = QLineF(p, m_centre).length();
    const QPointF corners[4] = {{left, top}, {left + width, top}, {left, top + height}, {left + width, top + height}};
    bool anyCorner = false;
    for (int c = 0; c < 4; ++c) {
        // The zone is a square around the corner, measured in item coordinates, so it turns with
        // the rectangle. All four flags are rewritten on each move; a resize drag reads them to
        // know which corner it holds.
        m_corners[c] = std::abs(p.x() - corners[c].x()) < handleSize && std::abs(p.y() - corners[c].y()) < handleSize;
        anyCorner = anyCorner || m_corners[c];
    }
    if (anyCorner) {
        setLook(Resize);
        setCursor(m_corners[TopLeft] || m_corners[BottomRight] ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    } else if (d <= 0) {
        setLook(Normal);
    } else if (d < handleSize / 2.0) {
        setLook(Rotate);
        setCursor(Qt::PointingHandCursor);
    } else if (d < handleSize) {
        setLook(Move);
        setCursor(Qt::OpenHandCursor);
    } else {
        setLook(Normal);
    }
    refresh();
    event->accept();
}

void FreeRectangle::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    setLook(Normal);
    refresh();
    event->accept();
}

// Accepting the press makes this item receive the moves that follow. The base handler is not
// called, so the dragging is done by mouseMoveEvent alone.
void FreeRectangle::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_lastPosition = event->pos();
    event->accept();
}

void FreeRectangle::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        event->accept();
        return;
    }
    const QPointF p = event->pos();
    if (m_mode == Move) {
        // For an unrotated item this puts the centre under the pointer: pointer (400, 300) and
        // centre (150, 100) give position (250, 200).
        setPos(event->scenePos() - m_centre);
    } else if (m_mode == Resize) {
        const qreal dx = p.x() - m_lastPosition.x();
        const qreal dy = p.y() - m_lastPosition.y();
        // Moving a left or top edge takes the same amount off the size, so the opposite corner
        // stays put: left 0, width 300 and dx 20 become left 20, width 280.
        if (m_corners[TopLeft]) {
            left += dx;
            top += dy;
            width -= dx;
            height -= dy;
        } else if (m_corners[TopRight]) {
            width += dx;
            top += dy;
            height -= dy;
        } else if (m_corners[BottomRight]) {
            width += dx;
            height += dy;
        } else if (m_corners[BottomLeft]) {
            left += dx;
            height += dy;
            width -= dx;
        }
        // A corner dragged past its opposite leaves no sensible frame to keep.
        if (width < 0 || height < 0) {
            width = 300;
            height = 100;
        } else {
            placeLabels();
        }
        // The next step measures from here; otherwise each move would add the whole drag again.
        m_lastPosition = p;
    } else if (m_mode == Rotate && rotatable) {
        const qreal cx = left + width / 2;
        // The pointer's horizontal offset from the centre, in tenths, is added on each move, so
        // holding it further out turns faster. An offset of 60 px at angle 355 gives 361, which
        // wraps to 1.
        angle = int((p.x() - cx) / 10 + angle) % 360;
        // Qt turns an item about its own (0, 0) by default, which would swing the rectangle around
        // that point.
        setTransformOriginPoint(m_centre);
        setRotation(angle);
    }
    refresh();
    event->accept();
}

void FreeRectangle::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        refresh();
    event->accept();
}
