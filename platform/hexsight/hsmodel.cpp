/*
 * Holds one model of the search: its settings, the picture it was built from and the edge outline
 * found there. Build checks the bounding area, has hsengine work out a contrast threshold and
 * extract the edges, and stores them in the outline scene; Crop and RemoveEdgePath later edit that
 * result. A new origin or outline raises a version number in the data, by which the search's cache
 * sees that its prepared points are out of date. The owner is needed only to reach the locator's
 * input image.
 */
#include "platform/hexsight/hsmodel.h"

#include "platform/hexsight/hsengine.h"
#include "platform/hexsight/hslocator.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

struct HSModel::Impl
{
    std::string name;
    HSModelAccess::Data data;
    HSImage picture{"Model"};
    HSScene outline{"Outline"};
    HSLocator* owner = nullptr;
    std::string lastError;
};

HSModelAccess::Data& HSModelAccess::data(HSModel& model) { return model.d->data; }
const HSModelAccess::Data& HSModelAccess::data(const HSModel& model) { return model.d->data; }

HSModel::HSModel(const std::string& name) : d(new Impl)
{
    d->name = name;
}

HSModel::~HSModel() = default;

// The copy takes the owner pointer along with everything else, unlike assignment, which keeps the
// target's own.
HSModel::HSModel(const HSModel& other) : d(new Impl(*other.d)) {}

HSModel& HSModel::operator=(const HSModel& other)
{
    if (this != &other) {
        // The assigned model stays in the locator it already belongs to, so its owner is put back
        // after the whole Impl has been overwritten.
        HSLocator* owner = d->owner;
        *d = *other.d;
        d->owner = owner;
    }
    return *this;
}

const std::string& HSModel::GetName() const { return d->name; }
void HSModel::SetName(const std::string& name) { d->name = name; }

// The four sides may be set in any order and even swapped, since Build and Crop sort them. They
// take effect at the next Build, which is also what raises the version.
void HSModel::SetBoundingAreaTop(int top) { d->data.top = top; }
void HSModel::SetBoundingAreaRight(int right) { d->data.right = right; }
void HSModel::SetBoundingAreaBottom(int bottom) { d->data.bottom = bottom; }
void HSModel::SetBoundingAreaLeft(int left) { d->data.left = left; }
int HSModel::GetBoundingAreaTop() const { return d->data.top; }
int HSModel::GetBoundingAreaRight() const { return d->data.right; }
int HSModel::GetBoundingAreaBottom() const { return d->data.bottom; }
int HSModel::GetBoundingAreaLeft() const { return d->data.left; }

void HSModel::SetOriginPositionX(double x)
{
    d->data.originX = x;
    // The search holds its points as offsets from the origin, so moving the origin makes the
    // prepared ones stale.
    ++d->data.version;
}

void HSModel::SetOriginPositionY(double y)
{
    d->data.originY = y;
    ++d->data.version;
}

void HSModel::SetOriginRotation(double degrees)
{
    d->data.originRotation = degrees;
    ++d->data.version;
}

double HSModel::GetOriginPositionX() const { return d->data.originX; }
double HSModel::GetOriginPositionY() const { return d->data.originY; }
double HSModel::GetOriginRotation() const { return d->data.originRotation; }

void HSModel::SetAutomaticLevels(bool automatic) { d->data.automaticLevels = automatic; }
bool HSModel::GetAutomaticLevels() const { return d->data.automaticLevels; }
void HSModel::SetOutlineLevel(int level) { d->data.outlineLevel = std::clamp(level, 1, 8); }
int HSModel::GetOutlineLevel() const { return d->data.outlineLevel; }
void HSModel::SetDetailLevel(int level) { d->data.detailLevel = std::clamp(level, 1, 8); }
int HSModel::GetDetailLevel() const { return d->data.detailLevel; }

void HSModel::SetFeatureSelection(int selection)
{
    if (selection >= FeaturesFew && selection <= FeaturesAll)
        d->data.featureSelection = selection;
}

int HSModel::GetFeatureSelection() const { return d->data.featureSelection; }

void HSModel::SetContrastThresholdMode(int mode)
{
    if (mode >= ContrastLow && mode <= ContrastFixed)
        d->data.contrastMode = mode;
}

int HSModel::GetContrastThresholdMode() const { return d->data.contrastMode; }
void HSModel::SetContrastThreshold(int grey) { d->data.contrastThreshold = std::clamp(grey, 1, 255); }
int HSModel::GetContrastThreshold() const { return d->data.contrastThreshold; }

// Reference points leave the version alone: the search does not use them, and
// hssearch::referencePoints reads them from the model on each call.
int HSModel::AddReferencePoint(double dx, double dy)
{
    d->data.references.emplace_back(dx, dy);
    return static_cast<int>(d->data.references.size()) - 1;
}

int HSModel::GetReferencePointCount() const { return static_cast<int>(d->data.references.size()); }

double HSModel::GetReferencePointX(int index) const
{
    // An index out of range reads as 0, which is also a valid offset, so callers tell them apart
    // by the count.
    return index >= 0 && index < GetReferencePointCount() ? d->data.references[index].x : 0;
}

double HSModel::GetReferencePointY(int index) const
{
    return index >= 0 && index < GetReferencePointCount() ? d->data.references[index].y : 0;
}

void HSModel::RemoveReferencePoint(int index)
{
    if (index >= 0 && index < GetReferencePointCount())
        d->data.references.erase(d->data.references.begin() + index);
}

void HSModel::ClearReferencePoints() { d->data.references.clear(); }

bool HSModel::Build()
{
    HSImage* input = d->owner ? d->owner->GetInputImage() : nullptr;
    if (!input) {
        d->lastError = "The locator has no input image";
        return false;
    }
    return Build(*input);
}

bool HSModel::Build(const HSImage& picture)
{
    // The old result is dropped before any check, so a failed build leaves the model unbuilt with
    // an empty outline. Raising the version here makes the search prepare it anew and find it
    // unusable.
    d->data.built = false;
    d->outline.Clear();
    ++d->data.version;
    if (picture.IsEmpty()) {
        d->lastError = "The picture is empty";
        return false;
    }
    const int left = std::min(d->data.left, d->data.right);
    const int right = std::max(d->data.left, d->data.right);
    const int top = std::min(d->data.top, d->data.bottom);
    const int bottom = std::max(d->data.top, d->data.bottom);
    // The sorted area is clipped to the picture: left 50 and right 10 give x from 10 to 50, and in
    // a picture 40 wide a width of 30 remains.
    const cv::Rect area = cv::Rect(left, top, right - left, bottom - top) & cv::Rect(0, 0, picture.GetWidth(), picture.GetHeight());
    if (area.width < 3 || area.height < 3) {
        d->lastError = "The bounding area is empty or outside the picture";
        return false;
    }
    d->picture.SetFromMat(picture.ToMat());
    const cv::Mat grey = d->picture.ToMat();
    // The threshold comes from the grey values inside the area alone, while the extraction gets
    // the whole picture, so the edgels stay in picture pixels.
    const double threshold = hsengine::contrastThreshold(grey(area), d->data.contrastMode, d->data.contrastThreshold);
    hsengine::EdgeSet edges = hsengine::extractEdges(grey, area, threshold);
    d->outline.SetEdges(edges.edgels, edges.paths);
    d->data.built = true;
    d->lastError.clear();
    return true;
}

bool HSModel::IsBuilt() const { return d->data.built; }

// Origin, area and edgels all move by the corner of the kept rectangle, so the edgels' offsets
// from the origin, and with them the search, stay the same. With the left side at 100 the cut
// starts at 92, and an edgel at x = 150 moves to 58. Nearer the border than the margin, the cut
// starts at 0.
void HSModel::Crop()
{
    if (d->picture.IsEmpty())
        return;
    const cv::Mat grey = d->picture.ToMat();
    const int margin = 8;
    const int left = std::min(d->data.left, d->data.right);
    const int right = std::max(d->data.left, d->data.right);
    const int top = std::min(d->data.top, d->data.bottom);
    const int bottom = std::max(d->data.top, d->data.bottom);
    const cv::Rect keep =
        cv::Rect(left - margin, top - margin, right - left + 2 * margin, bottom - top + 2 * margin) &
        cv::Rect(0, 0, grey.cols, grey.rows);
    // Nothing is touched when the area misses the picture or when the cut would keep all of it, as
    // on a second call.
    if (keep.area() <= 0 || keep == cv::Rect(0, 0, grey.cols, grey.rows))
        return;
    d->picture.SetFromMat(grey(keep));
    const double dx = keep.x, dy = keep.y;
    d->data.left -= keep.x;
    d->data.right -= keep.x;
    d->data.top -= keep.y;
    d->data.bottom -= keep.y;
    d->data.originX -= dx;
    d->data.originY -= dy;
    std::vector<HSEdgel> edgels = d->outline.Edgels();
    for (HSEdgel& e : edgels) {
        e.x -= dx;
        e.y -= dy;
    }
    d->outline.SetEdges(edgels, d->outline.EdgePaths());
    ++d->data.version;
}

// The pointer may lead to the locator's input image, so writing through it can change that image
// and not the model's own.
HSImage* HSModel::GetImage()
{
    // Before its first build the model's picture is the one it will be built from.
    if (d->picture.IsEmpty() && d->owner)
        if (HSImage* input = d->owner->GetInputImage())
            return input;
    return &d->picture;
}
const HSImage* HSModel::GetImage() const { return &d->picture; }
HSScene* HSModel::GetSceneOutline() { return &d->outline; }
const HSScene* HSModel::GetSceneOutline() const { return &d->outline; }
int HSModel::GetEdgePathCount() const { return d->outline.GetEdgePathCount(); }

bool HSModel::RemoveEdgePath(int path)
{
    std::vector<HSEdgePath> paths = d->outline.EdgePaths();
    if (path < 0 || path >= static_cast<int>(paths.size()))
        return false;
    // The edgels go with the path so that the other paths' indices close up.
    const HSEdgePath gone = paths[path];
    std::vector<HSEdgel> edgels = d->outline.Edgels();
    // Both ends belong to the path. With paths 0..9, 10..14 and 15..29, removing the middle one
    // erases 5 edgels and turns the last into 10..24. An empty path has last one below first,
    // which gives a count of 0 and erases nothing.
    const int count = gone.last - gone.first + 1;
    if (count > 0)
        edgels.erase(edgels.begin() + gone.first, edgels.begin() + gone.last + 1);
    paths.erase(paths.begin() + path);
    for (HSEdgePath& p : paths)
        if (p.first > gone.first) {
            p.first -= count;
            p.last -= count;
        }
    d->outline.SetEdges(edgels, paths);
    ++d->data.version;
    return true;
}

// Counts the whole outline, whatever the feature selection.
int HSModel::GetFeatureCount() const { return d->outline.GetEdgelCount(); }

const std::string& HSModel::GetLastError() const { return d->lastError; }

void HSModel::SetOwner(HSLocator* locator) { d->owner = locator; }
