#pragma once

// The vision library: images, databases, locator models, the locator and the
// line finder.

#include "platform/hexsight/hsdatabase.h"
#include "platform/hexsight/hsimage.h"
#include "platform/hexsight/hslinefinder.h"
#include "platform/hexsight/hslocator.h"
#include "platform/hexsight/hsmodel.h"
#include "platform/hexsight/hsscene.h"
#include "platform/hexsight/hsview.h"
