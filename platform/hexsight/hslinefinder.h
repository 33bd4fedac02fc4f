#pragma once

// The line finder: finds one straight edge in a rectangular tool. The tool's
// guideline runs through its centre along the tool's y axis; gradient
// profiles are taken across it (along the tool's x axis), edge points chosen
// by polarity and search mode, a line fitted to them by RANSAC and then a
// robust least-squares fit, and its ends are the inliers' extreme
// projections on the line.
//
// With the model transform enabled the tool is placed relative to instance 0
// of the locator's instance scene: its position is the offset from the
// instance's origin (x to the right, y upwards, in pixels at scale 1), turned
// by the instance rotation and scaled by its scale; otherwise it is in image
// pixels. The tool rotation is degrees, counter-clockwise on screen.

#include "platform/hexsight/hsdatabase.h"

#include <memory>
#include <string>
#include <vector>

// A point of a found line: world coordinates are image pixels here.
class HSPoint
{
public:
    HSPoint() = default;
    HSPoint(double x, double y) : m_x(x), m_y(y) {}
    double GetWorldX() const { return m_x; }
    double GetWorldY() const { return m_y; }
    double GetImageX() const { return m_x; }
    double GetImageY() const { return m_y; }

private:
    double m_x = 0;
    double m_y = 0;
};

class HSLine
{
public:
    HSLine() = default;
    HSLine(const HSPoint& start, const HSPoint& end) : m_start(start), m_end(end) {}
    const HSPoint& GetStartPoint() const { return m_start; }
    const HSPoint& GetEndPoint() const { return m_end; }
    double GetLength() const;
    double GetAngle() const; // degrees, counter-clockwise on screen from +x, start to end

private:
    HSPoint m_start;
    HSPoint m_end;
};

class HSLineFinder
{
public:
    enum PolarityMode { DarkToLight = 0, LightToDark = 1, Either = 2, DontCare = 3 };
    enum SearchMode { BestLine = 0, ClosestToGuideline = 1, MaximumNegativeXOffset = 2, MaximumPositiveXOffset = 3 };
    enum ContrastThresholdMode { ContrastLow = 0, ContrastNormal = 1, ContrastHigh = 2, ContrastFixed = 3 };

    HSLineFinder();
    ~HSLineFinder();
    HSLineFinder(const HSLineFinder&) = delete;
    HSLineFinder& operator=(const HSLineFinder&) = delete;

    // Binding and the names of the inputs and outputs in the database.
    void SetDatabase(HSDatabaseHandle database, int index);
    HSDatabaseHandle GetDatabase() const;
    void SetInputImage(const std::string& name);
    void SetInputView(const std::string& name);
    void SetInputGreyScaleImage(const std::string& name); // the same as SetInputImage
    void SetInputGreyScaleView(const std::string& name); // the same as SetInputView
    void SetInputModelScene(const std::string& name);
    void SetInputModelView(const std::string& name);
    void SetInputInstanceScene(const std::string& name);
    void SetInputInstanceView(const std::string& name);
    void SetOutputEntity(const std::string& name);
    void SetOutputEntityView(const std::string& name);
    void SetOutputEntityEnabled(bool enabled);
    void SetModelTransformEnabled(bool enabled);
    void SetInstanceSelectionEnabled(bool enabled);
    void SetInstanceIndex(int index); // the instance used while selection is enabled, 0 at start
    std::string GetInputImage() const;
    std::string GetInputView() const;
    std::string GetInputModelScene() const;
    std::string GetInputModelView() const;
    std::string GetInputInstanceScene() const;
    std::string GetInputInstanceView() const;
    std::string GetOutputEntity() const;
    std::string GetOutputEntityView() const;
    bool GetOutputEntityEnabled() const;
    bool GetModelTransformEnabled() const;
    bool GetInstanceSelectionEnabled() const;
    int GetInstanceIndex() const;

    // Units: kept and read back; lengths are pixels, angles degrees.
    void SetUnitsLength(int units);
    void SetUnitsOrientation(int units);
    void SetCoordinateSystem(int system);
    int GetUnitsLength() const;
    int GetUnitsOrientation() const;
    int GetCoordinateSystem() const;

    // Search settings.
    void SetSubsamplingLevel(int level); // 1..8: profiles every level-th pixel along the guideline
    int GetSubsamplingLevel() const;
    void SetMinimumLinePercentage(double percent); // share of the tool's length the line must cover
    double GetMinimumLinePercentage() const;
    void SetMaximumAngleDeviation(double degrees); // from the guideline's direction
    double GetMaximumAngleDeviation() const;
    void SetUseDefaultConformityTolerance(bool enabled);
    void SetConformityTolerance(double pixels);
    bool GetUseDefaultConformityTolerance() const;
    double GetConformityTolerance() const;
    void SetPolarityMode(int mode); // PolarityMode; others are ignored
    int GetPolarityMode() const;
    void SetSearchMode(int mode); // SearchMode; others are ignored
    int GetSearchMode() const;
    void SetContrastThresholdMode(int mode); // ContrastThresholdMode; others are ignored
    int GetContrastThresholdMode() const;
    void SetContrastThreshold(double grey); // the fixed mode's threshold, grey levels
    double GetContrastThreshold() const;

    // Tool.
    void SetToolPositionX(double x);
    void SetToolPositionY(double y);
    void SetToolWidth(double width);
    void SetToolHeight(double height);
    void SetToolRotation(double degrees);
    void SetToolGuidelineOffset(double offset); // along the tool's x axis
    double GetToolPositionX() const;
    double GetToolPositionY() const;
    double GetToolWidth() const;
    double GetToolHeight() const;
    double GetToolRotation() const;
    double GetToolGuidelineOffset() const;

    // Runs the finder; returns the time taken in ms.
    float Execute();
    bool GetFound() const;
    HSLine GetOutputLine() const;
    double GetOutputLineAngle() const; // degrees, counter-clockwise on screen
    double GetFitQuality() const; // 0..1
    double GetMatchQuality() const; // 0..1, share of the tool's length covered
    double GetAverageContrast() const; // grey levels
    int GetEdgePointCount() const;
    int GetMessageCount() const;
    std::string GetMessageDescription(int index) const; // empty when out of range

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
