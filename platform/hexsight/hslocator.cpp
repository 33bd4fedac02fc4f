/*
 * Searches one grey image for a list of models and keeps the found poses for queries by index. The
 * setters write into shared state, largely the settings struct of the search; Execute passes that
 * struct, the models and a cache to hssearch::locate, stores the poses with their reference
 * points, and then writes the enabled scenes to the database. The instance getters describe the
 * last Execute, so a changed setting shows in them only after another run. Models are addressed by
 * their position in the list, and each pose refers to its model the same way.
 */
#include "platform/hexsight/hslocator.h"

#include "platform/hexsight/hsengine.h"
#include "platform/hexsight/hssearch.h"

#include <algorithm>
#include <chrono>

// Settings, models and the results of the last run in one place. The initial values here are what
// a new locator works with until a setter is called.
struct HSLocator::Impl
{
    // May stay null: Execute then finds no input image and publishes nothing, but still resets the
    // results.
    HSDatabaseHandle database = nullptr;
    std::string inputImage = "GreyImage";
    std::string inputView = "Acquisition";
    std::string outputModelView = "Model";
    bool outputModelEnabled = false;
    std::string outputInstanceScene = "Instance Scene";
    std::string outputInstanceSceneView = "Locator";
    bool outputInstanceSceneEnabled = false;
    int unitsLength = 2;
    int unitsOrientation = 1;
    int coordinateSystem = 1;

    // Handed to the search as a whole. Most search and tool setters write straight into it, so
    // Execute needs no step that gathers them.
    hssearch::Settings search;
    double modelBasedMinScale = 0.8, modelBasedMaxScale = 1.2;
    double modelBasedMinRotation = -180, modelBasedMaxRotation = 180;
    bool disambiguation = true;
    bool defaultConformity = true;
    bool conformityRange = true;
    bool outlineOnly = false;

    // Held through pointers so that a model keeps its address when the list grows; a pointer got
    // from GetModel stays good across AddModel.
    std::vector<std::unique_ptr<HSModel>> models;
    // Each modelIndex is a position in the model list as it stood during the run that found the
    // pose.
    std::vector<HSInstancePose> instances;
    // Entry i belongs to instances[i]. The point getters check i against the instances alone
    // before they index here, so both lists must be filled and cleared together.
    std::vector<std::vector<cv::Point2d>> instanceReferences;
    // Lives across runs, because each locate call gets the same object. It is emptied whenever
    // models are removed or replaced.
    hssearch::Cache cache;
    bool timedOut = false;
    long long work = 0; // coarse cells of the last run
    // Filled by the model database reader and writer; Execute does not touch it.
    std::string lastError;
};

HSLocator::HSLocator() : d(new Impl) {}
HSLocator::~HSLocator() = default;

// Only the handle is stored; the index is accepted and ignored.
void HSLocator::SetDatabase(HSDatabaseHandle database, int) { d->database = database; }
HSDatabaseHandle HSLocator::GetDatabase() const { return d->database; }
void HSLocator::SetInputGreyScaleImage(const std::string& name) { d->inputImage = name; }
void HSLocator::SetInputGreyScaleImageView(const std::string& name) { d->inputView = name; }
std::string HSLocator::GetInputGreyScaleImage() const { return d->inputImage; }
std::string HSLocator::GetInputGreyScaleImageView() const { return d->inputView; }
void HSLocator::SetOutputModelView(const std::string& name) { d->outputModelView = name; }
void HSLocator::SetOutputModelEnabled(bool enabled) { d->outputModelEnabled = enabled; }
void HSLocator::SetOutputInstanceScene(const std::string& name) { d->outputInstanceScene = name; }
void HSLocator::SetOutputInstanceSceneView(const std::string& name) { d->outputInstanceSceneView = name; }
void HSLocator::SetOutputInstanceSceneEnabled(bool enabled) { d->outputInstanceSceneEnabled = enabled; }
std::string HSLocator::GetOutputModelView() const { return d->outputModelView; }
bool HSLocator::GetOutputModelEnabled() const { return d->outputModelEnabled; }
std::string HSLocator::GetOutputInstanceScene() const { return d->outputInstanceScene; }
std::string HSLocator::GetOutputInstanceSceneView() const { return d->outputInstanceSceneView; }
bool HSLocator::GetOutputInstanceSceneEnabled() const { return d->outputInstanceSceneEnabled; }

void HSLocator::SetUnitsLength(int units) { d->unitsLength = units; }
void HSLocator::SetUnitsOrientation(int units) { d->unitsOrientation = units; }
void HSLocator::SetCoordinateSystem(int system) { d->coordinateSystem = system; }
int HSLocator::GetUnitsLength() const { return d->unitsLength; }
int HSLocator::GetUnitsOrientation() const { return d->unitsOrientation; }
int HSLocator::GetCoordinateSystem() const { return d->coordinateSystem; }

void HSLocator::SetMinimumRotation(double degrees) { d->search.minRotation = degrees; }
void HSLocator::SetMaximumRotation(double degrees) { d->search.maxRotation = degrees; }
void HSLocator::SetNominalRotationEnabled(bool enabled) { d->search.nominalRotationEnabled = enabled; }
void HSLocator::SetNominalRotation(double degrees) { d->search.nominalRotation = degrees; }
double HSLocator::GetMinimumRotation() const { return d->search.minRotation; }
double HSLocator::GetMaximumRotation() const { return d->search.maxRotation; }
bool HSLocator::GetNominalRotationEnabled() const { return d->search.nominalRotationEnabled; }
double HSLocator::GetNominalRotation() const { return d->search.nominalRotation; }
void HSLocator::SetMinimumScaleFactor(double scale) { d->search.minScale = scale; }
void HSLocator::SetMaximumScaleFactor(double scale) { d->search.maxScale = scale; }
void HSLocator::SetNominalScaleFactorEnabled(bool enabled) { d->search.nominalScaleEnabled = enabled; }
void HSLocator::SetNominalScaleFactor(double scale) { d->search.nominalScale = scale; }
double HSLocator::GetMinimumScaleFactor() const { return d->search.minScale; }
double HSLocator::GetMaximumScaleFactor() const { return d->search.maxScale; }
bool HSLocator::GetNominalScaleFactorEnabled() const { return d->search.nominalScaleEnabled; }
double HSLocator::GetNominalScaleFactor() const { return d->search.nominalScale; }
void HSLocator::SetModelBasedMinimumScaleFactor(double scale) { d->modelBasedMinScale = scale; }
void HSLocator::SetModelBasedMaximumScaleFactor(double scale) { d->modelBasedMaxScale = scale; }
void HSLocator::SetModelBasedMinimumRotation(double degrees) { d->modelBasedMinRotation = degrees; }
void HSLocator::SetModelBasedMaximumRotation(double degrees) { d->modelBasedMaxRotation = degrees; }
double HSLocator::GetModelBasedMinimumScaleFactor() const { return d->modelBasedMinScale; }
double HSLocator::GetModelBasedMaximumScaleFactor() const { return d->modelBasedMaxScale; }
double HSLocator::GetModelBasedMinimumRotation() const { return d->modelBasedMinRotation; }
double HSLocator::GetModelBasedMaximumRotation() const { return d->modelBasedMaxRotation; }

// A value outside the range leaves the previous polarity in place. The test relies on Normal and
// DontCare being the lowest and highest enumerators, so a new polarity has to lie between them to
// be accepted.
void HSLocator::SetContrastPolarity(int polarity)
{
    if (polarity >= Normal && polarity <= DontCare)
        d->search.polarity = polarity;
}

int HSLocator::GetContrastPolarity() const { return d->search.polarity; }
// Out-of-range input is pulled to the nearest limit, not refused: 120 is stored as 100 and -5 as
// 0.
void HSLocator::SetMinimumModelPercentage(double percent) { d->search.minModelPercentage = std::clamp(percent, 0.0, 100.0); }
double HSLocator::GetMinimumModelPercentage() const { return d->search.minModelPercentage; }
void HSLocator::SetMinimumRequiredFeatures(int count) { d->search.minRequiredFeatures = std::max(0, count); }
int HSLocator::GetMinimumRequiredFeatures() const { return d->search.minRequiredFeatures; }
void HSLocator::SetMaximumInstanceCountEnabled(bool enabled) { d->search.maxInstancesEnabled = enabled; }
// Zero and negative counts become 1, so a count of 0 cannot be used to lift the limit; whether a
// maximum applies is kept in its own flag.
void HSLocator::SetMaximumInstanceCount(int count) { d->search.maxInstances = std::max(1, count); }
bool HSLocator::GetMaximumInstanceCountEnabled() const { return d->search.maxInstancesEnabled; }
int HSLocator::GetMaximumInstanceCount() const { return d->search.maxInstances; }
void HSLocator::SetModelDisambiguationEnabled(bool enabled) { d->disambiguation = enabled; }
bool HSLocator::GetModelDisambiguationEnabled() const { return d->disambiguation; }
void HSLocator::SetUseDefaultConformityTolerance(bool enabled) { d->defaultConformity = enabled; }
void HSLocator::SetConformityToleranceRangeEnabled(bool enabled) { d->conformityRange = enabled; }
// Limited to 0.5..10 pixels: 0.2 is stored as 0.5 and 25 as 10.
void HSLocator::SetConformityTolerance(double pixels) { d->search.conformity = std::clamp(pixels, 0.5, 10.0); }
bool HSLocator::GetUseDefaultConformityTolerance() const { return d->defaultConformity; }
bool HSLocator::GetConformityToleranceRangeEnabled() const { return d->conformityRange; }
// Gives the tolerance in effect: 1.5 while the default is switched on, otherwise the stored value.
// Execute takes its tolerance from here too.
double HSLocator::GetConformityTolerance() const { return d->defaultConformity ? 1.5 : d->search.conformity; }

// Levels run from 0 to 10, so 14 is stored as 10; the recognition level is limited in the same
// way.
void HSLocator::SetPositioningLevel(int level) { d->search.positioningLevel = std::clamp(level, 0, 10); }
void HSLocator::SetRecognitionLevel(int level) { d->search.recognitionLevel = std::clamp(level, 0, 10); }
int HSLocator::GetPositioningLevel() const { return d->search.positioningLevel; }
int HSLocator::GetRecognitionLevel() const { return d->search.recognitionLevel; }
void HSLocator::SetSearchBasedOnOutlineLevelOnly(bool enabled) { d->outlineOnly = enabled; }
bool HSLocator::GetSearchBasedOnOutlineLevelOnly() const { return d->outlineOnly; }

void HSLocator::SetWorkLimit(long long cells) { d->search.workLimit = std::max(0LL, cells); }
long long HSLocator::GetWorkLimit() const { return d->search.workLimit; }
long long HSLocator::GetWork() const { return d->work; }
void HSLocator::SetTimeoutEnabled(bool enabled) { d->search.timeoutEnabled = enabled; }
// At least 1 ms is stored, also for zero or negative input.
void HSLocator::SetTimeout(int milliseconds) { d->search.timeoutMs = std::max(1, milliseconds); }
bool HSLocator::GetTimeoutEnabled() const { return d->search.timeoutEnabled; }
int HSLocator::GetTimeout() const { return d->search.timeoutMs; }

void HSLocator::SetToolUseEntireImage(bool enabled) { d->search.entireImage = enabled; }
void HSLocator::SetToolPositionX(double x) { d->search.toolX = x; }
void HSLocator::SetToolPositionY(double y) { d->search.toolY = y; }
void HSLocator::SetToolWidth(double width) { d->search.toolWidth = width; }
void HSLocator::SetToolHeight(double height) { d->search.toolHeight = height; }
void HSLocator::SetToolRotation(double degrees) { d->search.toolRotation = degrees; }
bool HSLocator::GetToolUseEntireImage() const { return d->search.entireImage; }
double HSLocator::GetToolPositionX() const { return d->search.toolX; }
double HSLocator::GetToolPositionY() const { return d->search.toolY; }
double HSLocator::GetToolWidth() const { return d->search.toolWidth; }
double HSLocator::GetToolHeight() const { return d->search.toolHeight; }
double HSLocator::GetToolRotation() const { return d->search.toolRotation; }

// The cache goes together with the models, so nothing kept for the old list reaches the next
// search.
void HSLocator::NewModelDatabase()
{
    d->models.clear();
    d->cache.clear();
}

// Adding a name that is already in the list creates nothing and returns the existing index. With
// two models present, a new name returns 2, and adding it again returns 2 once more.
int HSLocator::AddModel(const std::string& name)
{
    const int existing = GetModelIndex(name);
    if (existing >= 0)
        return existing;
    d->models.push_back(std::make_unique<HSModel>(name));
    // A model entering the list must be given its owner; LoadModelDatabase does the same for the
    // models it reads.
    d->models.back()->SetOwner(this);
    return static_cast<int>(d->models.size()) - 1;
}

// Scans from the front, so the first of several equal names wins; -1 means the name is not in the
// list.
int HSLocator::GetModelIndex(const std::string& name) const
{
    for (size_t i = 0; i < d->models.size(); ++i)
        if (d->models[i]->GetName() == name)
            return static_cast<int>(i);
    return -1;
}

// Null for an index out of range. The locator keeps ownership, and the pointer dies when its model
// is removed, the list is cleared or another database is loaded.
HSModel* HSLocator::GetModel(int index)
{
    return index >= 0 && index < GetModelCount() ? d->models[index].get() : nullptr;
}

const HSModel* HSLocator::GetModel(int index) const
{
    return index >= 0 && index < GetModelCount() ? d->models[index].get() : nullptr;
}

int HSLocator::GetModelCount() const { return static_cast<int>(d->models.size()); }

// Later models move down by one: after removing index 1 of three, the former model 2 is model 1.
// Indices held by a caller must be looked up again.
bool HSLocator::RemoveModel(int index)
{
    if (index < 0 || index >= GetModelCount())
        return false;
    d->models.erase(d->models.begin() + index);
    d->cache.clear();
    return true;
}

// A bad model index gives false before the path is looked at; judging the path index is left to
// the model.
bool HSLocator::RemoveModelEdgePath(int model, int path)
{
    HSModel* m = GetModel(model);
    return m && m->RemoveEdgePath(path);
}

// The writer gets plain pointers in list order and takes no ownership. On failure the reason is to
// be read from GetLastError.
bool HSLocator::SaveModelDatabase(const std::string& path, bool withPictures)
{
    std::vector<const HSModel*> models;
    for (const auto& m : d->models)
        models.push_back(m.get());
    return hsengine::writeModelDatabase(path, models, withPictures, d->lastError);
}

bool HSLocator::LoadModelDatabase(const std::string& path)
{
    // Read into a local list first, so a failed load returns with the current models and the cache
    // unchanged.
    std::vector<std::unique_ptr<HSModel>> models;
    if (!hsengine::readModelDatabase(path, models, d->lastError))
        return false;
    // Destroys the previous models, so pointers handed out by GetModel before this are no longer
    // valid.
    d->models = std::move(models);
    for (auto& m : d->models)
        m->SetOwner(this);
    d->cache.clear();
    return true;
}

const std::string& HSLocator::GetLastError() const { return d->lastError; }

// No database, no such image and an empty image all come back as null, so a caller needs a single
// test.
HSImage* HSLocator::GetInputImage() const
{
    if (!d->database)
        return nullptr;
    HSImage* image = d->database->FindImage(d->inputView, d->inputImage);
    return image && !image->IsEmpty() ? image : nullptr;
}

// Resets the results, searches if there is an input image, then publishes. The returned
// milliseconds cover all of this, including the writes to the database.
float HSLocator::Execute()
{
    const auto start = std::chrono::steady_clock::now();
    // Cleared before the input is checked, so a run without an image ends with zero instances and
    // not with those of the run before.
    d->instances.clear();
    d->instanceReferences.clear();
    d->timedOut = false;
    d->work = 0;
    HSImage* input = GetInputImage();
    if (input) {
        // Same order as the model list, which is what lets a returned modelIndex be applied to
        // that list below.
        std::vector<const HSModel*> models;
        for (const auto& m : d->models)
            models.push_back(m.get());
        d->search.conformity = GetConformityTolerance();
        hssearch::Result result = hssearch::locate(input->ToMat(), models, d->search, d->cache);
        d->instances = result.instances;
        d->timedOut = result.timedOut;
        d->work = result.work;
        // Adds one entry per pose in pose order, which keeps the two result lists parallel. The
        // modelIndex is used unchecked, so the model list must not change between the search and
        // this loop.
        for (const HSInstancePose& pose : d->instances)
            d->instanceReferences.push_back(hssearch::referencePoints(*d->models[pose.modelIndex], pose));
    }
    // Done even when nothing was found or no image was there: the scene then receives an empty
    // list, so a tool placed relative to an instance does not go on with an old pose.
    if (d->database && d->outputInstanceSceneEnabled) {
        HSView* view = d->database->AddView(d->outputInstanceSceneView);
        view->AddScene(d->outputInstanceScene)->SetInstances(d->instances);
    }
    // Publishes the outline of every model, matched or not, each in a scene that bears the model's
    // name.
    if (d->database && d->outputModelEnabled) {
        HSView* view = d->database->AddView(d->outputModelView);
        for (const auto& m : d->models) {
            HSScene* scene = view->AddScene(m->GetName());
            scene->SetEdges(m->GetSceneOutline()->Edgels(), m->GetSceneOutline()->EdgePaths());
        }
    }
    // The steady clock is unaffected by changes to the system time, and the float duration keeps
    // fractions of a millisecond.
    return std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int HSLocator::GetInstanceCount() const { return static_cast<int>(d->instances.size()); }

static bool validInstance(const std::vector<HSInstancePose>& list, int i)
{
    return i >= 0 && static_cast<size_t>(i) < list.size();
}

// The 0 returned for a bad index is also a possible position, so compare the index with
// GetInstanceCount first to tell them apart.
double HSLocator::GetInstanceTranslationX(int i) const { return validInstance(d->instances, i) ? d->instances[i].x : 0; }
double HSLocator::GetInstanceTranslationY(int i) const { return validInstance(d->instances, i) ? d->instances[i].y : 0; }
double HSLocator::GetInstanceRotation(int i) const { return validInstance(d->instances, i) ? d->instances[i].rotation : 0; }
double HSLocator::GetInstanceScaleFactor(int i) const { return validInstance(d->instances, i) ? d->instances[i].scale : 0; }
double HSLocator::GetInstanceMatchQuality(int i) const
{
    return validInstance(d->instances, i) ? d->instances[i].matchQuality : 0;
}
double HSLocator::GetInstanceFitQuality(int i) const
{
    return validInstance(d->instances, i) ? d->instances[i].fitQuality : 0;
}
// Returns -1 for a bad index, since 0 would name the first model.
int HSLocator::GetInstanceModelIndex(int i) const { return validInstance(d->instances, i) ? d->instances[i].modelIndex : -1; }

// An invalid instance counts as having no points, which lets the position getters cover both
// indices with one check.
int HSLocator::GetInstanceReferencePointCount(int i) const
{
    return validInstance(d->instances, i) ? static_cast<int>(d->instanceReferences[i].size()) : 0;
}

// With three points, 0 to 2 are valid and 3 gives 0. For a bad instance the count is 0, so each
// point index is turned away before the lists are touched.
double HSLocator::GetInstanceReferencePointPositionX(int i, int point) const
{
    if (point < 0 || point >= GetInstanceReferencePointCount(i))
        return 0;
    return d->instanceReferences[i][point].x;
}

double HSLocator::GetInstanceReferencePointPositionY(int i, int point) const
{
    if (point < 0 || point >= GetInstanceReferencePointCount(i))
        return 0;
    return d->instanceReferences[i][point].y;
}

// Refers to the last run; a run without an input image leaves it false.
bool HSLocator::GetTimedOut() const { return d->timedOut; }
