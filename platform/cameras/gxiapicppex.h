/*
 * Takes a program from a list of cameras to frames in steps. IGXFactory fills a list of
 * CGXDeviceInfo records and opens a camera by serial number; the resulting IGXDevice hands out its
 * feature control, a processing configuration and its streams. An IGXStream then delivers frames
 * to the registered ICaptureEventHandler, which can pass the configuration to
 * IImageData::ImageProcess. Objects come back as GXSmartPtr to abstract interfaces, so callers
 * share ownership without naming the implementing class.
 */
#pragma once

// The simulated Daheng class library GxIAPICPPEx, linked at load time: the
// factory, devices, streams, feature control by feature name, the software
// image-processing configuration and the capture callback, which the library
// calls from its own acquisition thread. Failures throw CGalaxyException.

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#if defined(CAMSIM_BUILD)
// Keeps the marked classes exported even when the library is built with hidden symbols as the
// default.
#define GXAPI __attribute__((visibility("default")))
#else
#define GXAPI
#endif

class GXAPI gxstring
{
public:
    gxstring() = default;
    // A null pointer becomes the empty string, because building a std::string from null is
    // undefined. Neither text constructor is explicit, so a literal can be passed wherever a
    // feature name is expected.
    gxstring(const char *text) : m_text(text ? text : "") {}
    gxstring(const std::string &text) : m_text(text) {}
    // The pointer lives no longer than this object. The getters of CGXDeviceInfo return
    // temporaries, so a pointer kept from GetSN().c_str() dangles once that statement ends.
    const char *c_str() const { return m_text.c_str(); }
    bool operator==(const gxstring &o) const { return m_text == o.m_text; }

private:
    std::string m_text;
};

// A shared pointer to one of the library's interfaces.
template<class T> class GXSmartPtr
{
public:
    GXSmartPtr() = default;
    explicit GXSmartPtr(std::shared_ptr<T> p) : m_p(std::move(p)) {}
    // No null check here or in operator*: test IsNull() or the bool conversion before using a
    // pointer that may be empty.
    T *operator->() const { return m_p.get(); }
    T &operator*() const { return *m_p; }
    T *get() const { return m_p.get(); }
    bool IsNull() const { return !m_p; }
    explicit operator bool() const { return bool(m_p); }
    // Drops this reference only; the object is destroyed when the last copy lets go.
    void reset() { m_p.reset(); }

private:
    std::shared_ptr<T> m_p;
};

template<class T> class TList_vector
{
public:
    size_t size() const { return m_items.size(); }
    // The index is not checked, so it must be below size(). A later push_back may move the items
    // and invalidate references obtained here.
    T &operator[](size_t i) { return m_items[i]; }
    const T &operator[](size_t i) const { return m_items[i]; }
    void push_back(const T &item) { m_items.push_back(item); }
    void clear() { m_items.clear(); }

private:
    std::vector<T> m_items;
};

enum GX_ACCESS_MODE { GX_ACCESS_READONLY = 2, GX_ACCESS_CONTROL = 3, GX_ACCESS_EXCLUSIVE = 4 };
enum GX_DEVICE_CLASS { GX_DEVICE_CLASS_UNKNOWN = 0, GX_DEVICE_CLASS_USB2 = 1, GX_DEVICE_CLASS_GEV = 2, GX_DEVICE_CLASS_U3V = 3 };

// Exported as a whole so that its type information is shared across the library boundary, which a
// catch clause in the program relies on.
class GXAPI CGalaxyException : public std::exception
{
public:
    CGalaxyException(int code, const std::string &text);
    ~CGalaxyException() override;
    const char *what() const noexcept override;
    int GetErrorCode() const { return m_code; }

private:
    int m_code;
    std::string m_text;
};

class GXAPI CGXDeviceInfo
{
public:
    gxstring GetSN() const { return m_sn; }
    gxstring GetModelName() const { return m_model; }
    gxstring GetDisplayName() const { return m_display; }
    GX_DEVICE_CLASS GetDeviceClass() const { return m_class; }

    // Written directly, as there are no setters; the getters hand out copies. A record not filled
    // in has empty strings and the unknown class.
    gxstring m_sn, m_model, m_display;
    GX_DEVICE_CLASS m_class = GX_DEVICE_CLASS_UNKNOWN;
};

// The choice is named by text, not by a number.
class IEnumFeature
{
public:
    virtual ~IEnumFeature() = default;
    virtual void SetValue(const gxstring &value) = 0;
    virtual gxstring GetValue() = 0;
};

class IFloatFeature
{
public:
    virtual ~IFloatFeature() = default;
    virtual void SetValue(double value) = 0;
    virtual double GetValue() = 0;
};

class IIntFeature
{
public:
    virtual ~IIntFeature() = default;
    virtual void SetValue(int64_t value) = 0;
    virtual int64_t GetValue() = 0;
};

class ICommandFeature
{
public:
    virtual ~ICommandFeature() = default;
    virtual void Execute() = 0;
};

class IGXFeatureControl
{
public:
    virtual ~IGXFeatureControl() = default;
    // Lets a caller probe for an optional feature without having to catch the exception from the
    // getters below.
    virtual bool IsImplemented(const gxstring &name) = 0;
    // Each throws for a feature the control does not have.
    virtual GXSmartPtr<IEnumFeature> GetEnumFeature(const gxstring &name) = 0;
    virtual GXSmartPtr<IFloatFeature> GetFloatFeature(const gxstring &name) = 0;
    virtual GXSmartPtr<IIntFeature> GetIntFeature(const gxstring &name) = 0;
    virtual GXSmartPtr<ICommandFeature> GetCommandFeature(const gxstring &name) = 0;
};

// Brightness, contrast and gamma applied to each processed frame.
class IImageProcessConfig
{
public:
    virtual ~IImageProcessConfig() = default;
    virtual void SetValidBit(int bit) = 0;
    virtual void SetBrightnessParam(int value) = 0; // -150 .. 150
    virtual int GetBrightnessParam() = 0;
    virtual void SetContrastParam(int value) = 0; // -50 .. 100
    virtual int GetContrastParam() = 0;
    virtual void SetGammaParam(double value) = 0; // 0.1 .. 10
    virtual double GetGammaParam() = 0;
};

// One captured frame, 8-bit mono, valid during the callback.
class IImageData
{
public:
    virtual ~IImageData() = default;
    virtual int GetStatus() = 0; // 0 complete
    virtual uint64_t GetWidth() = 0;
    virtual uint64_t GetHeight() = 0;
    virtual void *GetBuffer() = 0;
    // The frame after the configuration's processing, GetWidth x GetHeight bytes.
    virtual void *ImageProcess(const GXSmartPtr<IImageProcessConfig> &config) = 0;
};

class ICaptureEventHandler
{
public:
    virtual ~ICaptureEventHandler() = default;
    // Pixels needed after the return must be copied out here. Data shared with other threads needs
    // its own locking. The userParam is the pointer given at registration.
    virtual void DoOnImageCaptured(GXSmartPtr<IImageData> &image, void *userParam) = 0;
};

class IGXStream
{
public:
    virtual ~IGXStream() = default;
    virtual GXSmartPtr<IGXFeatureControl> GetFeatureControl() = 0;
    virtual int64_t GetOptimalPacketSize() = 0;
    // The handler is a raw pointer, so its owner must keep it alive until it has been
    // unregistered.
    virtual void RegisterCaptureCallback(ICaptureEventHandler *handler, void *userParam) = 0;
    virtual void UnregisterCaptureCallback() = 0;
    virtual void StartGrab() = 0;
    virtual void StopGrab() = 0;
    virtual void Close() = 0;
};

class IGXDevice
{
public:
    virtual ~IGXDevice() = default;
    virtual const CGXDeviceInfo &GetDeviceInfo() = 0;
    virtual GXSmartPtr<IGXFeatureControl> GetRemoteFeatureControl() = 0;
    virtual GXSmartPtr<IImageProcessConfig> CreateImageProcessConfig() = 0;
    virtual uint32_t GetStreamCount() = 0;
    virtual GXSmartPtr<IGXStream> OpenStream(uint32_t index) = 0;
    virtual void Close() = 0;
};

class GXAPI IGXFactory
{
public:
    static IGXFactory &GetInstance();
    void Init();
    void Uninit();
    // The records' serial numbers are what OpenDeviceBySN takes.
    void UpdateDeviceList(uint32_t timeoutMs, TList_vector<CGXDeviceInfo> &devices);
    GXSmartPtr<IGXDevice> OpenDeviceBySN(const gxstring &sn, GX_ACCESS_MODE mode);

private:
    // Private, so code outside the class has to go through GetInstance().
    IGXFactory() = default;
};
