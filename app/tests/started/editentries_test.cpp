// Every entry the window reaches on the published dispatcher, facade and
// vision objects (their slots and invokables, read from the meta-objects),
// each classified. An edit (of the drawing, its marks, their flags and names,
// the layers' assignment, the cut flags or the undo position) changes nothing
// at level 0, during the vision dialog's identification or while a job cuts,
// and changes the drawing where an edit may run; an entry of the zero moves
// the drawing with the machine's zero at any level, but not during an
// identification or a job; the others change no drawing. Each is called as
// the window calls it, its questions answered Yes and its file dialogs with
// a file, and judged by the drawing, never by the rule's own answer.
#include "editstates.h"

#include "document/documentfile.h"
#include "document/karcentity.h"
#include "document/kcircleentity.h"
#include "document/kgroupentity.h"
#include "document/klineentity.h"
#include "document/kpointentity.h"
#include "document/kpolylineentity.h"
#include "document/ksplineentity.h"
#include "settings/kusersetting.h"
#include "vision/kcontourview.h"
#include "vision/kmodifyfunction.h"

#include <QImage>
#include <QMetaMethod>
#include <QQmlContext>
#include <QQmlExpression>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

using namespace started;

namespace {

// The kind decides how the tests use a row. Edit and Zero rows carry a script that is run and
// judged by the drawing. An Other row is matched by name alone: its calls are not made here, so
// its claim rests on the reason written beside it. Moving an entry to Other therefore takes it out
// of both tests that compare drawings.
enum class Kind {
    Edit, // changes the drawing only where an edit may run
    Zero, // moves the drawing with the zero: any level, not while an identification or a job reads it
    Other, // changes no drawing
};

// The table fills the rows by position, so the order of the fields matters. The last two have
// defaults and most rows stop before them; a row that needs a set-up but no selection must still
// write the empty string in between, as the row of manualSetEntityOrder does.
struct EntryRow
{
    // Must be spelled exactly as the root context publishes it, odd spellings included: it is
    // looked up there, compared with the object names in the classification test, and the scripts
    // use the same names.
    const char *object; // the published name
    // Edit and Zero: the signature; Other: the method names, blank-separated.
    const char *method;
    // Also settles how the method field above is read: a full signature for Edit and Zero, a list
    // of bare names for Other.
    Kind kind;
    // Edit and Zero: the call as the window makes it (%DXF% a drawing file);
    // Other: why it changes no drawing.
    const char *text;
    // Names are the keys prepare() files its shapes under, separated by blanks. The empty default
    // deselects the whole drawing, which suits entries that work on a point or on the marks.
    const char *selected = ""; // the drawing's shapes selected first, by name
    // Runs after the selection and before the drawing is recorded, so what the set-up itself
    // changes is not counted as the entry's doing. It runs in the refusing states too, and so
    // writes to the objects directly instead of going through an entry under test.
    std::function<void()> before = nullptr; // set-up of the call, beside the selection
};

// Builds the table anew on each call. The rows outlive this function, so the set-ups may capture
// by value only, and the texts are string literals, whose storage lasts as long as the program.
std::vector<EntryRow> entryRows()
{
    // Set-up for fitRectPoint(0, 0): one measured circle, with a point for each of the four
    // values. TearDown puts the circle count back to 0.
    const auto measured = [] {
        KCutter *cutter = KCutter::ins();
        // The setters are listed as member pointers in one braced list, which compiles only while
        // the four share a single signature.
        for (auto set : {&KCutter::set_e_m_maxRadiusPostP, &KCutter::set_e_m_minRadiusPostP,
                         &KCutter::set_e_m_maxErrorPostP, &KCutter::set_e_m_minErrorPostP})
            (cutter->*set)({QPointF(130, 130)});
        cutter->set_e_m_circleNumb(1);
    };
    // Set-up for clearErrorMeasurResual(), which needs a trace in the drawing to take out. It
    // returns early when an auxiliary shape is already there, so a second one is not laid on top.
    const auto trace = [] {
        // A job's start takes the last traces out as its own edit: one is laid again.
        for (const KEntityPtr &e : KDocument::ins()->entities())
            if (e->testFlag(KEntity::Auxiliary))
                return;
        KEntityPtr point(new KEntityPoint(120, 0));
        point->setLayer(0);
        // The flag is what the search above recognises a trace by; without it the next call would
        // add another point.
        point->setFlag(KEntity::Auxiliary, true);
        KDocument::ins()->addEntity(point);
    };
    // Marks of user models, one bound per mark (an identification waiting for
    // the hand recognises by the picture's centre meanwhile).
    const auto binding = [] {
        KVisionView::ins()->set_typeIndex(UserModelType);
        KVisionView::ins()->set_useMuiltModel(true);
    };
    // Empties the names after switching to bound models. prepare() leaves the mark named "A", so a
    // call that fills in missing bindings would otherwise find nothing to do and the row would
    // prove nothing. The helper is captured by copy because the row is used after entryRows() has
    // returned, when a reference to it would dangle.
    const auto unbound = [binding] {
        binding();
        for (const KEntityPtr &m : KDocument::ins()->markedEntities())
            m->setMarkName(QString());
    };
    // Counts up instead of setting a fixed value, so the setting still differs after an earlier
    // save has stamped the drawing. From a height h the first saving row runs with h + 1 and the
    // next with h + 2, even when both work on the same drawing. TearDown restores h.
    const auto stampDiffers = [] {
        KUserSetting *user = KUserSetting::ins();
        user->set_circleFace_ChordHeight(user->circleFace_ChordHeight() + 1);
    };
    // The pick of this row, (20, 10), lies on both "a" and "dup", whose cut orders are 7 and 12.
    // Numbering from 1 therefore gives either of them a new order, and the drawing differs.
    const auto orderFromOne = [] { KUserSetting::ins()->set_manualOrderIndex(1); };

    // Reasons shared by several Other rows. Such a text is for the reader: no test runs it as a
    // script.
    const char *const queries = "queries and computations";
    const char *const machine = "machine actions: the operator's interlock judges them";
    // What the painted items inherit from Qt Quick.
    const char *const quickItem =
        "update _q_resourceObjectDeleted _q_createJSWrapper grabToImage contains mapFromItem "
        "mapToItem mapFromGlobal mapToGlobal forceActiveFocus nextItemInFocusChain childAt "
        "invalidateSceneGraph";
    // Edit and Zero rows are matched by the whole signature, so overloads such as
    // openFile(QString,bool), openFile(QString), openFile(bool) and openFile() need a row apiece.
    // The signature must be in Qt's normalised form, without blanks, const or reference signs, or
    // neither the match nor indexOfMethod finds it. An Other row goes by name and so covers all
    // overloads of that name; give an overload that edits its own row and check that no Other row
    // hides its absence.
    return {
        // The undo stack's own; its undo, redo and setIndex are hidden by the dispatcher's.
        {"actionDispatch", "setClean resetClean setActive", Kind::Other,
         "the stack's clean mark and activation"},
        {"actionDispatch", "setIndex(int)", Kind::Edit, "actionDispatch.setIndex(0)"},
        {"actionDispatch", "undo()", Kind::Edit, "actionDispatch.undo()"},
        {"actionDispatch", "redo()", Kind::Edit, "actionDispatch.redo()"},

        {"actionDispatch",
         "init deInit loadSetup saveSetup saveOneLayerCurse loadOneLayerCurse saveAllLayerCurse "
         "loadAllLayerCurse",
         Kind::Other, "start-up, exit, the main settings file and the layers' curves"},
        {"actionDispatch", "reset", Kind::Other, "ends the tool or the selection"},
        {"actionDispatch", "printData", Kind::Other, "logs the selection"},
        {"actionDispatch", "shareEdge", Kind::Other, "does nothing"},
        {"actionDispatch", "openKVHProcess", Kind::Other, "starts the height controller's display program"},
        {"actionDispatch", "setSoftLimit", Kind::Other, machine},
        {"actionDispatch", "undoStackindexChanged", Kind::Other, "marks the drawing unsaved after a step"},
        {"actionDispatch", "setAllEntityUnManualSort", Kind::Other,
         "starts or ends manual ordering; its picks (manualSetEntityOrder) edit"},
        {"actionDispatch", "manualSetEntityOrder(QPointF)", Kind::Edit,
         "actionDispatch.manualSetEntityOrder(Qt.point(20, 10))", "", orderFromOne},
        {"actionDispatch", "sortLeftToRight()", Kind::Edit, "actionDispatch.sortLeftToRight()",
         "a h v rect circle"},
        {"actionDispatch", "sortRightToLeft()", Kind::Edit, "actionDispatch.sortRightToLeft()",
         "a h v rect circle"},
        {"actionDispatch", "sortTopToBottom()", Kind::Edit, "actionDispatch.sortTopToBottom()",
         "a h v rect circle"},
        {"actionDispatch", "sortBottomToTop()", Kind::Edit, "actionDispatch.sortBottomToTop()",
         "a h v rect circle"},
        {"actionDispatch", "sortSmallToBig()", Kind::Edit, "actionDispatch.sortSmallToBig()",
         "a h v rect circle"},
        {"actionDispatch", "sortBigToSmall()", Kind::Edit, "actionDispatch.sortBigToSmall()",
         "a h v rect circle"},
        {"actionDispatch", "sortInToOut()", Kind::Edit, "actionDispatch.sortInToOut()", "a h v rect circle"},
        {"actionDispatch", "sortOutToIn()", Kind::Edit, "actionDispatch.sortOutToIn()", "a h v rect circle"},
        {"actionDispatch", "sortNearest()", Kind::Edit, "actionDispatch.sortNearest()", "a h v rect circle"},
        {"actionDispatch", "layerSort()", Kind::Edit, "actionDispatch.layerSort()", "a h v rect circle"},
        {"actionDispatch", "splitPolyline()", Kind::Edit, "actionDispatch.splitPolyline()", "pl"},
        {"actionDispatch", "splitIntersect()", Kind::Edit, "actionDispatch.splitIntersect()", "h v"},
        {"actionDispatch", "dropOverlap()", Kind::Edit, "actionDispatch.dropOverlap()", "a dup"},
        {"actionDispatch", "dropTiny()", Kind::Edit, "actionDispatch.dropTiny()", "tiny"},
        {"actionDispatch", "mergePolyline()", Kind::Edit, "actionDispatch.mergePolyline()", "b c"},
        {"actionDispatch", "splineToPolyline()", Kind::Edit, "actionDispatch.splineToPolyline()", "spline"},
        {"actionDispatch", "handleArcToPolyLine()", Kind::Edit, "actionDispatch.handleArcToPolyLine()",
         "arc"},
        {"actionDispatch", "handleCloseLine()", Kind::Edit, "actionDispatch.handleCloseLine()", "near"},
        {"actionDispatch", "convertPointsToLines()", Kind::Edit, "actionDispatch.convertPointsToLines()",
         "p1 p2 p3"},
        {"actionDispatch", "convert2PointSelected()", Kind::Edit, "actionDispatch.convert2PointSelected()",
         "tiny"},
        {"actionDispatch",
         "select selectAll selectInverted selectClosed selectOpened selectCutted selectNoCutted selectLayer "
         "selectType selectMarkGroup selectSmallerThan selectSame selectParallelLines",
         Kind::Other, "the selection"},
        {"actionDispatch",
         "getSnapPoint getSnapPointSelected getNearestPoint getNearestPointSelected getSelectedBox "
         "countByLayerIndex",
         Kind::Other, queries},
        {"actionDispatch", "selectReverseAngle(double,double,double,bool)", Kind::Edit,
         "actionDispatch.selectReverseAngle(2, 5, 300, false)", "rect"},
        {"actionDispatch", "tanslateSelected(double,double)", Kind::Edit,
         "actionDispatch.tanslateSelected(3, 4)", "a"},
        {"actionDispatch", "translateSelected()", Kind::Edit,
         "drawingView.dragX = 3; drawingView.dragY = 4; actionDispatch.translateSelected();"
         " drawingView.dragX = 0; drawingView.dragY = 0",
         "a"},
        {"actionDispatch", "rotateSelected(QPointF,double)", Kind::Edit,
         "actionDispatch.rotateSelected(Qt.point(0, 0), 90)", "a"},
        {"actionDispatch", "scaleSelected(QPointF,double,double)", Kind::Edit,
         "actionDispatch.scaleSelected(Qt.point(0, 0), 2, 2)", "a"},
        {"actionDispatch", "mirrorSelected(QPointF,int)", Kind::Edit,
         "actionDispatch.mirrorSelected(Qt.point(0, 0), 0)", "a"},
        {"actionDispatch", "shearSelected(QPointF,double,double)", Kind::Edit,
         "actionDispatch.shearSelected(Qt.point(0, 0), 1, 0)", "a"},
        {"actionDispatch", "alignToLeft()", Kind::Edit, "actionDispatch.alignToLeft()", "a h"},
        {"actionDispatch", "alignToRight()", Kind::Edit, "actionDispatch.alignToRight()", "a h"},
        {"actionDispatch", "alignToTop()", Kind::Edit, "actionDispatch.alignToTop()", "a h"},
        {"actionDispatch", "alignToBottom()", Kind::Edit, "actionDispatch.alignToBottom()", "a h"},
        {"actionDispatch", "alignToVertical()", Kind::Edit, "actionDispatch.alignToVertical()", "a h"},
        {"actionDispatch", "alignToHorizontal()", Kind::Edit, "actionDispatch.alignToHorizontal()", "a h"},
        {"actionDispatch", "reverseSelected()", Kind::Edit, "actionDispatch.reverseSelected()", "rect"},
        {"actionDispatch", "cwSelected()", Kind::Edit, "actionDispatch.cwSelected()", "rect"},
        {"actionDispatch", "ccwSelected()", Kind::Edit, "actionDispatch.ccwSelected()", "rect"},
        {"actionDispatch", "positiveSelected()", Kind::Edit, "actionDispatch.positiveSelected()", "rect"},
        {"actionDispatch", "nagativeSelected()", Kind::Edit, "actionDispatch.nagativeSelected()", "rect"},
        {"actionDispatch", "identityNegative()", Kind::Edit, "actionDispatch.identityNegative()", "rect"},
        {"actionDispatch", "eraseSelected()", Kind::Edit, "actionDispatch.eraseSelected()", "a"},
        {"actionDispatch", "groupSelected()", Kind::Edit, "actionDispatch.groupSelected()", "a h"},
        {"actionDispatch", "breakupSelected()", Kind::Edit, "actionDispatch.breakupSelected()", "grp"},
        {"actionDispatch", "setLayerIndex(int)", Kind::Edit, "actionDispatch.setLayerIndex(3)", "a"},
        {"actionDispatch", "setLayerFrozen setLayerVisible", Kind::Other,
         "which layers the canvas shows and lets the pointer pick"},
        {"actionDispatch", "regularArray(int,int,double,double,int,int,int)", Kind::Edit,
         "actionDispatch.regularArray(2, 1, 50, 50, 0, 0, 0)", "a"},
        {"actionDispatch", "leadSelected(bool)", Kind::Edit, "actionDispatch.leadSelected(true)", "rect"},
        {"actionDispatch", "microJointSelected(bool)", Kind::Edit, "actionDispatch.microJointSelected(true)",
         "rect"},
        {"actionDispatch", "compensateSelected(bool)", Kind::Edit, "actionDispatch.compensateSelected(true)",
         "rect"},
        {"actionDispatch", "overCutSelected(bool,bool)", Kind::Edit,
         "actionDispatch.overCutSelected(true, true)", "rect"},
        {"actionDispatch", "ringCutSelected(bool)", Kind::Edit, "actionDispatch.ringCutSelected(true)",
         "rect"},
        {"actionDispatch", "fixedSelected(bool,bool)", Kind::Edit, "actionDispatch.fixedSelected(true, true)",
         "rect"},
        {"actionDispatch", "setMarker(bool)", Kind::Edit, "actionDispatch.setMarker(true)", "a"},
        {"actionDispatch", "clearMarker()", Kind::Edit, "actionDispatch.clearMarker()"},
        {"actionDispatch", "setCutedBefore", Kind::Other, "the cut-progress preview: the job's own cut bits"},
        {"actionDispatch", "ensureToClose", Kind::Other, "asks whether the program may close"},
        {"actionDispatch", "buildCompensateCutPathTree", Kind::Other, "a cache of the cut paths"},
        {"actionDispatch", "setStartPoint(QList<QPointF>)", Kind::Edit,
         "actionDispatch.setStartPoint([Qt.point(10, 50), Qt.point(10, 50), Qt.point(10, 50)])"},
        {"actionDispatch", "startPointCloseTo(QPointF)", Kind::Edit,
         "actionDispatch.startPointCloseTo(Qt.point(10, 50))", "rect"},
        {"actionDispatch", "manualMicojoint(QPointF)", Kind::Edit,
         "actionDispatch.manualMicojoint(Qt.point(10, 50))"},
        {"actionDispatch", "handleSetReverseAngle(QPointF)", Kind::Edit,
         "userSetting.releaseOrReverseAngle = 2; actionDispatch.handleSetReverseAngle(Qt.point(20, 50))"},
        {"actionDispatch", "setReverseAngle(QPointF)", Kind::Edit,
         "userSetting.releaseOrReverseAngle = 2; actionDispatch.setReverseAngle(Qt.point(20, 50))"},
        {"actionDispatch", "setReleaseAngle(QPointF)", Kind::Edit,
         "userSetting.releaseOrReverseAngle = 2; actionDispatch.setReleaseAngle(Qt.point(20, 50))"},
        {"actionDispatch", "microJointIntersect(bool)", Kind::Edit,
         "actionDispatch.microJointIntersect(true)", "h v"},
        {"actionDispatch", "checkLeadwire()", Kind::Edit, "actionDispatch.checkLeadwire()"},
        {"actionDispatch", "drawEntity(QList<QPointF>)", Kind::Edit,
         "actionDispatch.currentOperation = 'drawLine';"
         " actionDispatch.drawEntity([Qt.point(0, 100), Qt.point(0, 0), Qt.point(10, 100)]);"
         " actionDispatch.currentOperation = 'select'"},
        {"actionDispatch", "newFile()", Kind::Edit, "actionDispatch.newFile()"},
        {"actionDispatch", "openFile(QString,bool)", Kind::Edit, "actionDispatch.openFile('%DXF%', true)"},
        {"actionDispatch", "openFile(QString)", Kind::Edit, "actionDispatch.openFile('%DXF%')"},
        {"actionDispatch", "openFile(bool)", Kind::Edit, "actionDispatch.openFile(false)"},
        {"actionDispatch", "openFile()", Kind::Edit, "actionDispatch.openFile()"},
        {"actionDispatch", "saveFile", Kind::Other, "writes the drawing into a file"},
        {"actionDispatch", "importEnts()", Kind::Edit, "actionDispatch.importEnts()"},
        {"actionDispatch", "importImage()", Kind::Edit, "actionDispatch.importImage()"},
        {"actionDispatch", "replaceEnts()", Kind::Edit, "actionDispatch.replaceEnts()", "arc"},
        // The zero: QML sets it through the facade's entries of what an identification reads.
        {"actionDispatch", "setRelativeZero(QPointF)", Kind::Zero,
         "addNewFunction.runJobSetting('这里为零点', [Qt.point(5, 5)])"},
        {"actionDispatch", "setAbsoluteDocked(QPointF)", Kind::Zero,
         "addNewFunction.runJobSetting('中心移到零点', [Qt.point(5, 5)])"},
        {"actionDispatch", "setRelativeDocked(int)", Kind::Zero, "addNewFunction.runJobSetting('停靠', [1])"},
        {"actionDispatch", "setDrelativeZero(int)", Kind::Zero, "actionDispatch.setDrelativeZero(0)"},
        {"actionDispatch", "setRelativeZeroKeep", Kind::Other,
         "the zero alone: the drawing stays where it is"},
        {"actionDispatch", "TwoPointFindEdge getSpaceAngleAndOrgin", Kind::Other,
         "the sheet's angle and origin from points measured on its edges: settings"},
        {"actionDispatch", "getFindEdgeAxisXForDraw getFindEdgeAxisYForDraw getSpaceAngleForDraw",
         Kind::Other, "lines the canvas shows"},
        {"actionDispatch", "lineFlyCut()", Kind::Edit, "actionDispatch.lineFlyCut()", "a h"},
        {"actionDispatch", "circleFlyCut2()", Kind::Edit, "actionDispatch.circleFlyCut2()", "circle circle2"},
        {"actionDispatch", "circleFlyCut", Kind::Other, "computes the circles' layout and logs it"},
        {"actionDispatch", "runwayFlyCut()", Kind::Edit, "actionDispatch.runwayFlyCut()", "runway"},
        {"actionDispatch", "autoFlyCut()", Kind::Edit, "actionDispatch.autoFlyCut()", "a"},

        {"addNewFunction",
         "openWindowLoadSetUp saveSetUp checkFre repetRecoSpeed cutLaserModleChange "
         "allLayerCutLaserModleChange "
         "setLayerHeightChang",
         Kind::Other, "the settings pages"},
        {"addNewFunction",
         "getFixedN getDistanceValue displacement getRadiusAngle getRefeltZ intersects_circle_Rect "
         "checkGroupExistMark readByJob readByIdentification jobSettingRefused checkOutSoftLimit",
         Kind::Other, queries},
        {"addNewFunction", "splineSmoothing()", Kind::Edit, "addNewFunction.splineSmoothing()", "pl"},
        {"addNewFunction", "drawHatch()", Kind::Edit, "addNewFunction.drawHatch()", "rect"},
        {"addNewFunction", "connectSplineLine(double)", Kind::Edit, "addNewFunction.connectSplineLine(0.1)",
         "b c"},
        {"addNewFunction", "autoCreatelead", Kind::Other,
         "takes its list by reference: no way in from QML (the array's own split lines ask the rule)"},
        {"addNewFunction", "autoCreateleadReg(int,int,double,double,double,double)", Kind::Edit,
         "addNewFunction.autoCreateleadReg(2, 2, 10, 10, 5, 5)", "a"},
        {"addNewFunction", "batchModification(int)", Kind::Edit, "addNewFunction.batchModification(0x20)",
         "rect"},
        {"addNewFunction", "startPoint_batchModification()", Kind::Edit,
         "addNewFunction.startPoint_batchModification()", "rect"},
        {"addNewFunction", "lead_batchModification()", Kind::Edit, "addNewFunction.lead_batchModification()",
         "rect"},
        {"addNewFunction", "handleRegularArray()", Kind::Edit,
         "addNewFunction.basicPointX = 0; addNewFunction.basicPointY = 0; addNewFunction.offsePointX = 10;"
         " addNewFunction.offsePointY = 0; addNewFunction.handleRegularArray()",
         "a"},
        {"addNewFunction", "setCopyEnt", Kind::Other, "copies the selection into the clipboard"},
        {"addNewFunction", "setCutEnt()", Kind::Edit, "addNewFunction.setCutEnt()", "a"},
        {"addNewFunction", "updateCopyEntPostion", Kind::Other, "moves the paste's preview"},
        {"addNewFunction", "pasteCurrentEnt(QPointF)", Kind::Edit,
         "addNewFunction.setCopyEnt(); addNewFunction.pasteCurrentEnt(Qt.point(200, 200))", "a"},
        {"addNewFunction", "getShapeStretcEnt clearStretchParameter", Kind::Other,
         "takes or forgets the shapes and the box of a stretch; the stretch edits"},
        {"addNewFunction", "shapeStretching()", Kind::Edit,
         "addNewFunction.getShapeStretcEnt(); cutter.startRectangle = Qt.point(5, 5);"
         " cutter.endRectangle = Qt.point(35, 35); cutter.startStretch = Qt.point(0, 0);"
         " cutter.endStretch = Qt.point(3, 0); addNewFunction.shapeStretching()",
         "a b"},
        {"addNewFunction", "resetMarkDisplay undo_redoMark", Kind::Other,
         "rebuild the mark lists from the marks as they are"},
        {"addNewFunction", "setMarkGroupIndex(int)", Kind::Edit, "addNewFunction.setMarkGroupIndex(2)", "a"},
        {"addNewFunction", "setMoreMarkGroup()", Kind::Edit,
         "addNewFunction.initmoreGroupN = 3; addNewFunction.setMoreMarkGroup()", "a"},
        {"addNewFunction", "undoGroup(int)", Kind::Edit, "addNewFunction.undoGroup(1)"},
        {"addNewFunction", "setAllMarkUnselect", Kind::Other, "the selection"},
        {"addNewFunction", "selectCut(bool)", Kind::Edit, "addNewFunction.selectCut(false)", "a"},
        {"addNewFunction", "updateModelNumb()", Kind::Edit, "addNewFunction.updateModelNumb()", "", unbound},
        {"addNewFunction", "setCurrentModelN(int,int)", Kind::Edit, "addNewFunction.setCurrentModelN(0, 1)",
         "", binding},
        {"addNewFunction", "setMarkModel()", Kind::Edit, "addNewFunction.setMarkModel()", "", unbound},
        {"addNewFunction", "setJobSetting runJobSetting", Kind::Other,
         "the entries of what a job or an identification reads; the slots they reach are classified here"},
        {"addNewFunction", "setcurrentCameraP setCameraStartP setCameraEndP", Kind::Other,
         "the measuring points of the camera's picture"},
        {"addNewFunction", "matchingNode clearEditParameter", Kind::Other,
         "takes or drops the node to drag; the release edits (runTimeupdateEnt)"},
        {"addNewFunction", "runTimeupdateEnt(QPointF,bool)", Kind::Edit,
         "addNewFunction.matchingNode(Qt.point(80, 0)); addNewFunction.runTimeupdateEnt(Qt.point(82, 3), "
         "true)",
         "pl"},
        {"addNewFunction",
         "moveSafeHeightZ moveClearPosion autoIdentifyMoveClearPosion autoIdentifyAtCameraHeight "
         "buttonMoveToload "
         "buttonMoveToUnload moveToLineP sendM2Change set_airIO set_adsorIO stopAllAxis openAir "
         "moveToSelectEnt "
         "moveToFixedPoint",
         Kind::Other, machine},
        {"addNewFunction", "openExeDoSomething finishExeDoSomething openManual noticeRestart", Kind::Other,
         "start-up, exit, the manual and the camera switch"},
        {"addNewFunction", "analyErrorMeasureData addErrorMeasurPa clearErrorMeasurPa selectErrorMeasureEnt",
         Kind::Other, "the accuracy measurement's results and the view of them"},
        {"addNewFunction", "clearErrorMeasurResual()", Kind::Edit, "addNewFunction.clearErrorMeasurResual()",
         "", trace},
        {"addNewFunction", "fitRectPoint(int,int)", Kind::Edit, "addNewFunction.fitRectPoint(0, 0)", "",
         measured},

        {"visionView", quickItem, Kind::Other, "the item's own"},
        {"visionView",
         "getResult getResultPixel getResultAng getSharpness getEixtCamera worldToScreen screenToWorld "
         "genContours getGridResult",
         Kind::Other, queries},
        {"visionView", "loadSetup saveSetup", Kind::Other, "the vision settings file"},
        {"visionView",
         "setExposure setGain setGamma setContrast setBrightness lightControlFunc regulateRight reconnect "
         "connectByIndex autoSetResolution",
         Kind::Other, "the camera and its lights"},
        {"visionView", "openTestFile saveImage openVTK", Kind::Other, "pictures"},
        {"visionView", "genNormal genModel createModel applyHsParas genModelFromMainView", Kind::Other,
         "models and the locator's parameters"},
        {"visionView", "resetActual calTransForm getTransForm moveTo identifyAt execAutoMarkLoc", Kind::Other,
         "the view's measurement and its moves"},
        {"visionView",
         "zoomIn zoomOut pan fitAll drawPath drawBackAll detectStatus clearLastResult updateVisionView",
         Kind::Other, "the picture's view and overlays"},

        {"modifyFunciton", "currentGroupcalTransForm findEdgeAlgorithm markFourthVerexPoint checkOutLine",
         Kind::Other, "the registration's fit"},
        {"modifyFunciton", "init unWorkRefreshChanged up_followOff", Kind::Other,
         "start-up, the preview's recognition and the height controller's following"},
        {"modifyFunciton", "newFileFunction()", Kind::Edit, "modifyFunciton.newFileFunction()"},
        {"modifyFunciton", "openCurrentFile()", Kind::Edit, "modifyFunciton.openCurrentFile()"},
        {"modifyFunciton", "recentlyOpenFile(QString)", Kind::Edit,
         "modifyFunciton.recentlyOpenFile('%DXF%')"},
        {"modifyFunciton", "importParameter", Kind::Other, "a process store into the layers' parameters"},
        // A save stamps the circle-face values with the drawing when they differ.
        {"modifyFunciton", "saveCurrentFile()", Kind::Edit, "modifyFunciton.saveCurrentFile()", "",
         stampDiffers},
        {"modifyFunciton", "saveToOtherFile()", Kind::Edit, "modifyFunciton.saveToOtherFile()", "",
         stampDiffers},
        {"modifyFunciton", "setCurrentMarkParame()", Kind::Edit, "modifyFunciton.setCurrentMarkParame()",
         "mark"},
        {"modifyFunciton", "setMarker(bool)", Kind::Edit, "modifyFunciton.setMarker(true)", "m0"},
        {"modifyFunciton", "setIdentifyParame", Kind::Other, "loads a mark's settings into the view"},
        {"modifyFunciton",
         "identifyAt handleIdentifyAt markCameraPosition moveTo autoexecAutoMarkLoc execAutoMarkLoc "
         "finishAutoIdentify actAndThreadOffset calculatePixelsPerMMTT",
         Kind::Other, "identifications and their moves: the interlock's, and their results the program's"},

        {"contourView", quickItem, Kind::Other, "the item's own"},
        {"contourView", "removeModel", Kind::Other, "the model store"},
        {"cprojection", "clearJection setJection", Kind::Other, "the registration's transforms"},
    };
}

// Gives null both for a name the context does not know and for a property that holds no QObject,
// since the cast of such a variant yields a null pointer. The callers assert on it before they
// touch the object.
QObject *published(const char *name)
{
    return qvariant_cast<QObject *>(
        Program::engine->rootContext()->contextProperty(QString::fromLatin1(name)));
}

// Questions answered Yes, file dialogs with the test's drawing or picture,
// the save with a file of the test's folder.
class EntryNotice : public HandNotice
{
public:
    // Full paths inside the test's temporary folder, filled in by SetUp. The drawing and the
    // picture must exist as files before an entry asks for them; the saved file is created by the
    // entries that save.
    QString drawing, picture, saved;

    QString openFileName(const QString &, const QString &filter, const QString &) override
    {
        // The two kinds of open dialog are told apart by their filter: one that offers jpg is an
        // image import and gets the picture, any other gets the DXF drawing.
        return filter.contains(QLatin1String("jpg")) ? picture : drawing;
    }
    // The same path is handed out for each save, so a later save writes over an earlier one.
    QString saveFileName(const QString &, const QString &, const QString &) override { return saved; }
    // The homing question is recognised by a part of its text and must be checked first, because
    // the general answer set in SetUp is Yes. Everything else goes on to the base class with that
    // answer.
    int questionBox(const QString &title, const QString &text, int buttons) override
    {
        // The start's homing question: the job starts without it.
        if (text.contains(QStringLiteral("回零"))) {
            // This branch returns without calling the base class, so it has to record the question
            // itself.
            boxes << text;
            return QMessageBox::No;
        }
        return HandNotice::questionBox(title, text, buttons);
    }
};

// Fixture of the table's tests. A test calls prepare() for a known drawing, brings the program
// into a state, and then for a row calls arrange(), records the drawing, runs call() and compares.
// The order is fixed: prepare() makes edits of its own and so must come before the state that
// forbids them, and the record must come after arrange(), whose selection and set-up are not the
// entry's work.
class EditEntries : public EditStates
{
protected:
    // Returns a member by reference, so the notice lives as long as the fixture. The override is
    // reached from SetUp onwards; a call from the base class's constructor would not get here.
    HandNotice &notice() override { return m_entryNotice; }

    // The folder is checked first because the paths are built from it, and the notice has its
    // answer and paths before the base class sets up, so a question or file dialog met on the way
    // is already provided for. The files themselves are written afterwards.
    void SetUp() override
    {
        ASSERT_TRUE(m_files.isValid());
        m_entryNotice.answer = QMessageBox::Yes;
        m_entryNotice.drawing = m_files.filePath(QStringLiteral("plate.dxf"));
        m_entryNotice.picture = m_files.filePath(QStringLiteral("dot.png"));
        m_entryNotice.saved = m_files.filePath(QStringLiteral("saved.zkc"));
        EditStates::SetUp();
        // A small readable image is enough for importImage(). QImage picks the format from the
        // file's suffix, png here.
        QImage dot(8, 8, QImage::Format_RGB32);
        dot.fill(Qt::white);
        ASSERT_TRUE(dot.save(m_entryNotice.picture));
        // The file holds a single line from (0, 0) to (40, 0), unlike the drawing prepare()
        // builds. Opening it must therefore show as a change, and importing it adds a shape.
        // prepare() clears this line from the document again.
        KDocument::ins()->clear();
        KDocument::ins()->addEntity(KEntityPtr(new KEntityLine(0, 0, 40, 0)));
        ASSERT_TRUE(saveDocument(m_entryNotice.drawing));
        // These settings belong to objects shared by the whole process, so they are recorded
        // before any row changes them: the stamping set-up raises the chord height, and the angle
        // rows set releaseOrReverseAngle to 2 in their scripts.
        m_chordHeight = KUserSetting::ins()->circleFace_ChordHeight();
        m_cornerRadius = KUserSetting::ins()->releaseOrReverseAngle();
        m_models = KContourView::ins()->contourNames();
        m_model = KContourView::ins()->currentName();
        // Two models are needed: the mark is bound to "A", and the row of setCurrentModelN(0, 1)
        // must have a second model to bind it to, or the call would leave the drawing as it was.
        KContourView::ins()->set_contourNames({QStringLiteral("A"), QStringLiteral("B")});
        KContourView::ins()->set_currentName(QStringLiteral("A"));
    }
    // The settings, model names and circle count live in process-wide objects that outlast the
    // fixture. A value left behind here would reach the next test, so whatever a new row or set-up
    // changes there needs its counterpart in SetUp and here.
    void TearDown() override
    {
        EditStates::TearDown();
        KVisionView::ins()->set_useMuiltModel(false);
        KContourView::ins()->set_contourNames(m_models);
        KContourView::ins()->set_currentName(m_model);
        KUserSetting::ins()->set_circleFace_ChordHeight(m_chordHeight);
        KUserSetting::ins()->set_releaseOrReverseAngle(m_cornerRadius);
        KCutter::ins()->set_e_m_circleNumb(0);
    }

    // Takes over the raw shape, puts it into the document and files it under the name that the
    // rows select by. A name used twice would keep both shapes in the drawing but only the later
    // one in the map. The pointer is returned so that a caller can go on to set craft values or a
    // lead on the shape.
    KEntityPtr add(const char *name, KEntity *shape, int order, int layer = 1)
    {
        KEntityPtr e(shape);
        e->setLayer(unsigned(layer));
        e->cutOrder = order;
        KDocument::ins()->addEntity(e);
        m_shapes[name] = e;
        return e;
    }

    // The drawing every entry finds: a mark bound to model "A", shapes of
    // every kind an entry works on, in a cut order of no geometric rule, and
    // an undo step either way; with jobLines lines of group 1 for a job to
    // cut, of the mark's group.
    void prepare(int jobLines)
    {
        // The level is raised first because the runway and the two moves below are edits made
        // through the dispatcher, which level 0 refuses. The previous row may have left level 0
        // behind. A test that wants level 0 sets it after this call.
        KCutter::ins()->set_userPermission(1);
        KDocument *doc = KDocument::ins();
        doc->clear();
        // The names must follow the new drawing: a shape kept from the last one would still take
        // the selection flag but would no longer be in the document.
        m_shapes.clear();
        findCircleMarksOf3mm();
        // Marks of user models, bound one per mark.
        KVisionView::ins()->set_typeIndex(UserModelType);
        KVisionView::ins()->set_useMuiltModel(true);
        placeMarks({QPointF(0, 0)});
        // Checked before first() is called on the list below, which must not be empty. A failed
        // assertion leaves prepare() only, not the test that called it.
        ASSERT_EQ(doc->markedEntities().size(), 1);
        m_shapes["mark"] = doc->markedEntities().first();
        m_shapes["mark"]->setMarkName(QStringLiteral("A"));
        // A circle 3 across on layer 0 that is not a mark yet, so that
        // modifyFunciton.setMarker(true) has something to turn into one.
        add("m0", new KEntityCircle(100, 0, 1.5, 0, false), 20, 0);
        // The named shapes hold the orders 1 to 20, without a repeat. The sorting rows select a,
        // h, v, rect and circle with orders 7, 1, 9, 2 and 11, so they are cut as h, rect, a, v,
        // circle. By left edge they stand at 11, 40, 50, 0 and 35, which gives rect, a, circle, h,
        // v: sorting from left to right has to change the drawing. Check the other directions too
        // when you alter a position or an order.
        add("a", new KEntityLine(10, 10, 30, 10), 7);
        // Ends at (30, 30), where "c" begins, so the rows that join lines have two that touch.
        add("b", new KEntityLine(30, 10, 30, 30), 3);
        add("c", new KEntityLine(30, 30, 40, 30), 19);
        // Drawn on top of "a". The moves at the end of prepare() leave "a" one unit to the right,
        // from x = 11 to 31, so the two no longer coincide but still overlap from 11 to 30, which
        // is what dropOverlap() is given.
        add("dup", new KEntityLine(10, 10, 30, 10), 12);
        add("h", new KEntityLine(40, 20, 60, 20), 1);
        // Crosses "h" at (50, 20), the point the intersection rows need. It lies on layer 2 while
        // the other sorted shapes lie on layer 1, so layerSort() has two layers to order.
        add("v", new KEntityLine(50, 10, 50, 30), 9, 2);
        // Only 0.0001 long, short enough for dropTiny() to take out.
        add("tiny", new KEntityLine(70, 40, 70.0001, 40), 14);
        // An open polyline. Its first vertex, (80, 0), is the node that the row of
        // runTimeupdateEnt() picks up and drops at (82, 3); move the vertex and that script has to
        // follow.
        add("pl", new KEntityPolyline({{80, 0, 0}, {90, 0, 0}, {90, 10, 0}, {95, 12, 0}}), 5)
            ->setCraftValue(QStringLiteral("invLead"), QVariantList {1});
        // The last vertex, (100, 20.01), misses the first, (100, 20), by 0.01. The shape is thus
        // open by a small gap, which handleCloseLine() has to close.
        add("near",
            new KEntityPolyline({{100, 20, 0}, {110, 20, 0}, {110, 30, 0}, {100, 30, 0}, {100, 20.01, 0}}),
            16);
        // Closed by repeating its first vertex, and given a lead. The scripts aim at it by
        // coordinates: (10, 50) is the middle of its lower edge, for start points and micro
        // joints, and (20, 50) is its corner, for the angle rows.
        add("rect", new KEntityPolyline({{0, 50, 0}, {20, 50, 0}, {20, 60, 0}, {0, 60, 0}, {0, 50, 0}}), 2)
            ->setLeadIn(2, 0, 1, false);
        add("rect2", new KEntityPolyline({{0, 70, 0}, {20, 70, 0}, {20, 80, 0}, {0, 80, 0}, {0, 70, 0}}), 18);
        add("circle", new KEntityCircle(40, 55, 5, 0, false), 11);
        // Same radius and height as "circle", with the centres 12 apart: the first ends at x = 45
        // and this one begins at 47. That makes a row of two separate circles for circleFlyCut2().
        add("circle2", new KEntityCircle(52, 55, 5, 0, false), 4);
        add("arc", new KEntityArc(70, 55, 5, 0, M_PI / 2), 13);
        QPainterPath curve(QPointF(80, 50));
        curve.cubicTo(QPointF(83, 58), QPointF(87, 42), QPointF(90, 50));
        add("spline", new KEntitySpline(curve), 8);
        // Three points on one line, 2 apart, for convertPointsToLines().
        add("p1", new KEntityPoint(0, 90), 15);
        add("p2", new KEntityPoint(2, 90), 17);
        add("p3", new KEntityPoint(4, 90), 6);
        add("grp",
            new KEntityGroup(
                {KEntityPtr(new KEntityLine(30, 90, 35, 90)), KEntityPtr(new KEntityLine(30, 92, 35, 92))}),
            10);
        // The job's lines stand apart from the named shapes, at x = 150 to 170, and are not
        // entered in the map, so no row selects them by name. Their orders start at 100, above the
        // 1 to 20 used so far; 150 lines run up to order 249.
        for (int i = 0; i < jobLines; ++i) {
            KEntityPtr line(new KEntityLine(150, 2.0 * i, 170, 2.0 * i));
            line->setLayer(1);
            line->setGroupId(1);
            line->cutOrder = 100 + i;
            doc->addEntity(line);
        }
        // The runway as its drawing tool makes it.
        KActionDispatch *stack = KActionDispatch::ins();
        // Emptied so that the count checked below is the runway's step alone.
        stack->clear();
        stack->set_currentOperation(QStringLiteral("drawRunway"));
        stack->drawEntity({QPointF(120, 50), QPointF(0, 0), QPointF(140, 60)});
        ASSERT_EQ(stack->count(), 1) << "the runway";
        // Relies on the drawing tool leaving the new shape selected. With nothing selected,
        // value(0) gives a null pointer instead of failing, and select() passes over it.
        m_shapes["runway"] = KDocument::ins()->selectedEntities().value(0);
        // Drops the runway's step, so that the two moves below are the whole history and an undo
        // cannot remove the runway.
        stack->clear();
        // The marks were put in the document directly, so the lists and the model bindings are
        // brought up to date here, before the first recorded step.
        KAddNewFunction::ins()->resetMarkDisplay();
        KAddNewFunction::ins()->updateModelNumb();
        select("a");
        // Two moves and one undo leave the stack at index 1 of 2, with a step to take in both
        // directions. undo(), redo() and setIndex(0) then each have something to do.
        stack->tanslateSelected(1, 0);
        stack->tanslateSelected(1, 0);
        stack->undo();
        // Taken again from the selection, so that the name follows the drawing even if a move or
        // its undo has put another object in the place of the one add() filed.
        m_shapes["a"] = KDocument::ins()->selectedEntities().value(0);
        settle(20);
        ASSERT_EQ(stack->index(), 1);
        ASSERT_EQ(stack->count(), 2);
    }

    // Sets the flags on the shapes themselves instead of using the dispatcher's selection, so a
    // row can be arranged in the states that refuse edits as well. Old flags are cleared first,
    // which makes the result independent of the row before.
    void select(const char *names)
    {
        const QStringList wanted = QString::fromLatin1(names).split(' ', Qt::SkipEmptyParts);
        for (const KEntityPtr &e : KDocument::ins()->entities())
            e->setFlag(KEntity::Selected, false);
        for (const QString &name : wanted) {
            const auto found = m_shapes.find(name.toStdString());
            // A name that is not in the map, or that stands for a null shape, is skipped without a
            // message. A misspelt name in a row shows up later, when its edit changes nothing at
            // level 1.
            if (found != m_shapes.end() && found->second)
                found->second->setFlag(KEntity::Selected, true);
        }
    }

    // The row's selection and set-up.
    void arrange(const EntryRow &row)
    {
        select(row.selected);
        if (row.before)
            row.before();
    }
    // The row's call as the window makes it; failing where the script does
    // not run.
    void call(const EntryRow &row)
    {
        QString script = QString::fromUtf8(row.text);
        // The path lands between single quotes in the script, so it must not contain a quote.
        // QTemporaryDir's paths use forward slashes, which need no escaping.
        script.replace(QLatin1String("%DXF%"), m_entryNotice.drawing);
        // The function around the text lets a row hold several statements and local steps while
        // the engine still sees one expression. The root context is what makes the published names
        // resolve.
        QQmlExpression expression(Program::engine->rootContext(), nullptr,
                                  QStringLiteral("(function () { %1; })()").arg(script));
        expression.evaluate();
        // Without this check a script that failed to run would leave the drawing alone and pass as
        // a refused edit.
        EXPECT_FALSE(expression.hasError())
            << row.method << ": " << qPrintable(expression.error().toString());
        // What the call handed on to the window's thread lands too.
        settle(10);
    }

    // Each Edit (and, with zero, each Zero) row called where it may not
    // change the drawing: it changes nothing.
    void eachChangesNothing(bool zero)
    {
        // The rows share the one drawing the caller has prepared, which works because a refused
        // call leaves it as it was. The record is taken afresh for each row, so an entry that does
        // slip through fails under its own name and is not counted against the next.
        for (const EntryRow &row : entryRows()) {
            // The caller passes false for zero at level 0, where the zero's entries may move the
            // drawing, and true during an identification or a job.
            if (row.kind == Kind::Other || (row.kind == Kind::Zero && !zero))
                continue;
            SCOPED_TRACE(row.method);
            arrange(row);
            const std::string before = drawingState();
            call(row);
            EXPECT_EQ(changes(before, drawingState()), "") << row.method;
        }
    }

    EntryNotice m_entryNotice;
    QTemporaryDir m_files;
    // Holds its own pointers, so a shape stays valid here even after an entry has taken it out of
    // the document.
    std::map<std::string, KEntityPtr> m_shapes;
    double m_chordHeight = 0;
    double m_cornerRadius = 0; // mm
    QStringList m_models;
    QString m_model;
};

} // namespace

// Fault: an entry the table does not know may change the drawing past the
// rule: every slot and invokable of the published objects has its row.
TEST_F(EditEntries, EveryPublishedEntryIsClassified)
{
    const std::vector<EntryRow> rows = entryRows();
    // Only the objects named here are examined. One newly published to the window must be added to
    // this list as well as to the table.
    for (const char *object :
         {"actionDispatch", "addNewFunction", "visionView", "modifyFunciton", "contourView", "cprojection"}) {
        QObject *service = published(object);
        ASSERT_NE(service, nullptr) << object;
        const QMetaObject *meta = service->metaObject();
        // Starting after QObject's own methods leaves out deleteLater() and the like but keeps
        // what comes from classes in between. That is why the table also has rows for the undo
        // stack's and Qt Quick's methods.
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            // Leaves slots and invokables; signals and constructors need no row.
            if (method.methodType() != QMetaMethod::Slot && method.methodType() != QMetaMethod::Method)
                continue;
            const QByteArray signature = method.methodSignature();
            bool known = false;
            for (const EntryRow &row : rows) {
                if (qstrcmp(row.object, object) != 0)
                    continue;
                // A list of names is split into whole words, so "reset" does not vouch for
                // "resetClean". One matching row is enough, and later rows cannot undo the match.
                known = known ||
                    (row.kind == Kind::Other ? QByteArray(row.method).split(' ').contains(method.name())
                                             : signature == row.method);
            }
            // Does not stop at the first gap, so one run names the entries still to be classified.
            EXPECT_TRUE(known) << object << "." << signature.constData() << " has no row";
        }
    }
    // And every row names an entry that is there.
    for (const EntryRow &row : rows) {
        if (row.kind == Kind::Other)
            continue;
        QObject *service = published(row.object);
        ASSERT_NE(service, nullptr) << row.object;
        // The reverse check catches a row left behind when an entry was renamed or its parameters
        // changed. indexOfMethod gives -1 for a signature it does not find.
        EXPECT_GE(service->metaObject()->indexOfMethod(row.method), 0) << row.object << "." << row.method;
    }
}

// Fault: entries changed the drawing at level 0 ("重置Mark", the opens, the
// marks' cut flags), during an identification (the model binding, the
// error-measure console) and under a running job (the test slots' rule of
// their own, the rotation "of the automation").
TEST_F(EditEntries, AnEditChangesNothingAtLevel0DuringAnIdentificationOrAJob)
{
    {
        SCOPED_TRACE("level 0, idle");
        prepare(0);
        // Lowered after prepare(), whose own edits need level 1 and which sets that level itself.
        KCutter::ins()->set_userPermission(0);
        backToTheCanvas();
        eachChangesNothing(false);
        leaveStates();
    }
    {
        SCOPED_TRACE("level 1, the vision dialog's identification");
        prepare(0);
        // A failed assertion in a helper leaves only the helper, so the macro is needed to end the
        // test here; the rows would otherwise be judged in an idle program.
        ASSERT_NO_FATAL_FAILURE(identifyByHand());
        backToTheCanvas();
        eachChangesNothing(true);
        // Had the identification ended on the way, the rows after that point would have been tried
        // in another state, and their result would say nothing about this one.
        EXPECT_TRUE(KCutter::ins()->handAlignment()) << "the identification waited throughout";
        leaveStates();
    }
    {
        SCOPED_TRACE("level 1, a job cutting");
        ASSERT_NO_FATAL_FAILURE(placedAsDrawn());
        // The job needs enough lines to outlast the whole table, since each call also waits for
        // the window to settle. When rows are added and the check below fails, look at this count
        // first.
        prepare(150);
        ASSERT_NO_FATAL_FAILURE(startCutting(100000));
        backToTheCanvas();
        eachChangesNothing(true);
        EXPECT_TRUE(KCutter::ins()->isRunning()) << "the job cut throughout";
        leaveStates();
    }
}

// The table's edits act where an edit may run, each on a fresh drawing: a
// row whose call changes nothing there would prove nothing above. The
// zero's entries act at level 0 too.
TEST_F(EditEntries, AnEditChangesTheDrawingWhereItMayRun)
{
    // At level 1 both Edit and Zero rows are run; the pass at level 0 keeps the Zero rows alone.
    for (const int level : {1, 0}) {
        for (const EntryRow &row : entryRows()) {
            if (row.kind == Kind::Other || (level == 0 && row.kind != Kind::Zero))
                continue;
            SCOPED_TRACE(std::string(row.method) + (level ? " at level 1" : " at level 0"));
            // A fresh drawing for each row, because here the calls succeed: newFile() or
            // eraseSelected() would take away the shapes the following rows need.
            prepare(0);
            KCutter::ins()->set_userPermission(level);
            arrange(row);
            const std::string before = drawingState();
            call(row);
            // Any difference counts. The test shows that the call acts, not that its result is
            // right.
            EXPECT_NE(drawingState(), before) << row.method;
            // An assertion that fails in prepare() returns from prepare() only. Stopping here
            // avoids a string of follow-up failures on a half-built drawing, while a row that
            // merely changed nothing lets the loop go on.
            if (HasFatalFailure())
                return;
        }
    }
}
