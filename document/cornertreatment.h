#pragma once

// Corner treatments on a vertex of a polyline whose two legs are straight:
// the corner loop, which lets the head run out past the corner and come back
// round outside it so that the corner is cut sharp, and the fillet, which
// rounds the corner with an exact arc. On success the handle is replaced by a
// new polyline carrying the old entity's attributes; on failure it is left
// untouched.
//
// The vertex index counts the polyline's vertices. On a closed polyline the
// last vertex repeats the first and is treated as vertex 0.

#include "document/kentity.h"

// Reads the loop radius and chord tolerance from the user settings
// (releaseOrReverseAngle, releaseOrReverseTol).
bool releaseAngle(KEntityPtr &entity, int index);
// The corner is replaced by an arc of radius loopRadius (mm) about it, from
// the incoming leg loopRadius before the corner to the outgoing leg
// loopRadius after it, the long way round the outside, as chords within
// tolerance (mm; at least 1e-4). False when a leg is shorter than loopRadius.
bool releaseAngle(KEntityPtr &entity, int index, double loopRadius, double tolerance);

// Reads the fillet radius from the user settings (releaseOrReverseAngle).
bool applyReverseAngle(KEntityPtr &entity, int index);
// The corner is rounded by an arc of radius (mm) tangent to both legs. False
// on a straight vertex, legs within 1 degree of straight, or legs too short
// for the tangent points.
bool applyReverseAngle(KEntityPtr &entity, int index, double radius);
