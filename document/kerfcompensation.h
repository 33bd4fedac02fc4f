#pragma once

// Kerf compensation: the laser removes a kerf of finite width, so the machine
// runs beside the drawn contour. The path goes through the exact parallel
// offset of the bulge-polyline engine; convex corners get arcs about the
// source corner, or sharp corners on request. A join trimmed where offset
// fronts met, or whose sharp corner would come nearer the contour than the
// offset, stays round.

#include "geometry/kcutpath.h"

// Moves the path sideways by v mm: positive expands a contour, negative
// reduces it, whichever way it runs. Every new segment carries only
// Compensated (besides Arc). False when the offset is not exactly one piece
// (or a circle would shrink to nothing); the path is then unchanged and
// "补偿失败" has been logged.
bool compensate(KCutPath &path, double v, bool sharp);
