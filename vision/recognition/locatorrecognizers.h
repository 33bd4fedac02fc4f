#pragma once

#include "recognitionsettings.h"

#include <QPolygon>
#include <QPointF>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

namespace cv {
class Mat;
}

// The recognizers that work through the locator adapter and the line finder:
// circle, cross, user model, L-shaped corner and edge. They hand the locator
// the whole recognition image; the search range is the locator's tool.
// Angles are degrees, counter-clockwise on screen.

// What the locator forms remember between recognitions (touched only under
// the view's resultMutex): the sizes and corner the shape models were built
// for, and the pixel sizes of the current user model.
struct KLocatorCache
{
    int circleSize = -1; // px radius of the last circle build
    int crossSize = -1, crossRow = -1, crossCol = -1; // px of the last cross build
    int directionL = -1; // of the last corner build
    QString nameL; // the corner model's name, kept for the runs that follow
    int modelSize = 0; // px, larger side of the current user model, for model recognition
    int edgeModelSize = 0; // px, the same for edge recognition
};

// What the locator forms write beside point, size and angle; unset fields
// leave the view's values as they were.
struct KLocatorExtras
{
    std::optional<double> scale; // of the circle found
    std::optional<bool> hasRefPoints; // refPoints hold the points of this hit
    std::optional<QVector<QPointF>> refPoints; // px
    std::optional<std::array<double, 4>> edgeLine; // px, start x, y, end x, y
};

// The current user model as the contour store gives it: its name, whether
// it was painted since the last recognition, and then its outline (identify
// point last).
struct KCurrentModel
{
    QString name;
    bool updated = false;
    QPolygon outline; // filled only when updated
};

// A circle of radius trunc(cmRadius x pixelsPerMM) px; above maxRadius nothing
// is built nor found. Size: the found diameter.
void locateCircle(const cv::Mat &image, const KRecognitionSettings &settings, KLocatorCache &cache,
                  KRecognitionResult &result, KLocatorExtras &extras);
// A cross of crossSize with bars of crossRowWidth and crossColWidth (mm).
void locateCross(const cv::Mat &image, const KRecognitionSettings &settings, KLocatorCache &cache,
                 KRecognitionResult &result);
// The current user model; its reference points come with the hit.
void locateModel(const cv::Mat &image, const KRecognitionSettings &settings, KLocatorCache &cache,
                 const KCurrentModel &model, KRecognitionResult &result, KLocatorExtras &extras);
// The corner of directionL ("standardShapeL0/90/180/270").
void locateLShape(const cv::Mat &image, const KRecognitionSettings &settings, KLocatorCache &cache,
                  KRecognitionResult &result);
// The current user model and then the edge of the line finder's tool.
void locateEdge(const cv::Mat &image, const KRecognitionSettings &settings, KLocatorCache &cache,
                const KCurrentModel &model, KRecognitionResult &result, KLocatorExtras &extras);
