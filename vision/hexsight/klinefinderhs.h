#pragma once

#include "settings/propertystore.h"

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

// The edge finder behind edge recognition: it locates a user model with a
// locator of its own and then looks for a straight edge in a rectangular tool
// placed relative to the model found. The tool comes from the model builder
// when it saves a model with line finding; the search settings come from the
// vision view. One lock serialises the tool, the settings and every run, so
// the builder, the dialog and the recognizers may call from any thread.
class KLineFinderHS
{
public:
    static KLineFinderHS *ins();

    // The tool relative to the model origin: centre x to the right and y
    // upwards, size, and the rectangle's rotation as the builder reports it.
    struct Tool
    {
        double x = 0, y = 0; // px
        float width = 0, height = 0; // px
        float rotation = 0; // degrees, clockwise on screen
    };

    // Applies the vision view's finder settings (subSampleLevel,
    // maxAngleDeviation, finderPolarMode, finderSearchMode,
    // finderContrastThresMode). False, with nothing changed, when the level
    // is outside 1..8 or the angle deviation outside 1..20; a mode outside
    // 0..3 keeps that mode.
    bool applyParameters();
    // The finder's search settings as it holds them.
    struct Settings
    {
        int subsamplingLevel = 0;
        double maximumAngleDeviation = 0; // degrees
        int polarityMode = 0, searchMode = 0, contrastThresholdMode = 0;
    };
    Settings settings() const;
    // Stores the tool as given; until one with a size and a centre off the
    // model origin is set, runs stop after the locator.
    void setTool(double x, double y, float width, float height, float rotation);
    Tool tool() const;

    // Locates the model database at modelPath in image (8-bit grey, kept
    // alive and unchanged by the caller during the call) and finds the edge.
    // An empty path returns at once with result untouched; otherwise result
    // holds 100 entries: 0..3 the model's x, y (px), rotation (degrees) and
    // scale; 4..7 the line's start and end x, y (px); 8 fit quality, 9 match
    // quality, 10 mean contrast, 11 line angle (degrees), 12 the tool's
    // rotation. Entries 4..12 are 0 when no line was found, untouched when
    // no model was found or no tool is set.
    void find(const QString &modelPath, const QImage &image, double minimumPercentage, double toolWidthFraction,
              double toolHeightFraction, std::vector<double> &result);

private:
    KLineFinderHS();
    ~KLineFinderHS();

    struct Engine;

    mutable settingsstore::Mutex m_mutex; // over the tool, the engine and the found flag
    std::unique_ptr<Engine> m_engine;
    Tool m_tool;
    // The last run found its line; a run of misses is logged once.
    bool m_found = true;
};
