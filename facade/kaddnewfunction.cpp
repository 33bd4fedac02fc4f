#include "kaddnewfunction.h"

#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "document/kmodifyentitycommand.h"
#include "editor/kactiondispatch.h"
#include "settings/klayerparameter.h"
#include "settings/kusersetting.h"

#include <QtGlobal>

#include <cmath>
#include <cstdio>
#include <cstdlib>

KEntityList KAddNewFunction::copiedEntities;
KEntityList KAddNewFunction::stretchEntities;
bool KAddNewFunction::stretchIsFirst = false;
KEntityPtr KAddNewFunction::editedEntity;

KAddNewFunction::KAddNewFunction() = default;

KAddNewFunction *KAddNewFunction::ins()
{
    static KAddNewFunction instance;
    return &instance;
}

QTransform KAddNewFunction::visionTransform() const
{
    return settingsstore::lockedCopy(m_visionTransformMutex, m_visionTransform);
}

void KAddNewFunction::setVisionTransform(const QTransform &transform)
{
    settingsstore::Lock lock(m_visionTransformMutex);
    m_visionTransform = transform;
}

bool KAddNewFunction::editAllowed(const char *operation) const
{
    if (KCutter::ins()->userPermission() > 0)
        return true;
    qInfo("%s：当前操作员权限不能修改图纸", operation);
    return false;
}

void KAddNewFunction::pushEdit(const KEntityList &before, const KEntityList &after, const QString &text)
{
    KActionDispatch::ins()->push(new KModifyEntityCommand(before, after, text));
}

void KAddNewFunction::addMirrorOffset(QPointF &p) const
{
    const KLayerParameter *layer = KLayerParameter::ins();
    p += QPointF(layer->galvanometerOffsetX(), layer->galvanometerOffsetY());
}

double KAddNewFunction::getFixedN(double sourceValue, int radixPointN)
{
    // Printed and read back rather than multiplied and rounded, so that the
    // result is exactly what a printed value with those decimals shows.
    const char *format = radixPointN == 1 ? "%.1f"
        : radixPointN == 3                ? "%.3f"
        : radixPointN == 4                ? "%.4f"
        : radixPointN == 5                ? "%.5f"
                                          : "%.2f";
    char text[512];
    std::snprintf(text, sizeof text, format, sourceValue);
    return std::strtod(text, nullptr);
}

double KAddNewFunction::getDistanceValue(double startValue, double endValue)
{
    if ((startValue >= 0) == (endValue >= 0))
        return std::fabs(endValue - startValue);
    return std::fabs(endValue + startValue);
}

int KAddNewFunction::displacement(int source, int step, bool checked)
{
    const unsigned mask = 1u << (((step % 32) + 32) % 32);
    const unsigned bits = unsigned(source);
    return int(checked ? bits | mask : bits & ~mask);
}

bool KAddNewFunction::getRadiusAngle()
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
        settingsstore::Lock lock(m_circleFaceMutex);
        m_circleFace = face;
    }
    set_center_circleFace(face.centre);
    set_cr_circleFace(face.baseRadius);
    set_radius_circleFace(face.sphereRadius);
    set_angle_circleFace(face.angle);
    return true;
}

double KAddNewFunction::getRefeltZ(double x, double y)
{
    const KUserSetting *settings = KUserSetting::ins();
    const double startZ = settings->circleFace_StartZ();
    CircleFace face;
    {
        settingsstore::Lock lock(m_circleFaceMutex);
        face = m_circleFace;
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
