#pragma once

// The craft map: an entity's process decisions for laser cutting under short
// keys, and their application to the entity's geometric path. A key is there
// only while its attribute is on.
//
//  "li"      lead-in {"t": 0 none, 1 line, 2 arc; "a": rad; "l": mm (length or radius); "n": no laser}
//  "lo"      lead-out, as "li" plus "t" 3 (re-cut over the start, closed paths); "rc" written with 3
//  "lp"      kept only
//  "rc"      ring cut {"n": no laser; "l": mm; "a": degrees, corners below it}
//  "mj"      {"avoidAngle": degrees, "avoidLen": mm}; used only with "mmj"
//  "cs"      kerf compensation {"t": compensation type when set (kept); "ur": sharp corners; "v": mm, +
//  expands} "co","fi" kept only "mjli"    {"li-t", "li-a", "li-n", "lens"}; kept only "sp"      start point,
//  closed paths {"t": 0 first plain line, 1 middle of the longest segment, 2 ratio "r"} "invLead" list of
//  lead-piece numbers (-1 first, -2 last, 0, 1, ... the others) "oc"      mm; positive over-cut, negative gap
//  left at the end "mmj"     ManualMicroJointMap: ratio -> joint "usrExt"  free user data; kept only "fixed"
//  true while the entity is fixed; kept only

#include "geometry/kcutpath.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace CraftKey {
inline const QString LeadIn = QStringLiteral("li");
inline const QString LeadOut = QStringLiteral("lo");
inline const QString Lp = QStringLiteral("lp");
inline const QString RingCut = QStringLiteral("rc");
inline const QString MicroJoint = QStringLiteral("mj");
inline const QString Compensation = QStringLiteral("cs");
inline const QString Co = QStringLiteral("co");
inline const QString Fi = QStringLiteral("fi");
inline const QString MicroJointLeadInfo = QStringLiteral("mjli");
inline const QString StartPoint = QStringLiteral("sp");
inline const QString InvertedLeads = QStringLiteral("invLead");
inline const QString OverCut = QStringLiteral("oc");
inline const QString ManualMicroJoints = QStringLiteral("mmj");
inline const QString UserExtension = QStringLiteral("usrExt");
inline const QString Fixed = QStringLiteral("fixed");
} // namespace CraftKey

// The fifteen known keys in their fixed order; copying, filtering and saving
// a craft map walk this list, and keys outside it are never kept.
const QStringList &craftKeys();

// Applies the map to a freshly built path, in the fixed order: compensation,
// micro-joint gaps, start point, ring cuts, lead-in, micro-joint leads,
// over-cut, lead-out, inverted leads. Changes the map: "cs" goes when the
// compensation fails, "mmj" is written back merged, "mj" goes without "mmj".
// compensateType: 0 closed paths only are compensated, 1 open ones too,
// anything else none. Applying twice stacks the pieces.
void applyCraftMap(KCutPath &path, QVariantMap &craft, int compensateType);
// As above with the user's compensation type.
void applyCraftMap(KCutPath &path, QVariantMap &craft);
