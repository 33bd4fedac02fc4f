#pragma once

// Inner working of the vision library, shared by its classes; not part of
// the interface the program uses.

#include "platform/hexsight/hsmodel.h"
#include "platform/hexsight/hsscene.h"

#include <opencv2/core.hpp>

#include <memory>
#include <string>
#include <vector>

struct HSModelAccess;

namespace hsengine {

// Edges of a grey image inside an area: sub-pixel edge points with gradient
// direction and magnitude, chained into paths (longest first).
struct EdgeSet
{
    std::vector<HSEdgel> edgels;
    std::vector<HSEdgePath> paths;
};

// Gradient threshold (grey levels per pixel) for a contrast mode on an image:
// a share of the strong edges' contrast, never below the noise.
double contrastThreshold(const cv::Mat& grey, int mode, double fixedThreshold);

// The edge pixels of a whole image with their sub-pixel edge points; index
// holds each edge pixel's edgel number (-1 elsewhere).
struct EdgeMap
{
    cv::Mat edges; // CV_8U, 255 on edge pixels
    cv::Mat index; // CV_32S
    std::vector<HSEdgel> edgels;
};
EdgeMap edgeMap(const cv::Mat& grey, double threshold);

// Edge points inside an area, chained into paths, longest path first.
EdgeSet extractEdges(const cv::Mat& grey, const cv::Rect& area, double threshold);

// Direction difference in degrees folded into 0..180.
double angleDifference(double a, double b);

// Model database files: every model of a locator with its picture, edges,
// origin, reference points and settings.
bool writeModelDatabase(const std::string& path, const std::vector<const HSModel*>& models, bool withPictures,
                        std::string& error);
bool readModelDatabase(const std::string& path, std::vector<std::unique_ptr<HSModel>>& models, std::string& error);

} // namespace hsengine

// Reaches a model's private state for the engine.
struct HSModelAccess
{
    struct Data
    {
        int top = 0, right = 0, bottom = 0, left = 0;
        double originX = 0, originY = 0, originRotation = 0;
        bool automaticLevels = true;
        int outlineLevel = 4;
        int detailLevel = 1;
        int featureSelection = HSModel::FeaturesNormal;
        int contrastMode = HSModel::ContrastNormal;
        int contrastThreshold = 20;
        std::vector<cv::Point2d> references;
        bool built = false;
        int version = 0; // counts changes of the edges and origin, for the locator's caches
    };
    static Data& data(HSModel& model);
    static const Data& data(const HSModel& model);
};
