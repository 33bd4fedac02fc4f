#pragma once

#include "kaddnewfunctionbase.h"

#include <QString>

// The feature facade's properties (the settings pages' dialog copies, the mark
// lists, the working state of its operations) for the folders below the
// facade: the one instance, defined beside the facade's ins().
KAddNewFunctionBase &facadeSettings();

// The loads of the settings pages' dialog copies from their owners, which the
// facade performs; for code below it that changes an owner while a page may be
// open. The facade implements it; ins() is defined beside the facade's ins().
class SettingsPageLoads
{
public:
    virtual ~SettingsPageLoads() = default;

    // Reloads the page named by type ("layerSetting", ...) from its owners.
    virtual void openWindowLoadSetUp(const QString &type) = 0;
    // Reloads every page from its owners.
    virtual void loadAllSetUp() = 0;

    static SettingsPageLoads &ins();
};
