#include "kaddnewfunction.h"

KAddNewFunction::KAddNewFunction() = default;

KAddNewFunction *KAddNewFunction::ins()
{
    static KAddNewFunction *instance = new KAddNewFunction;
    return instance;
}

void KAddNewFunction::openWindowLoadSetUp(const QString &type)
{
    emit setUpLoaded(type);
}
