#pragma once

#include <QFont>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QString>

// The speed-curve chart of the curve editor: axes, dashed grid, labels, the
// point model's curve and its control points. Curves are normalised (0..1) and
// mapped onto a plot area orginBorder pixels inside each edge of the item, x to
// the right and y upwards. The pointer methods take item pixels. Properties
// have no lock: the scene graph paints while the GUI thread is blocked.
// Published to QML as "curseView".
class KCurseView : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(double orginBorder READ orginBorder WRITE set_orginBorder NOTIFY orginBorderChanged)
    Q_PROPERTY(double xSize READ xSize WRITE set_xSize NOTIFY xSizeChanged)
    Q_PROPERTY(double ySize READ ySize WRITE set_ySize NOTIFY ySizeChanged)
    Q_PROPERTY(double xMaxValue READ xMaxValue WRITE set_xMaxValue NOTIFY xMaxValueChanged)
    Q_PROPERTY(double yMaxValue READ yMaxValue WRITE set_yMaxValue NOTIFY yMaxValueChanged)
    Q_PROPERTY(
        QPointF currentMousePos READ currentMousePos WRITE set_currentMousePos NOTIFY currentMousePosChanged)
    Q_PROPERTY(QPointF pressMousePos READ pressMousePos WRITE set_pressMousePos NOTIFY pressMousePosChanged)
    Q_PROPERTY(bool mouseOnCurse READ mouseOnCurse WRITE set_mouseOnCurse NOTIFY mouseOnCurseChanged)
    Q_PROPERTY(bool mouseOnPoint READ mouseOnPoint WRITE set_mouseOnPoint NOTIFY mouseOnPointChanged)
    Q_PROPERTY(QPointF currentIndexPoint READ currentIndexPoint WRITE set_currentIndexPoint NOTIFY
                   currentIndexPointChanged)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE set_currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(bool mouseIsPressed READ mouseIsPressed WRITE set_mouseIsPressed NOTIFY mouseIsPressedChanged)
    Q_PROPERTY(QString tipToolStr READ tipToolStr WRITE set_tipToolStr NOTIFY tipToolStrChanged)

public:
    static KCurseView *ins();
    bool init();

    double orginBorder() const { return m_orginBorder; } // px
    void set_orginBorder(double value);
    double xSize() const { return m_xSize; } // px, plot area width
    void set_xSize(double value);
    double ySize() const { return m_ySize; } // px, plot area height
    void set_ySize(double value);
    double xMaxValue() const { return m_xMaxValue; }
    void set_xMaxValue(double value);
    double yMaxValue() const { return m_yMaxValue; }
    void set_yMaxValue(double value);
    QPointF currentMousePos() const { return m_currentMousePos; }
    void set_currentMousePos(const QPointF &value);
    QPointF pressMousePos() const { return m_pressMousePos; }
    void set_pressMousePos(const QPointF &value);
    bool mouseOnCurse() const { return m_mouseOnCurse; }
    void set_mouseOnCurse(bool value);
    bool mouseOnPoint() const { return m_mouseOnPoint; }
    void set_mouseOnPoint(bool value);
    QPointF currentIndexPoint() const { return m_currentIndexPoint; }
    void set_currentIndexPoint(const QPointF &value);
    int currentIndex() const { return m_currentIndex; }
    void set_currentIndex(int value);
    bool mouseIsPressed() const { return m_mouseIsPressed; }
    void set_mouseIsPressed(bool value);
    QString tipToolStr() const { return m_tipToolStr; }
    void set_tipToolStr(const QString &value);

    Q_INVOKABLE QPointF worldToScreen(QPointF pt) const;
    Q_INVOKABLE QPointF screenToWorld(QPointF pt) const;
    Q_INVOKABLE void mouseMove(QPointF pt, bool isPress);
    Q_INVOKABLE void mousePress(QPointF pt);
    Q_INVOKABLE void mouseDoubleClick(QPointF pt);
    Q_INVOKABLE void mouseRelease(QPointF pt);
    // Where a dragged control point may go: 0 when the coordinate is accepted
    // unchanged, otherwise the pixel of the nearest allowed position.
    Q_INVOKABLE double screenXInLimit(double x) const;
    Q_INVOKABLE double screenYInLimit(double y) const;

    void paint(QPainter *painter) override;

signals:
    void orginBorderChanged();
    void xSizeChanged();
    void ySizeChanged();
    void xMaxValueChanged();
    void yMaxValueChanged();
    void currentMousePosChanged();
    void pressMousePosChanged();
    void mouseOnCurseChanged();
    void mouseOnPointChanged();
    void currentIndexPointChanged();
    void currentIndexChanged();
    void mouseIsPressedChanged();
    void tipToolStrChanged();
    // A control point was found under the pointer; pos in item pixels.
    void notifyChangePoint(QPointF pos);
    // The chart has painted.
    void notifyUpdate();

protected:
    KCurseView();

    // Label texts and full scales of the grid.
    struct Scale
    {
        double xFull = 100;
        double yFull = 100;
        QString xTitle; // not drawn when empty
        QString yTitle;
    };

    static QFont labelFont(int pixelSize);
    // xSize and ySize follow the item's size and the border.
    void connectPlotSize();
    void paintAxes(QPainter *painter) const;
    void paintGrid(QPainter *painter, int xDivisions, int yDivisions) const;
    void paintLabels(QPainter *painter, int xDivisions, int yDivisions, const QFont &font,
                     const Scale &scale) const;
    void paintCurve(QPainter *painter, const QPolygonF &world, const QColor &color) const;

private:
    // The allowed world coordinate w of the current point between neighbours
    // lo and hi, or NaN when w is accepted unchanged.
    double limitedCoordinate(double w, bool xAxis) const;

    double m_orginBorder = 0;
    double m_xSize = 0;
    double m_ySize = 0;
    double m_xMaxValue = 0;
    double m_yMaxValue = 0;
    QPointF m_currentMousePos {-100, -100};
    QPointF m_pressMousePos {-100, -100};
    bool m_mouseOnCurse = false;
    bool m_mouseOnPoint = false;
    QPointF m_currentIndexPoint;
    int m_currentIndex = 0;
    bool m_mouseIsPressed = false;
    QString m_tipToolStr;

protected:
    bool m_initialised = false;
};
