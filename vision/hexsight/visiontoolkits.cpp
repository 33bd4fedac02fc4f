/*
 * Lets the operator frame a model on a still picture, builds it and tries the line finder on that
 * same picture. The mode decides what the left mouse button does: in Framing it drags a rectangle
 * whose release builds the model, and later it places the origin or adds reference points; a right
 * click stops this. Locator and finder share one database, and the library image points at the
 * pixels held in m_picture. A line search needs a located instance first, and an export needs a
 * successful build.
 */
#include "vision/hexsight/visiontoolkits.h"

#include "vision/hexsight/freerectangle.h"
#include "vision/hexsight/linefindingsetup.h"
#include "vision/hexsight/marker.h"
#include "vision/hexsight/storeifchanged.h"
#include "vision/kvisionview.h"
#include "vision/hexsight/toolmodelfile.h"

#include "settings/koperatornotice.h"

#include <QComboBox>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsTextItem>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>

// The methods below also change these values through the setters, so a listener hears of real
// changes only. The flags do not alter the view's own drag mode, which is why setDragMode is
// called beside them.
void VisionToolKits::set_bh(int value) { storeIfChanged(this, m_bh, value, &VisionToolKits::bhChanged); }
void VisionToolKits::set_bw(int value) { storeIfChanged(this, m_bw, value, &VisionToolKits::bwChanged); }
void VisionToolKits::set_top(int value) { storeIfChanged(this, m_top, value, &VisionToolKits::topChanged); }
void VisionToolKits::set_base(int value) { storeIfChanged(this, m_base, value, &VisionToolKits::baseChanged); }
void VisionToolKits::set_rnum(int value) { storeIfChanged(this, m_rnum, value, &VisionToolKits::rnumChanged); }
void VisionToolKits::set_isDrag(bool value) { storeIfChanged(this, m_isDrag, value, &VisionToolKits::isDragChanged); }
void VisionToolKits::set_isFree(bool value) { storeIfChanged(this, m_isFree, value, &VisionToolKits::isFreeChanged); }
void VisionToolKits::set_hasRecP(bool value) { storeIfChanged(this, m_hasRecP, value, &VisionToolKits::hasRecPChanged); }
void VisionToolKits::set_isPress(bool value) { storeIfChanged(this, m_isPress, value, &VisionToolKits::isPressChanged); }
void VisionToolKits::set_buildSuc(bool value) { storeIfChanged(this, m_buildSuc, value, &VisionToolKits::buildSucChanged); }
void VisionToolKits::set_conThresIndex(int value) { storeIfChanged(this, m_conThresIndex, value, &VisionToolKits::conThresIndexChanged); }

VisionToolKits::VisionToolKits(const QImage &picture, QWidget *parent)
    : QGraphicsView(parent)
    , m_scene(new QGraphicsScene(this))
{
    setUpLibrary();
    // Eight-bit grey gives one byte per pixel, the layout buildModel hands to the library by raw
    // pointer. A null picture stays null, and the methods that need pixels return early on it.
    m_picture = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_Grayscale8);

    setWindowTitle(QStringLiteral("视觉工具集"));
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setAlignment(Qt::AlignCenter);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTransformationAnchor(AnchorViewCenter);
    setBackgroundBrush(QBrush(Qt::darkCyan, Qt::Dense2Pattern));
    setViewportUpdateMode(SmartViewportUpdate);
    setDragMode(RubberBandDrag);

    const qreal w = m_picture.width(), h = m_picture.height();
    m_pictureItem = m_scene->addPixmap(QPixmap::fromImage(m_picture));
    // Puts the picture beneath the tool, markers, line and text, which stay at the default height
    // 0.
    m_pictureItem->setZValue(-1);
    m_tool = new FreeRectangle;
    m_tool->rotatable = true;
    // Subtracting the tool's own centre puts that centre, not its corner, in the middle of the
    // picture: at (320, 240) for 640 by 480. The scene owns the items added to it, so the
    // destructor deletes none of them.
    m_tool->setPos(w / 2 - m_tool->centre().x(), h / 2 - m_tool->centre().y());
    m_scene->addItem(m_tool);
    m_originMarker = new Marker(50, 2, Qt::red);
    m_originMarker->hide();
    m_scene->addItem(m_originMarker);
    m_pointerMarker = new Marker(200, 1, Qt::cyan);
    m_pointerMarker->hide();
    m_scene->addItem(m_pointerMarker);
    m_line = m_scene->addLine(QLineF(), QPen(QBrush(QColor(0, 191, 255)), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    m_text = m_scene->addText(QString());
    m_text->setDefaultTextColor(QColor(102, 205, 170));
    m_text->setScale(1.5);
    m_text->setTextWidth(400);
    m_text->setPos(0.5 * w, 20);
    setScene(m_scene);
    if (!m_picture.isNull())
        fitInView(m_pictureItem, Qt::KeepAspectRatio);

    createControls();
    if (m_picture.isNull())
        resize(800, 600);
    else
        resize(int(0.8 * w), int(0.8 * h));
}

VisionToolKits::~VisionToolKits() = default;

void VisionToolKits::setUpLibrary()
{
    // The image is kept in a member because buildModel later sets its size and pixels; the tools
    // find it by these two names.
    m_image = m_database.AddView("Acquisition")->AddImage("GrayImage");

    m_locator.SetDatabase(m_database.GetHandle(), 0);
    m_locator.SetInputGreyScaleImage("GrayImage");
    m_locator.SetInputGreyScaleImageView("Acquisition");
    linefindingsetup::setUpLocator(m_locator);
    linefindingsetup::setUpFinder(m_finder, m_database, "Acquisition", 50, HSLineFinder::DarkToLight);
}

void VisionToolKits::createControls()
{
    const char *texts[] = {"重置", "执行", "识别点", "参照点", "导出"};
    // The first button starts at m_top, the others at multiples of m_base: with m_base 90 the
    // fourth starts at 270. The combo box below takes the sixth place in the row.
    for (int i = 0; i < 5; ++i)
        (new QPushButton(QString::fromUtf8(texts[i]), this))->setGeometry(i == 0 ? m_top : i * m_base, m_top, m_bw, m_bh);
    m_contrast = new QComboBox(this);
    m_contrast->addItems({QStringLiteral("低"), QStringLiteral("正常"), QStringLiteral("高")});
    m_contrast->setCurrentIndex(0);
    m_contrast->setGeometry(5 * m_base, m_top, m_bw, m_bh);

    // Buttons are looked up by their caption, so a caption changed in the array above must be
    // changed here too, or button returns null and nothing is connected.
    connect(button(QStringLiteral("执行")), &QPushButton::clicked, this, &VisionToolKits::executeOnce);
    connect(button(QStringLiteral("重置")), &QPushButton::clicked, this, &VisionToolKits::resetView);
    connect(button(QStringLiteral("导出")), &QPushButton::clicked, this, &VisionToolKits::exportDatabase);
    connect(button(QStringLiteral("识别点")), &QPushButton::clicked, this, [this] {
        set_isFree(true);
        set_isDrag(true);
        m_pointerMarker->show();
        setDragMode(NoDrag);
        // Clicks in this mode have an effect only once a model is built; until then just the
        // pointer cross follows the mouse.
        m_mode = PlacingOrigin;
    });
    connect(button(QStringLiteral("参照点")), &QPushButton::clicked, this, [this] { m_mode = AddingReferences; });
    // The entry's position, 0 to 2, is used as the contrast threshold mode by the next buildModel;
    // a model already built is not changed by it.
    connect(m_contrast, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &VisionToolKits::set_conThresIndex);
}

QPushButton *VisionToolKits::button(const QString &text) const
{
    for (QPushButton *b : findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly))
        if (b->text() == text)
            return b;
    return nullptr;
}

void VisionToolKits::say(const QString &text)
{
    KOperatorNotice::current()->questionBox(QString(), text, QMessageBox::Ok);
}

// Guards each use of GetModel(0) in the mouse handler, which dereferences the pointer without a
// further check.
bool VisionToolKits::modelBuilt()
{
    return m_buildSuc && m_locator.GetModel(0);
}

void VisionToolKits::resetView()
{
    KVisionView::ins()->openVTK();
}

void VisionToolKits::buildModel()
{
    if (m_picture.isNull())
        return;
    if (m_image->GetWidth() != m_picture.width() || m_image->GetHeight() != m_picture.height())
        m_image->SetSize(m_picture.width(), m_picture.height());
    // The library is given a pointer into m_picture, so the picture must stay alive and unmodified
    // while the tools use it. The row length is passed because QImage pads rows to 4 bytes: a
    // width of 641 takes 644 bytes.
    m_image->SetRawImagePointer(m_picture.constBits(), m_picture.bytesPerLine());

    // The finder was set up to read its model scene under this very name.
    m_locator.AddModel("model");
    HSModel *model = m_locator.GetModel(0);
    // A frame dragged up or to the left has a negative size. From (300, 200) to (100, 50) it
    // becomes left 100, top 50, right 300, bottom 200, with the origin at (200, 125).
    const QRectF frame = m_frame.normalized();
    model->SetBoundingAreaTop(int(frame.top()));
    model->SetBoundingAreaLeft(int(frame.left()));
    model->SetBoundingAreaRight(int(frame.right()));
    model->SetBoundingAreaBottom(int(frame.bottom()));
    model->SetOriginPositionX(frame.center().x());
    model->SetOriginPositionY(frame.center().y());
    model->SetOriginRotation(0);
    model->SetAutomaticLevels(true);
    model->SetFeatureSelection(4);
    model->SetContrastThresholdMode(m_conThresIndex);
    model->Build();
    if (model->GetEdgePathCount() < 1) {
        // A false flag keeps origin clicks, reference clicks and the export from using a model
        // without contours.
        set_buildSuc(false);
        say(QStringLiteral("No Contours!"));
        return;
    }
    set_buildSuc(true);
    m_origin = frame.center();
    m_originMarker->setPos(m_origin);
    m_originMarker->show();
    m_mode = Built;
    KOperatorNotice::current()->informationBox(QString(), QStringLiteral("Build Finished!"));
}

void VisionToolKits::executeOnce()
{
    if (m_picture.isNull())
        return;
    // The finder's tool is placed relative to the located instance, so the locator runs first and
    // a miss ends the attempt.
    m_locator.Execute();
    if (m_locator.GetInstanceCount() < 1) {
        say(QStringLiteral("定位失败!"));
        return;
    }
    // Mapped to the scene, so moving or turning the tool rectangle is accounted for.
    const QPointF c = m_tool->mapToScene(m_tool->centre());
    const QPointF o = m_originMarker->pos();
    m_finder.SetToolWidth(m_tool->width);
    m_finder.SetToolHeight(m_tool->height);
    // The tool offset is measured from the model origin with y upwards, while scene y grows
    // downwards, hence the swapped difference. A centre at (320, 200) and an origin at (300, 240)
    // give 20 and 40.
    m_finder.SetToolPositionX(c.x() - o.x());
    m_finder.SetToolPositionY(o.y() - c.y());
    m_finder.SetToolGuidelineOffset(0);
    m_finder.SetToolRotation(m_tool->angle);
    m_line->setTransformOriginPoint(c);
    m_finder.Execute();

    // f2 writes two decimals, 0.98765 as 0.99; g6 writes six significant digits, 1234.5678 as
    // 1234.57.
    const auto f2 = [](double v) { return QString::number(v, 'f', 2); };
    const auto g6 = [](double v) { return QString::number(v, 'g', 6); };
    const double toolX = m_finder.GetToolPositionX(), toolY = m_finder.GetToolPositionY();
    if (m_finder.GetFound()) {
        const HSLine line = m_finder.GetOutputLine();
        const HSPoint p1 = line.GetStartPoint(), p2 = line.GetEndPoint();
        // Hiding keeps the marker's position, which the next run reads again as the model origin.
        m_originMarker->hide();
        m_line->setPen(QPen(QBrush(Qt::red), 5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        m_line->setLine(p1.GetWorldX(), p1.GetWorldY(), p2.GetWorldX(), p2.GetWorldY());
        m_line->setRotation(m_finder.GetOutputLineAngle() - m_tool->angle);
        m_line->show();
        m_text->setPlainText(QStringLiteral("[") + f2(toolX) + QStringLiteral(",") + f2(toolY) + QStringLiteral("]")
                             + QStringLiteral(",P1:[") + g6(p1.GetWorldX()) + QStringLiteral(",") + g6(p1.GetWorldY())
                             + QStringLiteral("]") + QStringLiteral(",P2:[") + g6(p2.GetWorldX()) + QStringLiteral(",")
                             + g6(p2.GetWorldY()) + QStringLiteral("],LineAngle:") + g6(m_finder.GetOutputLineAngle())
                             + QStringLiteral(",AvgContrast:") + g6(m_finder.GetAverageContrast())
                             + QStringLiteral(",MatchQuality:") + f2(m_finder.GetMatchQuality())
                             + QStringLiteral(",FitQuality:") + g6(m_finder.GetFitQuality()));
    } else {
        // Removes the line of an earlier success, so that it is not taken for the result of this
        // run.
        m_line->hide();
        m_text->setPlainText(QStringLiteral("[") + QString::number(m_finder.GetMessageCount()) + QStringLiteral("]")
                             + QString::fromStdString(m_finder.GetMessageDescription(0)) + QStringLiteral(",ToolPos:")
                             + f2(toolX) + QStringLiteral(",") + g6(toolY));
    }
}

void VisionToolKits::exportDatabase()
{
    if (m_picture.isNull() || !m_buildSuc)
        return;
    const QString answer = KOperatorNotice::current()->textInput(QString(), QStringLiteral("DataBase:"),
                                                                 QStringLiteral("finder.hdb"));
    // Empty when the operator cancels or clears the name; either way nothing is saved.
    if (answer.isEmpty())
        return;
    const QString path = toolmodelfile::pathOrRefuse(answer);
    if (path.isEmpty())
        return;
    if (m_locator.SaveModelDatabase(path.toLocal8Bit().toStdString(), true))
        qInfo("导出成功!");
}

void VisionToolKits::mousePressEvent(QMouseEvent *event)
{
    // The base class goes first so that scene items such as the tool rectangle receive the press.
    QGraphicsView::mousePressEvent(event);
    if (m_picture.isNull())
        return;
    const QPointF p = mapToScene(event->pos());
    if (event->button() == Qt::LeftButton) {
        if (m_mode == Framing) {
            set_isPress(true);
            // Starts as an empty rectangle at the click; moving and releasing then shift its
            // bottom right corner.
            m_frame = QRectF(p, p);
        } else if (m_mode == PlacingOrigin && modelBuilt()) {
            set_hasRecP(true);
            // The origin is held in three places that must move together: m_origin for reference
            // offsets, the marker for executeOnce and the model itself for the library.
            m_origin = p;
            m_originMarker->setPos(p);
            m_locator.GetModel(0)->SetOriginPositionX(p.x());
            m_locator.GetModel(0)->SetOriginPositionY(p.y());
        } else if (m_mode == AddingReferences && modelBuilt()) {
            set_rnum(m_rnum + 1);
            m_line->setLine(QLineF(m_origin, p));
            m_text->setPos(p);
            m_text->setPlainText(QStringLiteral("P") + QString::number(m_rnum));
            // The point is handed over as an offset from m_origin, so the origin should be settled
            // before references are added.
            m_locator.GetModel(0)->AddReferencePoint(p.x() - m_origin.x(), p.y() - m_origin.y());
        }
    } else if (event->button() == Qt::RightButton) {
        set_isFree(false);
        set_isDrag(false);
        m_pointerMarker->hide();
        setDragMode(NoDrag);
        fitInView(m_pictureItem, Qt::KeepAspectRatioByExpanding);
        // No mouse handler acts on the left button in this mode until one of the point buttons
        // selects another.
        m_mode = Stopped;
    }
    event->accept();
    viewport()->update();
}

void VisionToolKits::mouseMoveEvent(QMouseEvent *event)
{
    QGraphicsView::mouseMoveEvent(event);
    if (m_picture.isNull())
        return;
    const QPointF p = mapToScene(event->pos());
    // Mouse tracking is on, so moves arrive without a button held; the press flag keeps those from
    // stretching the frame.
    if (m_mode == Framing && m_isPress)
        m_frame.setBottomRight(p);
    else if (m_mode == PlacingOrigin)
        m_pointerMarker->setPos(p);
    event->accept();
    viewport()->update();
}

void VisionToolKits::mouseReleaseEvent(QMouseEvent *event)
{
    QGraphicsView::mouseReleaseEvent(event);
    if (m_picture.isNull())
        return;
    if (event->button() == Qt::LeftButton && m_mode == Framing) {
        set_isPress(false);
        m_frame.setBottomRight(mapToScene(event->pos()));
        // Set before buildModel, which goes on to Built when it succeeds; set afterwards it would
        // overwrite that. After a failed build the mode stays Idle.
        m_mode = Idle;
        buildModel();
        set_isDrag(true);
        set_isFree(false);
        setDragMode(ScrollHandDrag);
    }
    event->accept();
    viewport()->update();
}

void VisionToolKits::wheelEvent(QWheelEvent *event)
{
    QGraphicsView::wheelEvent(event);
    if (m_picture.isNull())
        return;
    // The two factors are reciprocal, so one step in and one step out return to the same zoom.
    const qreal factor = event->angleDelta().y() > 0 ? 1.5 : 2.0 / 3.0;
    scale(factor, factor);
    setDragMode(ScrollHandDrag);
    event->accept();
    viewport()->update();
}

void VisionToolKits::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // Fitting replaces the current scale, so a resize discards any wheel zoom. It needs the
    // picture item, which the constructor therefore creates before it resizes the window.
    fitInView(m_pictureItem, Qt::KeepAspectRatioByExpanding);
}

void VisionToolKits::keyReleaseEvent(QKeyEvent *event)
{
    QGraphicsView::keyReleaseEvent(event);
    // The modifiers are those at the moment of release, so Shift must still be down when E comes
    // up.
    if (event->key() == Qt::Key_E && (event->modifiers() & Qt::ShiftModifier))
        qInfo("Shift + E");
}
