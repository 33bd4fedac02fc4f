#pragma once

// The simulated Imaging Source class library (namespace DShowLib), linked at
// load time: device listing, a grabber per camera, video formats named
// "Y800 (WxH)" and "RGB24 (WxH)", and a frame-handler sink that snaps frames
// into memory buffers. Y800 buffers hold their rows bottom-up; RGB24 ones
// three bytes a pixel, top-down.

#include <memory>
#include <string>
#include <vector>

#if defined(CAMSIM_BUILD)
#define TISAPI __attribute__((visibility("default")))
#else
#define TISAPI
#endif

namespace DShowLib {

TISAPI bool InitLibrary(const char *key = nullptr);
TISAPI void ExitLibrary();

class TISAPI Error
{
public:
    Error() = default;
    Error(int code, std::string text) : m_code(code), m_text(std::move(text)) {}
    bool isError() const { return m_code != 0; }
    int getVal() const { return m_code; }
    std::string toString() const { return m_text; }

private:
    int m_code = 0;
    std::string m_text;
};

class TISAPI VideoCaptureDeviceItem
{
public:
    std::string getName() const { return m_name; }
    std::string getUniqueName() const { return m_unique; }

    std::string m_name, m_unique;
};

class TISAPI VideoNormItem
{
public:
    std::string toString() const { return m_text; }

    std::string m_text;
};

class TISAPI VideoFormatItem
{
public:
    const char *c_str() const { return m_text.c_str(); }
    std::string toString() const { return m_text; }

    std::string m_text;
    int m_width = 0, m_height = 0;
    bool m_mono = true;
};

enum MediaSubtype { MEDIASUBTYPE_Y800 = 1, MEDIASUBTYPE_RGB24 = 2 };

class TISAPI MemBuffer
{
public:
    unsigned char *getPtr() { return m_data.data(); }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getBitsPerPixel() const { return m_bits; }
    size_t getBufferSize() const { return m_data.size(); }

    std::vector<unsigned char> m_data;
    int m_width = 0, m_height = 0, m_bits = 8;
};

class Grabber;

class TISAPI FrameHandlerSink
{
public:
    static std::shared_ptr<FrameHandlerSink> create(MediaSubtype subtype, unsigned int buffers);
    ~FrameHandlerSink();
    void setSnapMode(bool on);
    // Takes count frames into the buffers, waiting at most timeoutMs.
    Error snapImages(unsigned int count, unsigned int timeoutMs);
    // The last frame taken; null before the first.
    std::shared_ptr<MemBuffer> getLastAcqMemBuffer() const;

    struct Impl;

private:
    friend class Grabber;
    FrameHandlerSink();
    std::unique_ptr<Impl> d;
};

using tFrameHandlerSinkPtr = std::shared_ptr<FrameHandlerSink>;

class TISAPI Grabber
{
public:
    Grabber();
    ~Grabber();
    Grabber(const Grabber &) = delete;
    Grabber &operator=(const Grabber &) = delete;

    std::shared_ptr<std::vector<VideoCaptureDeviceItem>> getAvailableVideoCaptureDevices();
    bool openDevByUniqueName(const std::string &name);
    bool isDevOpen() const;
    bool isDevValid() const;
    bool closeDev();
    Error getLastError() const;
    VideoNormItem getVideoNorm() const;
    std::shared_ptr<std::vector<VideoFormatItem>> getAvailableVideoFormats(const VideoNormItem &norm) const;
    bool setVideoFormat(const VideoFormatItem &format);
    bool setSinkType(const tFrameHandlerSinkPtr &sink);
    bool setFPS(double fps);
    bool startLive(bool showVideo = true);
    bool stopLive();
    bool isLive() const;

    struct Impl;

private:
    std::shared_ptr<Impl> d; // shared with the sinks it feeds
};

} // namespace DShowLib
