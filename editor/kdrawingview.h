#pragma once

// The canvas: a painted Quick item that shows the drawing. It owns the view
// transform (y axis up), fit, zoom and pan, the display switches the painting
// reads, the counters of the status bar, and the signals through which every
// part of the program sends prompts, messages, warnings and repaint requests
// to the operator. Its properties are read from worker threads (the cutting
// thread, the message handler), so each is atomic or under a lock.

#include "document/canvasview.h"
#include "document/kviewtransform.h"
#include "settings/propertystore.h"

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QSharedPointer>

#include <atomic>

class KEntity;

// QQuickItem is already a QQmlParserStatus, whose two operations keep the base behaviour.
class KDrawingView : public QQuickPaintedItem, public KCanvasView
{
    Q_OBJECT
    // Screen pixels per drawing unit (mm).
    Q_PROPERTY(double factor READ factor WRITE set_factor NOTIFY factorChanged)
    // Screen position of the drawing origin: x_screen = x * factor + offset.x,
    // y_screen = offset.y - y * factor.
    Q_PROPERTY(QPointF offset READ offset WRITE set_offset NOTIFY offsetChanged)
    Q_PROPERTY(bool startPointVisible READ startPointVisible WRITE set_startPointVisible NOTIFY
                   startPointVisibleChanged)
    Q_PROPERTY(bool orderVisible READ orderVisible WRITE set_orderVisible NOTIFY orderVisibleChanged)
    Q_PROPERTY(bool arrowVisible READ arrowVisible WRITE set_arrowVisible NOTIFY arrowVisibleChanged)
    Q_PROPERTY(
        bool jumplineVisible READ jumplineVisible WRITE set_jumplineVisible NOTIFY jumplineVisibleChanged)
    Q_PROPERTY(bool notClosedRectVisible READ notClosedRectVisible WRITE set_notClosedRectVisible NOTIFY
                   notClosedRectVisibleChanged)
    Q_PROPERTY(bool notClosedRedVisible READ notClosedRedVisible WRITE set_notClosedRedVisible NOTIFY
                   notClosedRedVisibleChanged)
    // mm: displacement of the selection while the front end drags it.
    Q_PROPERTY(double dragX READ dragX WRITE set_dragX NOTIFY dragXChanged)
    Q_PROPERTY(double dragY READ dragY WRITE set_dragY NOTIFY dragYChanged)
    Q_PROPERTY(int entitiesCount READ entitiesCount WRITE set_entitiesCount NOTIFY entitiesCountChanged)
    Q_PROPERTY(int selectedCount READ selectedCount WRITE set_selectedCount NOTIFY selectedCountChanged)
    Q_PROPERTY(int flattenCount READ flattenCount WRITE set_flattenCount NOTIFY flattenCountChanged)
    Q_PROPERTY(QColor cutRangeColor READ cutRangeColor WRITE set_cutRangeColor NOTIFY cutRangeColorChanged)

public:
    static constexpr double ZoomStep = 0.7; // factor kept per zoom-out step
    static constexpr double MinFactor = 0.01; // screen pixels per mm
    static constexpr double MaxFactor = 10000;
    // A fit clamps its mm per pixel, so that it gives a factor of 0.0001 .. 100:
    // a point is framed at 100 pixels per mm, not at the zoom's limit.
    static constexpr double FitMinRatio = 0.01;
    static constexpr double FitMaxRatio = 10000;

    explicit KDrawingView(QQuickItem *parent = nullptr);
    static KDrawingView *ins();

    void paint(QPainter *painter) override;

    // factor and offset read together, as one transform.
    KViewTransform viewTransform() const override;

    double factor() const;
    void set_factor(double value);
    QPointF offset() const;
    void set_offset(const QPointF &value);
    bool startPointVisible() const { return m_startPointVisible.load(); }
    void set_startPointVisible(bool value);
    bool orderVisible() const { return m_orderVisible.load(); }
    void set_orderVisible(bool value);
    bool arrowVisible() const override { return m_arrowVisible.load(); }
    void set_arrowVisible(bool value);
    bool jumplineVisible() const { return m_jumplineVisible.load(); }
    void set_jumplineVisible(bool value);
    bool notClosedRectVisible() const override { return m_notClosedRectVisible.load(); }
    void set_notClosedRectVisible(bool value);
    bool notClosedRedVisible() const { return m_notClosedRedVisible.load(); }
    void set_notClosedRedVisible(bool value);
    double dragX() const { return m_dragX.load(); }
    void set_dragX(double value);
    double dragY() const { return m_dragY.load(); }
    void set_dragY(double value);
    int entitiesCount() const { return m_entitiesCount.load(); }
    void set_entitiesCount(int value);
    int selectedCount() const { return m_selectedCount.load(); }
    void set_selectedCount(int value);
    int flattenCount() const { return m_flattenCount.load(); }
    void set_flattenCount(int value);
    QColor cutRangeColor() const;
    void set_cutRangeColor(const QColor &value);

    // The pen colour of an entity; the first rule that matches wins.
    QColor getEntityColor(const KEntity &entity) const override;
    void requestUpdate() override { emit notifyUpdate(); }
    // The three counters from the document.
    Q_INVOKABLE void refreshCounters();

    Q_INVOKABLE QPointF worldToScreen(const QPointF &pt) const;
    Q_INVOKABLE QPointF screenToWorld(const QPointF &pt) const;

public slots:
    // Frames a world rectangle (mm) in the item with a tenth as margin.
    void fitRect(const QRectF &rect);
    void fitAll();
    void fitSelected();
    void fitCutRange();
    // About a screen point, which keeps its world point.
    void zoomIn(const QPointF &ref);
    void zoomOut(const QPointF &ref);
    // Pans by a screen displacement (pixels).
    void move(const QPointF &delta);

signals:
    void factorChanged();
    void offsetChanged();
    void startPointVisibleChanged();
    void orderVisibleChanged();
    void arrowVisibleChanged();
    void jumplineVisibleChanged();
    void notClosedRectVisibleChanged();
    void notClosedRedVisibleChanged();
    void dragXChanged();
    void dragYChanged();
    void entitiesCountChanged();
    void selectedCountChanged();
    void flattenCountChanged();
    void cutRangeColorChanged();
    // Prompts of the interactive tools.
    void notifyDrawInfo(const QString &text);
    // Information lines of the log and the pendant.
    void notifyMessage(const QString &text);
    // Warnings shown to the operator; type is 0 at every sender.
    void notifyWarning(const QString &text, int type);
    // Every warning, critical and fatal message of the log.
    void notifyQmlWarning(const QString &text);
    // Repaint request; the front end repaints on it.
    void notifyUpdate();

private:
    void zoomTo(double newFactor, const QPointF &ref);

    mutable settingsstore::Mutex m_viewLock; // guards m_factor and m_offset
    double m_factor = 1;
    QPointF m_offset;
    std::atomic<bool> m_startPointVisible {true};
    std::atomic<bool> m_orderVisible {false};
    std::atomic<bool> m_arrowVisible {true};
    std::atomic<bool> m_jumplineVisible {false};
    std::atomic<bool> m_notClosedRectVisible {false};
    std::atomic<bool> m_notClosedRedVisible {false};
    std::atomic<double> m_dragX {0};
    std::atomic<double> m_dragY {0};
    std::atomic<int> m_entitiesCount {0};
    std::atomic<int> m_selectedCount {0};
    std::atomic<int> m_flattenCount {0};
    mutable settingsstore::Mutex m_colorLock;
    QColor m_cutRangeColor {Qt::white};
};
