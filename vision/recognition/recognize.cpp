// The recognition dispatcher of the vision view: the newest frame of the
// current camera becomes the recognition image, and the recognizer of
// typeIndex writes the result.
#include "vision/kcontourview.h"
#include "vision/kvisionview.h"
#include "vision/visionframes.h"

#include "vision/recognition/circlerecognizer.h"
#include "vision/recognition/crossrecognizer.h"
#include "vision/recognition/edgerecognizer.h"
#include "vision/recognition/locatorrecognizers.h"
#include "vision/recognition/modelrecognizer.h"

#include <QDebug>

namespace {

// The templates live for the whole process and are rebuilt only when their
// sizes change; only recognitions touch them, under resultMutex.
KCircleTemplate circleTemplate;
KCrossTemplate crossTemplate;
KLocatorCache locatorCache;

KRecognitionSettings settingsOf(const KVisionView &view)
{
    KRecognitionSettings s;
    s.typeIndex = view.typeIndex();
    s.pixelsPerMM = view.pixelsPerMM();
    s.cmRadius = view.cmRadius();
    s.crossSize = view.crossSize();
    s.lineWidth = view.lineWidth();
    s.tolerance = view.tolerance();
    s.rangeW = view.rangeW();
    s.rangeH = view.rangeH();
    s.imgWidth = view.imgWidth();
    s.imgHeight = view.imgHeight();
    s.maxRadius = view.maxRadius();
    s.crossRowWidth = view.crossRowWidth();
    s.crossColWidth = view.crossColWidth();
    s.directionL = view.directionL();
    return s;
}

// The contour store's current model; its outline only when it was painted
// since the last recognition (the locator forms leave the flag set).
KCurrentModel currentModel()
{
    const KContourView *store = KContourView::ins();
    KCurrentModel model;
    model.name = store->currentName();
    model.updated = store->modelUpdated();
    if (model.updated)
        model.outline = store->loadContour(model.name);
    return model;
}

} // namespace

void KVisionView::recognize()
{
    try {
        // The three-point circle holds only while its type is chosen.
        set_enableThreePoinToCircle(false);
        const KRecognitionSettings s = settingsOf(*this);
        if (s.typeIndex != 5 && genCirRadius() > 0) {
            drawBackAll();
            set_enableThreePoinToCircle(false);
        }
        if (s.typeIndex == 5)
            set_enableThreePoinToCircle(true);
        const bool byLocator = byHexsight();

        settingsstore::Lock result(resultMutex);
        cv::Mat image;
        {
            settingsstore::Lock images(imageMutex);
            const int index = cameraIndex();
            recognitionImage = index >= 0 && index < 4 ? cameraFrames[size_t(index)].clone() : cv::Mat();
            // Shared, not copied again: recognitionImage is only ever
            // replaced by a new matrix, never written in place.
            image = recognitionImage;
        }
        KRecognitionResult r;
        r.point = cv::Point(resultPoint.x(), resultPoint.y());
        r.exact = cv::Point2d(resultExact.x(), resultExact.y());
        r.size = resultSize;
        r.angle = resultAngle;
        KLocatorExtras extras;
        switch (s.typeIndex) {
        case 0:
            if (byLocator)
                locateCircle(image, s, locatorCache, r, extras);
            else
                recognizeCircle(image, s, circleTemplate, r);
            break;
        case 1:
            if (byLocator)
                locateCross(image, s, locatorCache, r);
            else
                recognizeCross(image, s, crossTemplate, r);
            break;
        case 3: // the image centre always counts as found
            r.size = int(s.imgWidth * 0.2);
            r.placeAt(cv::Point(int(s.imgWidth * 0.5), int(s.imgHeight * 0.5)));
            r.angle = 0;
            break;
        case 5: // the operator picks three points of the circle on the view
            r.size = 0;
            r.placeAt(cv::Point(0, 0));
            r.angle = 0;
            break;
        case 4: // the corner is located whatever byHexsight says
            locateLShape(image, s, locatorCache, r);
            break;
        case 2:
            if (byLocator)
                locateModel(image, s, locatorCache, currentModel(), r, extras);
            else
                recognizeCurrentModel(image, s, r);
            break;
        case 6:
            if (byLocator)
                locateEdge(image, s, locatorCache, currentModel(), r, extras);
            else
                recognizeEdge(image, s, r);
            break;
        default:
            return;
        }
        resultPoint = QPoint(r.point.x, r.point.y);
        resultExact = QPointF(r.exact.x, r.exact.y);
        resultSize = r.size;
        resultAngle = r.angle;
        if (extras.scale)
            resultScale = *extras.scale;
        if (extras.refPoints)
            resultRefPoints = *extras.refPoints;
        if (extras.edgeLine)
            resultEdgeLine = *extras.edgeLine;
        if (extras.hasRefPoints)
            set_hasRefPInResult(*extras.hasRefPoints);
    } catch (const cv::Exception &e) {
        qInfo().noquote() << QString::fromLocal8Bit(e.what());
    }
}
