#pragma once

// The canvas: a painted Quick item that shows the drawing. Only what the
// entities read of it lives here so far: the zoom, the display switches, the
// repaint signal and the colour rule of an entity.

#include <QColor>
#include <QMutex>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSharedPointer>

#include <atomic>

class KEntity;

// QQuickItem is already a QQmlParserStatus, whose two operations keep the base behaviour.
class KDrawingView : public QQuickPaintedItem
{
    Q_OBJECT
    // Screen pixels per drawing unit (mm).
    Q_PROPERTY(double factor READ factor WRITE set_factor NOTIFY factorChanged)
    // Screen position of the drawing origin: x_screen = x * factor + offset.x,
    // y_screen = offset.y - y * factor.
    Q_PROPERTY(QPointF offset READ offset WRITE set_offset NOTIFY offsetChanged)
    Q_PROPERTY(bool arrowVisible READ arrowVisible WRITE set_arrowVisible NOTIFY arrowVisibleChanged)
    Q_PROPERTY(bool notClosedRectVisible READ notClosedRectVisible WRITE set_notClosedRectVisible NOTIFY
                   notClosedRectVisibleChanged)
    Q_PROPERTY(bool notClosedRedVisible READ notClosedRedVisible WRITE set_notClosedRedVisible NOTIFY
                   notClosedRedVisibleChanged)

public:
    explicit KDrawingView(QQuickItem *parent = nullptr);
    static KDrawingView *ins();

    void paint(QPainter *painter) override;

    double factor() const { return m_factor.load(); }
    void set_factor(double value);
    QPointF offset() const;
    void set_offset(const QPointF &value);
    bool arrowVisible() const { return m_arrowVisible.load(); }
    void set_arrowVisible(bool value);
    bool notClosedRectVisible() const { return m_notClosedRectVisible.load(); }
    void set_notClosedRectVisible(bool value);
    bool notClosedRedVisible() const { return m_notClosedRedVisible.load(); }
    void set_notClosedRedVisible(bool value);

    // The pen colour of an entity; the first rule that matches wins.
    QColor getEntityColor(const KEntity &entity) const;

signals:
    void notifyUpdate();
    void factorChanged();
    void offsetChanged();
    void arrowVisibleChanged();
    void notClosedRectVisibleChanged();
    void notClosedRedVisibleChanged();

private:
    std::atomic<double> m_factor {1.0};
    mutable QMutex m_offsetLock;
    QPointF m_offset;
    std::atomic<bool> m_arrowVisible {true};
    std::atomic<bool> m_notClosedRectVisible {false};
    std::atomic<bool> m_notClosedRedVisible {false};
};
