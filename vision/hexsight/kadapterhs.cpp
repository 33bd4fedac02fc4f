/*
 * Wraps one locator behind a lock to build, save, load and run models for finding a mark in a
 * picture. The build methods prepare a drawn or borrowed picture, select it as the locator's input
 * and pass an area and an origin to buildAndSave. loadModel swaps in a saved database, and execute
 * points the input back at the camera image, runs the search and fills the result vector. Builds,
 * loads and runs share the same locator, so a build also replaces the model that the next execute
 * looks for.
 */
#include "vision/hexsight/kadapterhs.h"

#include "vision/hexsight/hsimageinput.h"
#include "vision/kvisionview.h"
#include "vision/modelfiles.h"

#include "platform/hexsight/hexsight.h"
#include "settings/koperatornotice.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMessageBox>

#include <algorithm>

// The locator with the database that holds its input pictures: the camera
// image and the synthetic shapes the models are built from.
struct KAdapterHS::Engine
{
    // Declared before the locator, so it is destroyed after it: the locator works on this database
    // through its handle.
    HSDatabase database;
    HSLocator locator;
    HSImage *input = nullptr; // "GreyImage", the camera image
    HSImage *line = nullptr;
    HSImage *cross = nullptr;
    HSImage *circle = nullptr;
    HSImage *lModel = nullptr;
    // Logged once per loaded model: it carries more reference points than
    // the result holds.
    bool referenceCapLogged = false;
};

// The instance is created on the first call, whose constructor reads the image size from
// KVisionView.
KAdapterHS *KAdapterHS::ins()
{
    static KAdapterHS instance;
    return &instance;
}

// 1600 x 1200 is 1,920,000 pixels and gives 1000; 2448 x 2048 is 5,013,504 and gives 2000.
int KAdapterHS::modelSideFor(qint64 pixelCount)
{
    if (pixelCount < 2000000)
        return 1000;
    if (pixelCount < 8000000)
        return 2000;
    return 4000;
}

KAdapterHS::KAdapterHS()
    : m_engine(std::make_unique<Engine>())
{
    const KVisionView *view = KVisionView::ins();
    // Widening before the multiplication keeps a large picture from overflowing int. The side is
    // fixed here and does not follow a later change of image size.
    m_modelSide = modelSideFor(qint64(view->imgWidth()) * view->imgHeight());

    Engine &e = *m_engine;
    // The locator selects its input by these names, so they must match the strings passed to
    // SetInputGreyScaleImage.
    HSView *acquisition = e.database.AddView("Acquisition");
    e.input = acquisition->AddImage("GreyImage");
    e.line = acquisition->AddImage("Line");
    e.cross = acquisition->AddImage("Cross");
    e.circle = acquisition->AddImage("Circle");
    e.lModel = acquisition->AddImage("LModel");

    HSLocator &l = e.locator;
    l.SetDatabase(e.database.GetHandle(), 0);
    l.SetInputGreyScaleImage("GreyImage");
    l.SetInputGreyScaleImageView("Acquisition");
    l.SetUnitsOrientation(1);
    // One instance at most, which is why execute can read instance 0 as the result.
    l.SetMaximumInstanceCountEnabled(true);
    l.SetMaximumInstanceCount(1);
    // The locator's work limit decides what a search finds; the time-out only
    // ends one that runs many times past it.
    l.SetTimeoutEnabled(true);
    l.SetTimeout(500);
    // Starting values: applyParameters later overwrites these rotation and scale limits from the
    // view, but not the model-based ones below.
    l.SetMaximumRotation(10);
    l.SetMinimumRotation(-10);
    l.SetNominalRotationEnabled(false);
    l.SetMinimumScaleFactor(0.8);
    l.SetMaximumScaleFactor(1.2);
    l.SetNominalScaleFactorEnabled(false);
    l.SetContrastPolarity(HSLocator::Normal);
    l.SetModelBasedMinimumScaleFactor(0.8);
    l.SetModelBasedMaximumScaleFactor(1.2);
    l.SetModelBasedMinimumRotation(-10);
    l.SetModelBasedMaximumRotation(10);
    l.SetModelDisambiguationEnabled(true);
    l.SetToolUseEntireImage(false);
    l.SetMinimumRequiredFeatures(50);
    l.SetToolRotation(0);
    l.SetSearchBasedOnOutlineLevelOnly(true);
}

KAdapterHS::~KAdapterHS() = default;

// Scale is handled before rotation, so a rejected scale returns with the rotation settings
// untouched.
bool KAdapterHS::applyParameters()
{
    const KVisionView *view = KVisionView::ins();
    // The preview loop runs the locator meanwhile: settings change between runs.
    settingsstore::Lock lock(m_mutex);
    HSLocator &l = m_engine->locator;
    l.SetPositioningLevel(view->locatorLevel());
    l.SetRecognitionLevel(view->recognizeLevel());
    const int polarity = view->polarityIndex();
    if (polarity >= 0 && polarity <= 3)
        l.SetContrastPolarity(polarity);

    // A NaN fails both comparisons and is rejected, which the low > high test alone would let
    // through.
    const auto scaleOk = [](double s) { return s >= 0.1 && s <= 10; };
    if (view->enableScaleFactor()) {
        l.SetNominalScaleFactorEnabled(true);
        if (!scaleOk(view->userScaleFactor()))
            return false;
        l.SetNominalScaleFactor(view->userScaleFactor());
    } else {
        l.SetNominalScaleFactorEnabled(false);
        const double low = view->hsMinscaleRatio(), high = view->hsMaxscaleRatio();
        if (low > high || !scaleOk(low) || !scaleOk(high))
            return false;
        l.SetMinimumScaleFactor(low);
        l.SetMaximumScaleFactor(high);
    }

    const auto angleOk = [](double a) { return a >= -180 && a <= 180; };
    if (view->enableFixAngle()) {
        l.SetNominalRotationEnabled(true);
        if (!angleOk(view->userAngle()))
            return false;
        l.SetNominalRotation(view->userAngle());
        return true;
    }
    l.SetNominalRotationEnabled(false);
    const double low = view->hsMinAngle(), high = view->hsMaxAngle();
    if (low > high || !angleOk(low) || !angleOk(high))
        return false;
    l.SetMinimumRotation(low);
    l.SetMaximumRotation(high);
    return true;
}

// applyParameters has released the lock by the time the box opens, so a waiting operator does not
// block a running search.
void KAdapterHS::checkParameters()
{
    m_score = 0;
    if (!applyParameters())
        KOperatorNotice::current()->questionBox(QString(), QStringLiteral("视觉参数不合法!"), QMessageBox::Ok);
}

// Taking the lock gives one consistent set of values, not a mix from before and after a concurrent
// applyParameters.
KAdapterHS::LocatorSettings KAdapterHS::locatorSettings() const
{
    settingsstore::Lock lock(m_mutex);
    const HSLocator &l = m_engine->locator;
    LocatorSettings s;
    s.positioningLevel = l.GetPositioningLevel();
    s.recognitionLevel = l.GetRecognitionLevel();
    s.polarity = l.GetContrastPolarity();
    s.nominalScaleEnabled = l.GetNominalScaleFactorEnabled();
    s.nominalScale = l.GetNominalScaleFactor();
    s.minimumScale = l.GetMinimumScaleFactor();
    s.maximumScale = l.GetMaximumScaleFactor();
    s.nominalRotationEnabled = l.GetNominalRotationEnabled();
    s.nominalRotation = l.GetNominalRotation();
    s.minimumRotation = l.GetMinimumRotation();
    s.maximumRotation = l.GetMaximumRotation();
    return s;
}

namespace {

// Resets a model picture to side x side px of background 0 for new shapes
// drawn in 255.
void resetPicture(HSImage *picture, int side)
{
    // The pictures are reused from build to build; shapes left from the previous one would be
    // rendered into the new model.
    picture->ResetShapes();
    picture->SetWidth(side);
    picture->SetHeight(side);
    picture->SetBackgroundColor(0);
    picture->SetShapeColor(255);
}

} // namespace

// Draws the shape, renders it and makes it the locator's input before building. Size and kind are
// checked first, so a refused call leaves the locator and the pictures as they were; size 0 is
// refused for every kind, even those that ignore it.
void KAdapterHS::buildShapeModel(const QString &name, int kind, int size)
{
    if (size == 0) {
        qInfo("模型尺寸不能为0!");
        return;
    }
    if (kind != Circle && kind != Cross && kind != HalfPlane) {
        qInfo().noquote() << QStringLiteral("未知的模型形状: %1").arg(kind);
        return;
    }
    settingsstore::Lock lock(m_mutex);
    const int w = m_modelSide, h = m_modelSide;
    Engine &e = *m_engine;
    HSImage *picture = kind == Circle ? e.circle : kind == Cross ? e.cross : e.line;
    resetPicture(picture, w);
    if (kind == Circle) {
        picture->AddCircleShape(w / 2, h / 2, size);
    } else if (kind == Cross) {
        // Two bars crossing at the centre. For side 1000 the first spans x 416 to 583 and y 166 to
        // 834, the second x 166 to 834 and y 416 to 583.
        picture->AddRectangleShape(5 * w / 12, h - h / 6, 7 * w / 12, h / 6);
        picture->AddRectangleShape(w / 6, 7 * h / 12, w - w / 6, 5 * h / 12);
    } else {
        // The filled half ends at h / 2, so its edge runs through the origin passed below.
        picture->AddRectangleShape(0, 0, w, h / 2);
    }
    picture->Render();
    e.locator.SetInputGreyScaleImage(picture->GetName());
    // The area leaves a margin of a twentieth on each side, 50 to 950 for side 1000, with the
    // origin in the middle.
    buildAndSave(name, "model", h / 20, w - w / 20, h - h / 20, w / 20, w / 2, h / 2);
}

void KAdapterHS::buildLModel(const QString &name, int direction)
{
    settingsstore::Lock lock(m_mutex);
    const int w = m_modelSide, h = m_modelSide;
    Engine &e = *m_engine;
    resetPicture(e.lModel, w);
    // For side 1000 the rectangle spans 100 to 900 both ways, leaving background around each
    // corner.
    e.lModel->AddRectangleShape(w / 10, h / 10, 9 * w / 10, 9 * h / 10);
    e.lModel->Render();
    e.locator.SetInputGreyScaleImage("LModel");
    // The origin is one corner of the rectangle; the area covers that corner
    // and the two edges that meet in it.
    struct Corner
    {
        int top, left, right, bottom, originX, originY;
    };
    // For side 1000 the first entry covers 50 to 800 both ways around the origin (100, 100).
    // Stopping short of 900 keeps the rectangle's other two edges out of the model.
    const Corner corners[4] = {
        {8 * h / 10, w / 20, 8 * w / 10, h / 20, w / 10, h / 10},
        {h - h / 20, w / 20, 8 * w / 10, h / 5, w / 10, 9 * h / 10},
        {h - h / 20, w / 5, w - w / 20, h / 5, 9 * w / 10, 9 * h / 10},
        {8 * h / 10, w / 5, w - w / 20, h / 20, 9 * w / 10, h / 10},
    };
    // An out-of-range direction takes the nearest entry: -1 becomes 0 and 7 becomes 3.
    const Corner &c = corners[std::clamp(direction, 0, 3)];
    // buildAndSave takes top, right, bottom, left, while Corner stores left before right.
    buildAndSave(name, "LModel", c.top, c.right, c.bottom, c.left, c.originX, c.originY);
}

void KAdapterHS::buildImageModel(const QImage &image, const QString &name, double originX, double originY,
                                 const QRectF &area)
{
    // This local holds the pixels that borrow only lends, so it has to outlive the build below.
    const QImage grey = hsimageinput::grey(image);
    settingsstore::Lock lock(m_mutex);
    Engine &e = *m_engine;
    e.locator.SetInputGreyScaleImage("GreyImage");
    hsimageinput::borrow(*e.input, grey);
    // The area's edges are cut to whole pixels, 10.9 to 10, while the origin keeps its fraction.
    buildAndSave(name, "model", int(area.top()), int(area.right()), int(area.bottom()), int(area.left()), originX,
                 originY);
}

// Expects the lock held and the input picture already selected. A refused name returns before the
// loaded model is dropped; after that point the old model is gone from the locator, even if the
// build then fails.
void KAdapterHS::buildAndSave(const QString &name, const char *modelName, int top, int right, int bottom, int left,
                              double originX, double originY)
{
    const QString path = modelPath(name);
    if (path.isEmpty())
        return;
    QDir().mkpath(modelfiles::visionFolder());
    Engine &e = *m_engine;
    HSLocator &l = e.locator;
    l.NewModelDatabase();
    e.referenceCapLogged = false;
    HSModel *model = l.GetModel(l.AddModel(modelName));
    model->SetBoundingAreaTop(top);
    model->SetBoundingAreaRight(right);
    model->SetBoundingAreaBottom(bottom);
    model->SetBoundingAreaLeft(left);
    model->SetOriginPositionX(originX);
    model->SetOriginPositionY(originY);
    model->SetAutomaticLevels(true);
    // Each build overwrites the same file in the current working directory, so it shows the
    // picture of the latest build only.
    if (const HSImage *picture = l.GetInputImage())
        picture->Save("currentModel.png");
    model->SetFeatureSelection(HSModel::FeaturesNormal);
    model->SetContrastThresholdMode(HSModel::ContrastNormal);
    if (!model->Build()) {
        qInfo().noquote() << QStringLiteral("模型生成失败: %1 (%2)").arg(name, QString::fromStdString(model->GetLastError()));
        return;
    }
    // Cropping comes before the save so that the file holds the cropped model.
    model->Crop();
    if (!l.SaveModelDatabase(QFile::encodeName(path).toStdString(), true))
        qInfo().noquote() << QStringLiteral("模型保存失败: %1 (%2)").arg(path, QString::fromStdString(l.GetLastError()));
}

QString KAdapterHS::modelPath(const QString &name)
{
    const QString path = modelfiles::modelFile(name);
    if (path.isEmpty()) {
        // An empty problem means that the name itself is acceptable but its path was still
        // refused, so the log gives the folder as the reason.
        const QString problem = modelfiles::fileNameProblem(name);
        qInfo().noquote() << QStringLiteral("模型名称不合法: %1 (%2)")
                                 .arg(QString(name).replace(QChar(0), QStringLiteral("\\0")),
                                      problem.isEmpty() ? QStringLiteral("不在视觉文件夹内") : problem);
    }
    return path;
}

// Resets the reference point notice too, so that a newly loaded model can log it once more.
void KAdapterHS::loadModel(const QString &name)
{
    const QString path = modelPath(name);
    settingsstore::Lock lock(m_mutex);
    HSLocator &l = m_engine->locator;
    m_engine->referenceCapLogged = false;
    if (!path.isEmpty() && l.LoadModelDatabase(QFile::encodeName(path).toStdString()))
        return;
    // A previous model left in the locator would be found in place of the
    // one asked for.
    l.NewModelDatabase();
    // A refused name was already logged by modelPath.
    if (!path.isEmpty())
        qInfo().noquote() << QStringLiteral("模型加载失败: %1 (%2)").arg(path, QString::fromStdString(l.GetLastError()));
}

// Converts outside the lock, then borrows the picture, searches and copies out the instance. A
// null image skips the search and counts as a miss, leaving lastSearchComplete() at its previous
// value.
void KAdapterHS::execute(const QImage &image, double minimumModelPercentage, double toolWidthFraction,
                         double toolHeightFraction, std::vector<double> &result)
{
    const QImage grey = hsimageinput::grey(image);
    settingsstore::Lock lock(m_mutex);
    result.resize(100, 0.0);
    Engine &e = *m_engine;
    HSLocator &l = e.locator;
    float t = 0; // ms
    int n = 0;
    if (!grey.isNull()) {
        // A build may have left a synthetic picture selected, so the camera image is chosen again
        // on every run.
        l.SetInputGreyScaleImage("GreyImage");
        hsimageinput::borrow(*e.input, grey);
        const int w = grey.width(), h = grey.height();
        l.SetMinimumModelPercentage(minimumModelPercentage);
        // The tool is placed by its centre: a 1000 px wide image with fraction 0.5 gets a 500 px
        // wide tool at x 500.
        l.SetToolPositionX(w / 2);
        l.SetToolPositionY(h / 2);
        l.SetToolWidth(w * toolWidthFraction);
        l.SetToolHeight(h * toolHeightFraction);
        t = l.Execute();
        n = l.GetInstanceCount();
        m_lastComplete = !l.GetTimedOut();
    }
    if (n > 0) {
        m_lastFound = true;
        m_score = float(l.GetInstanceMatchQuality(n - 1));
        const int count = l.GetInstanceReferencePointCount(0);
        // Of 60 points 47 are kept; the last, i = 46, fills entries 97 and 98 of the 100.
        const int kept = std::min(count, maxReferencePoints);
        if (count > kept && !e.referenceCapLogged) {
            e.referenceCapLogged = true;
            qInfo().noquote() << QStringLiteral("模型有 %1 个参考点, 只取前 %2 个").arg(count).arg(kept);
        }
        result[0] = l.GetInstanceTranslationX(0);
        result[1] = l.GetInstanceTranslationY(0);
        result[2] = l.GetInstanceRotation(0);
        result[3] = l.GetInstanceScaleFactor(0);
        // Stores the kept count, not the model's own, so a reader looping over it stays inside the
        // vector.
        result[4] = kept;
        for (int i = 0; i < kept; ++i) {
            result[size_t(5 + 2 * i)] = l.GetInstanceReferencePointPositionX(0, i);
            result[size_t(6 + 2 * i)] = l.GetInstanceReferencePointPositionY(0, i);
        }
        return;
    }
    // Only the first miss after a hit gets here, and clearing the flag silences the following
    // ones. The score is left alone, so score() still tells the quality of the last hit.
    if (m_lastFound) {
        if (t > 2000)
            qDebug() << "KAdapterHS::execute" << ":" << t << "ms";
        qDebug("识别失败!");
        m_lastFound = false;
    }
}
