/*
 * Provides the one positioning object, generates its property setters, and joins it with the
 * vision view behind the MarkLocator interface. Code that knows only MarkLocator can start a
 * location, poll whether it runs or has failed, and read the two-mark fit afterwards. The locator
 * keeps no state of its own: its answers are fetched from the two singletons at the moment of the
 * call.
 */
#include "vision/kmodifyfunction.h"

#include "editor/kactiondispatch.h"
#include "motion/marklocator.h"
#include "settings/applicationthread.h"
#include "settings/koperatornotice.h"
#include "settings/propertystore.h"
#include "vision/kvisionview.h"

#include <QMessageBox>


KModifyFunction *KModifyFunction::ins()
{
    // Initialised once even when several threads race to the first call, and not deleted here.
    static KModifyFunction *instance = onApplicationThread(new KModifyFunction);
    return instance;
}

// The signal goes out only when exchangeIfChanged reports a change, so writing the same value
// again wakes no QML binding.
#define KMF_SETTER(Type, name)                                                                                         \
    void KModifyFunction::set_##name(Type value)                                                                       \
    {                                                                                                                  \
        if (settingsstore::exchangeIfChanged(m_##name, value))                                                         \
            emit name##Changed();                                                                                      \
    }
KMF_SETTER(double, twoPointAngle)
KMF_SETTER(double, twoPointOffsetX)
KMF_SETTER(double, twoPointOffsetY)
KMF_SETTER(int, lastVisionType)
KMF_SETTER(int, isIdentify)
KMF_SETTER(int, axisXState)
KMF_SETTER(int, axisYState)
KMF_SETTER(int, axisX2State)
KMF_SETTER(int, axisY2State)
#undef KMF_SETTER

namespace {

// The mark location of the vision view and this service, for the machine folders.
class VisionMarkLocator final : public MarkLocator
{
public:
    double cameraOffsetY() const override { return KVisionView::ins()->offsetY(); }
    void startLocation() override
    {
        // Set before the call below, which starts its work on the global pool.
        KVisionView::ins()->set_useStackShrinkage(true);
        KModifyFunction::ins()->execAutoMarkLoc();
    }
    bool locationRunning() const override { return KVisionView::ins()->isAutoMarkLoc(); }
    bool locationFailed() const override { return KVisionView::ins()->isAutoMarkLocFail(); }
    double twoPointAngle() const override { return KModifyFunction::ins()->twoPointAngle(); }
    double twoPointOffsetX() const override { return KModifyFunction::ins()->twoPointOffsetX(); }
    double twoPointOffsetY() const override { return KModifyFunction::ins()->twoPointOffsetY(); }
};

} // namespace

MarkLocator &MarkLocator::ins()
{
    static VisionMarkLocator locator;
    return locator;
}
