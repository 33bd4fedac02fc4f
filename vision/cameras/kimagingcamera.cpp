/*
 * Runs cameras through DShowLib grabbers kept in process-wide records, so that a new object can
 * find its camera still live. The constructor enumerates the devices and opens camera 0;
 * openCamera picks the video format for the wanted size and starts live mode with a snap sink;
 * grab snaps one image through that sink and writes it out as grey bytes. The two flags in a
 * record link these steps: openCamera sets them, errors clear them, and grab returns at once while
 * either is clear.
 */
#include "vision/cameras/kimagingcamera.h"

#include <QDebug>

#include <cstring>
#include <memory>
#include <string>

namespace {

// One camera's state, process-wide: it outlives every object of the family
// and keeps its camera open and live between them.
struct Record
{
    char friendlyName[256] = {};
    char uniqueName[256] = {};
    char videoFormat[50] = {};
    bool monochrome = false;
    bool deviceOpen = false;
    int width = 640, height = 480; // px
    bool live = false;
    std::unique_ptr<DShowLib::Grabber> grabber;
    DShowLib::tFrameHandlerSinkPtr sink;

    QString name() const { return QString::fromUtf8(uniqueName); }
    // Changes only the record; the grabber itself stays open unless the caller also closes it.
    void clearFlags() { deviceOpen = live = false; }
};

// The four records with their grabbers, made once on first use. Never
// destroyed: the program's last grab may come late.
Record *records()
{
    static Record *all = [] {
        auto *r = new Record[KImagingCamera::MaxCameras];
        for (int i = 0; i < KImagingCamera::MaxCameras; ++i)
            r[i].grabber = std::make_unique<DShowLib::Grabber>();
        return r;
    }();
    return all;
}

void note(const QString &text)
{
    qInfo().noquote() << text << 48;
}

// Cuts the text to size - 1 bytes and always ends it with a zero: a 50-byte field holds at most
// 49. The size must be at least 1, or the subtraction wraps around.
void copyText(char *dst, size_t size, const std::string &src)
{
    const size_t n = std::min(src.size(), size - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = 0;
}

} // namespace

KImagingCamera::KImagingCamera(int width, int height) : m_width(width), m_height(height)
{
    records();
    if (enumerate())
        openCamera(0, width, height);
}

bool KImagingCamera::enumerate()
{
    if (!DShowLib::InitLibrary()) {
        note(QStringLiteral("初始化ImagingCamera驱动库失败！"));
        m_initialised = false;
        return false;
    }
    const auto devices = m_enumGrabber.getAvailableVideoCaptureDevices();
    m_count = devices ? std::min(int(devices->size()), int(MaxCameras)) : 0;
    m_current = 0;
    if (m_count == 0) {
        note(QStringLiteral("没有找到相机！"));
        m_initialised = false;
        return false;
    }
    // Reached only when devices were found, so a failed enumeration keeps the earlier names.
    m_names.clear();
    Record *r = records();
    for (int i = 0; i < m_count; ++i) {
        const DShowLib::VideoCaptureDeviceItem &item = (*devices)[size_t(i)];
        copyText(r[i].friendlyName, sizeof r[i].friendlyName, item.getName());
        copyText(r[i].uniqueName, sizeof r[i].uniqueName, item.getUniqueName());
        m_names.append(r[i].name());
        if (r[i].uniqueName[0] == 0)
            std::memcpy(r[i].uniqueName, r[i].friendlyName, sizeof r[i].uniqueName);
        // The name prefix decides between Y800 and RGB24, and with it the sink type and the bytes
        // per pixel that grab expects.
        r[i].monochrome = std::strncmp(r[i].friendlyName, "DMK", 3) == 0;
    }
    m_initialised = true;
    return true;
}

bool KImagingCamera::openCamera(int index, int width, int height)
{
    if (index < 0 || index > 3)
        return false;
    Record &r = records()[index];
    // An earlier enumeration failed, so it is tried again here; a camera attached since then can
    // still be found.
    if (!m_initialised) {
        r.clearFlags();
        if (!enumerate())
            return false;
    }
    if (index >= m_count) {
        note(QStringLiteral("[ICLIB_OPEN]相机索引[%1]超出范围[%2-%3]！").arg(index).arg(0).arg(m_count - 1));
        return false;
    }
    DShowLib::Grabber &g = *r.grabber;
    // Open but no longer valid: the device is closed so that the isDevOpen test below opens it
    // afresh.
    if (g.isDevOpen() && !g.isDevValid()) {
        g.closeDev();
        r.clearFlags();
    }
    if (g.getLastError().isError()) {
        r.clearFlags();
        if (g.isDevOpen())
            g.closeDev();
    }
    if (!g.isDevOpen()) {
        r.deviceOpen = g.openDevByUniqueName(r.uniqueName) && g.isDevValid();
        if (!r.deviceOpen) {
            r.live = false;
            note(QStringLiteral("打开相机[%1]失败！").arg(r.name()));
            return false;
        }
    }
    // Already live at this size: restarting would only interrupt the stream, so the running camera
    // is taken over as it is.
    if (width == r.width && height == r.height && r.live) {
        m_current = index;
        return true;
    }
    const auto formats = g.getAvailableVideoFormats(g.getVideoNorm());
    if (!formats || formats->empty()) {
        note(QStringLiteral("[ICLIB_OPEN]没有找到相机[%1]的视频参数！").arg(r.name()));
        return false;
    }
    // For 640 x 480 in monochrome this is "Y800 (640x480)". The brackets belong to the search
    // text, so 640x480 cannot match inside a longer number. The first matching format is used.
    const QString wanted = QString::asprintf(r.monochrome ? "Y800 (%dx%d)" : "RGB24 (%dx%d)", width, height);
    for (const DShowLib::VideoFormatItem &format : *formats) {
        if (!QString::fromUtf8(format.c_str()).contains(wanted))
            continue;
        if (!g.setVideoFormat(format)) {
            note(QStringLiteral("[ICLIB_OPEN]设置相机[%1]的视频格式为[%2]失败！").arg(r.name(), QString::fromUtf8(format.c_str())));
            // Leaves the loop without trying another format and ends at the message below, so this
            // failure logs two lines.
            break;
        }
        copyText(r.videoFormat, sizeof r.videoFormat, format.c_str());
        r.sink = DShowLib::FrameHandlerSink::create(
            r.monochrome ? DShowLib::MEDIASUBTYPE_Y800 : DShowLib::MEDIASUBTYPE_RGB24, 1);
        // In snap mode the sink stores images only when grab asks for them through snapImages.
        r.sink->setSnapMode(true);
        g.setSinkType(r.sink);
        g.setFPS(10);
        if (!g.startLive(false)) {
            note(QStringLiteral("[ICLIB_OPEN]相机[%1]开启现场模式失败！").arg(r.name()));
            return false;
        }
        // Recorded only after live mode has started, so a failed start leaves the old size in
        // place.
        m_width = width;
        m_height = height;
        r.width = width;
        r.height = height;
        r.live = true;
        m_current = index;
        return true;
    }
    note(QStringLiteral("[ICLIB_OPEN]相机[%1]没有可用的视频格式[%2]！").arg(r.name(), wanted));
    return false;
}

// Waits up to 3000 ms for a new image. On any failure or size mismatch the caller's buffer is left
// untouched.
void KImagingCamera::grab(unsigned char *buffer, int index, int width, int height)
{
    if (index < 0 || index >= MaxCameras || !buffer)
        return;
    Record &r = records()[index];
    if (!r.deviceOpen || !r.live)
        return;
    DShowLib::Grabber &g = *r.grabber;
    if (!g.isDevValid() || !g.isLive() || g.getLastError().isError())
        r.clearFlags();
    const DShowLib::Error error = r.sink ? r.sink->snapImages(1, 3000) : DShowLib::Error(-1, "no sink");
    if (error.isError()) {
        // The last buffer shows the camera's old place: copying it would let a
        // mark be measured at the wrong position.
        note(QStringLiteral("取图出错：[%1]").arg(QString::fromStdString(error.toString())));
        // With the flags cleared, later calls return at once instead of waiting for the timeout
        // each time.
        r.clearFlags();
        return;
    }
    const std::shared_ptr<DShowLib::MemBuffer> mem = r.sink->getLastAcqMemBuffer();
    if (!mem)
        return;
    const int bytesPerPixel = r.monochrome ? 1 : 3;
    const int frameWidth = r.monochrome ? m_width : r.width, frameHeight = r.monochrome ? m_height : r.height;
    // The buffer must hold what the record says and match the caller's size.
    if (mem->getWidth() != frameWidth || mem->getHeight() != frameHeight
        || mem->getBitsPerPixel() != 8 * bytesPerPixel
        || mem->getBufferSize() < size_t(frameWidth) * size_t(frameHeight) * size_t(bytesPerPixel)) {
        m_sizeGuard.fits(index, mem->getWidth(), mem->getHeight(), frameWidth, frameHeight);
        return;
    }
    if (!m_sizeGuard.fits(index, frameWidth, frameHeight, width, height))
        return;
    const unsigned char *src = mem->getPtr();
    if (r.monochrome) {
        // Rows are written in reverse: with a height of 480, source row 0 lands in row 479.
        for (int i = 0; i < height; ++i)
            std::memcpy(buffer + size_t(height - 1 - i) * size_t(width), src + size_t(i) * size_t(width), size_t(width));
        return;
    }
    // RGB24 pixels lie in memory as blue, green, red, so offset 2 takes the red value as grey:
    // pixel 1 reads byte 5. Rows keep their order here, unlike the monochrome case.
    for (int i = 0; i < height; ++i) {
        const unsigned char *row = src + size_t(i) * size_t(width) * 3;
        unsigned char *out = buffer + size_t(i) * size_t(width);
        for (int j = 0; j < width; ++j)
            out[j] = row[j * 3 + 2];
    }
}

// Only logs the value and leaves the camera as it is; the same holds for the four setters below.
void KImagingCamera::setGain(double value)
{
    qInfo().noquote() << QStringLiteral("KImagingCamera::setGain") << value;
}

void KImagingCamera::setGamma(double value)
{
    qInfo().noquote() << QStringLiteral("KImagingCamera::setGamma") << value;
}

void KImagingCamera::setExposure(double value)
{
    qInfo().noquote() << QStringLiteral("KImagingCamera::setExposure") << value;
}

void KImagingCamera::setContrast(int value)
{
    qInfo().noquote() << QStringLiteral("KImagingCamera::setContrast") << value;
}

void KImagingCamera::setBrightness(int value)
{
    qInfo().noquote() << QStringLiteral("KImagingCamera::setBrightness") << value;
}
