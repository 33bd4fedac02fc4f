#pragma once

// The workpiece under the simulated cameras: marks in drawing mm, the sheet's
// pose on the machine, the grey levels and the attached cameras of each make.
// One scene serves the three simulated camera libraries.

#include "camexport.h"

#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

class QByteArray;

namespace camsim {

constexpr double degree = 3.14159265358979323846 / 180; // radians

enum Make { Hikvision = 0, ImagingSource = 1, Daheng = 2, MakeCount = 3 };

// A projective map from drawing mm to machine mm, row-major; m[8] is never 0
// for a scene that parsed.
struct Pose
{
    std::array<double, 9> m {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct Point
{
    double x = 0, y = 0; // mm
};

// One shape painted on the sheet, drawing mm; angle in degrees,
// counter-clockwise from +x.
struct Mark
{
    enum Kind { Circle, Ring, Cross, Corner, Edge, Outline, Blob, Stroke };
    Kind kind = Circle;
    Point at; // centre; the corner point of an L; a point of an edge's line
    double size = 3; // mm: circle and ring outer diameter, cross and L arm length, blob x diameter
    double inner = 0; // mm: ring inner diameter, cross and L line width, blob y diameter, stroke width
    double angle = 0; // deg
    std::vector<Point> points; // outline, closed implicitly (even-odd fill); a stroke's polyline
    double level = 200; // grey at the nominal exposure
    int group = 0; // mark group whose pose applies; 0 = the sheet's
};

struct CameraSpec
{
    // Hikvision: model, user name, serial, transport ("gige", "usb3", anything
    // else is another transport). Daheng: model, serial, display name.
    // Imaging Source: friendly and unique name.
    std::string model, userName, serial, transport = "gige", displayName;
    std::string friendlyName, uniqueName;
    int width = 1280, height = 960; // px, the sensor's full frame
    std::vector<std::pair<int, int>> sizes; // Imaging Source video format sizes
    double offsetX = 0, offsetY = 0; // mm, camera centre from machine XY
    bool mirrorX = false, mirrorY = false; // mounting the view's mirrors undo
    double angle = 0; // deg, mounting the view's rotation undoes
};

struct Scene
{
    double pixelsPerMM = 20; // px/mm
    double blur = 0; // px, Gaussian sigma of the optics
    double noise = 0; // grey levels, sigma
    unsigned seed = 1;
    double nominalExposureUs = 10000; // µs at which the levels below hold
    double background = 40; // grey
    // The laser's cuts on card 1 shown as strokes of this width (mm), where
    // they were made on the machine; 0 shows none.
    double kerf = 0;
    double kerfLevel = 200; // grey of a cut
    Pose sheet;
    std::map<int, Pose> groups; // mark group -> its own pose
    std::vector<Mark> clutter; // painted first
    std::vector<Mark> marks;
    std::array<std::vector<CameraSpec>, MakeCount> cameras;

    const Pose &poseOf(int group) const;
};

// Adds count blobs of random size, turn and grey to the scene's clutter,
// spread over +-halfWidth x +-halfHeight mm and kept 1.5 mm clear of mark.
CAMSIM_EXPORT void scatterClutter(Scene &scene, std::mt19937 &rng, double halfWidth, double halfHeight,
                                  const Mark &mark, int count);

// Reads a scene; false with a message naming the field on a fault.
CAMSIM_EXPORT bool parseScene(const QByteArray &json, Scene &scene, std::string &error);

} // namespace camsim
