/*
 * Finds a straight edge relative to a located model, in two stages over one private database: the
 * locator writes its model and instance scene under fixed view names, and the line finder reads
 * them back under the same names. The constructor wires those names and the defaults once. Between
 * runs setTool and applyParameters change what the next find works with; they and the getters take
 * the same mutex as find, so a run never sees a half-changed tool. The finder executes only after
 * the locator has counted an instance, since its tool is placed relative to that instance.
 */
#include "vision/hexsight/klinefinderhs.h"

#include "vision/hexsight/hsimageinput.h"
#include "vision/kvisionview.h"

#include "platform/hexsight/hexsight.h"

#include <QDebug>

// The finder's own locator and line finder on a database of their own: the
// locator leaves its model and instance scene there for the finder.
struct KLineFinderHS::Engine
{
    HSLocator locator;
    HSImage *input = nullptr; // "GrayImage", the camera image
    HSDatabase database;
    HSView *view = nullptr; // "Acquisition"
    HSLineFinder finder;
};

// The function-local static is built on the first call, which C++ makes safe against two threads
// arriving together, and lives until the process ends.
KLineFinderHS *KLineFinderHS::ins()
{
    static KLineFinderHS instance;
    return &instance;
}

KLineFinderHS::KLineFinderHS()
    : m_engine(std::make_unique<Engine>())
{
    Engine &e = *m_engine;
    HSLocator &l = e.locator;
    l.SetDatabase(e.database.GetHandle(), 0);
    e.view = e.database.AddView("Acquisition");
    e.input = e.view->AddImage("GrayImage");
    l.SetInputGreyScaleImage("GrayImage");
    l.SetInputGreyScaleImageView("Acquisition");
    // These view and scene names come back as the finder's inputs below. They are matched as
    // strings, so a name changed here must change there too.
    l.SetOutputModelView("Model");
    l.SetOutputModelEnabled(true);
    l.SetOutputInstanceSceneEnabled(true);
    l.SetOutputInstanceSceneView("Locator");
    l.SetOutputInstanceScene("Instance Scene");

    l.SetUnitsLength(2);
    l.SetUnitsOrientation(1);
    l.SetToolUseEntireImage(true);
    // With the nominal values off, the ranges below decide what is accepted: scale 0.8 to 1.2 and
    // rotation -10 to 10.
    l.SetNominalRotationEnabled(false);
    l.SetNominalScaleFactorEnabled(false);
    l.SetMinimumScaleFactor(0.8);
    l.SetMaximumScaleFactor(1.2);
    l.SetMinimumRotation(-10);
    l.SetMaximumRotation(10);
    // find reads instance 0 alone, so a single instance is enough; the limit counts because it is
    // enabled further down.
    l.SetMaximumInstanceCount(1);
    l.SetMinimumModelPercentage(80);
    l.SetMinimumRequiredFeatures(50);
    l.SetMaximumInstanceCountEnabled(true);
    l.SetUseDefaultConformityTolerance(true);
    l.SetConformityToleranceRangeEnabled(true);
    l.SetCoordinateSystem(1);
    l.SetContrastPolarity(HSLocator::Normal);

    HSLineFinder &f = e.finder;
    f.SetDatabase(e.database.GetHandle(), 0);
    f.SetInputImage("GrayImage");
    f.SetInputView("Acquisition");
    // The model scene's name is left out here because it depends on the loaded model; find sets it
    // before each finder run.
    f.SetInputModelView("Model");
    f.SetInputInstanceView("Locator");
    f.SetInputInstanceScene("Instance Scene");
    f.SetOutputEntity("Line1");
    f.SetOutputEntityView("Finder");
    f.SetOutputEntityEnabled(true);
    f.SetModelTransformEnabled(true);
    f.SetInstanceSelectionEnabled(true);

    f.SetUnitsLength(2);
    f.SetUnitsOrientation(1);
    f.SetCoordinateSystem(1);
    f.SetSubsamplingLevel(1);
    f.SetMinimumLinePercentage(50);
    f.SetMaximumAngleDeviation(5);
    f.SetUseDefaultConformityTolerance(true);
    f.SetPolarityMode(HSLineFinder::DarkToLight);
    f.SetSearchMode(HSLineFinder::ClosestToGuideline);
    f.SetContrastThresholdMode(HSLineFinder::ContrastNormal);
}

KLineFinderHS::~KLineFinderHS() = default;

bool KLineFinderHS::applyParameters()
{
    const KVisionView *view = KVisionView::ins();
    const int level = view->subSampleLevel();
    const float deviation = view->maxAngleDeviation();
    // The deviation test is a negated range so that NaN is refused as well: both comparisons are
    // false for NaN, and the negation turns that into a return.
    if (level < 1 || level > 8 || !(deviation >= 1 && deviation <= 20))
        return false;
    settingsstore::Lock lock(m_mutex);
    HSLineFinder &f = m_engine->finder;
    f.SetSubsamplingLevel(level);
    f.SetMaximumAngleDeviation(deviation);
    const auto mode = [](int m) { return m >= 0 && m <= 3; };
    // Each mode is judged alone: with 4, 2 and 1 the polarity stays as it was, the other two are
    // applied, and the answer is still true.
    if (mode(view->finderPolarMode()))
        f.SetPolarityMode(view->finderPolarMode());
    if (mode(view->finderSearchMode()))
        f.SetSearchMode(view->finderSearchMode());
    if (mode(view->finderContrastThresMode()))
        f.SetContrastThresholdMode(view->finderContrastThresMode());
    return true;
}

KLineFinderHS::Settings KLineFinderHS::settings() const
{
    settingsstore::Lock lock(m_mutex);
    const HSLineFinder &f = m_engine->finder;
    Settings s;
    s.subsamplingLevel = f.GetSubsamplingLevel();
    s.maximumAngleDeviation = f.GetMaximumAngleDeviation();
    s.polarityMode = f.GetPolarityMode();
    s.searchMode = f.GetSearchMode();
    s.contrastThresholdMode = f.GetContrastThresholdMode();
    return s;
}

void KLineFinderHS::setTool(double x, double y, float width, float height, float rotation)
{
    settingsstore::Lock lock(m_mutex);
    m_tool = Tool{x, y, width, height, rotation};
}

KLineFinderHS::Tool KLineFinderHS::tool() const
{
    settingsstore::Lock lock(m_mutex);
    return m_tool;
}

void KLineFinderHS::find(const QString &modelPath, const QImage &image, double minimumPercentage,
                         double toolWidthFraction, double toolHeightFraction, std::vector<double> &result)
{
    if (modelPath.isEmpty())
        return;
    // Converted before the lock is taken, so other threads do not wait for it.
    const QImage grey = hsimageinput::grey(image);
    settingsstore::Lock lock(m_mutex);
    // Growing a vector fills the new entries with 0, but one that already has 100 entries keeps
    // its old values. After a miss a reused vector therefore still shows the previous run.
    result.resize(100, 0.0);
    Engine &e = *m_engine;
    HSLocator &l = e.locator;
    // Stays 0 for a null picture, which then takes the same path as a model that was not found.
    int n = 0;
    if (!grey.isNull()) {
        hsimageinput::borrow(*e.input, grey);
        const int w = grey.width(), h = grey.height();
        l.SetMinimumModelPercentage(minimumPercentage);
        l.SetToolPositionX(w / 2);
        l.SetToolPositionY(h / 2);
        l.SetToolWidth(w * toolWidthFraction);
        l.SetToolHeight(h * toolHeightFraction);
        if (!l.LoadModelDatabase(modelPath.toUtf8().toStdString())) {
            // The model asked for is not there: the one before must not stand in for it.
            l.NewModelDatabase();
            qInfo().noquote() << QStringLiteral("模型加载失败: %1 (%2)").arg(modelPath, QString::fromStdString(l.GetLastError()));
        }
        l.Execute();
        n = l.GetInstanceCount();
    }
    if (n == 0) {
        // Only the change from found to missed is logged: hit, miss, miss, hit, miss gives a
        // message for the second and the fifth run.
        if (m_found) {
            m_found = false;
            qDebug("无法识别!");
        }
        return;
    }
    result[0] = l.GetInstanceTranslationX(0);
    result[1] = l.GetInstanceTranslationY(0);
    result[2] = l.GetInstanceRotation(0);
    result[3] = l.GetInstanceScaleFactor(0);

    HSLineFinder &f = e.finder;
    f.SetToolWidth(m_tool.width);
    f.SetToolHeight(m_tool.height);
    // The builder reports its rectangle clockwise on screen; the finder turns counter-clockwise.
    f.SetToolRotation(-m_tool.rotation);
    f.SetToolGuidelineOffset(0);
    f.SetToolPositionX(m_tool.x);
    f.SetToolPositionY(m_tool.y);
    // Only a centre with both coordinates 0 counts as unset; x 0 with y 5 is a valid tool. The
    // model's position is already in result by now.
    if (m_tool.width == 0 || m_tool.height == 0 || (m_tool.x == 0 && m_tool.y == 0))
        return; // no tool handed over yet
    // The same percentage serves twice, for the share of the model above and for the share of the
    // line here.
    f.SetMinimumLinePercentage(minimumPercentage);
    f.SetInputModelScene(l.GetModel(0) ? l.GetModel(0)->GetName() : std::string());
    f.Execute();
    if (f.GetFound()) {
        m_found = true;
        const HSLine line = f.GetOutputLine();
        const HSPoint start = line.GetStartPoint(), end = line.GetEndPoint();
        result[4] = start.GetWorldX();
        result[5] = start.GetWorldY();
        result[6] = end.GetWorldX();
        result[7] = end.GetWorldY();
        result[8] = f.GetFitQuality();
        result[9] = f.GetMatchQuality();
        result[10] = f.GetAverageContrast();
        result[11] = f.GetOutputLineAngle();
        // Reported with the builder's sign: a tool rotation of 30 went to the finder as -30 and
        // comes back here as 30.
        result[12] = m_tool.rotation;
        return;
    }
    const QString text = QStringLiteral("[%1]").arg(f.GetMessageCount())
                         + QString::fromStdString(f.GetMessageDescription(0));
    // Clears entries 4 to 12, the end being exclusive, so an old line is not read together with
    // the new model position.
    std::fill(result.begin() + 4, result.begin() + 13, 0.0);
    if (m_found) {
        m_found = false;
        qInfo().noquote() << text;
    }
}
