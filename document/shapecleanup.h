#pragma once

// Clean-up of loose linework: polylines taken apart into their segments,
// crossing lines broken at their crossings, and duplicated stretches merged.
// Each takes a list and returns the new list; entities that nothing touches
// come back as the same objects.

#include "document/kentity.h"

// Every polyline replaced, where it stands, by its segments (lines, and arcs
// where a vertex has a bulge) on the polyline's layer; others stay.
KEntityList explodePolylines(const KEntityList &list);

// explodePolylines, then every line broken where another crosses it, when both
// parts are longer than tolerance (mm, at least 1e-6). The pieces keep the
// layer of the line they came from and carry no craft. Logs the number of
// splits. Other kinds pass first, in order, then the lines.
KEntityList splitAtIntersections(const KEntityList &list, double tolerance);

// Polylines taken apart; collinear overlapping lines, and arcs or circles of
// one circle that overlap, merged into one entity covering both (tolerance
// mm). A merged entity takes the attributes of the entity it grew from and
// the cut order firstNewOrder, firstNewOrder + 1, ... Logs the number of
// merges. The result: other kinds, then lines, then arcs and circles.
KEntityList dropDuplicates(const KEntityList &list, double tolerance, int firstNewOrder);

// The entities of list that are points or wider or higher than tolerance
// (mm, strictly); logs how many were left out.
KEntityList dropTinyEntities(const KEntityList &list, double tolerance);
