#pragma once

// The vision settings of the tests whose camera shows circle marks of 3 mm at
// 50 pixels per mm on a 1280 x 960 picture, found by OpenCV.
#include "settings/klayerparameter.h"
#include "vision/kvisionview.h"

namespace started {

inline void findCircleMarksOf3mm()
{
    KVisionView *v = KVisionView::ins();
    v->set_gamma(1);
    v->set_imgWidth(1280);
    v->set_imgHeight(960);
    v->set_pixelsPerMM(50);
    v->set_byHexsight(false);
    v->set_typeIndex(0); // circle
    v->set_cmRadius(3); // the mark's diameter
    v->set_exposure(5000);
    v->set_useLengthSearch(false);
    KLayerParameter::ins()->set_notPrompting(false);
}

} // namespace started
