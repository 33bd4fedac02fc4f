// Model database files: OpenCV's FileStorage text (YAML) with the matrices in
// base64 and each picture as PNG bytes. Written to a temporary file and
// renamed, so a failed save leaves the previous file whole.

#include "platform/hexsight/hsengine.h"

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace hsengine {

namespace {

// The reader compares this whole string before it looks at anything else, so changing it makes
// every file saved so far unreadable.
const char* const Format = "Pranix locator model database";
// The reader accepts exactly this number and no other. Any change to the order or meaning of the
// stored fields needs a new value here and a reader that knows both layouts.
constexpr int Version = 1;
// Upper bound of what the reader takes into memory at once, since it loads the whole file as one
// string: 536870912 bytes.
constexpr std::streamoff MaxFileBytes = 512LL * 1024 * 1024;

bool finite(double v) { return std::isfinite(v); }

} // namespace

// Builds the complete text in memory before touching the disk, so an OpenCV exception while a
// model is being encoded leaves no file behind. The error text is set on each failure and cleared
// on success.
bool writeModelDatabase(const std::string& path, const std::vector<const HSModel*>& models, bool withPictures,
                        std::string& error)
{
    if (path.empty()) {
        error = "No file name";
        return false;
    }
    std::string text;
    try {
        // With the MEMORY flag the name only tells OpenCV which format to use; no file of that
        // name is opened. The text comes out through releaseAndGetString.
        cv::FileStorage fs(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY | cv::FileStorage::FORMAT_YAML);
        fs << "format" << Format << "version" << Version;
        fs << "models" << "[";
        for (const HSModel* model : models) {
            const HSModelAccess::Data& m = HSModelAccess::data(*model);
            fs << "{";
            fs << "name" << model->GetName();
            // Stored as left, top, right, bottom, which is not the order in which Data declares
            // them. The reader picks them by index, so both sides must change together.
            fs << "area" << std::vector<int>{m.left, m.top, m.right, m.bottom};
            fs << "origin" << std::vector<double>{m.originX, m.originY, m.originRotation};
            fs << "levels" << std::vector<int>{m.automaticLevels ? 1 : 0, m.outlineLevel, m.detailLevel};
            fs << "featureSelection" << m.featureSelection;
            fs << "contrast" << std::vector<int>{m.contrastMode, m.contrastThreshold};
            fs << "built" << (m.built ? 1 : 0);
            // Points are flattened to x, y, x, y: (1, 2) and (3, 4) become 1, 2, 3, 4. The reader
            // therefore refuses an odd count.
            std::vector<double> references;
            for (const cv::Point2d& p : m.references) {
                references.push_back(p.x);
                references.push_back(p.y);
            }
            fs << "references" << references;
            const std::vector<HSEdgel>& edgels = model->GetSceneOutline()->Edgels();
            cv::Mat e(static_cast<int>(edgels.size()), 4, CV_64F);
            for (size_t i = 0; i < edgels.size(); ++i) {
                e.at<double>(static_cast<int>(i), 0) = edgels[i].x;
                e.at<double>(static_cast<int>(i), 1) = edgels[i].y;
                e.at<double>(static_cast<int>(i), 2) = edgels[i].direction;
                e.at<double>(static_cast<int>(i), 3) = edgels[i].magnitude;
            }
            fs << "edgels" << e;
            const std::vector<HSEdgePath>& paths = model->GetSceneOutline()->EdgePaths();
            cv::Mat p(static_cast<int>(paths.size()), 4, CV_64F);
            for (size_t i = 0; i < paths.size(); ++i) {
                // Indexes and the closed flag are stored as doubles so that a path fits one row of
                // a single matrix type. A double holds every int exactly, so nothing is lost.
                p.at<double>(static_cast<int>(i), 0) = paths[i].first;
                p.at<double>(static_cast<int>(i), 1) = paths[i].last;
                p.at<double>(static_cast<int>(i), 2) = paths[i].perimeter;
                p.at<double>(static_cast<int>(i), 3) = paths[i].closed ? 1 : 0;
            }
            fs << "paths" << p;
            std::vector<uchar> png;
            // Without pictures, or for a model whose image is empty, the byte vector stays empty
            // and the reader leaves the model's image unset. PNG is lossless, so the grey levels
            // come back unchanged.
            if (withPictures && !model->GetImage()->IsEmpty())
                cv::imencode(".png", model->GetImage()->ToMat(), png);
            fs << "picture" << cv::Mat(png, true).reshape(1, 1);
            fs << "}";
        }
        fs << "]";
        text = fs.releaseAndGetString();
    } catch (const cv::Exception& e) {
        error = std::string("Cannot write the model database: ") + e.what();
        return false;
    }
    // The temporary file sits beside the target, which keeps the rename inside one directory
    // instead of moving data between file systems.
    const std::string temporary = path + ".tmp";
    {
        // The inner block closes the stream before the rename below. Flushing before the test
        // matters because a full disk may only show when buffered bytes are really written; a
        // failed open is caught by the same test.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            error = "Cannot write " + path;
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        error = "Cannot replace " + path;
        return false;
    }
    error.clear();
    return true;
}

// Everything is read into a local list that replaces the caller's models only after the last check
// has passed, so a failed load leaves the caller's list as it was.
bool readModelDatabase(const std::string& path, std::vector<std::unique_ptr<HSModel>>& models, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Cannot open " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    // A failed tellg gives -1, which the size test below refuses together with an empty file,
    // before the value is used as a string length.
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size <= 0 || size > MaxFileBytes) {
        error = path + " is empty or too large for a model database";
        return false;
    }
    std::string text(static_cast<size_t>(size), '\0');
    in.read(&text[0], size);
    if (!in) {
        error = "Cannot read " + path;
        return false;
    }
    std::vector<std::unique_ptr<HSModel>> loaded;
    try {
        cv::FileStorage fs(text, cv::FileStorage::READ | cv::FileStorage::MEMORY);
        // A missing entry reads as an empty string here and as 0 for the version, so a foreign
        // YAML file fails one of these two tests without an exception.
        if (!fs.isOpened() || static_cast<std::string>(fs["format"]) != Format) {
            error = path + " is not a model database of this program";
            return false;
        }
        if (static_cast<int>(fs["version"]) != Version) {
            error = path + " has an unknown model database version";
            return false;
        }
        cv::FileNode list = fs["models"];
        if (!list.isSeq()) {
            error = path + ": the model list is missing";
            return false;
        }
        for (cv::FileNodeIterator it = list.begin(); it != list.end(); ++it) {
            const cv::FileNode node = *it;
            const std::string name = static_cast<std::string>(node["name"]);
            // Gives false so that a check can report and leave in one statement, with the file and
            // the model named in the message.
            auto fail = [&](const std::string& what) {
                error = path + ": model \"" + name + "\": " + what;
                return false;
            };
            std::vector<int> area, levels, contrast;
            std::vector<double> origin, references;
            node["area"] >> area;
            node["origin"] >> origin;
            node["levels"] >> levels;
            node["contrast"] >> contrast;
            node["references"] >> references;
            if (name.empty())
                return fail("no name");
            // The code below indexes these vectors without further tests, so the lengths must be
            // settled here. A missing entry gives an empty vector and fails, except for the
            // reference points, where none at all is valid.
            if (area.size() != 4 || origin.size() != 3 || levels.size() != 3 || contrast.size() != 2 ||
                references.size() % 2 != 0)
                return fail("a field is missing or has the wrong length");
            for (double v : origin)
                if (!finite(v))
                    return fail("the origin is not finite");
            for (double v : references)
                if (!finite(v))
                    return fail("a reference point is not finite");
            cv::Mat e, p, picture;
            node["edgels"] >> e;
            node["paths"] >> p;
            node["picture"] >> picture;
            // The shape and type have to be known before at<double> is used, as release builds of
            // OpenCV do not check them there. An empty matrix is accepted and means a model
            // without edges or paths.
            if ((!e.empty() && (e.cols != 4 || e.type() != CV_64F)) || (!p.empty() && (p.cols != 4 || p.type() != CV_64F)))
                return fail("the edges are malformed");
            // Rejects NaN as well as infinity. This must come before the path test below, because
            // every comparison with NaN is false and such an index would pass it.
            if (!cv::checkRange(e) || !cv::checkRange(p))
                return fail("the edges are not finite");
            std::vector<HSEdgel> edgels(static_cast<size_t>(e.rows));
            for (int i = 0; i < e.rows; ++i)
                edgels[i] = HSEdgel{e.at<double>(i, 0), e.at<double>(i, 1), e.at<double>(i, 2), e.at<double>(i, 3)};
            std::vector<HSEdgePath> paths(static_cast<size_t>(p.rows));
            for (int i = 0; i < p.rows; ++i) {
                const double first = p.at<double>(i, 0), last = p.at<double>(i, 1);
                // Both ends are inclusive. With 10 edge points, 4 to 9 passes and 4 to 10 fails;
                // last = first - 1 is allowed and stands for an empty path.
                if (first < 0 || last < first - 1 || last >= e.rows)
                    return fail("an edge path lies outside the edge points");
                paths[i] = HSEdgePath{static_cast<int>(first), static_cast<int>(last), p.at<double>(i, 2), p.at<double>(i, 3) != 0};
            }
            auto model = std::make_unique<HSModel>(name);
            if (!picture.empty()) {
                if (picture.type() != CV_8U)
                    return fail("the picture is malformed");
                cv::Mat grey = cv::imdecode(picture, cv::IMREAD_GRAYSCALE);
                if (grey.empty())
                    return fail("the picture cannot be decoded");
                model->GetImage()->SetFromMat(grey);
            }
            model->GetSceneOutline()->SetEdges(edgels, paths);
            HSModelAccess::Data& m = HSModelAccess::data(*model);
            m.left = area[0];
            m.top = area[1];
            m.right = area[2];
            m.bottom = area[3];
            m.originX = origin[0];
            m.originY = origin[1];
            m.originRotation = origin[2];
            m.automaticLevels = levels[0] != 0;
            // The levels are written straight into the data, so their range is enforced here: a
            // stored 12 becomes 8 and a stored 0 becomes 1.
            m.outlineLevel = std::clamp(levels[1], 1, 8);
            m.detailLevel = std::clamp(levels[2], 1, 8);
            model->SetFeatureSelection(static_cast<int>(node["featureSelection"]));
            model->SetContrastThresholdMode(contrast[0]);
            model->SetContrastThreshold(contrast[1]);
            for (size_t i = 0; i + 1 < references.size(); i += 2)
                m.references.emplace_back(references[i], references[i + 1]);
            m.built = static_cast<int>(node["built"]) != 0;
            loaded.push_back(std::move(model));
        }
    } catch (const cv::Exception& e) {
        error = path + " is not a readable model database: " + e.what();
        return false;
    }
    // Whatever the caller's list held before is released here, so pointers to its former models
    // end with this line.
    models = std::move(loaded);
    error.clear();
    return true;
}

} // namespace hsengine
