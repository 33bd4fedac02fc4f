// The craft setters: the editor writes an entity's craft map from the user's
// current settings through these. Each marks the cut path dirty, so that an
// entity changed in place never keeps a stale path.

#include "document/craftmap.h"
#include "document/kentity.h"
#include "document/microjoints.h"
#include "geometry/pointmath.h"
#include "settings/kusersetting.h"

#include <cmath>

namespace {


// The angle is stored in radians, so 90 degrees becomes about 1.571. The key l holds the radius
// for type 2 and the length for any other type.
QVariantMap lead(int type, double angleDeg, double length, double radius, bool noLaser)
{
    return {{QStringLiteral("t"), type},
            {QStringLiteral("a"), angleDeg * DegToRad},
            {QStringLiteral("l"), type == 2 ? radius : length},
            {QStringLiteral("n"), noLaser}};
}

QVariantMap avoidance(const KUserSetting *s)
{
    return {{QStringLiteral("avoidAngle"), s->microJointAvoidAngle()},
            {QStringLiteral("avoidLen"), s->microJointAvoidLength()}};
}

// The lead of the restart after a joint: line length or arc radius, mm.
double jointLeadLength(const KUserSetting *s)
{
    return s->leadInType() == 1 ? s->leadInLength() : s->leadInRadius();
}

} // namespace

// Lead-in and lead-out are set independently. Type 0 in the settings means no lead, so switching
// on with that type removes the stored one, just as switching off does.
void KEntity::setLead(bool on)
{
    if (type() == PointType)
        return;
    using namespace CraftKey;
    const KUserSetting *s = KUserSetting::ins();
    if (on && s->leadInType() != 0)
        setCraftValue(LeadIn,
                      lead(s->leadInType(), s->leadInAngle(), s->leadInLength(), s->leadInRadius(),
                           s->leadInNoLaser()));
    else
        removeCraftValue(LeadIn);
    if (on && s->leadOutType() != 0) {
        QVariantMap lo = lead(s->leadOutType(), s->leadOutAngle(), s->leadOutLength(), s->leadOutRadius(),
                              s->leadOutNoLaser());
        if (s->leadOutType() == 3)
            lo.insert(QStringLiteral("rc"), true);
        setCraftValue(LeadOut, lo);
    } else {
        removeCraftValue(LeadOut);
    }
    // Dropped in either case, so that new leads do not start with an inversion stored for the old
    // ones.
    removeCraftValue(InvertedLeads);
}

void KEntity::setMicroJoint(bool on)
{
    if (type() == PointType)
        return;
    using namespace CraftKey;
    if (on) {
        const KUserSetting *s = KUserSetting::ins();
        KMicroJointLayout layout;
        layout.byCount = s->microJointByCountOrInterval();
        layout.count = s->microJointCount();
        layout.spacing = s->microJointInterval();
        layout.jointLength = s->microJointLength();
        layout.leadType = s->leadInType();
        layout.leadLen = jointLeadLength(s);
        layout.leadAng = s->leadInAngle() * DegToRad;
        layout.hasAvoid = s->isMicroJointAvoid();
        ManualMicroJointMap joints;
        // The length is that of the bare path from buildPath(), before any craft. When the layout
        // fails, nothing is written and joints set earlier stay as they were.
        if (layoutMicroJointsEvenly(joints, layout, buildPath(0.05).length())) {
            registerManualMicroJointTypes();
            setCraftValue(ManualMicroJoints, toVariant(joints));
            setCraftValue(MicroJoint, avoidance(s));
        }
    } else {
        removeCraftValue(MicroJoint);
        removeCraftValue(ManualMicroJoints);
    }
    removeCraftValue(InvertedLeads);
}

// Adds one joint at ratio, a share of the path's length. If there is already a joint at that ratio
// it is kept unchanged and length is ignored, but the avoidance values are still refreshed from
// the settings.
void KEntity::addManualMicroJoint(double ratio, double length)
{
    if (type() == PointType)
        return;
    using namespace CraftKey;
    const KUserSetting *s = KUserSetting::ins();
    setCraftValue(MicroJoint, avoidance(s));
    ManualMicroJointMap joints = manualMicroJointsFrom(craftValue(ManualMicroJoints));
    if (!joints.contains(ratio)) {
        ManualMicroJoint joint;
        joint.mjLen = length;
        joint.setLeadType(s->leadInType());
        joint.leadLen = jointLeadLength(s);
        joint.leadAng = s->leadInAngle() * DegToRad;
        // The avoidance flag is off for a joint added singly, whereas setMicroJoint() takes it
        // from the settings.
        joint.setHasAvoid(false);
        joints.insert(ratio, joint);
    }
    registerManualMicroJointTypes();
    setCraftValue(ManualMicroJoints, toVariant(joints));
}

void KEntity::setCompensation(bool on)
{
    if (type() == PointType)
        return;
    const KUserSetting *s = KUserSetting::ins();
    // The sign carries the direction: expanding by 0.15 mm stores 0.15, reducing by 0.15 mm stores
    // -0.15. Amounts of 0.001 mm or less remove the compensation instead of storing one without
    // effect.
    const double v = s->expandOrReduce() ? s->compensateExpand() : -s->compensateReduce(); // mm
    if (on && std::fabs(v) > 0.001)
        setCraftValue(CraftKey::Compensation,
                      QVariantMap {{QStringLiteral("t"), s->compensateType()},
                                   {QStringLiteral("ur"), s->useRightAngle()},
                                   {QStringLiteral("v"), v}});
    else
        removeCraftValue(CraftKey::Compensation);
}

void KEntity::setOverCut(bool isGap, bool on)
{
    if (type() == PointType)
        return;
    // Gap and overcut share one key and differ by sign: a setting of 2 mm is stored as -2 for a
    // gap and 2 for an overcut. Setting one therefore replaces the other, and switching either off
    // removes both.
    const double value = KUserSetting::ins()->overCutValue(); // mm
    if (on)
        setCraftValue(CraftKey::OverCut, isGap ? -value : value);
    else
        removeCraftValue(CraftKey::OverCut);
}

void KEntity::setRingCut(bool on)
{
    // Ring cuts loop round the corners of a polyline only.
    if (type() != PolylineType)
        return;
    const KUserSetting *s = KUserSetting::ins();
    if (on)
        setCraftValue(CraftKey::RingCut,
                      QVariantMap {{QStringLiteral("n"), s->ringCutNoLaser()},
                                   {QStringLiteral("l"), s->ringCutLength()},
                                   {QStringLiteral("a"), s->ringCutMaxAngle()}});
    else
        removeCraftValue(CraftKey::RingCut);
}

// The first argument is ignored.
void KEntity::setFixed(bool, bool on)
{
    if (type() == PointType)
        return;
    if (on)
        setCraftValue(CraftKey::Fixed, true);
    else
        removeCraftValue(CraftKey::Fixed);
}

void KEntity::setStartPoint(double ratio)
{
    if (type() == PointType)
        return;
    // Type 2 marks the position as a ratio of the path; mirrorCraftPositions() relies on it to
    // know which start points it may turn round. The ratio is stored as given, without a range
    // check.
    setCraftValue(CraftKey::StartPoint, QVariantMap {{QStringLiteral("r"), ratio}, {QStringLiteral("t"), 2}});
}

void KEntity::setLeadIn(double length, double angle, int type, bool noLaser)
{
    // Starts from the stored map, so that keys not written here survive. The angle goes in
    // unconverted, so the caller passes radians, unlike setLead(), whose settings are in degrees.
    QVariantMap li = craftValue(CraftKey::LeadIn).toMap();
    li.insert(QStringLiteral("l"), length);
    li.insert(QStringLiteral("a"), angle);
    li.insert(QStringLiteral("t"), type);
    li.insert(QStringLiteral("n"), noLaser);
    setCraftValue(CraftKey::LeadIn, li);
}

// Keeps joints and start point at the same place when the path is run from its other end: a ratio
// of 0.2 becomes 0.8.
void KEntity::mirrorCraftPositions()
{
    using namespace CraftKey;
    if (hasCraft(ManualMicroJoints)) {
        const ManualMicroJointMap joints = manualMicroJointsFrom(craftValue(ManualMicroJoints));
        // A second map is needed because the ratios are the keys: changed in place, joints at 0.2
        // and 0.8 would overwrite each other.
        ManualMicroJointMap mirrored;
        for (auto it = joints.cbegin(); it != joints.cend(); ++it)
            mirrored.insert(1 - it.key(), it.value());
        setCraftValue(ManualMicroJoints, toVariant(mirrored));
    }
    if (hasCraft(StartPoint)) {
        QVariantMap sp = craftValue(StartPoint).toMap();
        // Other types do not hold a ratio to turn round, so they are left alone.
        if (sp.value(QStringLiteral("t")).toInt() == 2) {
            sp.insert(QStringLiteral("r"), 1 - sp.value(QStringLiteral("r")).toDouble());
            setCraftValue(StartPoint, sp);
        }
    }
}
