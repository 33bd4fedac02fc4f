/*
 * Runs the cameras through SDK functions resolved at run time. The constructor loads the library,
 * enumerates the devices, builds a table of handles sorted by name and starts each camera; grab
 * then pulls one frame per call and reopens the camera when that fails. The function pointers and
 * the table are process-wide while names and frame size belong to the object, and both constructor
 * and destructor clear the table, so only one object may live at a time. When the table is empty,
 * the loops and index tests keep every method from calling a null function pointer.
 */
#include "vision/cameras/kadapterhik.h"

#include "platform/cameras/mvcameracontrol.h"
#include "platform/win/modulepath.h"
#include "vision/kvisionview.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QLibrary>

#include <algorithm>
#include <cstring>

namespace {

// The eighteen functions, in the order they are resolved.
#define KHIK_ENTRY_POINTS(X)                                                                                 \
    X(MV_CC_EnumDevices)                                                                                     \
    X(MV_CC_CreateHandleWithoutLog)                                                                          \
    X(MV_CC_DestroyHandle)                                                                                   \
    X(MV_CC_OpenDevice)                                                                                      \
    X(MV_CC_CloseDevice)                                                                                     \
    X(MV_CC_StartGrabbing)                                                                                   \
    X(MV_CC_StopGrabbing)                                                                                    \
    X(MV_CC_GetOneFrameTimeout)                                                                              \
    X(MV_CC_SetExposureTime)                                                                                 \
    X(MV_CC_SetWidth)                                                                                        \
    X(MV_CC_SetHeight)                                                                                       \
    X(MV_CC_GetWidth)                                                                                        \
    X(MV_CC_GetHeight)                                                                                       \
    X(MV_CC_SetTriggerMode)                                                                                  \
    X(MV_CC_SetGrabStrategy)                                                                                 \
    X(MV_CC_SetGain)                                                                                         \
    X(MV_CC_SetGamma)                                                                                        \
    X(MV_CC_SetBrightness)

// Process-wide, shared by every object of the family; touched only under the
// vision view's camera mutex.
struct EntryPoints
{
// The pointer type is taken from the SDK header's declaration, so the two cannot drift apart. The
// leading :: is needed because the member has the same name as the function.
#define KHIK_FIELD(name) decltype(&::name) name = nullptr;
    KHIK_ENTRY_POINTS(KHIK_FIELD)
#undef KHIK_FIELD
};

// A plain value that does not own its handle: sorting and push_back copy it freely, and only the
// destructor of KAdapterHik destroys the handle.
struct Camera
{
    QString name;
    void *handle = nullptr;
};

EntryPoints sdk;
std::vector<Camera> table;
// Shared by all cameras: after one logged failure the log stays quiet until any camera delivers a
// frame.
bool logNextFailure = true;
MvIntValue intValue;
QString libraryPath;

// One library object per file, never unloaded: the SDK's handles and threads
// must not outlive its code.
QLibrary &library(const QString &file)
{
    static auto *loaded = new QHash<QString, QLibrary *>;
    // A reference into the hash: an unknown file gets a null entry here, which the next lines fill
    // in place.
    QLibrary *&lib = (*loaded)[file];
    if (!lib)
        lib = new QLibrary(file);
    return *lib;
}

// Loads the library and resolves every function; false (with one log line)
// when the file or any function is missing.
bool loadLibrary()
{
    sdk = EntryPoints();
    QLibrary &lib = library(KAdapterHik::libraryFile());
    if (!lib.load()) {
        qInfo().noquote() << QStringLiteral("加载MVCameraControl.dll失败");
        return false;
    }
    // Filled apart and assigned only when complete, so sdk holds either every function or, from
    // the reset above, none. The macro returns from loadLibrary at the first missing name.
    EntryPoints found;
#define KHIK_RESOLVE(name)                                                                                   \
    found.name = reinterpret_cast<decltype(&::name)>(lib.resolve(#name));                                   \
    if (!found.name) {                                                                                       \
        qInfo().noquote() << QStringLiteral("加载MVCameraControl.dll失败：缺少函数 %1").arg(QLatin1String(#name)); \
        return false;                                                                                        \
    }
    KHIK_ENTRY_POINTS(KHIK_RESOLVE)
#undef KHIK_RESOLVE
    sdk = found;
    return true;
}

// The SDK's fixed-size text fields need not end in a zero byte.
template<size_t N> QString text(const char (&field)[N])
{
    return QString::fromUtf8(field, int(strnlen(field, N)));
}

// Model with the user's name, or with the serial number when no user name is set: "M(left)" or
// "M(123)". A template because the GigE and USB3 records are separate types with the same field
// names.
template<class Info> QString nameOf(const Info &info)
{
    const QString user = text(info.userDefinedName);
    return QStringLiteral("%1(%2)").arg(text(info.modelName), user.isEmpty() ? text(info.serialNumber) : user);
}

QString deviceName(const MvDeviceInfo &info)
{
    switch (info.transportType) {
    case MV_GIGE_DEVICE:
        return nameOf(info.info.gige);
    case MV_USB3_DEVICE:
        return nameOf(info.info.usb3);
    default:
        return QString();
    }
}

// Looked up in the working directory; without the file nothing is excluded. Entries are not
// trimmed, so a space or line end beside a semicolon becomes part of the name and stops it from
// matching.
QStringList exclusions()
{
    QFile file(QStringLiteral("exCam.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char(';'));
}

} // namespace

QString KAdapterHik::libraryFile()
{
    if (!libraryPath.isEmpty())
        return libraryPath;
    return pranixwin::executableFolder() + QStringLiteral("/libMVCameraControl.so");
}

// Takes effect at the next construction, when loadLibrary asks for the path; an empty path brings
// back the default.
void KAdapterHik::setLibraryFile(const QString &path)
{
    libraryPath = path;
}

KAdapterHik::KAdapterHik(int width, int height)
    : m_frameSize(width * height), m_width(width), m_height(height)
{
    if (KVisionView::ins()->noUseCamera())
        return;
    if (!loadLibrary())
        return;
    auto *list = new MvDeviceInfoList;
    // The result of MV_CC_EnumDevices is not looked at, so the count must already be 0 in case the
    // call fails without writing to the list.
    std::memset(list, 0, sizeof *list);
    sdk.MV_CC_EnumDevices(MV_GIGE_DEVICE | MV_USB3_DEVICE, list);
    const QStringList skip = exclusions();
    table.clear();
    for (unsigned i = 0; i < std::min<unsigned>(list->deviceCount, MV_MAX_DEVICES); ++i) {
        const MvDeviceInfo *info = list->devices[i];
        if (!info)
            continue;
        const QString name = deviceName(*info);
        if (skip.contains(name, Qt::CaseInsensitive))
            continue;
        // Two cameras of one name could not be told apart by their number.
        const bool taken = std::any_of(table.begin(), table.end(), [&](const Camera &c) { return c.name == name; });
        if (taken) {
            qInfo().noquote() << QStringLiteral("海康相机名称重复，未打开：%1").arg(name);
            continue;
        }
        Camera camera;
        camera.name = name;
        sdk.MV_CC_CreateHandleWithoutLog(&camera.handle, info);
        table.push_back(camera);
    }
    delete list;
    // Numbers follow the names, not the order of discovery. The comparison is by character, so
    // "Cam10" comes before "Cam2", and adding or renaming a camera can shift the numbers after it.
    std::stable_sort(table.begin(), table.end(), [](const Camera &a, const Camera &b) { return a.name < b.name; });
    m_names.clear();
    for (const Camera &camera : table) {
        m_names.append(camera.name);
        sdk.MV_CC_SetWidth(camera.handle, unsigned(width));
        sdk.MV_CC_SetHeight(camera.handle, unsigned(height));
        start(camera.handle);
    }
}

KAdapterHik::~KAdapterHik()
{
    // Stopped and closed before the handle goes, so that the next object can
    // open the cameras exclusively again.
    for (const Camera &camera : table) {
        sdk.MV_CC_StopGrabbing(camera.handle);
        sdk.MV_CC_CloseDevice(camera.handle);
        sdk.MV_CC_DestroyHandle(camera.handle);
    }
    table.clear();
}

// No status is checked here: a camera that failed to open is noticed only when grab gets no frame
// from it and calls recover.
void KAdapterHik::start(void *handle)
{
    sdk.MV_CC_SetTriggerMode(handle, 0);
    sdk.MV_CC_SetGrabStrategy(handle, 1);
    sdk.MV_CC_OpenDevice(handle, MV_ACCESS_EXCLUSIVE, 0);
    sdk.MV_CC_StartGrabbing(handle);
}

// Reopens the device on the same handle, so the table and the camera numbers stay valid. The
// failed grab is not repeated; the next one shows whether this helped.
void KAdapterHik::recover(void *handle)
{
    sdk.MV_CC_CloseDevice(handle);
    sdk.MV_CC_OpenDevice(handle, MV_ACCESS_EXCLUSIVE, 0);
    sdk.MV_CC_StartGrabbing(handle);
}

// Runs wholly on the caller's thread and can block for the 3000 ms timeout, plus the reopening
// after a failure. Whenever no fitting frame arrives, the buffer is left untouched.
void KAdapterHik::grab(unsigned char *buffer, int index, int width, int height)
{
    if (index < 0 || index >= int(table.size()) || !buffer)
        return;
    // The SDK writes into a frame of the size the cameras were given; the
    // caller's buffer receives it only when the two agree.
    if (width != m_width || height != m_height) {
        m_sizeGuard.fits(index, m_width, m_height, width, height);
        return;
    }
    m_frame.resize(size_t(m_frameSize));
    MvFrameInfo info;
    std::memset(&info, 0, sizeof info);
    const int status = sdk.MV_CC_GetOneFrameTimeout(table[size_t(index)].handle, m_frame.data(),
                                                    unsigned(m_frameSize), &info, 3000);
    if (status == MV_OK) {
        logNextFailure = true;
        // One byte per pixel: 640 x 480 needs 307200. The length is checked as well as the size,
        // because m_frame is kept between calls and a short frame would leave rows of an earlier
        // image in it.
        const size_t bytes = size_t(width) * size_t(height);
        if (m_sizeGuard.fits(index, info.width, info.height, width, height) && info.frameLength >= bytes
            && m_frame.size() >= bytes)
            std::memcpy(buffer, m_frame.data(), bytes);
        return;
    }
    if (logNextFailure) {
        // The cast shows a negative status as its unsigned bit pattern: -2147483641 prints as
        // 0X80000007.
        qInfo().noquote() << (QString::number(index + 1) + QStringLiteral("号相机取图失败！错误代码:")
                              + QStringLiteral("0x%1").arg(quint32(status), 0, 16))
                                 .toUpper();
        logNextFailure = false;
    }
    recover(table[size_t(index)].handle);
}

// Restarts cameras already in the table without enumerating again, so a camera attached later
// needs a new object. An index outside the table starts nothing unless all is true.
void KAdapterHik::open(int index, bool all)
{
    for (int i = 0; i < int(table.size()); ++i) {
        if (!all && i != index)
            continue;
        m_names.append(table[size_t(i)].name);
        start(table[size_t(i)].handle);
    }
}

void KAdapterHik::close(int index, bool all)
{
    if (all)
        m_names.clear();
    else if (index >= 0 && index < m_names.size())
        m_names.removeAt(index);
    for (int i = 0; i < int(table.size()); ++i) {
        if (!all && i != index)
            continue;
        // The handle is kept, so that open can start the same camera again; only the destructor
        // destroys it.
        sdk.MV_CC_StopGrabbing(table[size_t(i)].handle);
        sdk.MV_CC_CloseDevice(table[size_t(i)].handle);
    }
}

void KAdapterHik::setResolution(double width, double height, int index)
{
    if (index < 0 || index >= int(table.size()))
        return;
    sdk.MV_CC_SetWidth(table[size_t(index)].handle, unsigned(int(width)));
    sdk.MV_CC_SetHeight(table[size_t(index)].handle, unsigned(int(height)));
    // These three are kept once for the whole object: after a change for one index, grab expects
    // the new size from every camera.
    m_frameSize = int(width * height);
    m_width = int(width);
    m_height = int(height);
}

void KAdapterHik::getResolution(double *width, double *height, int index)
{
    if (index < 0 || index >= int(table.size()) || !width || !height)
        return;
    // Both calls write to the same intValue, so the width must be copied out before the height is
    // asked for.
    sdk.MV_CC_GetWidth(table[size_t(index)].handle, &intValue);
    *width = double(intValue.current);
    sdk.MV_CC_GetHeight(table[size_t(index)].handle, &intValue);
    *height = double(intValue.current);
}

void KAdapterHik::setExposure(double value)
{
    // The offset keeps the exposure above zero: 0 gives 50 and 0.1 gives 10050.
    for (const Camera &camera : table)
        sdk.MV_CC_SetExposureTime(camera.handle, float(value * 100000 + 50));
}

void KAdapterHik::setGain(double value)
{
    // Values outside 0..20 are ignored, not clamped. Written as a negated range so that NaN, which
    // fails every comparison, is rejected too.
    if (!(value >= 0 && value <= 20))
        return;
    for (const Camera &camera : table)
        sdk.MV_CC_SetGain(camera.handle, float(value));
}

void KAdapterHik::setGamma(double value)
{
    if (!(value >= 0 && value <= 20))
        return;
    for (const Camera &camera : table)
        sdk.MV_CC_SetGamma(camera.handle, float(value));
}

void KAdapterHik::setBrightness(int value)
{
    // The cast turns a negative value into a huge one (-1 becomes 4294967295), so one comparison
    // rejects both ends.
    if (unsigned(value) > 100)
        return;
    for (const Camera &camera : table)
        sdk.MV_CC_SetBrightness(camera.handle, unsigned(value));
}

// The resolved functions include none for contrast, so the value is only logged.
void KAdapterHik::setContrast(int value)
{
    qInfo().noquote() << QStringLiteral("Not Support Set Contrast!") << value;
}
