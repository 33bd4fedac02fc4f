/*
 * Hands out the one facade object, as itself and as a reference to each of its interface bases, so
 * that a caller needs only the interface it uses. Those accessors all go through
 * KAddNewFunction::ins() and therefore share one state. The other methods are short: arithmetic on
 * their arguments, the vision transform under its mutex, or a call passed on to the code that does
 * the work.
 */
#include "kaddnewfunction.h"

#include "cutting/kcutter.h"
#include "cutting/softlimitcheck.h"
#include "cutting/sphereface.h"
#include "document/kmodifyentitycommand.h"
#include "editor/kactiondispatch.h"
#include "settings/applicationthread.h"
#include "settings/fixedn.h"
#include "settings/klayerparameter.h"

#include <QtGlobal>

#include <cmath>

KEntityList KAddNewFunction::copiedEntities;
KEntityList KAddNewFunction::stretchEntities;
bool KAddNewFunction::stretchIsFirst = false;
KEntityPtr KAddNewFunction::editedEntity;

KAddNewFunction::KAddNewFunction() = default;

KAddNewFunction *KAddNewFunction::ins()
{
    static KAddNewFunction instance;
    // A static of its own, so onApplicationThread runs once, within the first call; later calls
    // only return the stored pointer.
    static KAddNewFunction *const homed = onApplicationThread(&instance);
    return homed;
}

// The facade's properties and actions as the folders below it reach them.
KAddNewFunctionBase &facadeSettings()
{
    return *KAddNewFunction::ins();
}

SettingsPageLoads &SettingsPageLoads::ins()
{
    return *KAddNewFunction::ins();
}

MachineControls &MachineControls::ins()
{
    return *KAddNewFunction::ins();
}

MarkStore &MarkStore::ins()
{
    return *KAddNewFunction::ins();
}

MeasureResults &MeasureResults::ins()
{
    return *KAddNewFunction::ins();
}

CanvasOverlays &CanvasOverlays::ins()
{
    return *KAddNewFunction::ins();
}

ArraySplitLines &ArraySplitLines::ins()
{
    return *KAddNewFunction::ins();
}

QTransform KAddNewFunction::visionTransform() const
{
    return settingsstore::lockedCopy(m_visionTransformMutex, m_visionTransform);
}

void KAddNewFunction::setVisionTransform(const QTransform &transform)
{
    // Held to the end of the scope; visionTransform() copies under the same mutex, so it cannot
    // read a half-assigned matrix.
    settingsstore::Lock lock(m_visionTransformMutex);
    m_visionTransform = transform;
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
    // Without the leading :: this would call the member itself and recurse endlessly.
    return ::getFixedN(sourceValue, radixPointN);
}

double KAddNewFunction::getDistanceValue(double startValue, double endValue)
{
    if ((startValue >= 0) == (endValue >= 0))
        return std::fabs(endValue - startValue);
    // Opposite signs compare magnitudes: 5 and -3 give 2, not 8.
    return std::fabs(endValue + startValue);
}

int KAddNewFunction::displacement(int source, int step, bool checked)
{
    // C++ remainders keep the dividend's sign, hence the added 32: step -1 selects bit 31, step 33
    // bit 1. Unsigned keeps bit 31 clear of signed shifts.
    const unsigned mask = 1u << (((step % 32) + 32) % 32);
    const unsigned bits = unsigned(source);
    return int(checked ? bits | mask : bits & ~mask);
}

bool KAddNewFunction::getRadiusAngle()
{
    return sphereface::getRadiusAngle();
}

double KAddNewFunction::getRefeltZ(double x, double y)
{
    return sphereface::getRefeltZ(x, y);
}

bool KAddNewFunction::checkOutSoftLimit()
{
    return softlimits::warnIfWorkOutside();
}
