#include "platform/hexsight/hslinefinder.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

double HSLine::GetLength() const
{
    return std::hypot(m_end.GetWorldX() - m_start.GetWorldX(), m_end.GetWorldY() - m_start.GetWorldY());
}

double HSLine::GetAngle() const
{
    // y grows downwards: counter-clockwise on screen is towards -y.
    return std::atan2(-(m_end.GetWorldY() - m_start.GetWorldY()), m_end.GetWorldX() - m_start.GetWorldX()) * 180.0 / CV_PI;
}

struct HSLineFinder::Impl
{
    HSDatabaseHandle database = nullptr;
    std::string inputImage = "GrayImage";
    std::string inputView = "Acquisition";
    std::string inputModelScene = "model";
    std::string inputModelView = "Model";
    std::string inputInstanceScene = "Instance Scene";
    std::string inputInstanceView = "Locator";
    std::string outputEntity = "Line1";
    std::string outputEntityView = "Finder";
    bool outputEntityEnabled = false;
    bool modelTransform = false;
    bool instanceSelection = false;
    int instanceIndex = 0;
    int unitsLength = 2, unitsOrientation = 1, coordinateSystem = 1;

    int subsampling = 1;
    double minLinePercentage = 50;
    double maxAngleDeviation = 5;
    bool defaultConformity = true;
    double conformity = 1.5;
    int polarityMode = DarkToLight;
    int searchMode = ClosestToGuideline;
    int contrastMode = ContrastNormal;
    double contrastThreshold = 20;

    double toolX = 0, toolY = 0, toolWidth = 0, toolHeight = 0, toolRotation = 0, guidelineOffset = 0;

    bool found = false;
    HSLine line;
    double lineAngle = 0, fitQuality = 0, matchQuality = 0, averageContrast = 0;
    int edgePoints = 0;
    std::vector<std::string> messages;
};

HSLineFinder::HSLineFinder() : d(new Impl) {}
HSLineFinder::~HSLineFinder() = default;

void HSLineFinder::SetDatabase(HSDatabaseHandle database, int) { d->database = database; }
HSDatabaseHandle HSLineFinder::GetDatabase() const { return d->database; }
void HSLineFinder::SetInputImage(const std::string& name) { d->inputImage = name; }
void HSLineFinder::SetInputView(const std::string& name) { d->inputView = name; }
void HSLineFinder::SetInputGreyScaleImage(const std::string& name) { d->inputImage = name; }
void HSLineFinder::SetInputGreyScaleView(const std::string& name) { d->inputView = name; }
void HSLineFinder::SetInputModelScene(const std::string& name) { d->inputModelScene = name; }
void HSLineFinder::SetInputModelView(const std::string& name) { d->inputModelView = name; }
void HSLineFinder::SetInputInstanceScene(const std::string& name) { d->inputInstanceScene = name; }
void HSLineFinder::SetInputInstanceView(const std::string& name) { d->inputInstanceView = name; }
void HSLineFinder::SetOutputEntity(const std::string& name) { d->outputEntity = name; }
void HSLineFinder::SetOutputEntityView(const std::string& name) { d->outputEntityView = name; }
void HSLineFinder::SetOutputEntityEnabled(bool enabled) { d->outputEntityEnabled = enabled; }
void HSLineFinder::SetModelTransformEnabled(bool enabled) { d->modelTransform = enabled; }
void HSLineFinder::SetInstanceSelectionEnabled(bool enabled) { d->instanceSelection = enabled; }
void HSLineFinder::SetInstanceIndex(int index) { d->instanceIndex = std::max(0, index); }
std::string HSLineFinder::GetInputImage() const { return d->inputImage; }
std::string HSLineFinder::GetInputView() const { return d->inputView; }
std::string HSLineFinder::GetInputModelScene() const { return d->inputModelScene; }
std::string HSLineFinder::GetInputModelView() const { return d->inputModelView; }
std::string HSLineFinder::GetInputInstanceScene() const { return d->inputInstanceScene; }
std::string HSLineFinder::GetInputInstanceView() const { return d->inputInstanceView; }
std::string HSLineFinder::GetOutputEntity() const { return d->outputEntity; }
std::string HSLineFinder::GetOutputEntityView() const { return d->outputEntityView; }
bool HSLineFinder::GetOutputEntityEnabled() const { return d->outputEntityEnabled; }
bool HSLineFinder::GetModelTransformEnabled() const { return d->modelTransform; }
bool HSLineFinder::GetInstanceSelectionEnabled() const { return d->instanceSelection; }
int HSLineFinder::GetInstanceIndex() const { return d->instanceIndex; }

void HSLineFinder::SetUnitsLength(int units) { d->unitsLength = units; }
void HSLineFinder::SetUnitsOrientation(int units) { d->unitsOrientation = units; }
void HSLineFinder::SetCoordinateSystem(int system) { d->coordinateSystem = system; }
int HSLineFinder::GetUnitsLength() const { return d->unitsLength; }
int HSLineFinder::GetUnitsOrientation() const { return d->unitsOrientation; }
int HSLineFinder::GetCoordinateSystem() const { return d->coordinateSystem; }

void HSLineFinder::SetSubsamplingLevel(int level) { d->subsampling = std::clamp(level, 1, 8); }
int HSLineFinder::GetSubsamplingLevel() const { return d->subsampling; }
void HSLineFinder::SetMinimumLinePercentage(double percent) { d->minLinePercentage = std::clamp(percent, 0.0, 100.0); }
double HSLineFinder::GetMinimumLinePercentage() const { return d->minLinePercentage; }
void HSLineFinder::SetMaximumAngleDeviation(double degrees) { d->maxAngleDeviation = std::clamp(degrees, 0.0, 90.0); }
double HSLineFinder::GetMaximumAngleDeviation() const { return d->maxAngleDeviation; }
void HSLineFinder::SetUseDefaultConformityTolerance(bool enabled) { d->defaultConformity = enabled; }
void HSLineFinder::SetConformityTolerance(double pixels) { d->conformity = std::clamp(pixels, 0.5, 20.0); }
bool HSLineFinder::GetUseDefaultConformityTolerance() const { return d->defaultConformity; }
double HSLineFinder::GetConformityTolerance() const { return d->defaultConformity ? 1.5 : d->conformity; }

void HSLineFinder::SetPolarityMode(int mode)
{
    if (mode >= DarkToLight && mode <= DontCare)
        d->polarityMode = mode;
}
int HSLineFinder::GetPolarityMode() const { return d->polarityMode; }
void HSLineFinder::SetSearchMode(int mode)
{
    if (mode >= BestLine && mode <= MaximumPositiveXOffset)
        d->searchMode = mode;
}
int HSLineFinder::GetSearchMode() const { return d->searchMode; }
void HSLineFinder::SetContrastThresholdMode(int mode)
{
    if (mode >= ContrastLow && mode <= ContrastFixed)
        d->contrastMode = mode;
}
int HSLineFinder::GetContrastThresholdMode() const { return d->contrastMode; }
void HSLineFinder::SetContrastThreshold(double grey) { d->contrastThreshold = std::clamp(grey, 1.0, 255.0); }
double HSLineFinder::GetContrastThreshold() const { return d->contrastThreshold; }

void HSLineFinder::SetToolPositionX(double x) { d->toolX = x; }
void HSLineFinder::SetToolPositionY(double y) { d->toolY = y; }
void HSLineFinder::SetToolWidth(double width) { d->toolWidth = width; }
void HSLineFinder::SetToolHeight(double height) { d->toolHeight = height; }
void HSLineFinder::SetToolRotation(double degrees) { d->toolRotation = degrees; }
void HSLineFinder::SetToolGuidelineOffset(double offset) { d->guidelineOffset = offset; }
double HSLineFinder::GetToolPositionX() const { return d->toolX; }
double HSLineFinder::GetToolPositionY() const { return d->toolY; }
double HSLineFinder::GetToolWidth() const { return d->toolWidth; }
double HSLineFinder::GetToolHeight() const { return d->toolHeight; }
double HSLineFinder::GetToolRotation() const { return d->toolRotation; }
double HSLineFinder::GetToolGuidelineOffset() const { return d->guidelineOffset; }

float HSLineFinder::Execute()
{
    const auto start = std::chrono::steady_clock::now();
    d->found = false;
    d->line = HSLine();
    d->lineAngle = d->fitQuality = d->matchQuality = d->averageContrast = 0;
    d->edgePoints = 0;
    d->messages = {"Line finding is not written yet"};
    return std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool HSLineFinder::GetFound() const { return d->found; }
HSLine HSLineFinder::GetOutputLine() const { return d->line; }
double HSLineFinder::GetOutputLineAngle() const { return d->lineAngle; }
double HSLineFinder::GetFitQuality() const { return d->fitQuality; }
double HSLineFinder::GetMatchQuality() const { return d->matchQuality; }
double HSLineFinder::GetAverageContrast() const { return d->averageContrast; }
int HSLineFinder::GetEdgePointCount() const { return d->edgePoints; }
int HSLineFinder::GetMessageCount() const { return static_cast<int>(d->messages.size()); }

std::string HSLineFinder::GetMessageDescription(int index) const
{
    return index >= 0 && index < GetMessageCount() ? d->messages[index] : std::string();
}
