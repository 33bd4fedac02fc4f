#pragma once

#include <QObject>
#include <QPointF>
#include <QString>
#include <QVector>

#include <atomic>

// The positioning object of the vision module, published to QML as
// "modifyFunciton": the registration of the current mark group, the
// ribbon's document commands, which wrap the dispatcher's, the mark
// identification and the automatic mark location of one or every group.
class KModifyFunction : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double twoPointAngle READ twoPointAngle WRITE set_twoPointAngle NOTIFY twoPointAngleChanged)
    Q_PROPERTY(double twoPointOffsetX READ twoPointOffsetX WRITE set_twoPointOffsetX NOTIFY twoPointOffsetXChanged)
    Q_PROPERTY(double twoPointOffsetY READ twoPointOffsetY WRITE set_twoPointOffsetY NOTIFY twoPointOffsetYChanged)
    Q_PROPERTY(int lastVisionType READ lastVisionType WRITE set_lastVisionType NOTIFY lastVisionTypeChanged)
    Q_PROPERTY(int isIdentify READ isIdentify WRITE set_isIdentify NOTIFY isIdentifyChanged)
    Q_PROPERTY(int axisXState READ axisXState WRITE set_axisXState NOTIFY axisXStateChanged)
    Q_PROPERTY(int axisYState READ axisYState WRITE set_axisYState NOTIFY axisYStateChanged)
    Q_PROPERTY(int axisX2State READ axisX2State WRITE set_axisX2State NOTIFY axisX2StateChanged)
    Q_PROPERTY(int axisY2State READ axisY2State WRITE set_axisY2State NOTIFY axisY2StateChanged)

public:
    static KModifyFunction *ins();

    // The steps of an open and a save, no operator's entries: marks without
    // locator settings (scale ratios and angle range all 0) take the view's,
    // in place and without an undo step (after an open).
    void synIdentifyParameter();
    // The user settings' circle-face values into every entity that differs,
    // one undo step that brings the old values back; asked of the edit rule
    // as part of the save ("保存") when any differs. False when refused.
    bool saveVisionP();
    // The circle-face values stored with the drawing's first entity into the
    // user settings.
    void decodeVisionP();

    // Degrees and mm: the rotation and offset of the last two-mark fit.
    double twoPointAngle() const { return m_twoPointAngle; }
    void set_twoPointAngle(double value);
    double twoPointOffsetX() const { return m_twoPointOffsetX; }
    void set_twoPointOffsetX(double value);
    double twoPointOffsetY() const { return m_twoPointOffsetY; }
    void set_twoPointOffsetY(double value);
    // The vision view's recognition type saved when a mark flow starts.
    int lastVisionType() const { return m_lastVisionType; }
    void set_lastVisionType(int value);
    // 1 while a manual identification runs.
    int isIdentify() const { return m_isIdentify; }
    void set_isIdentify(int value);
    // Motor states of the X and Y axes, copied from the motion manager.
    int axisXState() const { return m_axisXState; }
    void set_axisXState(int value);
    int axisYState() const { return m_axisYState; }
    void set_axisYState(int value);
    int axisX2State() const { return m_axisX2State; }
    void set_axisX2State(int value);
    int axisY2State() const { return m_axisY2State; }
    void set_axisY2State(int value);

public slots:
    // Fits the registration of the facade's current mark group from its
    // drawing and measured marks and stores it; a group of one mark is
    // accepted when it is recognised by a user model. Runs on the caller's
    // thread (the job's, or the positioning task's).
    bool currentGroupcalTransForm();
    // Reduces marks on the workpiece's edges, in blocks of four, to corners:
    // the crossing of the line through the first two marks of a block with
    // the line through the other two. Both lists are left as they were when a
    // block's lines are parallel in either list.
    bool findEdgeAlgorithm(QVector<QPointF> &tempTheory, QVector<QPointF> &tempActual);
    // Completes three marks to a parallelogram: the vertex opposite the
    // longest side is mirrored. Only defined for nDPN 3; other counts leave
    // everything as it was.
    void markFourthVerexPoint(int &nDPN, const QPointF *theoryT, const QPointF *actualT, QPointF &fourtP_theory,
                              QPointF &fourtP_act);
    // Compares the bounding boxes of the first nDPN marks against the scale
    // error limit; gN is not used.
    bool checkOutLine(int nDPN, const QPointF *theoryT, const QPointF *actualT, int gN);

    // Mark parameters and documents
    // Start-up calls it once, after creating the object; nothing to prepare.
    void init() { }
    // Asks whether to save unsaved changes first (Yes, No, Cancel), then
    // starts an empty drawing. A save whose name dialog is cancelled keeps
    // the drawing as it is.
    void newFileFunction();
    // Opens a drawing chosen in the open dialog, or a recent one by name.
    // Only a drawing that was read reloads the pages and layers, takes over
    // the vision values stored with it and clears the edit flag.
    void openCurrentFile();
    void recentlyOpenFile(const QString &url);
    // Imports a process store into layer index (file dialog), then reloads the pages.
    void importParameter(int index);
    // Saves under the open drawing's name, or as saveToOtherFile when no
    // drawing was opened since the start or the last new one.
    void saveCurrentFile();
    // Asks for the name first; a cancelled dialog changes nothing. Saving
    // stamps the circle-face values into the drawing (saveVisionP) and keeps
    // the camera height with it.
    void saveToOtherFile();
    // The view's recognition settings into the selected marks, one undo step
    // ("lA", "lW", "lH" only while the view recognises L shapes), asked of
    // the edit rule as "保存参数" (the vision page's save, which calls it);
    // without a mark selected nothing changes and nothing is asked.
    void setCurrentMarkParame();
    // The selected layer-0 entities become marks (or plain entities again)
    // numbered after the drawing's last cut order, unselected and carrying
    // the view's settings; one undo step. Other layers are left alone.
    // False, logged, where the drawing may not be edited now (editor/editrule.h).
    bool setMarker(bool marker);
    // Loads the recognition settings of mark parame (the mark lists' order)
    // into the view and sends its light level; the locator and L-shape ones
    // only for circles, crosses and L shapes. Runs on the flows' threads too.
    void setIdentifyParame(int parame);
    // Follows the X and Y motor states: the preview recognises (refreshIndex
    // 1) only while both axes stand in position and no job or exchange table
    // runs, or while an automatic location runs.
    void unWorkRefreshChanged();
    // Switches the height controller's following off.
    void up_followOff();

    // Mark identification and automatic location
    // Measures mark index (flat index of theoryNew/actualNew) with the
    // camera where the head stands and stores its machine position in
    // actualNew and the one-mark record of group groupIndex (a group id,
    // 0..199). manual: a first mark (index 0) found by hand moves every mark
    // and the relative zero by its displacement. True when measured, or when
    // index lies past the marks; false when not found or refused.
    bool identifyAt(int index, int groupIndex, bool manual);
    // identifyAt (index, the id of the group holding the mark, manual) on a
    // task of the global pool; one at a time (isIdentify). Always true.
    bool handleIdentifyAt(int index, int groupIndex, bool manual);
    // Machine position (mm) where the head must stand for the camera to see
    // mark markIndex: the measured position, or the drawing position mapped
    // by the registration of the group measured before (groupOrdinal - 1 in
    // groupN) when one is stored; less the camera offset.
    QPointF markCameraPosition(int groupOrdinal, int markIndex);
    // Puts the camera over the measured position of mark index on a task of
    // the global pool; refused during automatic location, a job, homing or
    // while the exchange table runs.
    void moveTo(int index);
    // The current group's location for the cutting thread: the camera visits
    // the marks of currentCutGP and measures them; answers "break" (fit the
    // group), "continue" (skip it) or "return" (end the job).
    QString autoexecAutoMarkLoc();
    // Starts the location of every group on the global pool: each group's
    // marks measured and the group fitted. Refused while a job runs.
    void execAutoMarkLoc();
    // Stops the machine, which also ends a running location.
    void finishAutoIdentify();
    // Logs the deviation of measured mark indexs from its drawing position;
    // false when the mark lists differ in length.
    bool actAndThreadOffset(int indexs);
    // Camera scale: the calibration cut after the operator's consent, or the
    // image size over the distance moved from the relative zero.
    void calculatePixelsPerMMTT();

signals:
    void twoPointAngleChanged();
    void twoPointOffsetXChanged();
    void twoPointOffsetYChanged();
    void lastVisionTypeChanged();
    void isIdentifyChanged();
    void axisXStateChanged();
    void axisYStateChanged();
    void axisX2StateChanged();
    void axisY2StateChanged();

private:
    KModifyFunction() = default;

    std::atomic<double> m_twoPointAngle {0};
    std::atomic<double> m_twoPointOffsetX {0};
    std::atomic<double> m_twoPointOffsetY {0};
    std::atomic<int> m_lastVisionType {0};
    std::atomic<int> m_isIdentify {0};
    std::atomic<int> m_axisXState {0};
    std::atomic<int> m_axisYState {0};
    std::atomic<int> m_axisX2State {0};
    std::atomic<int> m_axisY2State {0};
};
