// The recognition settings kept with each mark of the drawing, moved between
// the marks and the vision view; the circle-face values kept with a drawing;
// the preview following the motor states.

#include "editor/editrule.h"
#include "vision/kmodifyfunction.h"

#include "devices/kdualplatform.h"
#include "devices/kheightcontroller.h"
#include "document/kdocument.h"
#include "editor/editcommand.h"
#include "motion/kmotionmanager.h"
#include "settings/cuttersettings.h"
#include "settings/kusersetting.h"
#include "vision/kvisionview.h"
#include "vision/marklists.h"

#include <algorithm>

namespace {

constexpr int inPosition = 0x10; // motor status bit: the axis stands where it was sent
constexpr int layerOfMarks = 0; // only shapes on this layer become marks
// The view's recognition types whose locator and L-shape settings a mark carries.
constexpr int circleType = 0, crossType = 1, lShapeType = 4;

// Stamping and loading read the kind differently: stampCurrent holds back only the LShape rows
// when the view's type is not 4, while setIdentifyParame loads Locator and LShape rows together or
// not at all.
enum class Kind {
    Basic, // every recognition type
    Locator, // circles, crosses and L shapes; filled into marks that lack them
    LShape, // as Locator, but stamped only while the view recognises L shapes
};

// One recognition setting of a mark and the view property it mirrors.
struct MarkKey
{
    Kind kind;
    void (*stamp)(KEntity &, const KVisionView &); // view -> mark
    void (*load)(KVisionView &, const KVisionMark &); // mark -> view
};

// The lambdas capture nothing, so they convert to the plain function pointers of MarkKey. Each one
// calls its setter directly, which lets fields of different types share one table. The property
// name is pasted after set_, so the getter and setter in the view must differ by that prefix
// alone.
#define MARK_KEY(kind, field, setter, property)                                                                       \
    {                                                                                                                  \
        kind, [](KEntity &e, const KVisionView &v) { e.setter(v.property()); },                                       \
            [](KVisionView &v, const KVisionMark &m) { v.set_##property(m.field); }                                    \
    }
// Stamping, loading and filling in all walk this table, so a row added here takes part in each of
// them according to its kind.
const MarkKey markKeys[] = {
    MARK_KEY(Kind::Basic, tole, setTole, tolerance),
    MARK_KEY(Kind::Basic, expo, setExpo, exposure),
    MARK_KEY(Kind::Basic, crd, setCrd, cmRadius),
    MARK_KEY(Kind::Basic, gamm, setGamm, gamma),
    MARK_KEY(Kind::Basic, diam, setDiam, diameter),
    MARK_KEY(Kind::Basic, cros, setCros, crossSize),
    MARK_KEY(Kind::Basic, line, setLine, lineWidth),
    MARK_KEY(Kind::Basic, right, setRight, visionRightValue),
    MARK_KEY(Kind::Locator, locat, setLocat, locatorLevel),
    MARK_KEY(Kind::Locator, polarity, setPolarity, polarityIndex),
    MARK_KEY(Kind::Locator, recognize, setRecognize, recognizeLevel),
    MARK_KEY(Kind::Locator, hsMin, setHsMin, hsMinAngle),
    MARK_KEY(Kind::Locator, hsMax, setHsMax, hsMaxAngle),
    MARK_KEY(Kind::Locator, enable, setEnable, enableScaleFactor),
    MARK_KEY(Kind::Locator, userScaleFactor, setUserScaleFactor, userScaleFactor),
    MARK_KEY(Kind::Locator, hsMinscaleRatio, setHsMinscaleRatio, hsMinscaleRatio),
    MARK_KEY(Kind::Locator, hsMaxscaleRatio, setHsMaxscaleRatio, hsMaxscaleRatio),
    MARK_KEY(Kind::LShape, lW, setLW, roiWidth),
    MARK_KEY(Kind::LShape, lH, setLH, roiHeight),
    MARK_KEY(Kind::LShape, lA, setLA, directionL),
};
#undef MARK_KEY

// One circle-face value kept with every entity of a drawing and the user
// setting it mirrors.
struct FaceKey
{
    // Pointers to members are used here instead of lambdas, because saveVisionP also has to read
    // the old field to compare it. A row compiles only if the field, the entity's setter and the
    // user setting all use double.
    double KVisionMark::*field;
    void (KEntity::*stamp)(double);
    double (KUserSettingBase::*get)() const;
    void (KUserSettingBase::*set)(double);
};

#define FACE_KEY(field, setter, property)                                                                              \
    {                                                                                                                  \
        &KVisionMark::field, &KEntity::setter, &KUserSettingBase::property, &KUserSettingBase::set_##property         \
    }
const FaceKey faceKeys[] = {
    FACE_KEY(bsx, setBsx, circleFace_StartX),
    FACE_KEY(bsy, setBsy, circleFace_StartY),
    FACE_KEY(bsx2, setBsx2, circleFace_StartX2),
    FACE_KEY(bsy2, setBsy2, circleFace_StartY2),
    FACE_KEY(bh, setBh, circleFace_ChordHeight),
    FACE_KEY(brx, setBrx, circleRectWidth),
    FACE_KEY(bry, setBry, circleRectHeight),
    FACE_KEY(brx2, setBrx2, circleRectWidth2),
    FACE_KEY(bry2, setBry2, circleRectHeight2),
};
#undef FACE_KEY

// Decides only whether a mark's locator values are loaded into the view; stamping does not ask it.
bool carriesLocator(int typeIndex)
{
    return typeIndex == circleType || typeIndex == crossType || typeIndex == lShapeType;
}

// The view's settings into a mark, as the "保存参数" button stamps them.
void stampCurrent(KEntity &mark, const KVisionView &view)
{
    const bool lShape = view.typeIndex() == lShapeType;
    // Locator rows are stamped whatever type the view recognises. With type 1 a mark receives the
    // 8 Basic and 9 Locator rows, with type 4 the 3 LShape rows as well, 20 in all.
    for (const MarkKey &key : markKeys) {
        if (key.kind != Kind::LShape || lShape)
            key.stamp(mark, view);
    }
}

} // namespace

// Works on clones: each marked entity is copied, the selected copies are stamped, and the old and
// new lists go to editcommand::push as one command. The entities in the drawing are not written to
// here.
void KModifyFunction::setCurrentMarkParame()
{
    const KVisionView &view = *KVisionView::ins();
    const KEntityList before = KDocument::ins()->markedEntities();
    // Only the selected marks take the settings: without one nothing changes.
    const bool stamps =
        std::any_of(before.begin(), before.end(), [](const KEntityPtr &m) { return m->isSelected(); });
    // The edit rule is asked only once a selected mark is known to exist, so a call with nothing
    // to stamp ends before reaching it.
    if (!stamps || !editrule::allows("保存参数"))
        return;
    KEntityList after;
    after.reserve(before.size());
    for (const KEntityPtr &mark : before) {
        KEntityPtr copy = mark->clone();
        // An unselected mark still goes into after as a plain clone, which keeps both lists equal
        // in length and order.
        if (copy->isSelected())
            stampCurrent(*copy, view);
        after << copy;
    }
    editcommand::push(before, after, QStringLiteral("setCurrentMarker"));
}

// Setting and clearing the mark flag share this path, so clearing also stamps the view's settings,
// deselects the shape and gives it a new cut order. False comes back only when the edit rule
// refuses; a selection without shapes on layer 0 still returns true.
bool KModifyFunction::setMarker(bool marker)
{
    if (!editrule::allows(marker ? "添加定位点" : "删除定位点"))
        return false;
    KDocument *doc = KDocument::ins();
    const KVisionView &view = *KVisionView::ins();
    KEntityList before, after;
    for (const KEntityPtr &e : doc->selectedEntities()) {
        if (e->layer() == layerOfMarks)
            before << e;
    }
    // Numbering starts past the entity count: in a drawing of 10 entities, three chosen shapes get
    // 11, 12 and 13, in the order the selection lists them.
    int order = doc->count();
    for (const KEntityPtr &e : before) {
        KEntityPtr copy = e->clone();
        copy->setFlag(KEntity::Marked, marker);
        copy->cutOrder = ++order;
        copy->setFlag(KEntity::Selected, false);
        stampCurrent(*copy, view);
        after << copy;
    }
    doc->orderedEntities(); // renumbers the drawing by cut order
    editcommand::push(before, after, QStringLiteral("setMarker"));
    MarkStore::ins().updateModelNumb();
    return true;
}

// The index counts in the order marksInListOrder gives, not in document order, so a caller must
// take it from a list sorted the same way.
void KModifyFunction::setIdentifyParame(int parame)
{
    const KEntityList marks = marksInListOrder(KDocument::ins()->markedEntities());
    // An index outside the list, such as -1, leaves the view as it was.
    if (parame < 0 || parame >= marks.size())
        return;
    // Taken as a copy, so the values being loaded stay fixed whatever the view's setters set off.
    const KVisionMark values = marks.at(parame)->visionMark();
    KVisionView *view = KVisionView::ins();
    for (const MarkKey &key : markKeys) {
        if (key.kind == Kind::Basic)
            key.load(*view, values);
    }
    view->regulateRight();
    if (!carriesLocator(view->typeIndex()))
        return;
    // This takes in the LShape rows for circles and crosses too, so a mark's roiWidth, roiHeight
    // and directionL replace the view's even when its type is 0 or 1.
    for (const MarkKey &key : markKeys) {
        if (key.kind != Kind::Basic)
            key.load(*view, values);
    }
}

// Gives marks without locator values those of the view. Unlike setCurrentMarkParame it stamps the
// document's own entities, without clones or an edit command, and it ignores the selection.
void KModifyFunction::synIdentifyParameter()
{
    const KVisionView &view = *KVisionView::ins();
    for (const KEntityPtr &mark : KDocument::ins()->markedEntities()) {
        const KVisionMark &m = mark->visionMark();
        // Four zeros together stand for "never filled in"; a single non-zero value, say hsMax =
        // 10, protects the mark. If the view's own four values are zero, a stamped mark still
        // looks unfilled and is stamped again on the next call.
        if (m.hsMinscaleRatio != 0 || m.hsMaxscaleRatio != 0 || m.hsMin != 0 || m.hsMax != 0)
            continue;
        for (const MarkKey &key : markKeys) {
            if (key.kind != Kind::Basic)
                key.stamp(*mark, view);
        }
    }
}

// True means the drawing now agrees with the user settings, including when nothing had to change;
// false means the edit rule refused and no entity was replaced.
bool KModifyFunction::saveVisionP()
{
    KUserSetting *user = KUserSetting::ins();
    KEntityList before, after;
    for (const KEntityPtr &e : KDocument::ins()->entities()) {
        const KVisionMark &old = e->visionMark();
        // The comparison is exact, without a tolerance, so the smallest difference in one of the
        // nine values is enough to replace the entity.
        bool differs = false;
        for (const FaceKey &key : faceKeys)
            differs = differs || old.*key.field != (user->*key.get)();
        if (!differs)
            continue;
        KEntityPtr copy = e->clone();
        for (const FaceKey &key : faceKeys)
            ((*copy).*key.stamp)((user->*key.get)());
        before << e;
        after << copy;
    }
    if (before.isEmpty())
        return true;
    if (!editrule::allows("保存"))
        return false;
    editcommand::push(before, after, QStringLiteral("shetVisionP"));
    return true;
}

// The reverse of saveVisionP. That method gives every entity the same values, so the first one
// speaks for the whole drawing and the others are not compared. An empty drawing leaves the user
// settings alone.
void KModifyFunction::decodeVisionP()
{
    const KEntityList entities = KDocument::ins()->entities();
    if (entities.isEmpty())
        return;
    const KVisionMark &stored = entities.first()->visionMark();
    KUserSetting *user = KUserSetting::ins();
    for (const FaceKey &key : faceKeys)
        (user->*key.set)(stored.*key.field);
}

void KModifyFunction::unWorkRefreshChanged()
{
    const QList<int> states = KMotionManager::ins()->motorState();
    // value() yields 0 for an index the list lacks, so a short or empty list reads as axes that
    // are not in position.
    const int x = states.value(1), y = states.value(2); // axes 1 and 2
    if (x == axisXState() && y == axisYState())
        return;
    KVisionView *view = KVisionView::ins();
    // Both axes must have the bit: states 0x11 and 0x10 pass, 0x01 and 0x10 do not, and the
    // preview index then goes to 0.
    if ((x & inPosition) && (y & inPosition)) {
        set_axisXState(x);
        set_axisYState(y);
        const bool working = KDualPlatform::ins()->isRunning() || cutterSettings().isRunning();
        // The condition groups as (!working || isAutoMarkLoc()) ? 1 : 0, so during a job the index
        // is 1 only while marks are being located automatically. It is worked out only when an
        // axis state has changed.
        view->set_refreshIndex(!working || view->isAutoMarkLoc() ? 1 : 0);
    } else {
        view->set_refreshIndex(0);
        set_axisXState(x);
        set_axisYState(y);
    }
}

void KModifyFunction::up_followOff()
{
    KHeightController::ins()->followOff();
}
