// The vision view's measuring and utility slots: the dot grid, the focus
// figure, the picture's outlines as drawing polygons, the marks' centres, the
// camera-present flag and the second light.
#include "vision/kvisionview.h"
#include "vision/visionframes.h"

#include "document/kdocument.h"
#include "document/kentity.h"
#include "motion/kmotionmanager.h"
#include "vision/recognition/griddots.h"
#include "vision/recognition/outlineexport.h"
#include "vision/recognition/outlinematch.h"
#include "vision/recognition/sharpness.h"

#include <QDebug>

// Drops the count of dots found, for callers that need just the positions.
QList<QPointF> KVisionView::getGridResult(int num)
{
    int found = 0;
    return getGridResult(num, found);
}

QList<QPointF> KVisionView::getGridResult()
{
    return getGridResult(5);
}

QList<QPointF> KVisionView::getGridResult(int num, int &found)
{
    found = 0;
    KMotionManager *motion = KMotionManager::ins();
    // A single point comes from getResult, shifted by the motion position and the view's offset.
    // If getResult fails, control falls through to the dot search with num 1.
    if (num == 1) {
        QPointF offset;
        double angle = 0;
        if (getResult(offset, angle)) {
            found = 1;
            return {QPointF(offset.x() + motion->currentX() + offsetX(), offset.y() + motion->currentY() + offsetY())};
        }
    }
    const int index = cameraIndex();
    grabFrame(index);
    const cv::Mat frame = cameraFrame(index);
    // Without a picture the list is empty and found stays 0.
    if (frame.empty())
        return {};
    const QPointF centre(motion->currentX() + offsetX(), motion->currentY() + offsetY());
    const QList<QPointF> grid = arrangeGrid(findGridDots(frame, pixelsPerMM()), num, centre, found);
    // A short count is only logged; the grid is still returned, so callers compare found with num
    // * num themselves.
    if (found < num * num)
        qInfo().noquote() << QStringLiteral("网格识别: 找到 %1 个圆点, 应有 %2 个").arg(found).arg(num * num);
    return grid;
}

double KVisionView::getSharpness()
{
    const int index = cameraIndex();
    // The frame is grabbed first so that the figure belongs to the present picture.
    grabFrame(index);
    cv::Rect area;
    return frameSharpness(recognitionRegionCopy(cameraFrame(index), rangeW(), rangeH(), area));
}

QList<QPolygonF> KVisionView::genContours()
{
    cv::Mat image;
    {
        // The lock covers just the copy, so tracing the outlines does not hold up other users of
        // recognitionImage.
        settingsstore::Lock lock(imageMutex);
        image = recognitionImage.clone();
    }
    return outlinesToDrawing(image, pixelsPerMM(), entitiesBoundingRect(KDocument::ins()->entities()));
}

QList<QPointF> KVisionView::getMarkCenters() const
{
    QList<QPointF> centres;
    // The centre is that of the bounding box, not of the entity's area.
    for (const KEntityPtr &entity : KDocument::ins()->markedEntities())
        centres << entity->boundingRect().center();
    return centres;
}

void KVisionView::getEixtCamera()
{
    set_exitCamera(!cameraName().isEmpty());
}

void KVisionView::lightControlFunc()
{
    // asprintf ignores the system locale, so the number has a decimal point everywhere.
    KMotionManager::ins()->getResponse(QString::asprintf("EPWM2 5000,%f", visionRightValue2()));
}
