#pragma once

// A locator model: the edge points (with gradient direction) that a build
// finds inside the bounding area of the locator's input image, grouped into
// edge paths, plus the origin, its rotation and the reference points that
// every instance found carries along.
//
// Coordinates are pixels of the model's picture, x to the right, y downwards.
// Reference points are offsets from the origin in the same axes. Rotations
// are degrees, counter-clockwise on screen.
//
// A model belongs to its locator (HSLocator::AddModel) and stays valid until
// the locator's model database is replaced.

#include "platform/hexsight/hsimage.h"
#include "platform/hexsight/hsscene.h"

#include <memory>
#include <string>

class HSLocator;

class HSModel
{
public:
    // Feature selection: how densely the edge points are kept for matching.
    enum FeatureSelection { FeaturesFew = 0, FeaturesLess = 1, FeaturesNormal = 2, FeaturesMore = 3, FeaturesAll = 4 };
    // Contrast threshold of the edge detection.
    enum ContrastThresholdMode { ContrastLow = 0, ContrastNormal = 1, ContrastHigh = 2, ContrastFixed = 3 };

    explicit HSModel(const std::string& name = std::string());
    ~HSModel();
    HSModel(const HSModel& other);
    HSModel& operator=(const HSModel& other);

    const std::string& GetName() const;
    void SetName(const std::string& name);

    // Bounding area in pixels of the picture; Build looks only inside it.
    void SetBoundingAreaTop(int top);
    void SetBoundingAreaRight(int right);
    void SetBoundingAreaBottom(int bottom);
    void SetBoundingAreaLeft(int left);
    int GetBoundingAreaTop() const;
    int GetBoundingAreaRight() const;
    int GetBoundingAreaBottom() const;
    int GetBoundingAreaLeft() const;

    void SetOriginPositionX(double x);
    void SetOriginPositionY(double y);
    void SetOriginRotation(double degrees);
    double GetOriginPositionX() const;
    double GetOriginPositionY() const;
    double GetOriginRotation() const;

    // Pyramid levels: automatic picks them from the model's size; otherwise
    // the outline level (coarse search, 1..8) and the detail level (finest
    // level used to refine, 1..outline level).
    void SetAutomaticLevels(bool automatic);
    bool GetAutomaticLevels() const;
    void SetOutlineLevel(int level);
    int GetOutlineLevel() const;
    void SetDetailLevel(int level);
    int GetDetailLevel() const;

    void SetFeatureSelection(int selection); // FeatureSelection; others are refused
    int GetFeatureSelection() const;
    void SetContrastThresholdMode(int mode); // ContrastThresholdMode; others are refused
    int GetContrastThresholdMode() const;
    void SetContrastThreshold(int grey); // gradient threshold in the fixed mode, 1..255
    int GetContrastThreshold() const;

    // Offsets from the origin, in pixels.
    int AddReferencePoint(double dx, double dy); // returns its index
    int GetReferencePointCount() const;
    double GetReferencePointX(int index) const;
    double GetReferencePointY(int index) const;
    void RemoveReferencePoint(int index);
    void ClearReferencePoints();

    // Finds the edges inside the bounding area of the locator's input image
    // (or of the given image) and keeps the picture. False with an error
    // text when there is no picture or the area is empty or outside it; a
    // picture without edges builds a model with no edge path.
    bool Build();
    bool Build(const HSImage& picture);
    bool IsBuilt() const;
    // Cuts the picture down to the bounding area (with a small margin) and
    // moves the origin, area and edges with it; reference points keep their
    // offsets.
    void Crop();

    HSImage* GetImage(); // the model's picture; before a build, the locator's input image
    const HSImage* GetImage() const;
    HSScene* GetSceneOutline(); // the edge paths of the last build
    const HSScene* GetSceneOutline() const;
    int GetEdgePathCount() const;
    bool RemoveEdgePath(int path); // false when out of range
    int GetFeatureCount() const; // edge points used for matching

    const std::string& GetLastError() const;

private:
    friend class HSLocator;
    friend struct HSModelAccess;
    void SetOwner(HSLocator* locator);

    struct Impl;
    std::unique_ptr<Impl> d;
};
