#pragma once

#include <QImage>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QWidget>

class QTabBar;

// The contour model editor ("创建模型"): the operator frames the mark on a
// camera picture with a box, the editor takes the mark's outline inside it
// (Otsu threshold), the square brush erases and restores outline points, the
// identify point follows the ellipse fitted to the outline or a click, and
// "保存" hands the outline with the identify point last, shifted to start at
// (0, 0), to the contour store under a name the operator confirms.
//
// Picture points are pixels of the picture; window points are widget pixels.
// A window point w is the picture point ((w - offset) / scale), truncated and
// limited to the picture (its right and bottom edge included). GUI thread only.
class KCreateModel : public QWidget
{
    Q_OBJECT

public:
    enum Tool { Box = 0, Erase = 1, Restore = 2, Identify = 3 };

    // The window works on a copy of picture; every new window replaces the
    // working grey image that the outline is taken from.
    explicit KCreateModel(const QImage &picture);

    QRect selectionBox() const { return m_box; }
    QPolygon outline() const { return m_outline; }
    QPolygon erased() const { return m_erased; }
    QPoint identifyPoint() const { return m_identify; }
    int tool() const { return m_tool; }
    // Selects the tab of tool.
    void setTool(int tool);
    double scale() const { return m_scale; } // window pixels per picture pixel
    QPoint pictureOffset() const { return m_offset; } // window pixels

    QPoint toPicture(const QPoint &window) const;
    QPoint toWindow(const QPoint &picture) const;

    // Takes box (picture pixels, either corner first) as the selection box
    // and the outline inside it, as a drawn box does.
    void frame(const QRect &box);
    // "保存": true when the store took the model (the window then closes).
    bool save();

    // The number in the next proposed name "custom%d": 1 in each run of the
    // program, advanced by every model stored from an editor.
    static unsigned nextModelNumber();

    static constexpr int rowHeight = 35; // window pixels above the picture, for the buttons
    static constexpr double minScale = 0.1;
    static constexpr double maxScale = 100;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void extractOutline();
    // The identify point := the centre of the ellipse fitted to the outline
    // (at least five points; else it stays).
    void centreIdentifyPoint();
    // Moves the points of from within the brush around p (picture pixels) to
    // the end of to, keeping the order of both.
    void brush(QPolygon &from, QPolygon &to, const QPoint &p) const;

    QImage m_picture;
    QRect m_box; // picture pixels
    QPolygon m_outline; // picture pixels
    QPolygon m_erased; // picture pixels, outline points the brush removed
    QPoint m_identify; // picture pixels
    int m_tool = Box;
    int m_crossHalf = 100; // window pixels
    QPoint m_offset {0, rowHeight}; // window pixels, where the picture's top-left corner is drawn
    double m_scale = 1;
    QPoint m_lastMouse; // window pixels
    bool m_buttonHeld = false;
    QTabBar *m_tabs = nullptr;
};
