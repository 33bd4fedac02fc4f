#pragma once

// The drawing as a DXF file (version AC1015, ENTITIES section only): every
// primitive of the exploded entities as POINT, LINE, LWPOLYLINE, ARC, CIRCLE
// or ELLIPSE on the layer named by its index ("0" .. "16"), colour number
// the index. Splines go out as polylines through their points; images and
// fly-cut groups are not exported.

#include "document/kentity.h"
#include "document/zkcfile.h"

#include <QByteArray>
#include <QString>

// tolerance: mm, chord tolerance of splines (at least 0.001). Empty when the
// writer failed.
QByteArray encodeDxf(const KEntityList &entities, double splineTolerance);

// Replaces path in one step; on failure the old file stays whole.
KDocumentFileStatus writeDxfFile(const QString &path, const KEntityList &entities, double splineTolerance);
