/*
 * Turns the JSON text of a scene into a Scene and supplies poses and random clutter for it.
 * parseScene reads everything through one Reader, which notes the first error and carries on with
 * a usable value, so the result is judged once at the end. The order of reading matters: the
 * background and the bright and dark greys must be known before marks and clutter, whose default
 * levels derive from them. The caller's scene is replaced only when no error was noted.
 */
#include "camscene.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

// The scene file, all lengths in mm and angles in degrees:
// {
//   "pixelsPerMM": 20, "blur": 0.6, "noise": 2, "seed": 7,
//   "nominalExposureUs": 10000, "background": 40, "bright": 200, "dark": 10,
//   "kerf": 0.05, "kerfLevel": 200,   (the simulated card's laser cuts, see Scene)
//   "sheet": {"angle": 0.5, "shiftX": 1, "shiftY": -2, "scale": 1, "warp": [9 numbers]},
//   "groups": [{"group": 2, "angle": ..., "shiftX": ...}],
//   "marks": [{"type": "circle", "x": 0, "y": 0, "diameter": 3, "polarity": "bright"},
//             {"type": "ring", "diameter": 4, "innerDiameter": 2, ...},
//             {"type": "cross", "size": 3, "lineWidth": 0.3, "angle": 0, ...},
//             {"type": "corner", "size": 5, "lineWidth": 0.5, ...},   (arms along +x and +y)
//             {"type": "edge", "x": 0, "y": 0, "angle": 0, ...},     (fills left of the direction)
//             {"type": "outline", "points": [[0, 0], [4, 0], [0, 3]], ...}],
//   "clutter": [{"x": 5, "y": 1, "diameterX": 0.4, "diameterY": 0.2, "angle": 30, "level": 90}],
//   "cameras": {"hikvision": [{"model": "GE-500", "userName": "", "serial": "S1", "transport": "gige"}],
//               "daheng": [{"model": "D-200", "serial": "D1", "displayName": "D-200(D1)"}],
//               "imagingSource": [{"friendlyName": "DMK 1", "uniqueName": "DMK 1 4711",
//                                  "sizes": [[640, 480], [1280, 960]]}]}
// }
// Every camera also takes "width", "height" (the full frame), "offsetX",
// "offsetY", "mirrorX", "mirrorY" and "angle" (its mounting). A mark's
// "level" overrides its polarity's grey; "group" picks a pose of "groups".

namespace camsim {

namespace {

// Typed access to JSON members. A missing key yields its fallback silently, while a key of the
// wrong type is an error; where names the place for the message.
struct Reader
{
    std::string error;

    // Keeps the first error only, since later ones may merely follow from it. The result is false
    // throughout, so that a caller can return it directly.
    bool fail(const std::string &where, const char *what)
    {
        if (error.empty())
            error = where + ": " + what;
        return false;
    }
    double number(const QJsonObject &o, const char *key, double fallback, const std::string &where)
    {
        // Only an absent key is undefined; an explicit null is present but no number, and is
        // refused.
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isDouble() || !std::isfinite(v.toDouble())) {
            fail(where + "." + key, "must be a finite number");
            return fallback;
        }
        return v.toDouble();
    }
    bool flag(const QJsonObject &o, const char *key, const std::string &where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return false;
        // After a wrong type the reading goes on with false; the noted error makes parseScene
        // discard the scene anyway.
        if (!v.isBool())
            fail(where + "." + key, "must be true or false");
        return v.toBool();
    }
    std::string text(const QJsonObject &o, const char *key, const std::string &fallback,
                     const std::string &where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isString())
            fail(where + "." + key, "must be a text");
        return v.toString().toStdString();
    }
    bool point(const QJsonValue &v, Point &p, const std::string &where)
    {
        const QJsonArray a = v.toArray();
        // The array test and the size come before the elements are touched. On failure p keeps its
        // value.
        if (!v.isArray() || a.size() != 2 || !a[0].isDouble() || !a[1].isDouble())
            return fail(where, "must be [x, y]");
        p = {a[0].toDouble(), a[1].toDouble()};
        return true;
    }

    // Builds the matrix from drawing to machine mm: scale and turn first, then the shift, then an
    // optional warp. An empty object gives the identity.
    Pose pose(const QJsonObject &o, const std::string &where)
    {
        const double a = number(o, "angle", 0, where) * degree;
        const double s = number(o, "scale", 1, where);
        if (!(s > 0))
            fail(where + ".scale", "must be above 0");
        const double tx = number(o, "shiftX", 0, where), ty = number(o, "shiftY", 0, where);
        const double c = std::cos(a) * s, n = std::sin(a) * s;
        // For angle 90, scale 2 and shiftX 1, c is 0 and n is 2, so the drawing point (3, 0) lands
        // on (1, 6).
        const std::array<double, 9> rigid {c, -n, tx, n, c, ty, 0, 0, 1};
        Pose p;
        p.m = rigid;
        const QJsonValue warp = o.value(QLatin1String("warp"));
        if (warp.isUndefined())
            return p;
        const QJsonArray w = warp.toArray();
        if (!warp.isArray() || w.size() != 9) {
            fail(where + ".warp", "must hold 9 numbers");
            return p;
        }
        std::array<double, 9> h {};
        for (int i = 0; i < 9; ++i)
            h[i] = w[i].toDouble();
        // The warp acts on the machine side: machine = warp * rigid * drawing.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                p.m[r * 3 + k] = h[r * 3] * rigid[k] + h[r * 3 + 1] * rigid[3 + k] + h[r * 3 + 2] * rigid[6 + k];
        // This element is the divisor for the drawing's origin. With a last warp row of 0.5, 0, 1
        // and shiftX -2 it is 0.5 * -2 + 1 = 0, and the origin would have no place on the machine.
        if (p.m[8] == 0)
            fail(where + ".warp", "must not send the origin to infinity");
        return p;
    }

    // Reads a mark or, with blob set, a piece of clutter, for which "type" is not looked at. The
    // scene must already hold its background.
    Mark mark(const QJsonObject &o, const Scene &scene, double bright, double dark, bool blob,
              const std::string &where)
    {
        // Blob and Stroke are missing on purpose from the names a file can use: blobs come from
        // the clutter list, and strokes have no JSON form.
        static const std::map<std::string, Mark::Kind> kinds {
            {"circle", Mark::Circle}, {"ring", Mark::Ring},   {"cross", Mark::Cross},
            {"corner", Mark::Corner}, {"edge", Mark::Edge},   {"outline", Mark::Outline}};
        Mark m;
        if (blob) {
            m.kind = Mark::Blob;
        } else {
            const std::string type = text(o, "type", "circle", where);
            const auto it = kinds.find(type);
            if (it == kinds.end())
                fail(where + ".type", "is not circle, ring, cross, corner, edge or outline");
            else
                m.kind = it->second;
        }
        m.at = {number(o, "x", 0, where), number(o, "y", 0, where)};
        m.angle = number(o, "angle", 0, where);
        // A fraction is cut off. A group without an entry of its own later takes the sheet's pose
        // through poseOf.
        m.group = int(number(o, "group", 0, where));
        switch (m.kind) {
        case Mark::Circle:
        case Mark::Ring:
            // size and inner change meaning with the kind: outer and hole diameter here, arm
            // length and line width for cross and corner, the two axes for a blob.
            m.size = number(o, "diameter", 3, where);
            // A ring without "innerDiameter" gets a hole of half its diameter: 4 gives 2.
            m.inner = number(o, "innerDiameter", m.kind == Mark::Ring ? m.size / 2 : 0, where);
            break;
        case Mark::Cross:
        case Mark::Corner:
            m.size = number(o, "size", 3, where);
            m.inner = number(o, "lineWidth", 0.3, where);
            break;
        case Mark::Blob:
            m.size = number(o, "diameterX", 0.5, where);
            // The first axis is the default for the second, so "diameterX" alone describes a round
            // spot.
            m.inner = number(o, "diameterY", m.size, where);
            break;
        case Mark::Outline: {
            const QJsonArray pts = o.value(QLatin1String("points")).toArray();
            // A missing list reads as an empty one and is caught here too.
            if (pts.size() < 3)
                fail(where + ".points", "must hold at least 3 points");
            for (int i = 0; i < pts.size(); ++i) {
                Point p;
                // The result needs no check: a bad point is pushed with its default values, but
                // the noted error already dooms the scene.
                point(pts[i], p, where + ".points[" + std::to_string(i) + "]");
                m.points.push_back(p);
            }
            break;
        }
        // An edge is complete with its position and angle, which were read above.
        case Mark::Edge:
        case Mark::Stroke:
            break;
        }
        if (m.size < 0 || m.inner < 0 || (m.kind == Mark::Ring && m.inner >= m.size))
            fail(where, "has a negative size or a ring without a hole");
        const std::string polarity = text(o, "polarity", "bright", where);
        if (polarity != "bright" && polarity != "dark")
            fail(where + ".polarity", "must be bright or dark");
        // An explicit "level" wins. Otherwise clutter lies midway between background and dark, (40
        // + 10) / 2 = 25 with the defaults, and a mark takes the grey of its polarity.
        m.level = number(o, "level", blob ? (scene.background + dark) / 2 : polarity == "dark" ? dark : bright,
                         where);
        return m;
    }

    CameraSpec camera(const QJsonObject &o, const std::string &where)
    {
        CameraSpec c;
        c.model = text(o, "model", "", where);
        c.userName = text(o, "userName", "", where);
        c.serial = text(o, "serial", "", where);
        c.transport = text(o, "transport", "gige", where);
        // The default is composed from model and serial, as in "D-200(D1)", so those two must be
        // read first.
        c.displayName = text(o, "displayName", c.model + "(" + c.serial + ")", where);
        c.friendlyName = text(o, "friendlyName", "", where);
        c.uniqueName = text(o, "uniqueName", "", where);
        c.width = int(number(o, "width", 1280, where));
        c.height = int(number(o, "height", 960, where));
        // Checked after the cut to whole pixels: a width of 0.5 has become 0 and is refused.
        if (c.width < 1 || c.height < 1 || c.width > 20000 || c.height > 20000)
            fail(where, "width and height must lie within 1 to 20000");
        const QJsonArray sizes = o.value(QLatin1String("sizes")).toArray();
        for (int i = 0; i < sizes.size(); ++i) {
            Point p;
            if (point(sizes[i], p, where + ".sizes[" + std::to_string(i) + "]"))
                c.sizes.push_back({int(p.x), int(p.y)});
        }
        // Without a list the camera offers 640 x 480 and its full frame, so sizes is not left
        // empty.
        if (c.sizes.empty())
            c.sizes = {{640, 480}, {c.width, c.height}};
        c.offsetX = number(o, "offsetX", 0, where);
        c.offsetY = number(o, "offsetY", 0, where);
        c.mirrorX = flag(o, "mirrorX", where);
        c.mirrorY = flag(o, "mirrorY", where);
        c.angle = number(o, "angle", 0, where);
        return c;
    }
};

} // namespace

// Returns a reference into the scene, which must outlive its use.
const Pose &Scene::poseOf(int group) const
{
    const auto it = groups.find(group);
    return it == groups.end() ? sheet : it->second;
}

// Adds count blobs around the origin, clear of the given mark. The same generator state yields the
// same clutter, so changing the order of the draws below changes every scene made from a seed.
void scatterClutter(Scene &scene, std::mt19937 &rng, double halfWidth, double halfHeight, const Mark &mark,
                    int count)
{
    std::uniform_real_distribution<double> x(-halfWidth, halfWidth), y(-halfHeight, halfHeight), d(0.3, 1.2),
        level(90, 220), turn(0, 180);
    // Only accepted blobs count, so the loop ends only if the area reaches beyond the clearance
    // around the mark.
    for (int added = 0; added < count;) {
        Mark blob;
        blob.kind = Mark::Blob;
        blob.at = {x(rng), y(rng)};
        blob.size = d(rng);
        blob.inner = d(rng);
        blob.angle = turn(rng);
        blob.level = level(rng);
        // Measured between centres: a mark of size 3 keeps blobs more than 4.5 mm away. As a
        // blob's radius is at most 0.6, a circle of that size keeps a gap of over 2.4 mm.
        if (std::hypot(blob.at.x - mark.at.x, blob.at.y - mark.at.y) > mark.size + 1.5) {
            scene.clutter.push_back(blob);
            ++added;
        }
    }
}

bool parseScene(const QByteArray &json, Scene &scene, std::string &error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject()) {
        error = "not a JSON object: " + parseError.errorString().toStdString();
        return false;
    }
    const QJsonObject o = doc.object();
    Reader r;
    // Filled aside, so a failed parse leaves the caller's scene as it was.
    Scene s;
    s.pixelsPerMM = r.number(o, "pixelsPerMM", 20, "scene");
    if (!(s.pixelsPerMM > 0))
        r.fail("scene.pixelsPerMM", "must be above 0");
    // Negative blur and noise are raised to 0 without an error, and 0 makes render skip the step.
    s.blur = std::max(0.0, r.number(o, "blur", 0, "scene"));
    s.noise = std::max(0.0, r.number(o, "noise", 0, "scene"));
    s.seed = unsigned(r.number(o, "seed", 1, "scene"));
    s.nominalExposureUs = r.number(o, "nominalExposureUs", 10000, "scene");
    if (!(s.nominalExposureUs > 0))
        r.fail("scene.nominalExposureUs", "must be above 0");
    s.background = r.number(o, "background", 40, "scene");
    // bright and dark are not stored as such; they only supply the default levels of marks,
    // clutter and cuts.
    const double bright = r.number(o, "bright", 200, "scene");
    const double dark = r.number(o, "dark", 10, "scene");
    s.kerf = r.number(o, "kerf", 0, "scene");
    if (s.kerf < 0)
        r.fail("scene.kerf", "must not be negative");
    s.kerfLevel = r.number(o, "kerfLevel", bright, "scene");
    // A file without "sheet" yields an empty object here, hence the identity pose.
    s.sheet = r.pose(o.value(QLatin1String("sheet")).toObject(), "sheet");
    const QJsonArray groups = o.value(QLatin1String("groups")).toArray();
    for (int i = 0; i < groups.size(); ++i) {
        const std::string where = "groups[" + std::to_string(i) + "]";
        const QJsonObject g = groups[i].toObject();
        // A repeated group number replaces the earlier pose. An entry without "group" sets group
        // 0, which is also the group of marks that name none.
        s.groups[int(r.number(g, "group", 0, where))] = r.pose(g, where);
    }
    const QJsonArray marks = o.value(QLatin1String("marks")).toArray();
    for (int i = 0; i < marks.size(); ++i)
        s.marks.push_back(r.mark(marks[i].toObject(), s, bright, dark, false, "marks[" + std::to_string(i) + "]"));
    const QJsonArray clutter = o.value(QLatin1String("clutter")).toArray();
    for (int i = 0; i < clutter.size(); ++i)
        s.clutter.push_back(
            r.mark(clutter[i].toObject(), s, bright, dark, true, "clutter[" + std::to_string(i) + "]"));
    const QJsonObject cameras = o.value(QLatin1String("cameras")).toObject();
    // The position in this table is the index into s.cameras, so the order must stay in step with
    // the make constants.
    static const char *const makes[MakeCount] = {"hikvision", "imagingSource", "daheng"};
    for (int m = 0; m < MakeCount; ++m) {
        const QJsonArray list = cameras.value(QLatin1String(makes[m])).toArray();
        for (int i = 0; i < list.size(); ++i)
            s.cameras[m].push_back(
                r.camera(list[i].toObject(), std::string("cameras.") + makes[m] + "[" + std::to_string(i) + "]"));
    }
    // The one place where the noted error takes effect; everything read before it must reach this
    // check.
    if (!r.error.empty()) {
        error = r.error;
        return false;
    }
    scene = std::move(s);
    return true;
}

} // namespace camsim
