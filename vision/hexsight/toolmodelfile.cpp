/*
 * Turns a model file name into a path in the vision folder; an empty answer means the operator has
 * already been told why.
 */
#include "vision/hexsight/toolmodelfile.h"

#include "settings/koperatornotice.h"
#include "vision/modelfiles.h"

#include <QDir>
#include <QMessageBox>

namespace toolmodelfile {

QString pathOrRefuse(const QString &name)
{
    const QString path = modelfiles::modelFile(name);
    if (path.isEmpty()) {
        QString problem = modelfiles::fileNameProblem(name);
        // The name alone may be acceptable although no path came back.
        if (problem.isEmpty())
            problem = QStringLiteral("不在视觉文件夹内");
        KOperatorNotice::current()->questionBox(QString(), QStringLiteral("模型文件名不合法: ") + problem,
                                                QMessageBox::Ok);
        return QString();
    }
    QDir().mkpath(modelfiles::visionFolder());
    return path;
}

} // namespace toolmodelfile
