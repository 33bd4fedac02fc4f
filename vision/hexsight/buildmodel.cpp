// The model builder's window: properties, scene items, controls and the
// view's pointer, wheel and keys.
#include "vision/hexsight/buildmodel.h"

#include "vision/hexsight/freerectangle.h"
#include "vision/hexsight/marker.h"
#include "vision/hexsight/storeifchanged.h"
#include "vision/kvisionview.h"
#include "vision/modelfiles.h"

#include "settings/koperatornotice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>

namespace {

// Model databases of the standard marks, which the recognizers rebuild themselves.
const QStringList standardNames = {QStringLiteral("Circle"),           QStringLiteral("Cross"),
                                   QStringLiteral("standardShapeL0"),  QStringLiteral("standardShapeL90"),
                                   QStringLiteral("standardShapeL180"), QStringLiteral("standardShapeL270")};

} // namespace

// The setters take the value as given, without a range check, so readers guard themselves;
// startBuild, for one, clamps a negative retainContourNum to 0. The layout numbers are read when
// geometry is computed: the buttons and fields keep what createControls gave them, while the list
// picks up new numbers in setListHeight and rebuildRows.
void BuildModel::set_bh(int value) { storeIfChanged(this, m_bh, value, &BuildModel::bhChanged); }
void BuildModel::set_bw(int value) { storeIfChanged(this, m_bw, value, &BuildModel::bwChanged); }
void BuildModel::set_top(int value) { storeIfChanged(this, m_top, value, &BuildModel::topChanged); }
void BuildModel::set_base(int value) { storeIfChanged(this, m_base, value, &BuildModel::baseChanged); }
void BuildModel::set_rnum(int value) { storeIfChanged(this, m_rnum, value, &BuildModel::rnumChanged); }
void BuildModel::set_refIndex(int value) { storeIfChanged(this, m_refIndex, value, &BuildModel::refIndexChanged); }
void BuildModel::set_fromOutside(bool value) { storeIfChanged(this, m_fromOutside, value, &BuildModel::fromOutsideChanged); }
void BuildModel::set_hasContours(bool value) { storeIfChanged(this, m_hasContours, value, &BuildModel::hasContoursChanged); }
void BuildModel::set_modelName(const QString &value) { storeIfChanged(this, m_modelName, value, &BuildModel::modelNameChanged); }
void BuildModel::set_enableFindLine(bool value) { storeIfChanged(this, m_enableFindLine, value, &BuildModel::enableFindLineChanged); }
void BuildModel::set_retainContourNum(int value) { storeIfChanged(this, m_retainContourNum, value, &BuildModel::retainContourNumChanged); }

BuildModel::BuildModel(const QImage &picture, QWidget *parent)
    : QGraphicsView(parent)
    , m_scene(new QGraphicsScene(this))
{
    setWindowTitle(QStringLiteral("创建模型"));
    setWindowModality(Qt::ApplicationModal);

    // The view and image names given here must match the ones handed to the locator below, because
    // the locator finds its input picture by those two names.
    m_mainImage = m_mainDatabase.AddView("EditView")->AddImage("GrayImage");
    m_mainLocator.SetDatabase(m_mainDatabase.GetHandle(), 0);
    m_mainLocator.SetToolUseEntireImage(false);
    m_mainLocator.SetInputGreyScaleImage("GrayImage");
    m_mainLocator.SetInputGreyScaleImageView("EditView");
    m_mainLocator.SetUnitsOrientation(1);

    // The main image borrows these pixels for every build and test.
    m_cameraPicture = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_Grayscale8);
    // The order matters from here on: createItems needs the grey picture, and enterStage(2)
    // touches the markers, the tool and the name field, so both create calls must come before it.
    createItems();
    createControls();
    setScene(m_scene);
    setMouseTracking(true);
    setDragMode(NoDrag);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportUpdateMode(SmartViewportUpdate);
    fitPicture(Qt::KeepAspectRatio);

    // The size is set last because resize can lead to resizeEvent, which fits m_picture and
    // therefore needs the items in place. A 1280 x 960 picture opens a 1024 x 768 window.
    enterStage(2);
    if (picture.isNull())
        resize(800, 600);
    else
        resize(int(0.8 * picture.width()), int(0.8 * picture.height()));
}

// Nothing is deleted by hand: the scene, list, buttons and fields are children of this window, and
// the scene owns the items added to it.
BuildModel::~BuildModel() = default;

void BuildModel::createItems()
{
    m_picture = m_scene->addPixmap(QPixmap::fromImage(m_cameraPicture));
    // Below the default z value of 0, so that outlines, markers and texts are drawn over the
    // picture.
    m_picture->setZValue(-1);
    m_scene->setSceneRect(m_picture->boundingRect());
    const qreal w = m_cameraPicture.width(), h = m_cameraPicture.height();

    m_tool = new FreeRectangle;
    m_scene->addItem(m_tool);
    m_originMarker = new Marker(100, 2, Qt::magenta);
    m_scene->addItem(m_originMarker);
    m_pointerMarker = new Marker(200, 1, Qt::cyan);
    m_scene->addItem(m_pointerMarker);

    // Both lines start empty and hidden. The reference line is shown by stage 5 and gets its end
    // points with the first reference click.
    m_foundLine = m_scene->addLine(QLineF(), QPen(QColor(0, 191, 255), 3));
    m_foundLine->hide();
    m_referenceLine = m_scene->addLine(QLineF(), QPen(Qt::yellow, 2));
    m_referenceLine->hide();
    m_referenceLabel = m_scene->addSimpleText(QString());
    m_referenceLabel->setPen(QPen(Qt::red, 1));
    m_referenceLabel->setScale(2.5);
    // Positions are fractions of the picture size in scene units, so the texts move and scale with
    // the picture when the view zooms. A null picture has size 0, which leaves them near the
    // scene's origin.
    m_referenceLabel->setPos(0.7 * w, 30);
    m_resultText = m_scene->addText(QString());
    m_resultText->setDefaultTextColor(QColor(0, 128, 0));
    m_resultText->setScale(1.5);
    m_resultText->setTextWidth(400);
    m_resultText->setPos(0.5 * w, 0.8 * h);
    m_pointerLabel = m_scene->addSimpleText(QString());
    m_pointerLabel->setPen(QPen(Qt::magenta, 2));
    m_pointerLabel->setScale(1.2);
}

void BuildModel::createControls()
{
    // The captions double as lookup keys for button(). A caption changed here must be changed in
    // the calls below as well, or the lookup returns null and is dereferenced.
    const struct {
        const char *text;
        int step;
    } buttons[] = {{"重置", 0}, {"保存", 1}, {"构建", 2}, {"定位点", 3}, {"参照点", 4}, {"轮廓列表", 5}};
    for (const auto &b : buttons) {
        auto *button = new QPushButton(QString::fromUtf8(b.text), this);
        // The first button starts at m_top and the others at multiples of m_base. With the
        // defaults of 80 for step and width the row closes up without gaps: step 3 covers x 240 to
        // 319.
        button->setGeometry(b.step == 0 ? m_top : b.step * m_base, m_top, m_bw, m_bh);
    }
    // This button is never connected; it stands disabled at step 5 as a heading for the list,
    // which begins at step 6.
    button(QStringLiteral("轮廓列表"))->setEnabled(false);
    connect(button(QStringLiteral("重置")), &QPushButton::clicked, this, &BuildModel::resetView);
    connect(button(QStringLiteral("保存")), &QPushButton::clicked, this, &BuildModel::saveModel);
    connect(button(QStringLiteral("构建")), &QPushButton::clicked, this, &BuildModel::startBuild);
    // Placing the origin only arms the mode. The position comes from the next left clicks in
    // mousePressEvent, and a right click ends it through stage 1.
    connect(button(QStringLiteral("定位点")), &QPushButton::clicked, this, [this] {
        m_pointerMarker->show();
        setDragMode(NoDrag);
        enterStage(4);
    });
    connect(button(QStringLiteral("参照点")), &QPushButton::clicked, this, [this] {
        if (KOperatorNotice::current()->questionBox(QString(), QStringLiteral("是否启用辅助定位"),
                                                    QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes)
            enterStage(5);
        else
            enterStage(1);
    });

    m_list = new QListWidget(this);
    m_list->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setUniformItemSizes(true);
    // Without a frame the rows fill the list's height exactly.
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setGeometry(6 * m_base, m_top, m_bw, m_bh);
    // These connections form a chain: a selection change runs detectSelectStat, which sets the
    // check states, and each changed check state runs rowChanged, which maintains m_tickedRows.
    // Code that alters the list in bulk blocks the signals to keep this chain from running on
    // half-updated data.
    connect(m_list, &QListWidget::itemSelectionChanged, this, &BuildModel::detectSelectStat);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &BuildModel::deleteOneItem);
    connect(m_list, &QListWidget::itemChanged, this, &BuildModel::rowChanged);

    // Name, model files and line finding sit in a second row under the
    // buttons, where a window narrower than the button row still shows them.
    const int second = m_top + m_bh;
    m_nameField = new QLineEdit(m_modelName, this);
    m_nameField->setGeometry(m_top, second, m_bw, m_bh);
    m_nameField->setToolTip(QStringLiteral("模型名称"));
    connect(m_nameField, &QLineEdit::editingFinished, this, &BuildModel::setModelName);

    m_fileBox = new QComboBox(this);
    // One and a half buttons wide, so with the defaults it covers x 80 to 199. The check box below
    // repeats the same sum plus 8 px of space and lands at 208; change both together.
    m_fileBox->setGeometry(m_base, second, m_bw + m_bw / 2, m_bh);
    m_fileBox->setToolTip(QStringLiteral("模型文件"));
    const QStringList files = QDir(modelfiles::visionFolder()).entryList({QStringLiteral("*.hdb")}, QDir::Files, QDir::Name);
    // The last four characters are the ".hdb" that the filter above guarantees, so the comparison
    // is made on the bare model name.
    for (const QString &file : files)
        if (!standardNames.contains(file.left(file.size() - 4)))
            m_fileBox->addItem(file);
    // Adding the first entry makes a combo box select it, so the selection is cleared to show that
    // no file is loaded. textActivated reports choices by the user only, so code that changes the
    // index does not load a model.
    m_fileBox->setCurrentIndex(-1);
    connect(m_fileBox, &QComboBox::textActivated, this, &BuildModel::loadModelFile);

    m_findLineBox = new QCheckBox(this);
    m_findLineBox->setGeometry(m_base + m_bw + m_bw / 2 + 8, second, m_bh, m_bh);
    m_findLineBox->setToolTip(QStringLiteral("寻线"));
    connect(m_findLineBox, &QCheckBox::toggled, this, &BuildModel::startFinder);
}

QPushButton *BuildModel::button(const QString &text) const
{
    // Only direct children are searched, which leaves out push buttons nested inside other
    // controls. The first match wins, so captions have to stay unique.
    for (QPushButton *b : findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly))
        if (b->text() == text)
            return b;
    return nullptr;
}

QStringList BuildModel::modelFiles() const
{
    QStringList names;
    for (int i = 0; i < m_fileBox->count(); ++i)
        names << m_fileBox->itemText(i);
    return names;
}

void BuildModel::warn(const QString &text)
{
    KOperatorNotice::current()->questionBox(QString(), text, QMessageBox::Ok);
}

void BuildModel::enterStage(int stage)
{
    // The stage is stored before the switch, and the mouse and key handlers read it to decide what
    // input means. The cases only apply entry effects; they do not check which stage came before.
    m_stage = stage;
    switch (stage) {
    case 2:
        set_rnum(0);
        set_fromOutside(false);
        set_hasContours(false);
        m_nameField->setEnabled(true);
        m_originMarker->hide();
        m_pointerMarker->hide();
        m_tool->rotatable = false;
        // The tool's centre is in its own coordinates, so subtracting it puts that centre in the
        // middle of the picture. With a picture 1280 wide and a centre at x 100, the item goes to
        // x 540.
        m_tool->setPos(m_cameraPicture.width() / 2.0 - m_tool->centre().x(),
                       m_cameraPicture.height() / 2.0 - m_tool->centre().y());
        break;
    case 0:
        // Deleting a graphics item also takes it out of its scene. The pointers must be cleared
        // right after, together with m_contours, because the two vectors are parallel.
        for (QGraphicsPolygonItem *outline : m_outlines)
            delete outline;
        m_outlines.clear();
        m_contours.clear();
        m_removedCounts.clear();
        {
            // Clearing the list can change the selection, which would call detectSelectStat while
            // the rows and the outlines no longer match.
            const QSignalBlocker quiet(m_list);
            m_list->clear();
        }
        m_tickedRows.clear();
        m_keptCounts.clear();
        break;
    case 3:
        m_originMarker->show();
        // Once contours are built the name is fixed for this model; stage 2 makes the field
        // editable again.
        m_nameField->setEnabled(false);
        break;
    case 4:
        m_pointerMarker->show();
        setDragMode(NoDrag);
        break;
    case 5:
        m_pointerMarker->show();
        m_referenceLine->show();
        setDragMode(NoDrag);
        break;
    case 1:
        m_pointerMarker->hide();
        setDragMode(NoDrag);
        // The fit replaces the view's transform, so entering this stage, for example by a right
        // click, also discards the zoom set with the wheel.
        fitPicture(Qt::KeepAspectRatioByExpanding);
        break;
    }
}

void BuildModel::fitPicture(Qt::AspectRatioMode mode)
{
    // Without a picture there is no rectangle to fit, and the current transform stays.
    if (!m_picture->pixmap().isNull())
        fitInView(m_picture, mode);
}

void BuildModel::showPicture(const QImage &picture)
{
    // The scene rectangle has to follow the new picture, or scrolling and centring would still use
    // the old size. The view is not refitted here; loadModelFile gets that from stage 1 at its
    // end.
    m_picture->setPixmap(QPixmap::fromImage(picture));
    m_scene->setSceneRect(m_picture->boundingRect());
}

void BuildModel::setModelName()
{
    set_modelName(m_nameField->text());
}

void BuildModel::resetView()
{
    // Resetting is left to the vision view; this function changes no state of the window itself.
    KVisionView::ins()->createModel();
}

void BuildModel::setOrigin(QPointF point)
{
    // The origin lives in three places, m_origin, the marker and model 0 of the active locator,
    // and this function keeps them in step. Before a model exists only the first two are updated.
    m_origin = point;
    m_originMarker->setPos(point);
    if (HSModel *model = activeLocator().GetModel(0)) {
        model->SetOriginPositionX(point.x());
        model->SetOriginPositionY(point.y());
    }
}

void BuildModel::mousePressEvent(QMouseEvent *event)
{
    // The base class goes first so that scene items still receive the press; the stage logic then
    // runs in addition to whatever the item does with it.
    QGraphicsView::mousePressEvent(event);
    const QPointF p = mapToScene(event->pos());
    if (event->button() == Qt::RightButton) {
        enterStage(1);
        return;
    }
    // Origin and reference points belong to a built or loaded model, so left clicks have no
    // further effect until there are contours.
    if (event->button() != Qt::LeftButton || !m_hasContours)
        return;
    if (m_stage == 4) {
        setOrigin(p);
    } else if (m_stage == 5) {
        // The stage stays at 5, so each further left click adds another point, labelled P1, P2 and
        // so on. The line and the label show only the latest one.
        set_rnum(m_rnum + 1);
        m_referenceLine->setLine(QLineF(m_origin, p));
        m_referenceLabel->setPos(p);
        m_referenceLabel->setText(QStringLiteral("P") + QString::number(m_rnum));
        // The model takes the point as an offset from the origin, in scene directions with y
        // downwards. With the origin at (250, 260), a click at (300, 200) gives (50, -60).
        if (HSModel *model = activeLocator().GetModel(0))
            model->AddReferencePoint(p.x() - m_origin.x(), p.y() - m_origin.y());
    }
}

void BuildModel::mouseMoveEvent(QMouseEvent *event)
{
    QGraphicsView::mouseMoveEvent(event);
    const QPointF p = mapToScene(event->pos());
    if (m_stage != 2 && m_pointerMarker->isVisible())
        m_pointerMarker->setPos(p);
    // The offset keeps the text clear of the pointer. It is in scene units, so on screen it grows
    // and shrinks with the zoom.
    m_pointerLabel->setPos(p.x() + 20, p.y() - 10);
    m_pointerLabel->setText(QStringLiteral("(X:%1,Y:%2)").arg(p.x()).arg(p.y()));
}

void BuildModel::wheelEvent(QWheelEvent *event)
{
    QGraphicsView::wheelEvent(event);
    if (m_cameraPicture.isNull())
        return;
    // The two factors are reciprocal, 1.5 x 2/3 = 1, so a step in followed by a step out restores
    // the scale.
    const qreal factor = event->angleDelta().y() > 0 ? 1.5 : 2.0 / 3.0;
    scale(factor, factor);
    // The scroll bars are hidden, so dragging with the hand is how a zoomed picture is panned. The
    // mode lasts until stage 1, 4 or 5 sets it back.
    setDragMode(ScrollHandDrag);
}

void BuildModel::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // The picture fills the whole window and may be cropped on one axis. A zoom set with the wheel
    // is lost on each resize.
    fitPicture(Qt::KeepAspectRatioByExpanding);
}

void BuildModel::keyReleaseEvent(QKeyEvent *event)
{
    QGraphicsView::keyReleaseEvent(event);
    // Keys edit the origin only while looking or just after a build. Auto-repeat is dropped, so
    // holding an arrow key moves the marker by a single pixel, on release.
    if ((m_stage != 1 && m_stage != 3) || event->isAutoRepeat() || event->key() == Qt::Key_Shift)
        return;
    switch (event->key()) {
    case Qt::Key_A:
    case Qt::Key_Left:
        m_originMarker->moveBy(-1, 0);
        break;
    case Qt::Key_D:
    case Qt::Key_Right:
        m_originMarker->moveBy(1, 0);
        break;
    case Qt::Key_W:
    case Qt::Key_Up:
        m_originMarker->moveBy(0, -1);
        break;
    case Qt::Key_S:
    case Qt::Key_Down:
        m_originMarker->moveBy(0, 1);
        break;
    // One release removes one contour, the first entry of m_tickedRows, which is the row ticked
    // earliest and not necessarily the topmost. The check for a single row belongs here because
    // removeRow itself would remove the last contour.
    case Qt::Key_Delete:
        if (m_contours.empty() || m_tickedRows.isEmpty())
            warn(QStringLiteral("没有轮廓或没有选中!"));
        else if (m_list->count() == 1)
            warn(QStringLiteral("至少保留一条轮廓!"));
        else
            removeRow(m_tickedRows.first());
        break;
    case Qt::Key_T:
        if (m_enableFindLine)
            runFinderTest();
        break;
    default:
        break;
    }
    // The arrow keys move only the marker; this call carries its position into m_origin and the
    // model. From (250, 260), the left arrow yields (249, 260). After a removal it repeats the
    // position removeRow has just set.
    setOrigin(m_originMarker->pos());
}
