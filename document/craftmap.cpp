/*
 * Applies the attributes stored in a craft map to a cut path, one after another. Each step works
 * on the path the previous one left, so the order decides the result: the contour is compensated
 * and its start moved before the lead-in is attached, and the end is shortened or extended before
 * the lead-out. The map is taken by reference because a failed compensation is removed from it.
 */
#include "document/craftmap.h"

#include "document/craftleads.h"
#include "document/craftsteps.h"
#include "document/kerfcompensation.h"
#include "document/microjoints.h"
#include "document/ringcuts.h"
#include "settings/kusersetting.h"

namespace {

struct LeadValues
{
    int type = 0;
    double angle = 0; // rad
    double length = 0; // mm
    bool noLaser = false;
};

LeadValues leadValues(const QVariantMap &craft, const QString &key)
{
    // A missing key or field reads as zero or false, which gives type KLeadNone and so no lead.
    const QVariantMap m = craft.value(key).toMap();
    return {m.value(QStringLiteral("t")).toInt(), m.value(QStringLiteral("a")).toDouble(),
            m.value(QStringLiteral("l")).toDouble(), m.value(QStringLiteral("n")).toBool()};
}

bool shouldCompensate(const KCutPath &path, int compensateType)
{
    // Type 0 compensates closed paths only, type 1 open ones as well, and another value none.
    return (compensateType == 0 && path.closed) || compensateType == 1;
}

// The ratio the start moves to, and whether it is the start of a plain line.
double startRatio(const KCutPath &path, const QVariantMap &sp, bool &startOnLine)
{
    // Only case 0 can set this to true. A map without "t" also reads as 0 and takes that case.
    startOnLine = false;
    switch (sp.value(QStringLiteral("t")).toInt()) {
    case 0:
        return path.firstLineStartRatio(startOnLine);
    case 1:
        return path.longestSegmentMidRatio();
    case 2:
        return sp.value(QStringLiteral("r")).toDouble();
    default:
        return 0; // an unknown type (a newer file) keeps the start
    }
}

QList<int> leadNumbers(const QVariant &value)
{
    QList<int> numbers;
    const QVariantList list = value.toList();
    for (const QVariant &v : list)
        numbers.append(v.toInt());
    return numbers;
}

} // namespace

const QStringList &craftKeys()
{
    using namespace CraftKey;
    // Not each key has a step of its own in applyCraftMap; UserExtension and Fixed, for example,
    // are only listed here.
    static const QStringList keys {LeadIn,
                                   LeadOut,
                                   Lp,
                                   RingCut,
                                   MicroJoint,
                                   Compensation,
                                   Co,
                                   Fi,
                                   MicroJointLeadInfo,
                                   StartPoint,
                                   InvertedLeads,
                                   OverCut,
                                   ManualMicroJoints,
                                   UserExtension,
                                   Fixed};
    return keys;
}

void applyCraftMap(KCutPath &path, QVariantMap &craft, int compensateType)
{
    using namespace CraftKey;
    if (craft.contains(Compensation) && shouldCompensate(path, compensateType)) {
        const QVariantMap cs = craft.value(Compensation).toMap();
        // Dropped on failure, so that the entity is not tried again until the attribute is set anew.
        if (!compensate(path, cs.value(QStringLiteral("v")).toDouble(),
                        cs.value(QStringLiteral("ur")).toBool()))
            craft.remove(Compensation);
    }

    // The gaps are kept because their leads are added much later, after the start point, ring cuts
    // and lead-in.
    const QVector<KMicroJointGap> gaps = applyManualMicroJointsFromMap(path, craft);

    bool startOnLine = false;
    // On an open path the start stays, and startOnLine stays false, so the lead-in below keeps its
    // stored angle.
    if (craft.contains(StartPoint) && path.closed)
        setStartRatio(path, startRatio(path, craft.value(StartPoint).toMap(), startOnLine));

    if (craft.contains(RingCut)) {
        const QVariantMap rc = craft.value(RingCut).toMap();
        addRingCuts(path, rc.value(QStringLiteral("n")).toBool(), rc.value(QStringLiteral("l")).toDouble(),
                    rc.value(QStringLiteral("a")).toDouble());
    }

    if (craft.contains(LeadIn)) {
        LeadValues li = leadValues(craft, LeadIn);
        // A line lead-in onto the start of a line continues that line straight back.
        if (startOnLine && li.type == KLeadLine)
            li.angle = 0;
        addLeadIn(path, li.type, li.angle, li.length, li.noLaser);
    }

    if (craft.contains(ManualMicroJoints))
        addMicroJointLeads(path, gaps);

    // The sign picks the operation: -2 shortens the end by 2, 3 cuts over by 3. It has to happen
    // before the lead-out, which is attached to whatever segment is last.
    if (craft.contains(OverCut)) {
        const double oc = craft.value(OverCut).toDouble();
        if (oc < 0)
            shortenEnd(path, -oc);
        else
            overCut(path, oc);
    }

    if (craft.contains(LeadOut)) {
        const LeadValues lo = leadValues(craft, LeadOut);
        addLeadOut(path, lo.type, lo.angle, lo.length, lo.noLaser);
    }

    // Comes last, when the lead-in, the micro joint leads and the lead-out are in the path and can
    // be marked.
    if (craft.contains(InvertedLeads))
        markInvertedLeads(path, leadNumbers(craft.value(InvertedLeads)));
}

void applyCraftMap(KCutPath &path, QVariantMap &craft)
{
    applyCraftMap(path, craft, KUserSetting::ins()->compensateType());
}
