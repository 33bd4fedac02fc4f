#include "document/microjoints.h"

#include "document/craftleads.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Splits keep this much (mm) to either end, so that no zero-length piece is
// made; a position within it snaps to the segment's end.
constexpr double SplitMargin = 0.001;
// A joint this close (mm) after a segment's start starts its gap there.
constexpr double StartSnap = 0.01;
// No contour carries more joints than this; a smaller spacing is a mistake.
constexpr double MaxLaidOutJoints = 100000;

bool samePoint(const QPointF &a, const QPointF &b)
{
    // Gap segments are carried over bit for bit; only rounding of a
    // recomputed arc end could differ.
    return std::hypot(a.x() - b.x(), a.y() - b.y()) < 1e-9;
}

// Whether a sharp corner next to the covered run first..last keeps the gap away.
bool nearSharpCorner(const KSegmentList &s, KSegmentList::iterator first, KSegmentList::iterator last,
                     double avoidLen, double avoidAngle, bool clockwise, bool negative)
{
    using It = KSegmentList::iterator;
    auto sharp = [&](It x, It y) { return cornerAngle(clockwise, negative, *x, *y) < avoidAngle; };
    auto shortPiece = [&](It x) { return x->length() < avoidLen; };
    for (It x = first; x != last; ++x) {
        const It y = std::next(x);
        if (sharp(x, y) && (shortPiece(x) || shortPiece(y)))
            return true;
    }
    if (first != s.begin()) {
        const It before = std::prev(first);
        if (sharp(before, first))
            return true;
        if (before != s.begin() && sharp(std::prev(before), before) && shortPiece(before))
            return true;
    }
    const It after = std::next(last);
    if (after != s.end()) {
        if (sharp(last, after))
            return true;
        const It further = std::next(after);
        if (further != s.end() && sharp(after, further) && shortPiece(after))
            return true;
    }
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

bool openMicroJointGap(KSegmentList &segments, KSegmentList::iterator k, const ManualMicroJoint &joint,
                       double avoidLen, double avoidAngle, bool clockwise, bool negative,
                       KSegmentList::iterator *first)
{
    using It = KSegmentList::iterator;
    It begin = k, covered = segments.end(); // first and last covered
    It head = segments.end(); // the head split off at the gap's end, if any
    KCutSegment unsplit;
    double sum = 0;
    for (It j = k; j != segments.end(); ++j) {
        const double len = j->length();
        sum += len;
        if (joint.mjLen > sum) {
            covered = j;
            continue;
        }
        const double e = len - (sum - joint.mjLen);
        if (e > SplitMargin && e < len - SplitMargin) {
            unsplit = *j;
            head = segments.insert(j, j->splitAt(e));
            covered = head;
            if (j == k)
                begin = head;
        } else if (e >= len - SplitMargin) {
            covered = j;
        }
        break;
    }
    if (covered == segments.end())
        return false;
    if (joint.hasAvoid() &&
        nearSharpCorner(segments, begin, covered, avoidLen, avoidAngle, clockwise, negative)) {
        // No gap, so no cut either: a stray split would shift later rules (the longest segment).
        if (head != segments.end()) {
            *std::next(head) = unsplit;
            segments.erase(head);
        }
        return false;
    }
    for (It j = begin;; ++j) {
        j->flags |= KCutSegment::LaserOff;
        if (j == covered)
            break;
    }
    if (first)
        *first = begin;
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

    // Where each gap starts, in path order. The list keeps these iterators
    // valid through every split.
    KSegmentList &s = path.segments;
    QVector<QPair<KSegmentList::iterator, ManualMicroJoint>> records;
    auto joint = joints.cbegin();
    double t = 0;
    for (auto it = s.begin(); it != s.end() && joint != joints.cend(); ++it) {
        t += it->length();
        // Joints at ratio 1 or beyond never fall inside the path.
        for (; joint != joints.cend() && joint.key() < t / total; ++joint) {
            const double len = it->length();
            const double g = len - (t / total - joint.key()) * total;
            if (g > SplitMargin && g < len - SplitMargin) {
                s.insert(it, it->splitAt(g)); // it keeps the tail, where the gap starts
                records.append({it, joint.value()});
            } else if (g <= StartSnap) {
                records.append({it, joint.value()});
            } else if (std::next(it) != s.end()) {
                records.append({std::next(it), joint.value()});
            }
        }
    }

    // From the end backwards, as a later gap's cut may change the pieces
    // next to an earlier one that its corner rule looks at.
    for (int r = records.size() - 1; r >= 0; --r) {
        KSegmentList::iterator first;
        if (openMicroJointGap(s, records[r].first, records[r].second, avoidLen, avoidAngle, path.clockwise,
                              path.negative, &first))
            gaps.prepend({first->startPoint(), records[r].second});
    }
    return gaps;
}

void addMicroJointLeads(KCutPath &path, const QVector<KMicroJointGap> &gaps)
{
    if (gaps.isEmpty())
        return;
    QVector<bool> used(gaps.size(), false);
    int next = 0; // gaps come in path order, possibly rotated by the start point
    auto gapStartingAt = [&](const KCutSegment &c) -> int {
        if (c.flags & (KCutSegment::Lead | KCutSegment::isRing))
            return -1;
        for (int n = 0; n < gaps.size(); ++n) {
            const int g = (next + n) % gaps.size();
            if (!used[g] && samePoint(gaps[g].start, c.startPoint())) {
                next = g + 1;
                return g;
            }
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
