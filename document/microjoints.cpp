#include "document/microjoints.h"

#include "document/craftleads.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace {

// Splits keep this much (mm) to either end, so that no zero-length piece is
// made; a position within it snaps to the segment's end.
constexpr double SplitMargin = 0.001;
// A joint this close (mm) after a segment's start starts its gap there.
constexpr double StartSnap = 0.01;
// No contour carries more joints than this; a smaller spacing is a mistake.
constexpr double MaxLaidOutJoints = 100000;

std::vector<KCutSegment> toVector(const KCutPath &path)
{
    return path.segments();
}

void assign(KCutPath &path, const std::vector<KCutSegment> &segments)
{
    path.segments.assign(segments.begin(), segments.end());
}

bool samePoint(const QPointF &a, const QPointF &b)
{
    // Gap segments are carried over bit for bit; only rounding of a
    // recomputed arc end could differ.
    return std::hypot(a.x() - b.x(), a.y() - b.y()) < 1e-9;
}

// Whether a sharp corner next to the covered run first..last keeps the gap away.
bool nearSharpCorner(const std::vector<KCutSegment> &s, int first, int last, double avoidLen,
                     double avoidAngle, bool clockwise, bool negative)
{
    const int n = int(s.size());
    auto corner = [&](int x, int y) { return cornerAngle(clockwise, negative, s[x], s[y]); };
    auto len = [&](int x) { return s[x].length(); };
    for (int x = first; x < last; ++x) {
        if (corner(x, x + 1) < avoidAngle && (len(x) < avoidLen || len(x + 1) < avoidLen))
            return true;
    }
    if (first >= 1 && corner(first - 1, first) < avoidAngle)
        return true;
    if (first >= 2 && corner(first - 2, first - 1) < avoidAngle && len(first - 1) < avoidLen)
        return true;
    if (last + 1 <= n - 1 && corner(last, last + 1) < avoidAngle)
        return true;
    if (last + 2 <= n - 1 && corner(last + 1, last + 2) < avoidAngle && len(last + 1) < avoidLen)
        return true;
    return false;
}

ManualMicroJoint laidOutJoint(const KMicroJointLayout &layout)
{
    ManualMicroJoint joint;
    joint.mjLen = layout.jointLength;
    joint.leadLen = layout.leadLen;
    joint.leadAng = layout.leadAng;
    joint.setLeadType(layout.leadType);
    joint.setHasAvoid(layout.hasAvoid);
    return joint;
}

} // namespace

void registerManualMicroJointTypes()
{
    qRegisterMetaType<ManualMicroJoint>("ManualMicroJoint");
    qRegisterMetaType<ManualMicroJointMap>("ManualMicroJointMap");
}

ManualMicroJointMap manualMicroJointsFrom(const QVariant &value)
{
    if (value.userType() != qMetaTypeId<ManualMicroJointMap>())
        return ManualMicroJointMap();
    return value.value<ManualMicroJointMap>();
}

QVariant toVariant(const ManualMicroJointMap &joints)
{
    registerManualMicroJointTypes();
    return QVariant::fromValue(joints);
}

ManualMicroJointMap mergeMicroJoints(const ManualMicroJointMap &joints, double pathLength)
{
    ManualMicroJointMap merged;
    QVector<QPair<double, ManualMicroJoint>> group;
    double groupEnd = 0; // ratio
    auto writeGroup = [&]() {
        if (group.isEmpty())
            return;
        ManualMicroJoint joint = group.last().second;
        joint.mjLen = (groupEnd - group.first().first) * pathLength;
        merged.insert(group.first().first, joint);
        group.clear();
        groupEnd = 0;
    };
    for (auto it = joints.cbegin(); it != joints.cend(); ++it) {
        if (!std::isfinite(it.key()) || !std::isfinite(it.value().mjLen))
            continue;
        group.append({it.key(), it.value()});
        if (group.size() > 1 && it.key() > groupEnd) {
            group.removeLast();
            writeGroup();
            group.append({it.key(), it.value()});
        }
        groupEnd = std::max(groupEnd, it.key() + it.value().mjLen / pathLength);
    }
    writeGroup();
    return merged;
}

bool openMicroJointGap(std::vector<KCutSegment> &segments, int k, const ManualMicroJoint &joint,
                       double avoidLen, double avoidAngle, bool clockwise, bool negative, int *first,
                       int *last)
{
    if (k < 0)
        return false;
    int covered = -1; // last covered index
    int splitAt = -1; // the segment cut in two at the gap's end, if any
    KCutSegment unsplit;
    double sum = 0;
    for (int j = k; j < int(segments.size()); ++j) {
        const double len = segments[j].length();
        sum += len;
        if (joint.mjLen > sum) {
            covered = j;
            continue;
        }
        const double e = len - (sum - joint.mjLen);
        if (e > SplitMargin && e < len - SplitMargin) {
            unsplit = segments[j];
            splitAt = j;
            const KCutSegment head = segments[j].splitAt(e);
            segments.insert(segments.begin() + j, head);
            covered = j;
        } else if (e >= len - SplitMargin) {
            covered = j;
        }
        break;
    }
    if (covered < k)
        return false;
    if (joint.hasAvoid() &&
        nearSharpCorner(segments, k, covered, avoidLen, avoidAngle, clockwise, negative)) {
        // No gap, so no cut either: a stray split would shift later rules (the longest segment).
        if (splitAt >= 0) {
            segments.erase(segments.begin() + splitAt + 1);
            segments[splitAt] = unsplit;
        }
        return false;
    }
    for (int j = k; j <= covered; ++j)
        segments[j].flags |= KCutSegment::LaserOff;
    if (first)
        *first = k;
    if (last)
        *last = covered;
    return true;
}

QVector<KMicroJointGap> cutManualMicroJoints(KCutPath &path, ManualMicroJointMap &joints, double avoidAngle,
                                             double avoidLen)
{
    QVector<KMicroJointGap> gaps;
    const double total = path.length();
    if (!(total > 0) || !std::isfinite(total))
        return gaps;
    joints = mergeMicroJoints(joints, total);

    // Where each gap starts: (segment index, joint), in path order.
    QVector<QPair<int, ManualMicroJoint>> records;
    std::vector<KCutSegment> s = toVector(path);
    auto joint = joints.cbegin();
    double t = 0;
    for (int i = 0; i < int(s.size()) && joint != joints.cend(); ++i) {
        t += s[i].length();
        // Joints at ratio 1 or beyond never fall inside the path.
        for (; joint != joints.cend() && joint.key() < t / total; ++joint) {
            const double len = s[i].length();
            const double g = len - (t / total - joint.key()) * total;
            if (g > SplitMargin && g < len - SplitMargin) {
                const KCutSegment head = s[i].splitAt(g);
                s.insert(s.begin() + i, head);
                ++i;
                records.append({i, joint.value()});
            } else if (g <= StartSnap) {
                records.append({i, joint.value()});
            } else if (i + 1 < int(s.size())) {
                records.append({i + 1, joint.value()});
            }
        }
    }

    // From the end backwards, so that splits never move a gap still to come.
    // A later split may shift a made gap's index but never its start point.
    for (int r = records.size() - 1; r >= 0; --r) {
        int first = 0;
        if (openMicroJointGap(s, records[r].first, records[r].second, avoidLen, avoidAngle, path.clockwise,
                              path.negative, &first))
            gaps.prepend({s[first].startPoint(), records[r].second});
    }
    assign(path, s);
    return gaps;
}

void addMicroJointLeads(KCutPath &path, const QVector<KMicroJointGap> &gaps)
{
    if (gaps.isEmpty())
        return;
    QVector<bool> used(gaps.size(), false);
    auto gapStartingAt = [&](const KCutSegment &c) -> int {
        if (c.flags & (KCutSegment::Lead | KCutSegment::isRing))
            return -1;
        for (int g = 0; g < gaps.size(); ++g) {
            if (!used[g] && samePoint(gaps[g].start, c.startPoint()))
                return g;
        }
        return -1;
    };

    KSegmentList out;
    int openGap = -1; // the gap whose laser-off run is being skipped
    for (const KCutSegment &c : path.segments) {
        if (c.flags & KCutSegment::isRing) {
            out.push_back(c);
            continue;
        }
        if (c.flags & KCutSegment::LaserOff) {
            if (openGap < 0) {
                openGap = gapStartingAt(c);
                if (openGap >= 0)
                    used[openGap] = true;
            }
            // The run of a gap is replaced by one travel move; other laser-off pieces stay.
            if (openGap < 0)
                out.push_back(c);
            continue;
        }
        if (openGap >= 0) {
            const ManualMicroJoint &joint = gaps[openGap].joint;
            std::optional<KCutSegment> lead = leadInSegment(c, path.clockwise, path.negative,
                                                            joint.leadType(), joint.leadAng, joint.leadLen);
            const QPointF target = lead ? lead->startPoint() : c.startPoint();
            if (!out.empty()) {
                KCutSegment travel(out.back().endPoint(), target);
                travel.flags = KCutSegment::LaserOff;
                out.push_back(travel);
            }
            if (lead) {
                lead->flags |= KCutSegment::Lead;
                out.push_back(*lead);
            }
            openGap = -1;
        }
        out.push_back(c);
    }
    path.segments = std::move(out);
}

QVector<KMicroJointGap> applyManualMicroJointsFromMap(KCutPath &path, QVariantMap &craft)
{
    if (!craft.contains(QStringLiteral("mmj"))) {
        craft.remove(QStringLiteral("mj"));
        return {};
    }
    if (!craft.contains(QStringLiteral("mj")))
        return {};
    const QVariantMap mj = craft.value(QStringLiteral("mj")).toMap();
    ManualMicroJointMap joints = manualMicroJointsFrom(craft.value(QStringLiteral("mmj")));
    const QVector<KMicroJointGap> gaps =
        cutManualMicroJoints(path, joints, mj.value(QStringLiteral("avoidAngle")).toDouble(),
                             mj.value(QStringLiteral("avoidLen")).toDouble());
    craft.insert(QStringLiteral("mmj"), toVariant(joints));
    return gaps;
}

void setMicroJointLeadInfo(const KCutPath &path, QVariantMap &craft, int type, double angle, double length,
                           bool noLaser)
{
    QVariantList lens;
    bool runStarts = true;
    for (const KCutSegment &s : path.segments) {
        if (runStarts)
            lens.append(length);
        runStarts = s.flags & KCutSegment::LaserOff;
    }
    craft.insert(QStringLiteral("mjli"),
                 QVariantMap {{QStringLiteral("li-t"), type},
                              {QStringLiteral("li-a"), angle},
                              {QStringLiteral("li-n"), noLaser},
                              {QStringLiteral("lens"), lens}});
}

void appendMicroJointEntry(QVariantList &list, double pos, double len)
{
    list.append(QVariantMap {{QStringLiteral("pos"), pos}, {QStringLiteral("len"), len}});
}

bool layoutMicroJointsEvenly(ManualMicroJointMap &target, const KMicroJointLayout &layout, double totalLength)
{
    // Written so that NaN fails every test.
    if (!(totalLength > 0) || !std::isfinite(totalLength))
        return false;
    double step = layout.spacing; // mm
    if (layout.byCount) {
        if (layout.count < 1)
            return false;
        step = totalLength / layout.count;
    } else if (!(step > 0)) {
        return false;
    }
    if (!(layout.jointLength >= 0 && layout.jointLength <= step) || totalLength / step > MaxLaidOutJoints)
        return false;
    const ManualMicroJoint joint = laidOutJoint(layout);
    ManualMicroJointMap out;
    // Tested before the step, so the last joint lies past the end.
    for (double s = 0; s <= 1;) {
        s += step / totalLength;
        out.insert(s - layout.jointLength / totalLength, joint);
    }
    target = out;
    return true;
}
