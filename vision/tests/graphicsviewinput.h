#pragma once

// Pointer and key input for the Graphics View windows of the model tools, sent
// straight to the viewport in scene coordinates, and the colours of what the
// viewport drew.
#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsView>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace viewinput {

inline void mouse(QGraphicsView &view, QEvent::Type type, QPointF scenePoint, Qt::MouseButton button = Qt::NoButton,
                  Qt::MouseButtons held = Qt::NoButton)
{
    const QPoint at = view.mapFromScene(scenePoint);
    QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
    // The scene brings its items' transforms up to date between events, as
    // the running program's event loop does.
    QApplication::processEvents();
}

inline void hover(QGraphicsView &view, QPointF p) { mouse(view, QEvent::MouseMove, p); }

// Press at from, move to each point with the button held, release at the last.
inline void drag(QGraphicsView &view, QPointF from, std::initializer_list<QPointF> path,
                 Qt::MouseButton button = Qt::LeftButton)
{
    hover(view, from);
    mouse(view, QEvent::MouseButtonPress, from, button, button);
    QPointF last = from;
    for (QPointF p : path) {
        mouse(view, QEvent::MouseMove, p, Qt::NoButton, button);
        last = p;
    }
    mouse(view, QEvent::MouseButtonRelease, last, button, Qt::NoButton);
}

inline void click(QGraphicsView &view, QPointF p, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(view, QEvent::MouseButtonPress, p, button, button);
    mouse(view, QEvent::MouseButtonRelease, p, button, Qt::NoButton);
}

inline void keyRelease(QWidget &widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(&widget, &release);
}

inline void wheel(QGraphicsView &view, QPointF scenePoint, int angleDelta)
{
    const QPoint at = view.mapFromScene(scenePoint);
    QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, angleDelta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
}

// What the viewport shows now.
inline QImage shown(QGraphicsView &view)
{
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of the colour around the scene point (within radius viewport pixels).
inline int colourNear(QGraphicsView &view, const QImage &image, QPointF scenePoint, QRgb colour, int radius = 3)
{
    const QPoint c = view.mapFromScene(scenePoint);
    int n = 0;
    for (int y = c.y() - radius; y <= c.y() + radius; ++y)
        for (int x = c.x() - radius; x <= c.x() + radius; ++x)
            n += image.rect().contains(x, y) && (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return n;
}

} // namespace viewinput
