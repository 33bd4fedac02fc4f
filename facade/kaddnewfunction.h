#pragma once

#include "document/kentity.h"
#include "document/kviewtransform.h"
#include "editor/arraysplitlines.h"
#include "editor/canvaspainter.h"
#include "kaddnewfunctionbase.h"
#include "motion/machinecontrols.h"
#include "settings/facadesettings.h"
#include "settings/propertystore.h"
#include "vision/marklists.h"
#include "vision/measureresults.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTransform>

#include <atomic>
#include <functional>

class QPainter;

// The feature facade, published to QML as "addNewFunction": the settings
// pages' dialog copies (each named after its owner's property with T appended,
// loaded when a dialog opens and written back when it saves), the working
// state of the facade's edit operations, mark groups and machine actions, and
// their slots. Its 376 properties come from settings/tables/kaddnewfunction.table
// with the write rule; the job thread and the vision tasks write some of them
// (currentCutGP, currentFocusHeight, pixelsPerMMT, the mark lists) and call
// some slots directly, so every property is atomic or under its own mutex.
class KAddNewFunction : public KAddNewFunctionBase,
                        public SettingsPageLoads,
                        public MachineControls,
                        public MarkStore,
                        public MeasureResults,
                        public CanvasOverlays,
                        public ArraySplitLines
{
    Q_OBJECT

public:
    static KAddNewFunction *ins();

    // px: side of the square handles of node editing on screen.
    static constexpr double nodeHandleSize = 8.0;

    // The entities held by copy or cut for pasting. GUI thread only.
    static KEntityList copiedEntities;
    // The entities taken for stretching; stretchIsFirst stays true until a
    // stretch record has been pushed for them. GUI thread only.
    static KEntityList stretchEntities;
    static bool stretchIsFirst;
    // The entity under node editing; null when none. GUI thread only.
    static KEntityPtr editedEntity;

    // Held by a rebuild of the mark lists from start to end and by each
    // write of a measured position or one-mark record, so that no two of
    // them (GUI thread, vision tasks, job thread) interleave and lose a change.
    settingsstore::Mutex markDisplayMutex;

    // The registration transform of the vision settings as start-up copied it.
    QTransform visionTransform() const;
    void setVisionTransform(const QTransform &transform);

    // Moves p (mm) by the galvanometer offset of the layer parameters.
    void addMirrorOffset(QPointF &p) const;

    // Start-up, once: every settings page loaded from its owners, the prompt
    // answer unset (-1) and the mark groups' recognition type taken from the
    // vision view. A second call changes nothing.
    void init();
    // Reloads every settings page from its owners (start-up, after a document
    // or a process store file was read); the galvanometer offsets stay.
    void loadAllSetUp() override;

public slots:
    // Reloads the page named by type ("layerSetting", ...) from its owners,
    // replacing unsaved edits on it; a key that names no page loads nothing.
    void openWindowLoadSetUp(const QString &type) override;
    // Writes the page's copies changed since its load back into their owners,
    // has the owners save their files, sends the page's card commands and
    // confirms with a box. Refused while a job or the exchange table runs and,
    // but for "dualPlatforms", below operator level 1; a failing step warns
    // naming its file and ends the save without the box. True when the save
    // was done, box and all.
    bool saveSetUp(const QString &type);

    // The layer page's PSO check before it saves: true when no used layer
    // fires faster than its laser's repetition frequency, or the operator
    // applies the parameters anyway.
    bool checkFre();
    // Fills the layers' recommended speeds for 1 to 50 pulses per dot pitch,
    // for cutting and splitting, from the layer page's copies.
    void repetRecoSpeed();
    // The switches that the output mode of layer layerIndex on the layer
    // page implies (power curve, PSO, software PSO).
    void cutLaserModleChange(int layerIndex);
    // The same for every layer on the owners, from their own output modes.
    void allLayerCutLaserModleChange();
    // With state true, clears the per-layer height change of every layer on
    // the layer page (the cyclic height change replaces it).
    void setLayerHeightChang(bool state);

    // sourceValue as printed with 1, 3, 4 or 5 decimals (2 for any other
    // radixPointN) and read back.
    double getFixedN(double sourceValue, int radixPointN);
    // The distance between two heights: |end - start| when both lie on the same
    // side of 0 (0 counts as positive), else |end + start|.
    double getDistanceValue(double startValue, double endValue);
    // source with bit (step modulo 32, taken into 0 .. 31) set or cleared.
    int displacement(int source, int step, bool checked);

    // Derives the spherical cap of the circle-face settings (start point, area
    // and material height of the active table) and stores centre, base radius,
    // sphere radius and angle. Settings that give no usable sphere (a material
    // height that is not > 0, a start point or area that is not finite) store
    // nothing, log a warning and answer false.
    bool getRadiusAngle();
    // mm: the Z of the face above (x, y) from the cap that getRadiusAngle
    // stored last, read as one set; circleFace_StartZ off the cap, on its
    // boundary and while no usable cap is stored.
    double getRefeltZ(double x, double y);

    // Replaces each selected shape by a curve of straight cubic pieces through
    // its points at the job controller's splittingAccuracy, as one undo step;
    // a shape of fewer than two points stays, with a message.
    void splineSmoothing();
    // Replaces the selected shapes of the cut layers by one hatch over copies
    // of their pieces, filled by the eight sets of the hatch-fill lists, as
    // one undo step; the shapes themselves are left as they were.
    void drawHatch();
    // Joins the selected open pieces whose ends lie closer than tol (mm) into
    // chains, each replaced by one polyline or spline, as one undo step
    // "mergeSpline"; a merge in which nothing joins pushes nothing.
    void connectSplineLine(double tol);

    // Split lines of the regular array (splitlines.cpp): outwards from the
    // one selected circle or polyline, handing back their far ends, and
    // around the whole grid (spans and cell size mm). Each pushes its own edit.
    bool autoCreatelead(QList<QPointF> &endPList) override;
    bool autoCreateleadReg(int cols, int rows, double colSpan, double rowSpan, double oneColWidth,
                           double oneRowHeight) override;

    // Batch modification (batchmodification.cpp): the craft of the one
    // selected shape carried over to every unselected shape of its kind and
    // size, the operations of the set bits of funMode (0x01 start point, 0x02
    // lead, 0x04 compensation, 0x08 yin cut, 0x10 yang cut, 0x20 reverse) as
    // one undo step. The two slots answer whether they pushed an edit.
    void batchModification(int funMode);
    bool startPoint_batchModification();
    bool lead_batchModification();

    // The manual array (manualarray.cpp): one copy of the selection moved
    // from the base point to the offset point.
    void handleRegularArray();

    // The clipboard (clipboard.cpp): copy or cut the selection, move the
    // preview and paste so that the clipboard's lower left corner lies at
    // letBouttom (mm).
    void setCopyEnt();
    void setCutEnt();
    void updateCopyEntPostion(const QPointF &letBouttom);
    void pasteCurrentEnt(const QPointF &letBouttom);

    // Stretching (stretch.cpp): takes the selection, forgets the box and the
    // drag, and moves what of the taken shapes lies in the job controller's
    // box by its drag vector; repeated stretches of one set replace each other.
    void getShapeStretcEnt();
    void clearStretchParameter();
    void shapeStretching();
    // Whether the circle reaches or overlaps rect (mm).
    bool intersects_circle_Rect(const QRectF &rect, const QPointF &circleCenter, double radius);

    // Mark groups and models (markgroups.cpp). Rebuilds groupN, markGroupN,
    // markIndexs, theoryNew and actualNew from the document's marks as one
    // snapshot; a mark that moved less than 0.01 mm keeps its measured position.
    void resetMarkDisplay() override;
    // Gives the selection group id value (one undo step), then rebuilds.
    void setMarkGroupIndex(int value);
    // The same with initmoreGroupN, taken as its magnitude within 1 .. 196.
    void setMoreMarkGroup();
    // Group 0 for every entity (model not 0) or for the selection, one undo step.
    void undoGroup(int model);
    // After an undo or redo: rebuilds when the number of marks changed.
    void undo_redoMark();
    // Clears the selected bit of every mark in place.
    void setAllMarkUnselect();
    bool checkGroupExistMark(int GP);
    // Sets or clears the to-be-cut bit of the selection in place, asked of
    // the edit rule: a running job cuts by it.
    void selectCut(bool cutFlag);
    // modelNumb from the marks' names: per mark (cut order) the index of its
    // model in the contour names, of the current model when it names none,
    // 0 when none matches; then the names written back (setMarkModel) where
    // an edit may run now, without a word where it may not.
    void updateModelNumb() override;
    // Binds model modelIndex to mark allMarkIndex (cut order); asked of the
    // edit rule before the number changes.
    void setCurrentModelN(int allMarkIndex, int modelIndex);
    // The entries of the settings a running job reads again (cutting/
    // jobreadsettings.h), each named by its property, its slot or, where
    // rows share a slot, its word ("中心移到零点"): refused, with
    // "<reader's reason>，<what>被拒绝" logged, while a job runs or its thread
    // still closes, and for an identification's row also while an
    // identification, a travel or the automation runs; otherwise the owner's
    // property name set to value, or its slot name called with args. True
    // when done. readByJob: name is one of them; readByIdentification: one
    // an identification reads too. jobSettingRefused: the refusal alone.
    bool setJobSetting(const QString &name, const QVariant &value);
    bool runJobSetting(const QString &name, const QVariantList &args = QVariantList());
    bool readByJob(const QString &name) const;
    bool readByIdentification(const QString &name) const;
    bool jobSettingRefused(const QString &name) const;
    // Writes each mark's bound model name into it; one undo step holding only
    // the marks whose name changes. Where binding is off or no name changes
    // it does nothing and asks nothing; otherwise it asks the edit rule.
    void setMarkModel();
    // The vision view's measuring points (camera image coordinates).
    void setcurrentCameraP(const QPointF &p);
    void setCameraStartP();
    void setCameraEndP();

    // Node editing (nodeedit.cpp): the press at p (mm) holds the node of the
    // selection under it; moves preview the drag and the release replaces the
    // entity in one undo step.
    bool matchingNode(const QPointF &p);
    void runTimeupdateEnt(const QPointF &p, bool stopMoving);
    void clearEditParameter();
    // Raises the head to the layer's safe height and waits (Z axis or height
    // controller); false when the cutting thread's stop request ended the
    // wait, or, streamed into the job's program, when the card's buffer did
    // not run empty (a stop, the program ending, the time limit), or when the
    // height is not a number.
    bool moveSafeHeightZ() override;
    // Brings the head to the camera's focus height and waits for it: the
    // in-position bit of Z, or the height controller's height. False when the
    // cutting thread's stop request ended the wait or the height is not a number.
    bool moveClearPosion() override;
    // The same for the automatic mark location, without its log lines.
    void autoIdentifyMoveClearPosion() override;
    // The vision dialog's "自动识别": the head to the camera's focus height
    // on a pool task, then the all-groups location; a stop (or a failed
    // raise) before the height is reached starts nothing. isAutoMarkLoc is
    // set from the start of the raise.
    void autoIdentifyAtCameraHeight();
    // Travel of the current table to its load or unload position, the head
    // lifted first, on a task of the global pool. Nothing while a job or the
    // exchange table runs; buttonEnterMov is set while the task runs, and
    // clearing it ends the task before its next move.
    void buttonMoveToload();
    void buttonMoveToUnload();
    // Moves to the start (true) or end of the one selected line, in drawing
    // coordinates; anything else selected is refused with a log line.
    void moveToLineP(bool moveFlag);
    // The program line "M2" (laser channel 1 off).
    void sendM2Change() override;
    // The air (blow) output: for cutting (isCut) when the layers use air, for
    // splitting when cracking uses air, always with isForce. Closing sends
    // pressure 0 first.
    void set_airIO(bool open_cloase, bool isCut, bool isForce) override;
    // The vacuum (adsorption) output of the current table, when the layers use it.
    void set_adsorIO(bool open_cloase) override;
    // Jog stop of card 1's motors, except those the open motion buffer
    // drives. Card 2's are the stop's task's (KCutter::runStopTask).
    void stopAllAxis() override;
    // Once, 500 ms after the user interface has loaded: axes and soft limits,
    // the current table's cut range, zero and Y, the operator selection, the
    // versions of the card and the libraries, recommended speeds, the
    // gantry's second motor.
    void openExeDoSomething();
    // At exit, while card 1 still answers: bex_ra's outputs off.
    void finishExeDoSomething();
    // Opens the newest PDF of the program's folder with the desktop's viewer.
    void openManual();
    // The camera switch: stored, and the operator told to restart.
    void noticeRestart(bool state);
    // Blows air: the layers' default pressure, then after 500 ms the air
    // output; nothing unless the layers use air.
    void openAir() override;
    // The positioning check: moves to the first (1), previous (2) or next (3)
    // selected cut entity, its start point or, with moveToArcCenterT, the
    // centre of its box, mapped by its mark group and less the camera offset.
    void moveToSelectEnt(int selectFlag) override;
    // True, with a warning naming them, when a switched-on soft limit lies
    // within the extent of the work to be cut.
    bool checkOutSoftLimit();

    // The accuracy measurement ("误差测定"). The samples the card gathered
    // (one line of four prefixed count fields each): real is appended
    // (field 2, field 4) and post (field 1, field 3), mm, by the counts per
    // mm of X and Y; nothing when a count per mm is unusable.
    void analyErrorMeasureData(const QByteArray &data, QList<QPointF> &real, QList<QPointF> &post) override;
    // Appends the roundness figures of post about center against the
    // nominal radius r (mm) to the job controller's e_m_ lists, then raises
    // e_m_circleNumb; an empty post adds nothing. real is not used.
    void addErrorMeasurPa(QList<QPointF> real, QList<QPointF> post, QPointF center, int order, double r) override;
    // Empties the e_m_ results (e_m_circleNumb first).
    void clearErrorMeasurPa();
    // Empties the results and takes the auxiliary entities out of the drawing
    // as one undo step when others remain; the drawing part runs on the GUI
    // thread whatever thread calls. Asked of the edit rule ("清除误差测定结果"):
    // a job's and an identification's own clearing run as the program's edit.
    void clearErrorMeasurResual() override;
    // Fits the view to the traced polyline of result index order.
    void selectErrorMeasureEnt(int order);
    // Marks the position of result circleIndex chosen by type (0 largest,
    // 1 smallest radius, 2 largest, 3 smallest deviation) with the one
    // auxiliary point on layer 0, as one undo step, and brings it into view;
    // asked of the edit rule ("定位").
    void fitRectPoint(int circleIndex, int type);

    // Moves axis axsiX to the exchange table's fixed point X and axis axsiY to
    // its fixed point Y, one absolute move each, without waiting.
    void moveToFixedPoint(int axsiX, int axsiY) override;

public:
    // The stop's lift of the head to its safe height, from the stop's task:
    // card 1's Z is sent on its way; the height controller's head is waited
    // for until it arrives, the controller is lost, the emergency stop
    // latches or machinewaits::stopLiftLimitMs has passed (false then, logged).
    bool liftAfterStop() override;
    // The five mark lists as one rebuild left them (vision/marklists.h).
    using MarkLists = ::MarkLists;
    MarkLists markSnapshot() override;
    // Identification's results: the measured position (mm, machine) of mark
    // markIndex, and the one-mark record of group (angle in rad, offset and
    // theory in mm). False, with a log line, for an index outside the lists.
    bool setMarkActual(int markIndex, const QPointF &actual) override;
    bool setGroupOneMark(int group, int method, double angle, double offsetX, double offsetY,
                         const QPointF &theory) override;
    // A first mark found by hand: every mark is expected at its drawing
    // position shifted by d (mm). False, with a log line, when the drawing and
    // measured lists differ in length.
    bool shiftMarkActuals(const QPointF &d) override;
    // Whether group is placed by its one mark instead of a fitted transform.
    // False, with a log line, for a group outside 0 .. 199.
    bool setGroupPlacedByOneMark(int group, bool placed) override;

    // The node handles of the selection while the dispatcher's operation is
    // "nodeEdit"; the painter in drawing coordinates of view (nodeedit.cpp).
    void noticeEdit(QPainter *painter, const KViewTransform &view);
    // The canvas overlays (overlays.cpp), painted after the drawing with the
    // painter in drawing coordinates of view: node handles, group frames and
    // numbers; then the paste preview and the galvo block frames and numbers.
    void drawGroupDisplay(QPainter *painter, const KViewTransform &view) override;
    void drawBlockDisplay(QPainter *painter, const KViewTransform &view) override;

    // A travel task of buttonMoveToload or buttonMoveToUnload runs.
    bool travelRunning() const { return m_travelTasks.load() > 0; }
    // The positioning check's index as a fresh program run has it (tests).
    void resetPositioningStep() { m_selectStep = 0; }
    // The batch operations without a result, on the one selected shape.
    void compensate_batchModification();
    void yinCut_batchModification();
    void yangCut_batchModification();
    void reverse_batchModification();
    // Copy the template's compensation or lead-in into the user settings;
    // false when it has none.
    bool takeTemplateCompensate(const KEntityPtr &entity);
    bool takeTemplateLeadIn(const KEntityPtr &entity);

signals:
    // The main view repaints its preview canvas.
    void notifyDrawGroup();
    // editPointList changed while a node is dragged.
    void notifyEditPointChange();
    // A page's copies were reloaded from their owners.
    void setUpLoaded(const QString &type);

private:
    KAddNewFunction();

    // Pushes one undo step that replaces before by after.
    static void pushEdit(const KEntityList &before, const KEntityList &after, const QString &text);

    // True when value is a number; otherwise logs that the move to what is refused.
    static bool finiteTarget(double value, const char *what);
    // The head lifted to its dock height by the height controller, where the
    // layers use one, and waited for. After each poll ended(waited ms) may end
    // the wait: false then, its text logged unless empty.
    bool liftByController(const std::function<const char *(int waitedMs)> &ended);
    // The operator's "移到" of motors (bit n for motor n) where the interlock
    // lets it: send runs, and the move holds the machine until the card
    // reports those motors at rest. False, logged, when refused.
    static bool manualMove(const char *what, unsigned motors, const std::function<void()> &send);
    // The positioning check's move to the selected entity of selectFlag.
    void moveToSelected(int selectFlag);
    // The focus move of moveClearPosion; logged: with its two log lines.
    bool moveToCameraHeight(bool logged);
    // Starts the travel task to the table's load (true) or unload position.
    void startTravel(bool load);
    void travelTask(bool load, quint64 ticket);

    mutable settingsstore::Mutex m_visionTransformMutex;
    QTransform m_visionTransform;
    // Held while the e_m_ results are appended or emptied, so that one
    // circle's entries go into every list before another change starts.
    settingsstore::Mutex m_errorMeasureMutex;
    // Index of the positioning check's entity; kept for the program's run.
    std::atomic<int> m_selectStep {0};
    std::atomic<int> m_travelTasks {0};
};
