#include "vision/kmodifyfunction.h"

#include "cutting/kcutter.h"
#include "editor/kactiondispatch.h"
#include "settings/koperatornotice.h"
#include "settings/propertystore.h"
#include "vision/kvisionview.h"

#include <QMessageBox>


KModifyFunction *KModifyFunction::ins()
{
    static KModifyFunction *instance = new KModifyFunction;
    return instance;
}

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
