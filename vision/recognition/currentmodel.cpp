// The model recognizer's link to the contour store: which model, and when
// its templates must be built again.
#include "modelrecognizer.h"

#include "vision/kcontourview.h"

#include <QPolygon>

namespace {

// Touched only by recognitions, under the view's resultMutex.
KModelTemplate currentTemplate;

} // namespace

void recognizeCurrentModel(const cv::Mat &image, const KRecognitionSettings &settings,
                           KRecognitionResult &result)
{
    KContourView *store = KContourView::ins();
    const QString name = store->currentName();
    const bool repainted = store->modelUpdated();
    if (repainted)
        store->set_modelUpdated(false);
    // The store serves a copy from memory: comparing it costs little, and a
    // model replaced under its name while no preview was painted is not
    // matched with its old outline.
    const QPolygon polygon = store->loadContour(name);
    std::vector<cv::Point> points;
    points.reserve(size_t(polygon.size()));
    for (const QPoint &p : polygon)
        points.emplace_back(p.x(), p.y());
    if (name != currentTemplate.name || repainted || points != currentTemplate.source)
        buildModelTemplate(currentTemplate, name, points);
    recognizeModel(image, settings, currentTemplate, result);
}
