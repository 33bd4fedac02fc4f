#include "cutting/sphereface.h"

#include "devices/kdualplatform.h"
#include "settings/facadesettings.h"
#include "settings/kusersetting.h"
#include "settings/propertystore.h"

#include <QPointF>
#include <QtGlobal>

#include <cmath>

namespace sphereface {

namespace {

// The four results as one set, for readers on the job thread while the GUI
// thread recomputes them.
struct CircleFace
{
    QPointF centre; // mm, centre of the cap's base circle
    double baseRadius = 0; // mm, half the chord
    double sphereRadius = 0; // mm
    double angle = 0; // degrees, central angle of the chord
};

settingsstore::Mutex circleFaceMutex;
CircleFace circleFace;

} // namespace

bool getRadiusAngle()
{
    const KUserSetting *settings = KUserSetting::ins();
    // The second exchange table's set (circleFace_StartX2 ...) applies while
    // that table is active; the exchange table tells which one is.
    const bool second = KDualPlatform::ins()->isPlatform2();
    const double x0 = second ? settings->circleFace_StartX2() : settings->circleFace_StartX();
    const double y0 = second ? settings->circleFace_StartY2() : settings->circleFace_StartY();
    const double width = second ? settings->circleRectWidth2() : settings->circleRectWidth();
    const double height = second ? settings->circleRectHeight2() : settings->circleRectHeight();
    const double h = settings->circleFace_ChordHeight(); // mm, cap height over its chord

    CircleFace face;
    bool usable = h > 0 && std::isfinite(h) && std::isfinite(x0) && std::isfinite(y0) &&
        std::isfinite(width) && std::isfinite(height);
    if (usable) {
        const double a = std::sqrt(width * width + height * height) / 2; // half the chord
        face.sphereRadius = (h * h + a * a) / (2 * h);
        face.angle = (90 - std::acos(a / face.sphereRadius) * 57.29577951308232) * 2;
        face.baseRadius = std::cos(1.5707963267948966 - face.angle * 0.5 * 0.017453292519943295) *
            face.sphereRadius * 2 * 0.5;
        face.centre = QPointF(x0 + face.baseRadius, y0 + face.baseRadius);
        usable = std::isfinite(face.sphereRadius) && std::isfinite(face.angle) &&
            std::isfinite(face.baseRadius) && std::isfinite(face.centre.x()) &&
            std::isfinite(face.centre.y());
    }
    if (!usable) {
        qWarning("球面参数不可用：材料高度 %g 须大于 0，起点 (%g, %g) 与生效区域 %g x %g "
                 "须为有限数值；球面高度未更新",
                 h, x0, y0, width, height);
        return false;
    }
    {
        settingsstore::Lock lock(circleFaceMutex);
        circleFace = face;
    }
    KAddNewFunctionBase &facade = facadeSettings();
    facade.set_center_circleFace(face.centre);
    facade.set_cr_circleFace(face.baseRadius);
    facade.set_radius_circleFace(face.sphereRadius);
    facade.set_angle_circleFace(face.angle);
    return true;
}

double getRefeltZ(double x, double y)
{
    const KUserSetting *settings = KUserSetting::ins();
    const double startZ = settings->circleFace_StartZ();
    CircleFace face;
    {
        settingsstore::Lock lock(circleFaceMutex);
        face = circleFace;
    }
    const double d = std::hypot(x - face.centre.x(), y - face.centre.y());
    if (!(face.baseRadius > d))
        return startZ;
    const double phi = 1.5707963267948966 - face.angle * 0.5 * 0.017453292519943295;
    const double u = std::cos(phi) * face.sphereRadius * (d / face.baseRadius);
    const double e =
        std::sqrt(face.sphereRadius * face.sphereRadius - u * u) - std::sin(phi) * face.sphereRadius;
    if (!std::isfinite(e))
        return startZ;
    return settings->circleFace_Type() == 1 ? startZ + e : startZ - e;
}

} // namespace sphereface
