#include "vision/recognition/locatorrecognizers.h"

#include "vision/hexsight/kadapterhs.h"
#include "vision/hexsight/klinefinderhs.h"

#include <QImage>
#include <QPainter>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The recognition image as an 8-bit grey picture of the same size, rows
// copied byte for byte; null when there is no image.
QImage greyPicture(const cv::Mat &image)
{
    if (image.empty() || image.type() != CV_8UC1)
        return QImage();
    QImage picture(image.cols, image.rows, QImage::Format_Grayscale8);
    for (int row = 0; row < image.rows; ++row)
        std::memcpy(picture.scanLine(row), image.ptr(row), size_t(image.cols));
    return picture;
}

// Loads model name and runs the adapter on picture with the view's tolerance
// and search range; 100 entries, all 0 when nothing was found.
std::vector<double> locate(const QImage &picture, const KRecognitionSettings &s, const QString &name)
{
    std::vector<double> result;
    KAdapterHS *adapter = KAdapterHS::ins();
    adapter->loadModel(name);
    adapter->execute(picture, 100 - s.tolerance, s.rangeW, s.rangeH, result);
    return result;
}

// The pose entries 0..2 of a locator or finder result.
void writePose(const std::vector<double> &r, KRecognitionResult &result)
{
    result.placeAt(cv::Point2d(r[0], r[1]));
    result.angle = r[2];
}

// px, the larger side of the outline's bounding box, identify point included.
int outlineSize(const QPolygon &outline)
{
    const QRect box = outline.boundingRect();
    return std::max(box.width(), box.height());
}

} // namespace

void locateCircle(const cv::Mat &image, const KRecognitionSettings &s, KLocatorCache &cache,
                  KRecognitionResult &result, KLocatorExtras &extras)
{
    const int f = int(s.cmRadius * s.pixelsPerMM); // px, the model circle's radius
    if (f > s.maxRadius) {
        result.size = 0;
        return;
    }
    if (f != cache.circleSize) {
        cache.circleSize = f;
        KAdapterHS::ins()->buildShapeModel(QStringLiteral("Circle"), KAdapterHS::Circle, f);
    }
    const QImage picture = greyPicture(image);
    if (picture.isNull()) {
        result.size = 0;
        return;
    }
    const std::vector<double> r = locate(picture, s, QStringLiteral("Circle"));
    writePose(r, result);
    extras.scale = r[3];
    result.size = int(2 * f * r[3]);
}

void locateCross(const cv::Mat &image, const KRecognitionSettings &s, KLocatorCache &cache,
                 KRecognitionResult &result)
{
    const int size = int(s.pixelsPerMM * s.crossSize); // px
    const int row = int(s.pixelsPerMM * s.crossRowWidth); // px, the horizontal bar's height
    const int col = int(s.pixelsPerMM * s.crossColWidth); // px, the vertical bar's width
    if (size < 10 || row < 2 || size <= row) {
        result.size = 0;
        return;
    }
    if (size != cache.crossSize || row != cache.crossRow || col != cache.crossCol) {
        cache.crossSize = size;
        cache.crossRow = row;
        cache.crossCol = col;
        // Two white bars on black with a tenth of the size as margin.
        const int side = int(size * 1.2);
        QImage drawing(side, side, QImage::Format_RGB32);
        drawing.fill(Qt::black);
        const int m = size / 10;
        const QRect horizontal(m, m + (size - row) / 2, size, row), vertical(m + (size - col) / 2, m, col, size);
        {
            QPainter painter(&drawing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawRect(horizontal);
            painter.drawRect(vertical);
        }
        // The origin is where the bars cross, in the locator's pixel centres
        // (half a pixel less than the painter's pixel corners).
        const double centreX = vertical.x() + vertical.width() * 0.5 - 0.5;
        const double centreY = horizontal.y() + horizontal.height() * 0.5 - 0.5;
        KAdapterHS::ins()->buildImageModel(drawing.convertToFormat(QImage::Format_Grayscale8), QStringLiteral("Cross"),
                                           centreX, centreY, QRectF(0, 0, side, side));
    }
    const QImage picture = greyPicture(image);
    if (picture.isNull()) {
        result.size = 0;
        return;
    }
    const std::vector<double> r = locate(picture, s, QStringLiteral("Cross"));
    writePose(r, result);
    result.size = int(size * r[3]);
}

void locateModel(const cv::Mat &image, const KRecognitionSettings &s, KLocatorCache &cache,
                 const KCurrentModel &model, KRecognitionResult &result, KLocatorExtras &extras)
{
    if (model.updated)
        cache.modelSize = outlineSize(model.outline);
    const QImage picture = greyPicture(image);
    if (picture.isNull()) {
        result.size = 0;
        return;
    }
    const std::vector<double> r = locate(picture, s, model.name);
    writePose(r, result);
    result.size = int(cache.modelSize * r[3]);
    const int count = int(r[4]);
    if (count == 0) {
        extras.hasRefPoints = false;
        return;
    }
    QVector<QPointF> points;
    for (int i = 0; i < count; ++i)
        points << QPointF(r[size_t(5 + 2 * i)], r[size_t(6 + 2 * i)]);
    extras.refPoints = points;
    extras.hasRefPoints = true;
}

void locateLShape(const cv::Mat &image, const KRecognitionSettings &s, KLocatorCache &cache,
                  KRecognitionResult &result)
{
    if (s.directionL != cache.directionL) {
        cache.directionL = s.directionL;
        static const char *const names[4] = {"standardShapeL0", "standardShapeL90", "standardShapeL180",
                                             "standardShapeL270"};
        // Any direction but 0, 1 and 2 is the 270 degree corner.
        const int direction = s.directionL >= 0 && s.directionL <= 2 ? s.directionL : 3;
        cache.nameL = QString::fromLatin1(names[direction]);
        KAdapterHS::ins()->buildLModel(cache.nameL, direction);
    }
    const QImage picture = greyPicture(image);
    if (picture.isNull()) {
        result.size = 0;
        return;
    }
    const std::vector<double> r = locate(picture, s, cache.nameL);
    writePose(r, result);
    result.size = int(r[3] * s.pixelsPerMM);
}

void locateEdge(const cv::Mat &image, const KRecognitionSettings &s, KLocatorCache &cache,
                const KCurrentModel &model, KRecognitionResult &result, KLocatorExtras &extras)
{
    if (model.updated)
        cache.edgeModelSize = outlineSize(model.outline);
    const QImage picture = greyPicture(image);
    const QString path = KAdapterHS::modelPath(model.name);
    if (picture.isNull() || path.isEmpty()) {
        result.size = 0;
        return;
    }
    std::vector<double> r;
    KLineFinderHS::ins()->find(path, picture, 100 - s.tolerance, s.rangeW, s.rangeH, r);
    // A NaN start counts as a line, as the finder reports it.
    if (r.size() < 8 || r[4] == 0) {
        result.size = 0;
        return;
    }
    writePose(r, result);
    result.size = int(cache.edgeModelSize * r[3]);
    extras.edgeLine = std::array<double, 4> {{r[4], r[5], r[6], r[7]}};
}
