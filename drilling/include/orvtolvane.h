#pragma once

// The public interface of the flying-scan drilling library OrvTolvane. Host and
// library must be built with the same compiler and standard library: drills,
// strings and vectors cross the boundary and are freed by either side.

#include "otvdrill.h"
#include "otverrstack.h"
#include "otvexport.h"
#include "otvhost.h"
#include "otvhostif.h"
#include "otvparams.h"
#include "otvscanner.h"
#include "otvsharedptr.h"
#include "otvtolvane.h"
