#pragma once

#include <QString>

namespace toolmodelfile {

// The path of the model file name in the vision folder (created when
// missing). A name that cannot stay one file of that folder is refused with a
// message box naming the reason, and the answer is empty: nothing is written.
QString pathOrRefuse(const QString &name);

} // namespace toolmodelfile
