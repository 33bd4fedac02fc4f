// Runs the card library's loader once and prints its result and the boxes it
// showed, for a parent test that prepared this program's folder.
#include "motion/kmccentrypoints.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int boxes = 0;

void countBox(const QString &title, const QString &text)
{
    ++boxes;
    std::printf("box title=[%s] text=[%s]\n", title.toUtf8().constData(), text.toUtf8().constData());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setMccMessageBox(&countBox);
    const int first = loadMccLibrary();
    std::printf("load=%d boxes=%d\n", first, boxes);
    return 0;
}
