#pragma once

// The facade's drawing edits against a clean drawing and undo stack, an
// operator allowed to edit and the settings they read at their defaults.

#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "editor/tests/editfixture.h"
#include "facade/kaddnewfunction.h"

class FacadeEdit : public EditFixture
{
protected:
    void SetUp() override
    {
        EditFixture::SetUp();
        defaults();
        KCutter::ins()->set_userPermission(1);
    }
    void TearDown() override
    {
        defaults();
        EditFixture::TearDown();
    }
    static void defaults()
    {
        KUserSetting::ins()->restoreDefaults();
        KCutter::ins()->restoreDefaults();
        KDualPlatform::ins()->set_isRunning(false);
        KAddNewFunction::ins()->restoreDefaults();
        KAddNewFunction::copiedEntities.clear();
        KAddNewFunction::stretchEntities.clear();
    }
    static KAddNewFunction *facade() { return KAddNewFunction::ins(); }
    static int steps() { return dispatch()->count(); }
    static KEntityList drawing() { return doc()->entities(); }
};
