#pragma once

// The editor's command dispatcher, which is also the drawing's undo stack
// (500 steps). Every edit builds new entities and pushes one
// KModifyEntityCommand here; pushing performs it. Entities made on another
// thread arrive through notifyAddEntity, connected queued, so that they enter
// the document on the user-interface thread.
//
// Properties store and notify only on a real change; strings, points and
// lists are read and written as copies under a mutex of their own, so worker
// threads may read them while the interface writes.

#include "settings/propertystore.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QProcess>
#include <QString>
#include <QUndoStack>
#include <QVariantList>

#include <atomic>

// clang-format off
// Getter and setter of a property held as a copy under its own mutex.
#define KAD_LOCKED(Type, name) \
public: \
    Type name() const { return settingsstore::lockedCopy(m_##name##Lock, m_##name); } \
    void set_##name(const Type &value) \
    { if (settingsstore::replaceIfChanged(m_##name##Lock, m_##name, value)) emit name##Changed(); } \
private: \
    mutable settingsstore::Mutex m_##name##Lock; \
    Type m_##name;
// Getter and setter of an atomic property.
#define KAD_ATOMIC(Type, name, initial) \
public: \
    Type name() const { return m_##name.load(); } \
    void set_##name(Type value) \
    { if (settingsstore::exchangeIfChanged(m_##name, value)) emit name##Changed(); } \
private: \
    std::atomic<Type> m_##name {initial};
// clang-format on

class KActionDispatch : public QUndoStack
{
    Q_OBJECT
    Q_PROPERTY(
        QString currentfileName READ currentfileName WRITE set_currentfileName NOTIFY currentfileNameChanged)
    // mm, the mouse in drawing coordinates.
    Q_PROPERTY(QPointF worldMousePosition READ worldMousePosition WRITE set_worldMousePosition NOTIFY
                   worldMousePositionChanged)
    Q_PROPERTY(QString currentOperation READ currentOperation WRITE set_currentOperation NOTIFY
                   currentOperationChanged)
    Q_PROPERTY(QString appVer READ appVer WRITE set_appVer NOTIFY appVerChanged)
    Q_PROPERTY(QList<bool> layerFrozen READ layerFrozen WRITE set_layerFrozen NOTIFY layerFrozenChanged)
    Q_PROPERTY(QList<bool> layerVisible READ layerVisible WRITE set_layerVisible NOTIFY layerVisibleChanged)
    // Colours, as QML sees them.
    Q_PROPERTY(QVariantList layerColor READ layerColorList WRITE set_layerColorList NOTIFY layerColorChanged)
    Q_PROPERTY(QPointF drawFindEdgeAxisX_pt1 READ drawFindEdgeAxisX_pt1 WRITE set_drawFindEdgeAxisX_pt1 NOTIFY
                   drawFindEdgeAxisX_pt1Changed)
    Q_PROPERTY(QPointF drawFindEdgeAxisX_pt2 READ drawFindEdgeAxisX_pt2 WRITE set_drawFindEdgeAxisX_pt2 NOTIFY
                   drawFindEdgeAxisX_pt2Changed)
    Q_PROPERTY(QPointF drawFindEdgeAxisY_pt1 READ drawFindEdgeAxisY_pt1 WRITE set_drawFindEdgeAxisY_pt1 NOTIFY
                   drawFindEdgeAxisY_pt1Changed)
    Q_PROPERTY(QPointF drawFindEdgeAxisY_pt2 READ drawFindEdgeAxisY_pt2 WRITE set_drawFindEdgeAxisY_pt2 NOTIFY
                   drawFindEdgeAxisY_pt2Changed)
    Q_PROPERTY(QPointF drawFindEdgeOrginPt READ drawFindEdgeOrginPt WRITE set_drawFindEdgeOrginPt NOTIFY
                   drawFindEdgeOrginPtChanged)
    Q_PROPERTY(double drawFindEdgeSpaceAngle READ drawFindEdgeSpaceAngle WRITE set_drawFindEdgeSpaceAngle
                   NOTIFY drawFindEdgeSpaceAngleChanged)
    Q_PROPERTY(QList<double> drawCurseXPoints READ drawCurseXPoints WRITE set_drawCurseXPoints NOTIFY
                   drawCurseXPointsChanged)
    Q_PROPERTY(QList<double> drawCurseYPoints READ drawCurseYPoints WRITE set_drawCurseYPoints NOTIFY
                   drawCurseYPointsChanged)
    Q_PROPERTY(QList<double> drawPowerPoints READ drawPowerPoints WRITE set_drawPowerPoints NOTIFY
                   drawPowerPointsChanged)
    Q_PROPERTY(QList<double> drawPowerVelocityPoints READ drawPowerVelocityPoints WRITE
                   set_drawPowerVelocityPoints NOTIFY drawPowerVelocityPointsChanged)
    Q_PROPERTY(bool isProcessDialogShow READ isProcessDialogShow WRITE set_isProcessDialogShow NOTIFY
                   isProcessDialogShowChanged)
    // 0 .. 1
    Q_PROPERTY(double progressDialogRatio READ progressDialogRatio WRITE set_progressDialogRatio NOTIFY
                   progressDialogRatioChanged)
    Q_PROPERTY(QString progressDialogTitle READ progressDialogTitle WRITE set_progressDialogTitle NOTIFY
                   progressDialogTitleChanged)
    Q_PROPERTY(
        bool undoStackChange READ undoStackChange WRITE set_undoStackChange NOTIFY undoStackChangeChanged)
    // The drawing may be edited now (editor/editrule.h); the controls that
    // edit it are enabled by it.
    Q_PROPERTY(bool drawingEditable READ drawingEditable NOTIFY drawingEditableChanged)
    // The measuring tool and the craft dialogs' settings may be used now
    // (editrule::toolRefusal); they change no drawing.
    Q_PROPERTY(bool toolsUsable READ toolsUsable NOTIFY drawingEditableChanged)

    KAD_LOCKED(QString, currentfileName)
    KAD_LOCKED(QPointF, worldMousePosition)
    KAD_LOCKED(QString, currentOperation)
    KAD_LOCKED(QString, appVer)
    KAD_LOCKED(QPointF, drawFindEdgeAxisX_pt1)
    KAD_LOCKED(QPointF, drawFindEdgeAxisX_pt2)
    KAD_LOCKED(QPointF, drawFindEdgeAxisY_pt1)
    KAD_LOCKED(QPointF, drawFindEdgeAxisY_pt2)
    KAD_LOCKED(QPointF, drawFindEdgeOrginPt)
    KAD_ATOMIC(double, drawFindEdgeSpaceAngle, 0)
    KAD_LOCKED(QList<double>, drawCurseXPoints)
    KAD_LOCKED(QList<double>, drawCurseYPoints)
    KAD_LOCKED(QList<double>, drawPowerPoints)
    KAD_LOCKED(QList<double>, drawPowerVelocityPoints)
    KAD_ATOMIC(bool, isProcessDialogShow, false)
    KAD_ATOMIC(double, progressDialogRatio, 0)
    KAD_LOCKED(QString, progressDialogTitle)
    KAD_ATOMIC(bool, undoStackChange, false)

public:
    static constexpr int UndoLimit = 500; // steps
    static constexpr int LayerCount = 17; // layers 0 .. 16
    // Relative to the working folder "data": beside it.
    static constexpr const char *DisplayProgram = ".././KVH-7300M-Display/KVH-7300M-Display.exe";

    explicit KActionDispatch(QObject *parent = nullptr);
    static KActionDispatch *ins();

    // 17 entries each; a write of another length is refused with a warning.
    QList<bool> layerFrozen() const;
    void set_layerFrozen(const QList<bool> &value);
    QList<bool> layerVisible() const;
    void set_layerVisible(const QList<bool> &value);
    QList<QColor> layerColor() const;
    void set_layerColor(const QList<QColor> &value);
    QVariantList layerColorList() const;
    void set_layerColorList(const QVariantList &value);

    // The height controller's display program.
    QProcess &displayProcess() { return m_displayProcess; }

    bool drawingEditable();
    bool toolsUsable();

    // The program's own preparation of a drawing it has just read (the
    // clean-ups, centring and ordering chosen for freshly opened drawings,
    // autooptim.cpp), and the move of the whole drawing with the zero; no
    // operator's entry, so not published.
    void autoOptim(bool autoFitCenter);
    void autoOptim();
    void translateAll(const QPointF &offset);
    // Takes ownership of a KEntity made on another thread and adds it.
    void slotAddEntity(void *pEntity);

    // The save dialog, proposing the current name without its extension;
    // empty when cancelled.
    QString askSaveFileName();

public slots:
    // Start-up: the display program's path, the main settings file (written
    // from the current values when it cannot be read), the queued hand-over
    // of entities and the edit flag.
    void init();
    void deInit();
    bool loadSetup();
    bool saveSetup();
    void saveOneLayerCurse(int layerIndex);
    void loadOneLayerCurse(int layerIndex);

    // Cancels the current interactive operation.
    void reset();
    // The undo stack's steps as the operator takes them: asked of the edit
    // rule first, refused leaving the stack where it is. They hide the
    // stack's own, which the editor's internal steps call as QUndoStack's.
    void undo();
    void redo();
    // The stack's jump to a step, asked of the rule as undo and redo are;
    // hides the stack's own from QML.
    void setIndex(int idx);
    // The JSON record of each selected entity as an information message.
    void printData();
    void shareEdge() { }
    void saveAllLayerCurse() { }
    void loadAllLayerCurse() { }
    // Starts the display program unless it runs already.
    void openKVHProcess();
    // Soft limits of axes 1 and 2 on the card from the cut range, or off.
    void setSoftLimit(bool isLimit);
    void undoStackindexChanged();
    // Manual ordering: with true every cut entity awaits its number; with
    // false the marks go.
    void setAllEntityUnManualSort(bool isManualSorts);
    // Gives the cut entity under pt (mm) the number manualOrderIndex
    // (manualordering.cpp).
    void manualSetEntityOrder(const QPointF &pt);

    // Cut ordering (kactionordering.cpp): the selected cut entities by a
    // geometric rule, every entity by group and nearest neighbour, or every
    // cut entity layer by layer as the layer order says.
    void sortLeftToRight();
    void sortRightToLeft();
    void sortTopToBottom();
    void sortBottomToTop();
    void sortSmallToBig();
    void sortBigToSmall();
    void sortInToOut();
    void sortOutToIn();
    void sortNearest();
    void layerSort();

    // Clean-up of the selection (kactioncleanup.cpp): polylines into their
    // segments, crossing lines broken, duplicates merged, tiny shapes deleted.
    void splitPolyline();
    void splitIntersect();
    void dropOverlap();
    void dropTiny();
    // Joins the selected open lines, arcs and polylines meeting end to end.
    void mergePolyline();

    // Shape conversions of the selection (kactionconversion.cpp).
    void splineToPolyline();
    void handleArcToPolyLine();
    void handleCloseLine();
    void convertPointsToLines();
    void convert2PointSelected();

    // Selection (selectioncommands.cpp). Points are screen pixels.
    void select(const QPointF &p1, const QPointF &p2);
    void selectAll();
    void selectInverted();
    void selectClosed();
    void selectOpened();
    void selectCutted();
    void selectNoCutted();
    void selectLayer(int index);
    void selectType(int type);
    void selectMarkGroup(int index);
    void selectSmallerThan(double value); // mm
    void selectSame();
    void selectParallelLines();
    QPointF getSnapPoint(const QPointF &p);
    QPointF getSnapPointSelected(const QPointF &p);
    QPointF getNearestPoint(const QPointF &p);
    QPointF getNearestPointSelected(const QPointF &p);
    QRectF getSelectedBox(); // mm
    // radius mm, angles degrees.
    void selectReverseAngle(double radius, double minAngle, double maxAngle, bool notChangeStart);

    // Geometric transforms (transformcommands.cpp). mm and degrees.
    void tanslateSelected(double dx, double dy);
    void translateSelected();
    void rotateSelected(const QPointF &ref, double angle);
    void scaleSelected(const QPointF &ref, double sx, double sy);
    void mirrorSelected(const QPointF &ref, int type);
    void shearSelected(const QPointF &ref, double ax, double ay);
    void alignToLeft();
    void alignToRight();
    void alignToTop();
    void alignToBottom();
    void alignToVertical();
    void alignToHorizontal();
    void reverseSelected();
    void cwSelected();
    void ccwSelected();
    void positiveSelected();
    void nagativeSelected();
    void identityNegative();

    // Structure edits (structurecommands.cpp).
    void eraseSelected();
    void groupSelected();
    void breakupSelected();
    void setLayerIndex(int value);
    void setLayerFrozen(int index, bool frozen);
    void setLayerVisible(int index, bool visible);
    QList<int> countByLayerIndex();

    // The regular array (arraycommands.cpp); spans mm.
    void regularArray(int cols, int rows, double colSpan, double rowSpan, int spanType, int colDir, int rowDir);

    // Craft (craftcommands.cpp): copy the user settings into the selection's craft.
    void leadSelected(bool addOrClear);
    void microJointSelected(bool addOrClear);
    void compensateSelected(bool addOrClear);
    void overCutSelected(bool isGap, bool isAdd);
    void ringCutSelected(bool addOrClear);
    void fixedSelected(bool isFixed, bool isAdd);
    void setMarker(bool value);
    void clearMarker();
    void setCutedBefore(int order);
    bool ensureToClose();
    void buildCompensateCutPathTree();

    // Picks on the canvas (startpointcommands.cpp, cornercommands.cpp); world points, mm.
    bool setStartPoint(const QList<QPointF> &pts);
    void startPointCloseTo(const QPointF &p);
    void manualMicojoint(const QPointF &pt);
    void handleSetReverseAngle(const QPointF &point);
    void setReverseAngle(const QPointF &point);
    void setReleaseAngle(const QPointF &point);

    // Joints where horizontal and vertical cuts cross (intersectjoints.cpp).
    void microJointIntersect(bool isRow);

    // Lead wires against the other shapes, with repair (leadwirecheck.cpp).
    void checkLeadwire();

    // The drawing tools' clicked points (mm) into one new entity (drawcommands.cpp).
    void drawEntity(const QList<QPointF> &pts);

    // Document commands (documentcommands.cpp). The open forms answer whether
    // a drawing was read; a missing or unreadable file changes nothing else.
    // False, logged, where the rule refuses an open or a new drawing now.
    bool newFile();
    bool openFile(const QString &filename, bool autoFitCenter);
    bool openFile(const QString &filename);
    bool openFile(bool autoFitCenter);
    bool openFile();
    // False, with the reason on the warning line, when nothing was saved;
    // the current file name then stays.
    bool saveFile(const QString &filename);
    void saveFile();
    // Adds the entities of another drawing, read aside, as one step.
    void importEnts();
    void importImage();
    // Curve repair of the selection at the job controller's splitRepairTol.
    void replaceEnts();

    // Relative zero, docking and edge finding (relativezero.cpp); mm, radians.
    void setRelativeZero(const QPointF &p);
    void setRelativeZeroKeep(const QPointF &p);
    void setAbsoluteDocked(const QPointF &p);
    void setRelativeDocked(int type);
    void setDrelativeZero(int type);
    void TwoPointFindEdge();
    void getSpaceAngleAndOrgin();
    void getFindEdgeAxisXForDraw(const QPointF &x_pt1, const QPointF &x_pt2);
    void getFindEdgeAxisYForDraw(const QPointF &x_pt1, const QPointF &x_pt2, const QPointF &y_pt);
    void getSpaceAngleForDraw(const QPointF &x_pt1, const QPointF &o_pt);

    // Flying-cut layouts of the selection, one undo step each: line columns
    // (lineflycut.cpp), circle chains (circleflycut.cpp), runway rows
    // (runwayflycut.cpp) and the automatic group (autoflycut.cpp).
    // circleFlyCut only logs what it would lay out.
    void lineFlyCut();
    void circleFlyCut2();
    void circleFlyCut();
    void runwayFlyCut();
    void autoFlyCut();

signals:
    void currentfileNameChanged();
    void worldMousePositionChanged();
    void currentOperationChanged();
    void appVerChanged();
    void layerFrozenChanged();
    void layerVisibleChanged();
    void layerColorChanged();
    void drawFindEdgeAxisX_pt1Changed();
    void drawFindEdgeAxisX_pt2Changed();
    void drawFindEdgeAxisY_pt1Changed();
    void drawFindEdgeAxisY_pt2Changed();
    void drawFindEdgeOrginPtChanged();
    void drawFindEdgeSpaceAngleChanged();
    void drawCurseXPointsChanged();
    void drawCurseYPointsChanged();
    void drawPowerPointsChanged();
    void drawPowerVelocityPointsChanged();
    void isProcessDialogShowChanged();
    void progressDialogRatioChanged();
    void progressDialogTitleChanged();
    void undoStackChangeChanged();
    void drawingEditableChanged();
    // The interactive operation was cancelled or a job ended.
    void notifyReset();
    // A new KEntity (raw pointer, ownership passes with the signal) from another thread.
    void notifyAddEntity(void *pEntity);

private:
    mutable settingsstore::Mutex m_layerFrozenLock;
    QList<bool> m_layerFrozen;
    mutable settingsstore::Mutex m_layerVisibleLock;
    QList<bool> m_layerVisible;
    mutable settingsstore::Mutex m_layerColorLock;
    QList<QColor> m_layerColor;
    QProcess m_displayProcess;
    // The changes the edit rule reads are connected to drawingEditableChanged.
    void watchEditRule();
    std::atomic<bool> m_editRuleWatched {false};
};
