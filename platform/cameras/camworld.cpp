/*
 * Holds the state the simulated camera libraries share and renders their frames. A scene comes
 * from a test's text or from the scene file, and install swaps it in together with newly built
 * cameras under mu. Rendering works on a copied Device and a shared constant scene, so it needs no
 * lock. The call log has its own mutex and can be written while mu is held. Axis positions and
 * laser cuts are asked of the card library, if the process has it loaded.
 */
#include "camworld.h"

#include "mccsim.h"

#include <QByteArray>
#include <QFile>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace camsim {

// Uses up one occurrence: a count of 2 answers true, true, then false, while -1 is not decremented
// and answers true for ever.
bool take(int &count)
{
    if (count == 0)
        return false;
    if (count > 0)
        --count;
    return true;
}

World &World::get()
{
    // Never destroyed: camera threads and the program's last calls may still
    // reach it while statics go away at exit.
    static World *world = new World;
    return *world;
}

World::World() : m_scene(std::make_shared<Scene>()) {}

std::shared_ptr<const Scene> World::scene()
{
    std::lock_guard<std::mutex> lock(mu);
    // The shared pointer keeps this scene alive for the caller after install replaces it.
    return m_scene;
}

double World::rateHz()
{
    std::lock_guard<std::mutex> lock(mu);
    return m_rateHz;
}

void World::setRate(double hz)
{
    std::lock_guard<std::mutex> lock(mu);
    // The acquisition period divides by the rate, so zero, negative and NaN values become 10.
    m_rateHz = hz > 0 ? hz : 10;
}

void World::install(std::shared_ptr<const Scene> scene)
{
    // The cameras of the old scene are gone; handles that still point at them
    // find them unplugged.
    for (auto &list : m_devices) {
        for (auto &d : list)
            d->plugged = false;
        list.clear();
    }
    m_scene = std::move(scene);
    for (int m = 0; m < MakeCount; ++m) {
        int index = 0;
        for (const CameraSpec &spec : m_scene->cameras[m]) {
            // New Device objects mean that settings, faults and frame counts start afresh with
            // each scene.
            auto d = std::make_shared<Device>();
            d->make = Make(m);
            d->index = index++;
            d->spec = spec;
            d->width = spec.width;
            d->height = spec.height;
            // At the nominal exposure and 0 dB the gain in view() is 1, so the scene's grey levels
            // appear as given.
            d->exposureUs = m_scene->nominalExposureUs;
            m_devices[m].push_back(d);
        }
    }
}

void World::readSceneFile()
{
    const QByteArray env = qgetenv("PRANIX_CAMERA_SCENE");
    const QString path = env.isEmpty() ? QStringLiteral("CameraScene.json") : QString::fromLocal8Bit(env);
    QFile file(path);
    std::string bytes;
    const bool exists = file.open(QIODevice::ReadOnly);
    if (exists)
        bytes = file.readAll().toStdString();
    // Unchanged bytes keep the present cameras; reinstalling at each enumeration would unplug
    // those that are open.
    if (m_fileSeen && bytes == m_fileBytes)
        return;
    // Remembered before parsing, so a faulty file is reported once and not again until its content
    // changes.
    m_fileSeen = true;
    m_fileBytes = bytes;
    if (!exists) {
        install(std::make_shared<Scene>());
        return;
    }
    auto scene = std::make_shared<Scene>();
    std::string error;
    if (!parseScene(QByteArray::fromStdString(bytes), *scene, error)) {
        // The cameras of the last good scene stay attached.
        std::fprintf(stderr, "camera scene %s: %s\n", qPrintable(path), error.c_str());
        return;
    }
    install(scene);
}

std::vector<DevicePtr> World::enumerate(Make make)
{
    std::lock_guard<std::mutex> lock(mu);
    if (!m_fromTest)
        readSceneFile();
    return m_devices[make];
}

std::vector<DevicePtr> World::attached(Make make)
{
    std::lock_guard<std::mutex> lock(mu);
    return m_devices[make];
}

DevicePtr World::device(Make make, int index)
{
    std::lock_guard<std::mutex> lock(mu);
    if (index < 0 || index >= int(m_devices[make].size()))
        return nullptr;
    return m_devices[make][index];
}

void World::log(const std::string &line)
{
    std::lock_guard<std::mutex> lock(m_logMu);
    m_calls.push_back(line);
}

std::vector<std::string> World::calls()
{
    std::lock_guard<std::mutex> lock(m_logMu);
    return m_calls;
}

void World::clearCalls()
{
    std::lock_guard<std::mutex> lock(m_logMu);
    m_calls.clear();
}

int World::setScene(const std::string &json, std::string &error)
{
    // Parsed aside, before the lock: a text that fails leaves the scene, the cameras and the file
    // reading as they were.
    auto scene = std::make_shared<Scene>();
    if (!parseScene(QByteArray::fromStdString(json), *scene, error))
        return -3;
    std::lock_guard<std::mutex> lock(mu);
    // From here on enumerate ignores the scene file, until reset.
    m_fromTest = true;
    install(scene);
    return 0;
}

void World::reset()
{
    {
        std::lock_guard<std::mutex> lock(mu);
        m_fromTest = false;
        // Makes the next enumeration install the file's scene even if its bytes are the same as
        // before.
        m_fileSeen = false;
        m_fileBytes.clear();
        m_rateHz = 10;
        install(std::make_shared<Scene>());
    }
    clearCalls();
}

View World::view(const Device &d, int width, int height)
{
    std::shared_ptr<const Scene> s;
    View v;
    {
        // Held only for the scene and the frame number; the card library is called without it.
        std::lock_guard<std::mutex> lock(mu);
        s = m_scene;
        v.frame = ++m_frames;
    }
    double x, y;
    machinePosition(x, y);
    // With the axis at 100 mm and an offset of 12.5, the camera looks at 112.5.
    v.cx = x + d.spec.offsetX;
    v.cy = y + d.spec.offsetY;
    v.width = width;
    v.height = height;
    v.mirrorX = d.spec.mirrorX;
    v.mirrorY = d.spec.mirrorY;
    v.angle = d.spec.angle;
    // Exposure ratio times gain in decibels: 20000 µs against a nominal 10000, with 6 dB, gives 2
    // x 1.995 = 3.99.
    v.gain = d.exposureUs / s->nominalExposureUs * std::pow(10.0, d.gainDb / 20);
    return v;
}

// Reads d without locking, so callers pass a copy taken under mu.
cv::Mat World::frame(const Device &d)
{
    const View v = view(d, d.deliveredWidth(), d.deliveredHeight());
    const std::shared_ptr<const Scene> s = scene();
    return render(*s, v, s->kerf > 0 ? machineCuts(s->kerf, s->kerfLevel) : std::vector<Mark>());
}

void machinePosition(double &x, double &y)
{
    // An axis that cannot be read keeps this 0, independently of the other.
    x = y = 0;
    // Only a card library the process already holds: the cameras never load it.
    void *card = dlopen("libmccdll.so", RTLD_NOW | RTLD_NOLOAD);
    if (!card)
        return;
    using GetMotor = int (*)(int, int, mccsim_motor_state *);
    if (auto get = reinterpret_cast<GetMotor>(dlsym(card, "mccsim_get_motor"))) {
        mccsim_motor_state s {};
        // 50000 counts at 1000 counts per mm make 50 mm; the scale test avoids a division by zero.
        if (get(1, 1, &s) == 0 && s.scale_true > 0)
            x = s.act_counts / s.scale_true;
        if (get(1, 2, &s) == 0 && s.scale_true > 0)
            y = s.act_counts / s.scale_true;
    }
    // A successful dlopen added a reference even with RTLD_NOLOAD; this gives it back.
    dlclose(card);
}

std::vector<Mark> machineCuts(double kerf, double level)
{
    std::vector<Mark> cuts;
    void *card = dlopen("libmccdll.so", RTLD_NOW | RTLD_NOLOAD);
    if (!card)
        return cuts;
    using Track = int (*)(int, int, double, mccsim_track_point *, int, int *);
    if (auto track = reinterpret_cast<Track>(dlsym(card, "mccsim_track"))) {
        // Chords well inside a pixel of any sensible scale.
        constexpr double chordMm = 0.0005;
        for (int channel = 1; channel <= 2; ++channel) {
            // Sized first: that call answers -3 for the points it could not hold.
            int n = 0;
            track(1, channel, chordMm, nullptr, 0, &n);
            if (n <= 0)
                continue;
            std::vector<mccsim_track_point> points(static_cast<size_t>(n));
            if (track(1, channel, chordMm, points.data(), n, &n) != 0)
                continue;
            // The second call wrote n anew; taking the smaller count drops unfilled entries and
            // never pads the track with points at the origin.
            points.resize(size_t(std::min<int>(n, int(points.size()))));
            Mark stroke;
            stroke.kind = Mark::Stroke;
            stroke.inner = kerf;
            stroke.level = level;
            // One stroke per chord keeps each one's painted box small.
            for (size_t i = 0; i < points.size(); ++i) {
                const Point p {points[i].x_mm, points[i].y_mm};
                // For points A, B, C, D with breaks at C and D, B yields the chord A-B, while C
                // and D are pieces of one point and become dots. A yields nothing itself, since B
                // draws its chord.
                const bool starts = points[i].piece_break || i == 0;
                const bool alone = i + 1 == points.size() || points[i + 1].piece_break;
                if (!starts) {
                    stroke.points = {{points[i - 1].x_mm, points[i - 1].y_mm}, p};
                    cuts.push_back(stroke);
                } else if (alone) {
                    stroke.points = {p};
                    cuts.push_back(stroke);
                }
            }
        }
    }
    dlclose(card);
    return cuts;
}

} // namespace camsim
