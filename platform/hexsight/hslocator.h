#pragma once

// The locator: finds instances of its models in the input grey image of the
// database it is bound to. The search runs on an image pyramid: chamfer
// matching of the model's edge points against the distance transform of the
// image's edges over the rotation and scale ranges (or their nominal
// values), then iterative closest point refinement at full resolution.
//
// Poses are the model origin's position in image pixels (x right, y down),
// rotation in degrees (a model turned counter-clockwise on screen reads
// positive) and scale factor. The match quality of an instance is the share
// of the model's edge points that have an image edge within 1.5 pixels with a
// like gradient direction.
//
// Model databases are files in our own format (OpenCV's FileStorage), read
// back by LoadModelDatabase and by HSDatabase::Load.

#include "platform/hexsight/hsdatabase.h"
#include "platform/hexsight/hsmodel.h"

#include <memory>
#include <string>

class HSLocator
{
public:
    enum ContrastPolarity { Normal = 0, Reverse = 1, NormalAndReverse = 2, DontCare = 3 };

    HSLocator();
    ~HSLocator();
    HSLocator(const HSLocator&) = delete;
    HSLocator& operator=(const HSLocator&) = delete;

    // Binding and the names of the input and output entities.
    void SetDatabase(HSDatabaseHandle database, int index);
    HSDatabaseHandle GetDatabase() const;
    void SetInputGreyScaleImage(const std::string& name);
    void SetInputGreyScaleImageView(const std::string& name);
    std::string GetInputGreyScaleImage() const;
    std::string GetInputGreyScaleImageView() const;
    void SetOutputModelView(const std::string& name);
    void SetOutputModelEnabled(bool enabled);
    void SetOutputInstanceScene(const std::string& name);
    void SetOutputInstanceSceneView(const std::string& name);
    void SetOutputInstanceSceneEnabled(bool enabled);
    std::string GetOutputModelView() const;
    bool GetOutputModelEnabled() const;
    std::string GetOutputInstanceScene() const;
    std::string GetOutputInstanceSceneView() const;
    bool GetOutputInstanceSceneEnabled() const;

    // Units and coordinates: lengths are pixels and angles degrees whatever
    // is set; the values are kept for the callers that read them back.
    void SetUnitsLength(int units);
    void SetUnitsOrientation(int units);
    void SetCoordinateSystem(int system);
    int GetUnitsLength() const;
    int GetUnitsOrientation() const;
    int GetCoordinateSystem() const;

    // Search ranges.
    void SetMinimumRotation(double degrees);
    void SetMaximumRotation(double degrees);
    void SetNominalRotationEnabled(bool enabled);
    void SetNominalRotation(double degrees);
    double GetMinimumRotation() const;
    double GetMaximumRotation() const;
    bool GetNominalRotationEnabled() const;
    double GetNominalRotation() const;
    void SetMinimumScaleFactor(double scale);
    void SetMaximumScaleFactor(double scale);
    void SetNominalScaleFactorEnabled(bool enabled);
    void SetNominalScaleFactor(double scale);
    double GetMinimumScaleFactor() const;
    double GetMaximumScaleFactor() const;
    bool GetNominalScaleFactorEnabled() const;
    double GetNominalScaleFactor() const;
    // Ranges the models are prepared for; kept and read back only.
    void SetModelBasedMinimumScaleFactor(double scale);
    void SetModelBasedMaximumScaleFactor(double scale);
    void SetModelBasedMinimumRotation(double degrees);
    void SetModelBasedMaximumRotation(double degrees);
    double GetModelBasedMinimumScaleFactor() const;
    double GetModelBasedMaximumScaleFactor() const;
    double GetModelBasedMinimumRotation() const;
    double GetModelBasedMaximumRotation() const;

    // Acceptance.
    void SetContrastPolarity(int polarity); // ContrastPolarity; others are ignored
    int GetContrastPolarity() const;
    void SetMinimumModelPercentage(double percent); // 0..100
    double GetMinimumModelPercentage() const;
    void SetMinimumRequiredFeatures(int count); // edge points a model needs to be searched for
    int GetMinimumRequiredFeatures() const;
    void SetMaximumInstanceCountEnabled(bool enabled);
    void SetMaximumInstanceCount(int count);
    bool GetMaximumInstanceCountEnabled() const;
    int GetMaximumInstanceCount() const;
    void SetModelDisambiguationEnabled(bool enabled);
    bool GetModelDisambiguationEnabled() const;
    void SetUseDefaultConformityTolerance(bool enabled);
    void SetConformityToleranceRangeEnabled(bool enabled);
    void SetConformityTolerance(double pixels);
    bool GetUseDefaultConformityTolerance() const;
    bool GetConformityToleranceRangeEnabled() const;
    double GetConformityTolerance() const; // 1.5 px by default

    // Effort, 0..10: the recognition level sets how finely the coarse search
    // samples poses, the positioning level how long the refinement runs.
    void SetPositioningLevel(int level);
    void SetRecognitionLevel(int level);
    int GetPositioningLevel() const;
    int GetRecognitionLevel() const;
    void SetSearchBasedOnOutlineLevelOnly(bool enabled);
    bool GetSearchBasedOnOutlineLevelOnly() const;

    // The search is bounded by its work (coarse distance cells summed over
    // the poses it tries), so that it finds the same on any machine under any
    // load; a search that reaches the limit returns the instances accepted so
    // far. The timeout only guards against a search that runs many times past
    // it in its own processor time; Execute reports the time taken.
    void SetWorkLimit(long long cells);
    long long GetWorkLimit() const;
    long long GetWork() const; // the last run's
    void SetTimeoutEnabled(bool enabled);
    void SetTimeout(int milliseconds);
    bool GetTimeoutEnabled() const;
    int GetTimeout() const;

    // Tool area: a rectangle centred on the position; an instance's origin
    // must lie inside it unless the entire image is used.
    void SetToolUseEntireImage(bool enabled);
    void SetToolPositionX(double x);
    void SetToolPositionY(double y);
    void SetToolWidth(double width);
    void SetToolHeight(double height);
    void SetToolRotation(double degrees);
    bool GetToolUseEntireImage() const;
    double GetToolPositionX() const;
    double GetToolPositionY() const;
    double GetToolWidth() const;
    double GetToolHeight() const;
    double GetToolRotation() const;

    // Models.
    void NewModelDatabase(); // drops every model
    int AddModel(const std::string& name); // returns the index; an existing name returns its index
    int GetModelIndex(const std::string& name) const; // -1 when missing
    HSModel* GetModel(int index); // null when out of range
    const HSModel* GetModel(int index) const;
    int GetModelCount() const;
    bool RemoveModel(int index);
    bool RemoveModelEdgePath(int model, int path);

    // Writes every model (picture, edges, origin, reference points, levels).
    // The flag writes the pictures too; without it only the edges.
    bool SaveModelDatabase(const std::string& path, bool withPictures = true);
    // Replaces the models with the file's; a file that cannot be read or is
    // not a model database leaves the models as they were and returns false.
    bool LoadModelDatabase(const std::string& path);
    const std::string& GetLastError() const;

    // Runs the search on the input image; returns the time taken in ms.
    float Execute();
    int GetInstanceCount() const;
    double GetInstanceTranslationX(int instance) const;
    double GetInstanceTranslationY(int instance) const;
    double GetInstanceRotation(int instance) const; // degrees, counter-clockwise on screen
    double GetInstanceScaleFactor(int instance) const;
    double GetInstanceMatchQuality(int instance) const; // 0..1
    double GetInstanceFitQuality(int instance) const; // 0..1
    int GetInstanceModelIndex(int instance) const;
    int GetInstanceReferencePointCount(int instance) const;
    double GetInstanceReferencePointPositionX(int instance, int point) const;
    double GetInstanceReferencePointPositionY(int instance, int point) const;
    bool GetTimedOut() const; // the last run stopped short: at its work limit or its time guard

    // The input image as Execute and HSModel::Build find it; null when the
    // database, view or image is missing or the image is empty.
    HSImage* GetInputImage() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
