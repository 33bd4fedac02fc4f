/*
 * Turns a camera type number into its family object; the constructors already look for and open
 * cameras, and their failures are only logged, so null means an unknown type alone.
 */
#include "vision/cameras/kcamerafactory.h"

#include "vision/cameras/cdahenggalaxy.h"
#include "vision/cameras/kadapterhik.h"
#include "vision/cameras/kimagingcamera.h"

#include <QDebug>

KCamera *createCameraOfType(int type, int width, int height)
{
    switch (type) {
    case 0:
        return new KAdapterHik(width, height);
    case 1:
        return new KImagingCamera(width, height);
    case 2:
        return new CDahengGalaxy(width, height);
    default:
        qWarning().noquote() << QStringLiteral("相机类型 %1 无效，未创建相机").arg(type);
        return nullptr;
    }
}
