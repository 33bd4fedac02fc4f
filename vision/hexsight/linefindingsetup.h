#pragma once

#include "platform/hexsight/hexsight.h"

// The locator and line finder settings of the model windows' line finding:
// the locator finds one instance anywhere in the picture at scale 1 and any
// rotation and leaves it in the view "Locator"; the finder takes its picture
// from the image "GrayImage" of view and places its tool relative to that
// instance.
namespace linefindingsetup {

void setUpLocator(HSLocator &locator);
// minimumLinePercentage: share of the tool's length the line must cover;
// polarity: HSLineFinder::PolarityMode.
void setUpFinder(HSLineFinder &finder, HSDatabase &database, const char *view, double minimumLinePercentage,
                 int polarity);

} // namespace linefindingsetup
