// Least forms of the recognition and its result slots until the recognizers
// are wired: recognition copies the frame and finds nothing, so every result
// slot reports no mark. Replaced whole by the recognition files.
#include "vision/kvisionview.h"

#include "document/kdocument.h"
#include "document/kentity.h"

void KVisionView::recognize()
{
    settingsstore::Lock result(resultMutex);
    {
        settingsstore::Lock images(imageMutex);
        const int index = cameraIndex();
        if (index >= 0 && index < 4)
            recognitionImage = cameraFrames[size_t(index)].clone();
    }
    resultSize = 0;
}

bool KVisionView::getResult(QPointF &offset)
{
    offset = QPointF();
    return false;
}

bool KVisionView::getResult(QPointF &offset, double &rAng)
{
    rAng = 0;
    return getResult(offset);
}

bool KVisionView::getResultPixel(QPointF &pix, double &rAng)
{
    pix = QPointF();
    rAng = 0;
    return false;
}

double KVisionView::getResultAng()
{
    settingsstore::Lock lock(resultMutex);
    return resultAngle;
}

void KVisionView::identifyAt(int index)
{
    Q_UNUSED(index);
}

QList<QPointF> KVisionView::getGridResult(int num)
{
    Q_UNUSED(num);
    return {};
}

QList<QPointF> KVisionView::getGridResult()
{
    return getGridResult(5);
}

double KVisionView::getSharpness()
{
    return 0;
}

QList<QPolygonF> KVisionView::genContours()
{
    return {};
}

void KVisionView::getEixtCamera()
{
    bool present = false;
    withCamera([&present](KCamera *camera) { present = camera != nullptr; });
    set_exitCamera(present);
}

void KVisionView::lightControlFunc() {}

QList<QPointF> KVisionView::getMarkCenters() const
{
    QList<QPointF> centres;
    for (const KEntityPtr &entity : KDocument::ins()->markedEntities())
        centres << entity->boundingRect().center();
    return centres;
}
