#pragma once

// Micro-joints: short uncut bridges that keep a part attached to the sheet.
// The first stage cuts laser-off gaps into the contour at the joint
// positions; the second stage, after the start point, ring cuts and lead-in
// have been added, turns each of those gaps into one travel move and a small
// lead-in back onto the contour. Positions are ratios 0..1 of the path length.

#include "geometry/kcutpath.h"

#include <QMap>
#include <QMetaType>
#include <QPointF>
#include <QVariant>
#include <QVector>

// One joint. leadType 0 none, 1 line, 2 arc.
struct ManualMicroJoint
{
    enum FlagBits : quint8 {
        LeadTypeMask = 0x03,
        HasAvoid = 0x04, // no gap next to a sharp corner
        LeadBlocked = 0x08, // kept for the lead-wire repair; the craft steps never read it
    };

    double mjLen = 0; // mm, length of the gap
    double leadLen = 0; // mm, lead line length or lead arc radius
    double leadAng = 0; // rad
    quint8 flags = 0;

    int leadType() const { return flags & LeadTypeMask; }
    void setLeadType(int type) { flags = quint8((flags & ~LeadTypeMask) | (type & LeadTypeMask)); }
    bool hasAvoid() const { return flags & HasAvoid; }
    void setHasAvoid(bool on) { flags = quint8(on ? flags | HasAvoid : flags & ~HasAvoid); }

    bool operator==(const ManualMicroJoint &o) const
    {
        return mjLen == o.mjLen && leadLen == o.leadLen && leadAng == o.leadAng && flags == o.flags;
    }
    bool operator!=(const ManualMicroJoint &o) const { return !(*this == o); }
};

// Position ratio (where the gap starts) -> joint, visited in increasing position.
using ManualMicroJointMap = QMap<double, ManualMicroJoint>;

Q_DECLARE_METATYPE(ManualMicroJoint)
Q_DECLARE_METATYPE(ManualMicroJointMap)

// Registers the map type under the name "ManualMicroJointMap"; safe to call often.
void registerManualMicroJointTypes();
// The joints a craft value holds; anything but a joint map (a broken file) holds none.
ManualMicroJointMap manualMicroJointsFrom(const QVariant &value);
QVariant toVariant(const ManualMicroJointMap &joints);

// A gap the first stage made: where its first segment starts and the joint
// whose lead values the restart after it takes.
struct KMicroJointGap
{
    QPointF start;
    ManualMicroJoint joint;
};

// Overlapping joints (length L in mm) merged into one joint at the first
// position that reaches to the furthest end, with the lead values of the
// last. Joints with a position or gap length that is not finite are dropped.
ManualMicroJointMap mergeMicroJoints(const ManualMicroJointMap &joints, double pathLength);

// Cuts and marks laser-off the gap of joint that starts at segment k.
// avoidAngle in degrees. Returns false when no gap was made (nothing covered,
// or a sharp corner next to it and the joint avoids corners); first is then
// left alone, else it is the gap's first segment.
bool openMicroJointGap(KSegmentList &segments, KSegmentList::iterator k, const ManualMicroJoint &joint,
                       double avoidLen, double avoidAngle, bool clockwise, bool negative,
                       KSegmentList::iterator *first = nullptr);

// Stage 1: joints merged (written back), gaps cut and marked LaserOff.
// Returns the gaps made, in path order. A path of no length is left alone.
QVector<KMicroJointGap> cutManualMicroJoints(KCutPath &path, ManualMicroJointMap &joints, double avoidAngle,
                                             double avoidLen);

// Stage 2: each gap of stage 1 followed by a cut piece becomes one laser-off
// travel line and the lead-in of its joint. Other laser-off pieces (a lead-in
// without laser, the closing travel of the start point, fly-cut connectors)
// stay as they are.
void addMicroJointLeads(KCutPath &path, const QVector<KMicroJointGap> &gaps);

// Stage 1 as the craft map drives it: with "mmj" and "mj" the gaps are cut and
// "mmj" is written back merged; without "mmj", "mj" goes too.
QVector<KMicroJointGap> applyManualMicroJointsFromMap(KCutPath &path, QVariantMap &craft);

// Writes "mjli" = {"li-t", "li-a", "li-n", "lens": length once per cut run}.
void setMicroJointLeadInfo(const KCutPath &path, QVariantMap &craft, int type, double angle, double length,
                           bool noLaser);
// Appends {"pos": pos, "len": len}.
void appendMicroJointEntry(QVariantList &list, double pos, double len);

// How joints are spread evenly over a contour.
struct KMicroJointLayout
{
    bool byCount = true;
    int count = 4;
    double spacing = 50; // mm, used when not by count
    double jointLength = 2; // mm
    double leadLen = 0; // mm
    double leadAng = 0; // rad
    int leadType = 0;
    bool hasAvoid = false;
};

// Joints every spacing mm (or count of them), each ending at its step. The
// last key lies past ratio 1 and makes no gap. False, target untouched, when
// the layout cannot be made: no length, no count or spacing, a joint longer
// than its step, or more joints than any contour could carry.
bool layoutMicroJointsEvenly(ManualMicroJointMap &target, const KMicroJointLayout &layout,
                             double totalLength);
