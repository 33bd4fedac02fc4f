/*
 * Lets the operator turn part of a picture into a contour model. Releasing the mouse after drawing
 * a box thresholds that part and collects its outline; the brush then moves points between
 * m_outline and m_erased, and save hands the outline with its identify point to KContourView. Box,
 * outline and identify point are kept in picture pixels, while the mouse and the painting use
 * window pixels; toPicture and toWindow convert through m_scale and m_offset. The selected tab
 * sets m_tool, which decides what the left button does. The grey picture and the model number are
 * shared by all windows of this class.
 */
#include "vision/kcreatemodel.h"

#include "settings/koperatornotice.h"
#include "vision/kcontourview.h"
#include "vision/kvisionview.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QWheelEvent>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The grey picture the outline is taken from; each new window replaces it.
cv::Mat workingImage;
// Used in the suggested name, custom1 at first. It rises only after a successful save, so a
// cancelled one offers the same number again, and it starts over with the process.
unsigned modelNumber = 1;

constexpr int brushHalf = 15; // window pixels, half the side of the square brush

// Grey as the camera gives it, whatever the picture's format.
cv::Mat greyOf(const QImage &picture)
{
    // An empty matrix stands for no picture; extractOutline checks for it before cutting.
    if (picture.isNull())
        return cv::Mat();
    if (picture.format() == QImage::Format_Grayscale8) {
        // The row length is passed on because Qt pads rows to 4 bytes: 101 grey pixels take 104
        // bytes, and without it each row would start too early.
        const cv::Mat view(picture.height(), picture.width(), CV_8UC1, const_cast<uchar *>(picture.constBits()),
                           size_t(picture.bytesPerLine()));
        // The view only borrows the picture's pixels. The clone owns its own and so can outlive
        // the picture.
        return view.clone();
    }
    // Wraps without copying, which is enough here as cvtColor only reads the source and writes to
    // a matrix of its own.
    const auto wrap = [](const QImage &image, int type) {
        return cv::Mat(image.height(), image.width(), type, const_cast<uchar *>(image.constBits()),
                       size_t(image.bytesPerLine()));
    };
    cv::Mat grey;
    switch (picture.format()) {
    case QImage::Format_RGB888:
        cv::cvtColor(wrap(picture, CV_8UC3), grey, cv::COLOR_RGB2GRAY);
        return grey;
    case QImage::Format_BGR888:
        cv::cvtColor(wrap(picture, CV_8UC3), grey, cv::COLOR_BGR2GRAY);
        return grey;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // 0xAARRGGBB words: blue first in memory on this platform.
        cv::cvtColor(wrap(picture, CV_8UC4), grey, cv::COLOR_BGRA2GRAY);
        return grey;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        cv::cvtColor(wrap(picture, CV_8UC4), grey, cv::COLOR_RGBA2GRAY);
        return grey;
    // Calls itself once at most: the converted picture is Grayscale8 and takes the branch at the
    // top, or is null and comes back empty.
    default:
        // Every other depth (palettes, 1, 16, 64 bits): Qt's own grey.
        return greyOf(picture.convertToFormat(QImage::Format_Grayscale8));
    }
}

} // namespace

KCreateModel::KCreateModel(const QImage &picture)
    : QWidget(nullptr)
    , m_picture(picture)
{
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("创建模型"));
    setCursor(Qt::CrossCursor);
    // Without tracking, moves arrive only while a button is held, and the brush square and cross
    // lines would not follow the cursor.
    setMouseTracking(true);

    auto *row = new QHBoxLayout(this);
    auto *reset = new QPushButton(QStringLiteral("重置"), this);
    m_tabs = new QTabBar(this);
    // The tab index is stored in m_tool as it is, so this order has to match the values of Box,
    // Erase, Restore and Identify.
    for (const char *tab : {"框选范围", "擦除轮廓", "还原轮廓", "设置识别点"})
        m_tabs->addTab(QString::fromUtf8(tab));
    auto *saveButton = new QPushButton(QStringLiteral("保存"), this);
    row->addWidget(reset, 0, Qt::AlignTop);
    row->addWidget(m_tabs, 0, Qt::AlignTop);
    row->addWidget(saveButton, 0, Qt::AlignTop);
    row->addStretch(1);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { m_tool = index; });
    connect(reset, &QPushButton::clicked, this, [] { KVisionView::ins()->createModel(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    resize(800, 600);

    workingImage = greyOf(m_picture);
    // The smaller ratio shows the whole picture below the button row. A picture 1600 pixels wide
    // gets 0.5 from its width, or less if its height needs it.
    const double fit = m_picture.isNull() ? 0
                                          : std::min(800.0 / m_picture.width(),
                                                     double(600 - rowHeight) / m_picture.height());
    // Scale 1 replaces the 0 of a null picture, since toPicture and brush divide by it.
    m_scale = fit > 0 ? fit : 1;
}

unsigned KCreateModel::nextModelNumber()
{
    return modelNumber;
}

void KCreateModel::setTool(int tool)
{
    // Goes through the tab bar, whose signal sets m_tool, so the visible tab and the active tool
    // stay the same.
    m_tabs->setCurrentIndex(tool);
}

QPoint KCreateModel::toPicture(const QPoint &window) const
{
    const int x = int((window.x() - m_offset.x()) / m_scale);
    const int y = int((window.y() - m_offset.y()) / m_scale);
    // The upper limit is the size itself, one past the last pixel, which suits extractOutline as
    // it takes right and bottom as exclusive. With 640 columns, offset 100 and scale 2, window x
    // 300 gives 100, while 1500 gives 700 and is held at 640.
    return QPoint(std::clamp(x, 0, workingImage.cols), std::clamp(y, 0, workingImage.rows));
}

QPoint KCreateModel::toWindow(const QPoint &picture) const
{
    return QPoint(int(picture.x() * m_scale + m_offset.x()), int(picture.y() * m_scale + m_offset.y()));
}

void KCreateModel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_buttonHeld = true;
        const QPoint p = toPicture(event->pos());
        if (m_tool == Box)
            m_box = QRect(p, p);
    } else if (event->button() == Qt::RightButton) {
        // The pressed point moves to the window's centre.
        m_offset += QPoint(int(width() * 0.5 - event->pos().x()), int(height() * 0.5 - event->pos().y()));
    }
    update();
}

void KCreateModel::mouseMoveEvent(QMouseEvent *event)
{
    // Kept without a button too, because paintEvent draws the brush square and the cross lines at
    // this place.
    m_lastMouse = event->pos();
    if (m_buttonHeld) {
        const QPoint p = toPicture(event->pos());
        if (m_tool == Box)
            m_box.setBottomRight(p);
        else if (m_tool == Erase)
            brush(m_outline, m_erased, p);
        else if (m_tool == Restore)
            brush(m_erased, m_outline, p);
    }
    update();
}

void KCreateModel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_buttonHeld = false;
    // A new box discards earlier brush work. Box and brush both recompute the identify point once
    // five outline points exist, so a point set by hand must come after them.
    if (m_tool == Box)
        extractOutline();
    else if (m_tool == Erase || m_tool == Restore)
        centreIdentifyPoint();
    else if (m_tool == Identify)
        m_identify = toPicture(event->pos());
    update();
}

void KCreateModel::brush(QPolygon &from, QPolygon &to, const QPoint &p) const
{
    // The brush keeps its size on the screen, so its reach in the picture depends on the zoom: at
    // scale 0.5 it is 15 / 0.5 = 30 pixels, and points up to 29 away are taken.
    const float r = float(brushHalf / m_scale);
    QPolygon kept;
    for (const QPoint &q : qAsConst(from)) {
        if (std::abs(float(q.x() - p.x())) < r && std::abs(float(q.y() - p.y())) < r)
            to << q;
        else
            kept << q;
    }
    from = kept;
}

void KCreateModel::frame(const QRect &box)
{
    m_box = box;
    extractOutline();
    update();
}

void KCreateModel::extractOutline()
{
    // Cleared before the checks, so a box that is too small or a mere click leaves no outline.
    m_outline.clear();
    m_erased.clear();
    // A drag upwards or to the left gives negative sizes; this puts the corners in order.
    m_box = m_box.normalized();
    const int left = m_box.left();
    const int top = m_box.top();
    const int right = m_box.right();
    const int bottom = m_box.bottom();
    // The width counts both corners, so a box from 100 to 110 is 11 wide and just passes.
    if (workingImage.empty() || m_box.width() <= 10 || m_box.height() <= 10)
        return;
    const cv::Rect cut(left, top, std::min(right, workingImage.cols) - left, std::min(bottom, workingImage.rows) - top);
    // Corners from toPicture lie within the picture, but a box given to frame may not, and OpenCV
    // throws on a cut outside the image.
    if (cut.x < 0 || cut.y < 0 || cut.width <= 0 || cut.height <= 0)
        return;
    cv::Mat blurred, binary;
    cv::blur(workingImage(cut), blurred, cv::Size(7, 7), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
    // Otsu's method picks the threshold from the grey values of the cut and ignores the 0 given
    // here, so the outline depends on what the box contains.
    cv::threshold(blurred, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    std::vector<std::vector<cv::Point>> contours;
    // Holes are listed as well as outer edges, and each edge pixel is kept, so the brush can
    // remove single points. The offset turns cut coordinates into picture ones: with the box at
    // 100, 50 the pixel 3, 4 becomes 103, 54.
    cv::findContours(binary, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE, cv::Point(left, top));
    // Points on the box's border or next to it belong to the box, not to the mark.
    for (const auto &contour : contours) {
        for (const cv::Point &p : contour) {
            // With left 100 and right 140, x is kept from 102 to 138.
            if (left + 1 < p.x && p.x < right - 1 && top + 1 < p.y && p.y < bottom - 1)
                m_outline << QPoint(p.x, p.y);
        }
    }
    centreIdentifyPoint();
}

void KCreateModel::centreIdentifyPoint()
{
    // An ellipse fit needs at least five points and throws on fewer; the identify point then stays
    // where it was.
    if (m_outline.size() < 5)
        return;
    std::vector<cv::Point> points;
    points.reserve(size_t(m_outline.size()));
    for (const QPoint &p : qAsConst(m_outline))
        points.emplace_back(p.x(), p.y());
    const cv::RotatedRect ellipse = cv::fitEllipse(points);
    m_identify = QPoint(int(ellipse.center.x), int(ellipse.center.y));
}

void KCreateModel::wheelEvent(QWheelEvent *event)
{
    const QPointF at = event->position();
    // Taken with the old scale, then used to correct the offset. With offset 0, scale 1 and the
    // cursor at 200, the point moves to 220 at scale 1.1, so the offset becomes -20.
    const QPoint p = toPicture(at.toPoint());
    m_scale = event->angleDelta().y() > 0 ? m_scale * 1.1 : m_scale / 1.1;
    m_scale = std::clamp(m_scale, minScale, maxScale);
    // The picture point under the cursor stays there.
    m_offset.rx() += int(at.x()) - int(p.x() * m_scale + m_offset.x());
    m_offset.ry() += int(at.y()) - int(p.y() * m_scale + m_offset.y());
    update();
}

bool KCreateModel::save()
{
    if (m_outline.isEmpty()) {
        KOperatorNotice::current()->informationBox(QString(), QStringLiteral("没有轮廓"));
        return false;
    }
    // Works on a copy, so the window's outline stays in place for another try when storing is
    // declined or fails.
    QPolygon points = m_outline;
    // Added before the shift, so it counts for the smallest x and y: with outline points from x
    // 120 and the identify point at 110, 110 becomes 0.
    points << m_identify;
    points.translate(-points.boundingRect().topLeft());
    if (!KContourView::ins()->storeModel(points, QStringLiteral("custom%1").arg(modelNumber)))
        return false;
    ++modelNumber;
    // Emptied before close, as closeEvent would otherwise ask whether to give up a model that has
    // just been stored.
    m_outline.clear();
    close();
    return true;
}

void KCreateModel::closeEvent(QCloseEvent *event)
{
    if (!m_outline.isEmpty()
        && KOperatorNotice::current()->questionBox(QString(), QStringLiteral("确定放弃创建吗"),
                                                   QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes) {
        // Ignoring the event keeps the window open with its outline unchanged.
        event->ignore();
        return;
    }
    event->accept();
}

void KCreateModel::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QRectF(m_offset, QSizeF(m_picture.size()) * m_scale), m_picture);

    painter.setPen(Qt::blue);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(toWindow(m_box.topLeft()), toWindow(m_box.bottomRight())));

    // The dots are sized in window pixels and so stay visible at small scales.
    const auto dots = [&](const QPolygon &points, const QColor &colour) {
        for (const QPoint &p : points) {
            const QPoint w = toWindow(p);
            painter.fillRect(w.x() - 1, w.y() - 1, 3, 3, colour);
        }
    };
    dots(m_outline, Qt::green);
    dots(m_erased, Qt::cyan);

    const QPoint c = toWindow(m_identify);
    painter.setPen(Qt::red);
    painter.drawLine(c.x(), c.y() - m_crossHalf, c.x(), c.y() + m_crossHalf);
    painter.drawLine(c.x() - m_crossHalf, c.y(), c.x() + m_crossHalf, c.y());

    // Drawn in window pixels, this square matches the reach that brush computes with the scale.
    const QRect brushMark(m_lastMouse.x() - brushHalf, m_lastMouse.y() - brushHalf, 2 * brushHalf, 2 * brushHalf);
    if (m_tool == Erase) {
        painter.setPen(Qt::cyan);
        painter.drawRect(brushMark);
    } else if (m_tool == Restore) {
        painter.setPen(Qt::green);
        painter.drawRect(brushMark);
    } else if (m_tool == Identify) {
        painter.setPen(Qt::red);
        painter.drawLine(m_lastMouse.x(), 0, m_lastMouse.x(), height());
        painter.drawLine(0, m_lastMouse.y(), width(), m_lastMouse.y());
    }
}
