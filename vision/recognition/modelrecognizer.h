#pragma once

#include "outlinematch.h"
#include "recognitionsettings.h"

#include <QString>

// A user model's templates: its outline turned about its identify point, one
// point list per rotation (see outlineRotationCount). Built again when the
// current model's name changes or its preview was painted since.
struct KModelTemplate
{
    QString name; // the model of the build; empty before the first one
    std::vector<cv::Point> source; // its points as built from
    std::vector<KTemplatePoints> rotations; // empty: nothing to match
    cv::Point identify; // px, in the model's own pixels
    int size = 0; // px, the larger side of the outline's box
};

// Builds cache from a model's points (model pixels), the last one its
// identify point. A model of the identify point alone, or of nothing, leaves
// no rotations: there is no outline to match.
void buildModelTemplate(KModelTemplate &cache, const QString &name, const std::vector<cv::Point> &model);

// Finds the model of cache in the search region of image (8-bit grey) by its
// outline. Of the rotations at the found place the unrotated one wins unless
// another scores better by more than a tenth of a px² per point. Writes
// result: found, the identify point, the template's size and the angle in
// degrees (-8 to 8, counter-clockwise on screen positive); else size 0 and
// nothing more.
void recognizeModel(const cv::Mat &image, const KRecognitionSettings &settings, const KModelTemplate &cache,
                    KRecognitionResult &result);

// The rotation scan behind recognizeModel: the index of the list chosen from
// the lists' scores at one place, and its score in best.
int preferUnrotated(const std::vector<float> &scores, size_t pointCount, float &best);

// The model recognition of the vision view: the contour store's current
// model, its templates built again when the name changed, the preview was
// painted since the last run (the flag is cleared here) or the stored points
// are no longer those of the build. Callers hold the view's resultMutex,
// which guards the process-wide templates.
void recognizeCurrentModel(const cv::Mat &image, const KRecognitionSettings &settings,
                           KRecognitionResult &result);
