#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace NS_ORV_OTV2 {

struct TPlatPoint
{
    float x; // mm
    float y; // mm
};

// A point of a window's boundary and the index of the platform path's control point
// that stands for it.
struct TSplitPoint
{
    float x; // mm
    float y; // mm
    int32_t nIndex;
};

// Drills that the scanner reaches while the platform passes one stretch of its path.
struct TSplitWindow
{
    float fMinX; // mm, box of the window's reference points
    float fMinY;
    float fMaxX;
    float fMaxY;
    TSplitPoint entry;
    TSplitPoint exit;
    int32_t nFirst; // first and last position of the window in the drilling order
    int32_t nLast;
};

// The platform path: a centripetal Catmull-Rom curve through its control points. Through
// fewer than four points (or points the curve cannot take, such as a path that ends where it
// began) it is the straight pieces between them, and through one point that point, so that
// a small job still gets a path instead of an error.
class CPlatformCurve
{
public:
    // Consecutive points are expected more than 0.01 mm apart.
    explicit CPlatformCurve(const std::vector<TPlatPoint> &points);
    ~CPlatformCurve();

    bool IsSpline() const;
    int PointCount() const { return int(m_params.size()); }
    float MaxParameter() const;
    // Parameter of control point i.
    float ParameterAt(int index) const;
    // The curve at parameter s, clamped to [0, MaxParameter()].
    TPlatPoint At(float s) const;

private:
    struct Spline;
    std::unique_ptr<Spline> m_spline;
    std::vector<TPlatPoint> m_points;
    std::vector<float> m_params; // of the control points
};

class CPlatformPath
{
public:
    CPlatformPath();
    ~CPlatformPath();
    CPlatformPath(CPlatformPath &&) noexcept;
    CPlatformPath &operator=(CPlatformPath &&) noexcept;

    std::vector<TSplitWindow> vWindows; // along the drilling order
    std::vector<TPlatPoint> vTrajectory; // one platform position per ordered drill
    std::unique_ptr<CPlatformCurve> pSpline; // empty until a split plan is made
};

} // namespace NS_ORV_OTV2
