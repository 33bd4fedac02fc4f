#pragma once

#include "settings/propertystore.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

// The one way mark recognition uses the locator: it builds locator models from
// synthetic shapes (circle, cross, half-plane, a rectangle's corner) or from a
// picture the caller drew, saves each as a model database in the vision
// folder, loads a model database by name, applies the operator's locator
// settings from the vision view and locates the loaded model in a camera
// image. One lock serialises builds, loads, runs and settings; between them
// nothing is held, so a caller's load-then-execute is two locked steps.
class KAdapterHS
{
public:
    static KAdapterHS *ins();

    // Model side in px for a camera of pixelCount pixels: 1000 below
    // 2,000,000, 2000 below 8,000,000, 4000 from there on.
    static int modelSideFor(qint64 pixelCount);

    // Synthetic shapes of buildShapeModel.
    enum ShapeKind { Circle = 0, Cross = 1, HalfPlane = 6 };

    // The locator settings the operator can change, as the locator holds them.
    struct LocatorSettings
    {
        int positioningLevel = 0, recognitionLevel = 0;
        int polarity = 0;
        bool nominalScaleEnabled = false;
        double nominalScale = 1, minimumScale = 0, maximumScale = 0;
        bool nominalRotationEnabled = false;
        double nominalRotation = 0, minimumRotation = 0, maximumRotation = 0; // degrees
    };

    // Applies the vision view's locator settings (levels, polarity, scale and
    // rotation ranges or nominal values). False at the first value out of
    // range (scales 0.1..10, angles -180..180, minimum above maximum); what
    // was set before that check stays. A polarity outside 0..3 is kept.
    bool applyParameters();
    // Start-up: score 0, applyParameters, and a warning box "视觉参数不合法!"
    // when it fails.
    void checkParameters();
    LocatorSettings locatorSettings() const;

    // Builds the model of a synthetic shape and saves it under name: a circle
    // of radius size px, a cross or a half-plane (size ignored). Size 0 builds
    // and saves nothing.
    void buildShapeModel(const QString &name, int kind, int size);
    // Builds the corner model for direction 0, 1, 2 or 3 (0, 90, 180, 270
    // degrees) and saves it under name.
    void buildLModel(const QString &name, int direction);
    // Builds a model from the caller's picture (converted to 8-bit grey) with
    // area as the bounding area and (originX, originY) px as the origin.
    void buildImageModel(const QImage &image, const QString &name, double originX, double originY,
                         const QRectF &area);
    // Loads the model database name of the vision folder. A name that would
    // leave the folder, or a file that cannot be read, leaves the locator
    // without a model (logged), so that nothing is found until a model loads.
    void loadModel(const QString &name);

    // Locates the loaded model in image (8-bit grey, kept alive and unchanged
    // by the caller during the call) inside a centred tool of the given
    // fractions of the image. result becomes 100 entries long (added entries
    // 0); when an instance is found: 0, 1 its origin x, y (px), 2 rotation
    // (degrees, counter-clockwise on screen), 3 scale, 4 the reference point
    // count k (at most 47) and 5 + 2i, 6 + 2i point i's x, y (px). A miss
    // leaves the entries as they were and is logged once per run of misses.
    void execute(const QImage &image, double minimumModelPercentage, double toolWidthFraction,
                 double toolHeightFraction, std::vector<double> &result);

    // The model database file of name in the vision folder; empty, and the
    // refusal logged, when the name would not stay one file of that folder.
    static QString modelPath(const QString &name);

    // Match quality 0..1 of the last instance found.
    float score() const { return m_score.load(); }
    // The last run searched every pose of its ranges (it stopped short of
    // neither its work limit nor its time guard).
    bool lastSearchComplete() const { return m_lastComplete.load(); }
    // px, the side of the synthetic model pictures.
    int modelSide() const { return m_modelSide; }

    // The most reference points the result holds (entries 5 to 98).
    static constexpr int maxReferencePoints = 47;

private:
    KAdapterHS();
    ~KAdapterHS();

    struct Engine;
    // Selects the model picture (by fill), then builds, crops and saves the
    // model under name; under the lock.
    void buildAndSave(const QString &name, const char *modelName, int top, int right, int bottom, int left,
                      double originX, double originY);

    std::atomic<float> m_score {0};
    std::atomic<bool> m_lastComplete {true};
    int m_modelSide = 1000; // px
    mutable settingsstore::Mutex m_mutex;
    std::unique_ptr<Engine> m_engine;
    // The last run found an instance; a run of misses is logged once.
    bool m_lastFound = true;
};
