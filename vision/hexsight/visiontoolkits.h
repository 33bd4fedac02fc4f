#pragma once

#include "platform/hexsight/hexsight.h"

#include <QGraphicsView>
#include <QImage>

class FreeRectangle;
class Marker;
class QComboBox;
class QGraphicsLineItem;
class QGraphicsPixmapItem;
class QGraphicsTextItem;
class QPushButton;

// A window for trying a locator model with a line finder on a camera
// picture: draw a frame to build the model, place its origin and reference
// points by clicking, run locator and finder once to see the line found and
// its figures, and export the model database to the vision folder. Scene
// units are pixels of the picture.
class VisionToolKits : public QGraphicsView
{
    Q_OBJECT
    Q_PROPERTY(int bh READ bh WRITE set_bh NOTIFY bhChanged)
    Q_PROPERTY(int bw READ bw WRITE set_bw NOTIFY bwChanged)
    Q_PROPERTY(int top READ top WRITE set_top NOTIFY topChanged)
    Q_PROPERTY(int base READ base WRITE set_base NOTIFY baseChanged)
    Q_PROPERTY(int rnum READ rnum WRITE set_rnum NOTIFY rnumChanged)
    Q_PROPERTY(bool isDrag READ isDrag WRITE set_isDrag NOTIFY isDragChanged)
    Q_PROPERTY(bool isFree READ isFree WRITE set_isFree NOTIFY isFreeChanged)
    Q_PROPERTY(bool hasRecP READ hasRecP WRITE set_hasRecP NOTIFY hasRecPChanged)
    Q_PROPERTY(bool isPress READ isPress WRITE set_isPress NOTIFY isPressChanged)
    Q_PROPERTY(bool buildSuc READ buildSuc WRITE set_buildSuc NOTIFY buildSucChanged)
    Q_PROPERTY(int conThresIndex READ conThresIndex WRITE set_conThresIndex NOTIFY conThresIndexChanged)

public:
    // 0 idle after a frame, 1 model built, 2 after a right click, 3 drawing
    // a frame, 4 placing the origin, 5 adding reference points.
    enum Mode { Idle = 0, Built = 1, Stopped = 2, Framing = 3, PlacingOrigin = 4, AddingReferences = 5 };

    explicit VisionToolKits(const QImage &picture, QWidget *parent = nullptr);
    ~VisionToolKits() override;

    int bh() const { return m_bh; } // px
    int bw() const { return m_bw; } // px
    int top() const { return m_top; } // px
    int base() const { return m_base; } // px
    int rnum() const { return m_rnum; }
    bool isDrag() const { return m_isDrag; }
    bool isFree() const { return m_isFree; }
    bool hasRecP() const { return m_hasRecP; }
    bool isPress() const { return m_isPress; }
    bool buildSuc() const { return m_buildSuc; }
    int conThresIndex() const { return m_conThresIndex; }
    void set_bh(int value);
    void set_bw(int value);
    void set_top(int value);
    void set_base(int value);
    void set_rnum(int value);
    void set_isDrag(bool value);
    void set_isFree(bool value);
    void set_hasRecP(bool value);
    void set_isPress(bool value);
    void set_buildSuc(bool value);
    void set_conThresIndex(int value);

    int mode() const { return m_mode; }
    QRectF frame() const { return m_frame; } // scene px
    QPointF origin() const { return m_origin; } // scene px
    FreeRectangle *toolRectangle() const { return m_tool; }
    Marker *originMarker() const { return m_originMarker; }
    Marker *pointerMarker() const { return m_pointerMarker; }
    QGraphicsLineItem *lineItem() const { return m_line; }
    QGraphicsTextItem *textItem() const { return m_text; }
    QPushButton *button(const QString &text) const;
    QComboBox *contrastBox() const { return m_contrast; }
    HSLocator &locator() { return m_locator; }
    HSLineFinder &finder() { return m_finder; }

public slots:
    void resetView();
    void buildModel();
    void executeOnce();
    void exportDatabase();

signals:
    void bhChanged();
    void bwChanged();
    void topChanged();
    void baseChanged();
    void rnumChanged();
    void isDragChanged();
    void isFreeChanged();
    void hasRecPChanged();
    void isPressChanged();
    void buildSucChanged();
    void conThresIndexChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void setUpLibrary();
    void createControls();
    void say(const QString &text);
    // True when a model exists whose origin and reference points can change.
    bool modelBuilt();

    int m_bh = 25;
    int m_bw = 80;
    int m_top = 0;
    int m_base = 80;
    int m_rnum = 0;
    bool m_isDrag = false;
    bool m_isFree = false;
    bool m_hasRecP = false;
    bool m_isPress = false;
    bool m_buildSuc = false;
    int m_conThresIndex = 0;

    QImage m_picture; // 8-bit grey; the database image borrows its pixels
    HSDatabase m_database;
    HSImage *m_image = nullptr;
    HSLocator m_locator;
    HSLineFinder m_finder;
    QRectF m_frame;
    QPointF m_origin;
    int m_mode = Framing;

    QGraphicsScene *m_scene;
    QGraphicsPixmapItem *m_pictureItem = nullptr;
    FreeRectangle *m_tool = nullptr;
    Marker *m_originMarker = nullptr;
    Marker *m_pointerMarker = nullptr;
    QGraphicsLineItem *m_line = nullptr;
    QGraphicsTextItem *m_text = nullptr;
    QComboBox *m_contrast = nullptr;
};
