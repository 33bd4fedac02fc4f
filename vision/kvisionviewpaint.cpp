// What the vision view paints, its view transform and the three-point circle tool.
#include "vision/kvisionview.h"
#include "vision/hexsight/kadapterhs.h"
#include "vision/visionframes.h"

#include "motion/kmotionmanager.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include <opencv2/core/types.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Zooming in and then out about the same point multiplies and divides by this factor, which
// restores the view unless a limit below was hit.
constexpr double zoomStep = 1.1;
// These limits hold for zoomTo only; fitAll sets its scale without them.
constexpr double leastScale = 0.1;
constexpr double largestScale = 100;
// px: the scale fitAll starts from before it knows the item's size.
constexpr double fitFallbackWidth = 600;

// A solid pen of width n with square caps and bevel joins.
QPen widthPen(const QColor &colour, int width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

void drawLabel(QPainter *painter, const QPointF &at, const QString &text, const QColor &colour)
{
    QFont font(QStringLiteral("Arial"), 12, QFont::Bold, true);
    painter->setFont(font);
    painter->setPen(QPen(QBrush(colour), 2));
    painter->drawText(at, text);
}

// The corners of a square of side centred on centre (world) and turned by degrees.
std::array<QPointF, 4> squareCorners(const QPointF &centre, double side, double degrees)
{
    cv::Point2f corners[4];
    cv::RotatedRect(cv::Point2f(float(centre.x()), float(centre.y())), cv::Size2f(float(side), float(side)),
                    float(degrees))
        .points(corners);
    std::array<QPointF, 4> out;
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = QPointF(corners[i].x, corners[i].y);
    return out;
}

// Corner 0 to 2 and 1 to 3, each through map.
template<typename Map> void drawDiagonals(QPainter *painter, const std::array<QPointF, 4> &corners, Map map)
{
    painter->drawLine(map(corners[0]), map(corners[2]));
    painter->drawLine(map(corners[1]), map(corners[3]));
}

QString fixed(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

// World y points up and screen y down, so image row 3 is world y -3. With scale 2 and offset (10,
// 20), world (5, -3) lands on (20, 26).
QPointF KVisionView::worldToScreen(QPointF pt) const
{
    const double s = m_viewScale.load();
    return QPointF(s * pt.x() + m_viewOffsetX.load(), m_viewOffsetY.load() - s * pt.y());
}

// Exact inverse of worldToScreen: with scale 2 and offset (10, 20), screen (20, 26) gives back (5,
// -3). The scale must not be zero.
QPointF KVisionView::screenToWorld(QPointF pt) const
{
    const double s = m_viewScale.load();
    return QPointF((pt.x() - m_viewOffsetX.load()) / s, (m_viewOffsetY.load() - pt.y()) / s);
}

// Moves the offset so that the world point under ref stays there. From scale 1 and offset (0, 0),
// doubling about (100, 50) gives offset (-100, -50), and world (100, -50) is still drawn at (100,
// 50).
void KVisionView::zoomTo(double scale, QPointF ref)
{
    const double s = m_viewScale.load();
    // Clamped before the offsets are worked out: at a limit next equals s, so the picture does not
    // creep while the user keeps zooming.
    const double next = std::clamp(scale, leastScale, largestScale);
    m_viewOffsetX = ref.x() - (ref.x() - m_viewOffsetX.load()) * next / s;
    m_viewOffsetY = ref.y() + (m_viewOffsetY.load() - ref.y()) * next / s;
    m_viewScale = next;
}

void KVisionView::zoomIn(QPointF ref)
{
    zoomTo(m_viewScale.load() * zoomStep, ref);
}

void KVisionView::zoomOut(QPointF ref)
{
    zoomTo(m_viewScale.load() / zoomStep, ref);
}

// The offset is in screen pixels, so it is added unscaled and without flipping y.
void KVisionView::pan(QPointF offset)
{
    m_viewOffsetX = m_viewOffsetX.load() + offset.x();
    m_viewOffsetY = m_viewOffsetY.load() + offset.y();
}

// Puts the picture's top left corner on the item's and takes the smaller ratio so that both sides
// fit: a 1600 x 1000 frame in an 800 x 600 item gives min(0.5, 0.6) = 0.5. While the item has no
// size the ratio is 0 and the fallback scale stays.
void KVisionView::fitAll()
{
    m_viewOffsetX = 0;
    m_viewOffsetY = 0;
    m_viewScale = fitFallbackWidth / imgWidth();
    const double f = std::min(width() / imgWidth(), height() / imgHeight());
    if (f > 0)
        m_viewScale = f;
}

std::array<QPointF, 3> KVisionView::circlePoints() const
{
    settingsstore::Lock lock(m_circleMutex);
    return m_circlePoints;
}

QString KVisionView::informationText() const
{
    settingsstore::Lock lock(m_infoMutex);
    return m_informationText;
}

// Stores pick stat (1 to 3) and, on the third, fits the circle through all three. Without a
// picture nothing is stored and listenState goes to 1. The first two picks leave listenState as it
// is.
void KVisionView::detectStatus(int stat, QPointF pt)
{
    if (cameraImage(cameraIndex()).isNull()) {
        set_listenState(1);
        return;
    }
    // Painting shows the circle only for a radius above 0, so each new pick hides the former one.
    set_genCirRadius(0);
    std::array<QPointF, 3> p;
    {
        settingsstore::Lock lock(m_circleMutex);
        if (stat < 1 || stat > 3)
            return;
        m_circlePoints[size_t(stat - 1)] = pt;
        if (stat != 3)
            return;
        // Copied so that the fit and the setters below run without m_circleMutex; a receiver of
        // their change signals may then call circlePoints without blocking.
        p = m_circlePoints;
    }
    // A point at exactly (0, 0) is one not picked.
    for (const QPointF &q : p) {
        if (q.isNull())
            return;
    }
    const double x1 = p[0].x(), y1 = p[0].y(), x2 = p[1].x(), y2 = p[1].y(), x3 = p[2].x(), y3 = p[2].y();
    // Twice the signed area of the triangle of the picks. It is near zero when they lie on a line
    // or two coincide; no circle exists then and the radius stays 0.
    const double d = (x1 - x2) * (y1 - y3) - (x1 - x3) * (y1 - y2);
    if (std::abs(d) >= 1e-10) {
        const double m = x1 * x1 + y1 * y1;
        // Subtracting the circle equations of two picks leaves a linear equation in the centre,
        // (x1 - x2) cx + (y1 - y2) cy = a, and likewise b for the third; Cramer's rule solves the
        // pair. Picks (2, 0), (0, 2) and (4, 2) give d = -8, a = 0, b = -8, so centre (2, 2) and
        // radius 2.
        const double a = (m - x2 * x2 - y2 * y2) / 2;
        const double b = (m - x3 * x3 - y3 * y3) / 2;
        const double cx = ((y1 - y3) * a - (y1 - y2) * b) / d;
        const double cy = ((x1 - x2) * b - (x1 - x3) * a) / d;
        const float dx = float(cx - x1), dy = float(cy - y1);
        const double r = std::sqrt(dx * dx + dy * dy);
        set_genCirRadius(r);
        // Starts equal to the fitted radius, but painting draws the circle from adjustRadius and
        // the cross from genCirRadius.
        set_adjustRadius(r);
        set_cirCenter(QPointF(cx, cy));
    }
    // Reached without a circle too, when the picks were on a line.
    set_listenState(0);
}

// Forgets the picks and the fitted circle. When no point is picked it returns early and leaves
// listenState and the circle values untouched.
void KVisionView::drawBackAll()
{
    {
        settingsstore::Lock lock(m_circleMutex);
        if (std::all_of(m_circlePoints.begin(), m_circlePoints.end(), [](const QPointF &q) { return q.isNull(); }))
            return;
        m_circlePoints.fill(QPointF());
    }
    set_listenState(1);
    set_genCirRadius(0);
    set_adjustRadius(0);
    set_cirCenter(QPointF());
}

void KVisionView::paint(QPainter *painter)
{
    paintView(painter, QSizeF(width(), height()));
}

void KVisionView::paintView(QPainter *painter, const QSizeF &size)
{
    // A recognition that holds the result right now leaves the one before on screen.
    {
        // Only tries the lock, so painting does not wait for a recognition. The painters below
        // read m_shown alone, so all marks of one paint come from the same result.
        std::unique_lock<settingsstore::Mutex> lock(resultMutex, std::try_to_lock);
        if (lock.owns_lock()) {
            m_shown.point = resultPoint;
            m_shown.size = resultSize;
            m_shown.scale = resultScale;
            m_shown.angle = resultAngle;
            m_shown.refPoints = resultRefPoints;
            m_shown.edgeLine = resultEdgeLine;
        }
    }
    painter->save();
    if (showAllCamera())
        paintAllCameras(painter, size);
    else
        paintSingleCamera(painter, size);
    painter->restore();
}

// Shows the four cameras as quarters of the item, 0 and 1 on top, 2 and 3 below, then the current
// camera's mark in its own quarter. The view's zoom and offset play no part here.
void KVisionView::paintAllCameras(QPainter *painter, const QSizeF &size)
{
    const double w = size.width(), h = size.height();
    const QPointF origins[4] = {{0, 0}, {w / 2, 0}, {0, h / 2}, {w / 2, h / 2}};
    {
        settingsstore::Lock lock(imageMutex);
        for (int i = 0; i < 4; ++i) {
            if (!cameraImages[size_t(i)].isNull())
                painter->drawImage(QRectF(origins[i], QSizeF(w / 2, h / 2)), cameraImages[size_t(i)]);
        }
    }
    painter->setPen(QColor(Qt::magenta));
    painter->drawLine(QPointF(0, h / 2), QPointF(w, h / 2));
    painter->drawLine(QPointF(w / 2, 0), QPointF(w / 2, h));
    const RecognitionResult &r = m_shown;
    if (r.size < 1)
        return;
    const int index = cameraIndex();
    const QPointF origin = index >= 0 && index < 4 ? origins[index] : QPointF();
    // Screen pixels per image pixel inside a quarter, separate for each axis because the frame is
    // stretched to fill it. With an 800 wide item and a 1600 wide frame kx is 0.25, so column 400
    // is drawn 100 into the quarter.
    const double kx = (w / 2) / imgWidth(), ky = (h / 2) / imgHeight();
    painter->setPen(QColor(Qt::green));
    painter->setBrush(Qt::NoBrush);
    const double radius = kx * r.size / 2;
    painter->drawEllipse(origin + QPointF(kx * r.point.x(), ky * r.point.y()), radius, radius);
    // The row is negated to build the corners with y up, and the map negates it back, so a
    // positive angle turns counter-clockwise on screen. Adding 45 makes the cross upright at angle
    // 0.
    drawDiagonals(painter, squareCorners(QPointF(r.point.x(), -r.point.y()), r.size, r.angle + 45),
                  [&](const QPointF &c) { return origin + QPointF(kx * c.x(), -ky * c.y()); });
}

// Draws in layers, later ones on top: frame, cross-hair and ruler, search range, overlay paths,
// recognition result, circle tool and labels. Positions go from image pixels to world (x, -row)
// and through worldToScreen, so they follow zoom and pan.
void KVisionView::paintSingleCamera(QPainter *painter, const QSizeF &size)
{
    const double s = m_viewScale.load();
    const QPointF offset = viewOffset();
    const int w = imgWidth(), h = imgHeight();
    const double ppm = pixelsPerMM();
    const int index = cameraIndex();
    const auto toScreen = [this](const QPointF &world) { return worldToScreen(world); };
    const RecognitionResult &r = m_shown;
    painter->setBrush(Qt::NoBrush);

    // Remembered for the end of the function, where the picks are drawn only over a picture.
    bool picture = false;
    if (index >= 0 && index < 4) {
        settingsstore::Lock lock(imageMutex);
        const QImage &image = cameraImages[size_t(index)];
        picture = !image.isNull();
        if (picture)
            painter->drawImage(QRectF(offset.x(), offset.y(), w * s, h * s), image);
    }

    // Cross-hair through the picture centre, reaching beyond the picture.
    painter->setPen(QColor(Qt::red));
    const QPointF c(offset.x() + s * w / 2, offset.y() + s * h / 2);
    const double d = s * w;
    painter->drawLine(c - QPointF(0, d), c + QPointF(0, d));
    painter->drawLine(c - QPointF(d, 0), c + QPointF(d, 0));
    if (hasRuler()) {
        // Ticks every 0.1 mm, longer each mm; none when they would not be a pixel apart.
        const int t = int(ppm * 0.1 * s);
        if (t > 0) {
            // Ticks off the item are not drawn: at large zooms they would be millions.
            const double reach = std::min(d, std::max({c.x(), size.width() - c.x(), c.y(), size.height() - c.y()}));
            for (int k = 1; double(k) * t < reach; ++k) {
                const double step = double(k) * t;
                // Every tenth tick is a full mm. Lengths are screen pixels and do not grow with
                // the zoom.
                const double len = k % 10 == 0 ? 20 : 10;
                for (const double sign : {1.0, -1.0}) {
                    painter->drawLine(QPointF(c.x(), c.y() + sign * step), QPointF(c.x() + len, c.y() + sign * step));
                    painter->drawLine(QPointF(c.x() + sign * step, c.y()), QPointF(c.x() + sign * step, c.y() - len));
                }
            }
        }
    }

    painter->setPen(QColor(Qt::blue));
    // rangeW and rangeH are fractions of the frame: 0.5 covers half its width, centred on the
    // cross-hair.
    const QSizeF range(w * s * rangeW(), h * s * rangeH());
    painter->drawRect(QRectF(c - QPointF(range.width() / 2, range.height() / 2), range));

    QList<QPolygonF> paths;
    {
        settingsstore::Lock lock(m_overlayMutex);
        // Copied so that m_overlayMutex is free again before the paths are mapped and drawn.
        paths = m_overlayPaths;
    }
    if (!paths.isEmpty()) {
        KMotionManager *motion = KMotionManager::ins();
        const double cameraX = motion->currentX() + offsetX(), cameraY = motion->currentY() + offsetY(); // mm
        painter->setPen(QColor(Qt::green));
        for (const QPolygonF &path : paths) {
            QPolygonF screen;
            screen.reserve(path.size());
            for (const QPointF &p : path) {
                // From machine mm to world pixels, with the camera position at the middle of the
                // frame, world (w / 2, -h / 2). For a 1600 wide frame at 100 pixels per mm, a
                // point 1 mm right of the camera gives (1 + 8) * 100 = 900, which is 100 right of
                // the middle at 800.
                const QPointF world((p.x() - cameraX + w / ppm / 2) * ppm, (p.y() - cameraY - h / ppm / 2) * ppm);
                screen << worldToScreen(world);
            }
            painter->drawPolyline(screen);
        }
    }

    const int type = typeIndex();
    const bool threePoint = enableThreePoinToCircle();
    // Type 3 shows neither label. The three-point tool suppresses only NG; a found mark still
    // shows OK.
    if (type != 3) {
        if (r.size < 1 && !threePoint)
            drawLabel(painter, QPointF(100, 20), tr("NG"), Qt::red);
        else if (r.size >= 1)
            drawLabel(painter, QPointF(100, 20), tr("OK"), Qt::green);
    }

    const QPointF resultWorld(r.point.x(), -r.point.y());
    // The mark is left out when cmRadius, converted from mm to pixels, exceeds maxRadius: 1.5 mm
    // at 100 pixels per mm is 150, too much for a limit of 140.
    if (r.size >= 1 && !(ppm * cmRadius() > maxRadius())) {
        painter->setPen(widthPen(Qt::green, 3));
        const double radius = s * r.size / 2;
        painter->drawEllipse(worldToScreen(resultWorld), radius, radius);
        painter->setPen(QColor(Qt::green));
        drawDiagonals(painter, squareCorners(resultWorld, r.size, r.angle + 45), toScreen);
    }

    if (hasRefPInResult()) {
        for (const QPointF &p : r.refPoints) {
            const QPointF world(p.x(), -p.y());
            painter->setPen(widthPen(Qt::green, 2));
            // The radius is 25 image pixels and grows with the zoom, while the pen width stays the
            // same.
            painter->drawEllipse(worldToScreen(world), 25 * s, 25 * s);
            painter->setPen(widthPen(Qt::magenta, 1));
            drawDiagonals(painter, squareCorners(world, 20, 0), toScreen);
        }
    }

    if (type == 6) {
        const auto &e = r.edgeLine;
        // An edge of all zeros means none was found; one end with both coordinates non-zero is
        // enough to draw it.
        if ((e[0] != 0 && e[1] != 0) || (e[2] != 0 && e[3] != 0)) {
            const QPointF a = worldToScreen(QPointF(e[0], -e[1])), b = worldToScreen(QPointF(e[2], -e[3]));
            painter->setPen(widthPen(Qt::red, 3));
            painter->drawLine(a, b);
            painter->setPen(QColor(Qt::green));
            painter->drawEllipse((a + b) / 2, 50 * s, 50 * s);
        }
    }

    const double circleRadius = genCirRadius();
    if (threePoint && circleRadius > 0) {
        const QPointF centre = cirCenter();
        painter->setPen(widthPen(Qt::green, 2));
        painter->drawEllipse(worldToScreen(centre), s * adjustRadius(), s * adjustRadius());
        painter->setPen(widthPen(Qt::green, 1));
        // The cross sits on whole world pixels, while the circle keeps the fractional centre.
        const QPointF whole(int(centre.x()), int(centre.y()));
        drawDiagonals(painter, squareCorners(whole, int(2 * circleRadius), 45), toScreen);
    }

    const int refresh = refreshIndex();
    if (refresh == 0)
        drawLabel(painter, QPointF(10, 20), tr("仅取图"), Qt::red);
    else if (refresh == 1)
        drawLabel(painter, QPointF(10, 20), tr("取图识别"), Qt::red);

    // A mark in column 0 or row 0 gets no information, just like no mark at all.
    if (showVisionInfo() && !threePoint && type != 3 && r.size > 0 && r.point.x() != 0 && r.point.y() != 0) {
        const int cx = r.point.x(), cy = r.point.y();
        // The text starts 80 right of and 20 below the mark on screen, whatever the zoom.
        const QPoint at(int(std::lround(s * cx + offset.x() + 80)), int(std::lround(offset.y() + s * cy + 20)));
        const double score = KAdapterHS::ins()->score(); // 0..1, of the last instance located
        // Score in percent, then the mark's distance from the frame centre in mm, x to the right
        // and y up. A score of 0.873 with the mark at (900, 500) in a 1600 x 1200 frame at 100
        // pixels per mm reads "87.30% |1.00,1.00".
        const QString first = fixed(score * 100) + QStringLiteral("% |") + fixed((cx - w * 0.5) / ppm) +
                              QStringLiteral(",") + fixed((h * 0.5 - cy) / ppm);
        {
            settingsstore::Lock lock(m_infoMutex);
            // Kept for informationText, which goes on returning this line while no overlay is
            // drawn.
            m_informationText = first;
        }
        drawLabel(painter, at - QPoint(0, 20), first, Qt::red);
        drawLabel(painter, at,
                  fixed(r.angle) + QStringLiteral("°,Size:") + fixed(r.size / ppm) + QStringLiteral("mm,Scale:") +
                      fixed(r.scale),
                  Qt::red);
        drawLabel(painter, at + QPoint(0, 20),
                  QStringLiteral("PT:") + fixed(grabTime()) + QStringLiteral("ms,RT:") + fixed(recognitionTime()) +
                      QStringLiteral("ms"),
                  Qt::red);
    }

    if (threePoint && picture) {
        const std::array<QPointF, 3> points = circlePoints();
        const bool anyPicked = std::any_of(points.begin(), points.end(), [](const QPointF &q) { return !q.isNull(); });
        // The picks show until a circle replaces them; three picks on a line leave the radius at
        // 0, so their crosses stay.
        if (anyPicked && !enableEditCircle() && circleRadius <= 0) {
            painter->setPen(widthPen(Qt::green, 2));
            for (const QPointF &p : points)
                drawDiagonals(painter, squareCorners(QPointF(int(p.x()), int(p.y())), 10, 0), toScreen);
        }
    }
}
