#pragma once

#include "platform/hexsight/hexsight.h"

#include <QGraphicsView>
#include <QImage>
#include <QPolygonF>

#include <vector>

class FreeRectangle;
class Marker;
class QCheckBox;
class QComboBox;
class QGraphicsLineItem;
class QGraphicsPixmapItem;
class QGraphicsPolygonItem;
class QGraphicsSimpleTextItem;
class QGraphicsTextItem;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The window in which the operator builds a locator model from a camera
// picture: frame the feature with the tool rectangle, build, drop the
// contours that do not belong, place the origin and reference points,
// optionally place and test a line-finder tool, and save. The contour goes
// to the contour store, the model database to the vision folder under the
// name the store settled. A model database of the vision folder can be loaded
// and edited. Scene units are pixels of the picture.
class BuildModel : public QGraphicsView
{
    Q_OBJECT
    Q_PROPERTY(int bh READ bh WRITE set_bh NOTIFY bhChanged)
    Q_PROPERTY(int bw READ bw WRITE set_bw NOTIFY bwChanged)
    Q_PROPERTY(int top READ top WRITE set_top NOTIFY topChanged)
    Q_PROPERTY(int base READ base WRITE set_base NOTIFY baseChanged)
    Q_PROPERTY(int rnum READ rnum WRITE set_rnum NOTIFY rnumChanged)
    Q_PROPERTY(int refIndex READ refIndex WRITE set_refIndex NOTIFY refIndexChanged)
    Q_PROPERTY(bool fromOutside READ fromOutside WRITE set_fromOutside NOTIFY fromOutsideChanged)
    Q_PROPERTY(bool hasContours READ hasContours WRITE set_hasContours NOTIFY hasContoursChanged)
    Q_PROPERTY(QString modelName READ modelName WRITE set_modelName NOTIFY modelNameChanged)
    Q_PROPERTY(bool enableFindLine READ enableFindLine WRITE set_enableFindLine NOTIFY enableFindLineChanged)
    Q_PROPERTY(int retainContourNum READ retainContourNum WRITE set_retainContourNum NOTIFY retainContourNumChanged)

public:
    explicit BuildModel(const QImage &picture, QWidget *parent = nullptr);
    ~BuildModel() override;

    int bh() const { return m_bh; } // px, button height and list row height
    int bw() const { return m_bw; } // px, button width
    int top() const { return m_top; } // px, y of the button row and x of its first button
    int base() const { return m_base; } // px, step between buttons
    int rnum() const { return m_rnum; }
    int refIndex() const { return m_refIndex; }
    bool fromOutside() const { return m_fromOutside; }
    bool hasContours() const { return m_hasContours; }
    QString modelName() const { return m_modelName; }
    bool enableFindLine() const { return m_enableFindLine; }
    int retainContourNum() const { return m_retainContourNum; }
    void set_bh(int value);
    void set_bw(int value);
    void set_top(int value);
    void set_base(int value);
    void set_rnum(int value);
    void set_refIndex(int value);
    void set_fromOutside(bool value);
    void set_hasContours(bool value);
    void set_modelName(const QString &value);
    void set_enableFindLine(bool value);
    void set_retainContourNum(int value);

    // 2 opened, 0 building or loading, 3 built, 4 placing the origin,
    // 5 adding reference points, 1 looking.
    int stage() const { return m_stage; }
    // One contour of the model: its outline in scene pixels and the index of
    // the model's edge path it came from.
    struct Contour
    {
        QPolygonF points;
        int path = -1;
    };
    // In ascending order of point count; row r shows entry size - 1 - r.
    const std::vector<Contour> &contours() const { return m_contours; }
    QList<int> tickedRows() const { return m_tickedRows; }
    QPointF originPoint() const { return m_origin; }
    QList<int> keptCounts() const { return m_keptCounts; }
    QList<int> droppedCounts() const { return m_droppedCounts; }
    // The names offered in the model file box.
    QStringList modelFiles() const;
    // The locator whose model 0 the window edits.
    HSLocator &activeLocator() { return m_fromOutside ? m_loadedLocator : m_mainLocator; }
    // The line-finding mode's finder.
    HSLineFinder &finder() { return m_finder; }

    FreeRectangle *toolRectangle() const { return m_tool; }
    Marker *originMarker() const { return m_originMarker; }
    Marker *pointerMarker() const { return m_pointerMarker; }
    QGraphicsLineItem *foundLine() const { return m_foundLine; }
    QGraphicsLineItem *referenceLine() const { return m_referenceLine; }
    QGraphicsSimpleTextItem *referenceLabel() const { return m_referenceLabel; }
    QGraphicsTextItem *resultText() const { return m_resultText; }
    QGraphicsSimpleTextItem *pointerLabel() const { return m_pointerLabel; }
    QGraphicsPolygonItem *outline(int row) const;
    QListWidget *contourList() const { return m_list; }
    QLineEdit *nameField() const { return m_nameField; }
    QComboBox *modelFileBox() const { return m_fileBox; }
    QCheckBox *findLineBox() const { return m_findLineBox; }
    QPushButton *button(const QString &text) const;

    // Loads the model database file of the vision folder (an entry of the
    // model file box).
    void loadModelFile(const QString &fileName);

public slots:
    void saveModel();
    void resetView();
    void startBuild();
    void setModelName();
    void detectSelectStat();
    void startFinder(bool sf);
    void deleteOneItem(const QListWidgetItem *lwi);

signals:
    void bhChanged();
    void bwChanged();
    void topChanged();
    void baseChanged();
    void rnumChanged();
    void refIndexChanged();
    void fromOutsideChanged();
    void hasContoursChanged();
    void modelNameChanged();
    void enableFindLineChanged();
    void retainContourNumChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void createItems();
    void createControls();
    void enterStage(int stage);
    void fitPicture(Qt::AspectRatioMode mode);
    void showPicture(const QImage &picture);
    void rebuildRows();
    void setListHeight(int contours);
    void rowChanged(QListWidgetItem *item);
    void removeRow(int row);
    // The scene point becomes the origin of the active model and the marker's place.
    void setOrigin(QPointF point);
    void runFinderTest();
    void applyFinderSettings();
    // Points the main database's image at the picture's pixels.
    void feedPicture(const QImage &picture);
    void warn(const QString &text);

    int m_bh = 25;
    int m_bw = 80;
    int m_top = 0;
    int m_base = 80;
    int m_rnum = 0;
    int m_refIndex = 0;
    bool m_fromOutside = false;
    bool m_hasContours = false;
    QString m_modelName = QStringLiteral("model1");
    bool m_enableFindLine = false;
    int m_retainContourNum = 5;

    HSDatabase m_mainDatabase;
    HSImage *m_mainImage = nullptr;
    HSLocator m_mainLocator;
    HSDatabase m_loadedDatabase;
    HSLocator m_loadedLocator;
    HSLineFinder m_finder;

    QImage m_cameraPicture; // 8-bit grey; the main image borrows its pixels
    QImage m_loadedPicture; // 8-bit grey picture of a loaded model database
    int m_stage = 2;
    QPointF m_origin; // scene px, last given to the model as its origin
    std::vector<Contour> m_contours;
    QList<int> m_tickedRows;
    QList<int> m_keptCounts;
    QList<int> m_droppedCounts;
    QList<int> m_removedCounts; // point counts of the contours removed since the build

    QGraphicsScene *m_scene;
    QGraphicsPixmapItem *m_picture = nullptr;
    FreeRectangle *m_tool = nullptr;
    Marker *m_originMarker = nullptr;
    Marker *m_pointerMarker = nullptr;
    QGraphicsLineItem *m_foundLine = nullptr;
    QGraphicsLineItem *m_referenceLine = nullptr;
    QGraphicsSimpleTextItem *m_referenceLabel = nullptr;
    QGraphicsTextItem *m_resultText = nullptr;
    QGraphicsSimpleTextItem *m_pointerLabel = nullptr;
    std::vector<QGraphicsPolygonItem *> m_outlines; // parallel to m_contours

    QListWidget *m_list = nullptr;
    QLineEdit *m_nameField = nullptr;
    QComboBox *m_fileBox = nullptr;
    QCheckBox *m_findLineBox = nullptr;
};
