#pragma once

#include <QString>

// The main window's own Yes/No box (the warning service's), asked from any
// thread; true when the operator answered Yes. Defined by the warning service.
bool warningBoxYes(const QString &text);
