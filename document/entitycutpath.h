#pragma once

// The joined cut path of a fly-cut group: its members' paths (craft applied)
// one after the other, linked by laser-off fly-cut connectors (flags 0x82).
// The members are handed in as fresh copies.

#include "document/kentity.h"

// Kind 2: members that touch are joined directly, a gap under 1e-6 mm by one
// straight connector, a wider one by a cubic with handles of a third of the gap.
KCutPath flyCutLineJoin(const KEntityList &members, double tolerance);
// Kinds 1 and 3: every gap bridged by a cubic with handles of half the gap.
KCutPath flyCutSmoothJoin(const KEntityList &members, double tolerance);
// Kind 5: the members' points chained into one travel; the links are connectors.
KCutPath flyCutChained(const KEntityList &members);

// The cubic from the end of prev (at p0) to the start of next (at p3), its
// handles h mm along the end and start tangents, as connector lines at the
// chord tolerance. Empty when either path is. Zero-length pieces are left out.
KSegmentList flyCutConnector(const KCutPath &prev, const KCutPath &next, const QPointF &p0, const QPointF &p3,
                             double h, double tolerance);
