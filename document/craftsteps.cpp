#include "document/craftsteps.h"

#include "geometry/pointmath.h"

#include <cmath>

namespace {

constexpr double MinStep = 1e-6; // mm; shorter over-cuts and starts change nothing
constexpr double SplitSnap = 0.01; // mm; a start this close to a segment's start does not split it
constexpr double MeetTolerance = 0.01; // mm; ends closer than this meet without a travel line
constexpr double MinHead = 1e-4; // mm; a shorter head is not worth cutting

void dropTrailingLaserOff(KSegmentList &segments)
{
    while (!segments.empty() && (segments.back().flags & KCutSegment::LaserOff))
        segments.pop_back();
}

KCutSegment travelLine(const QPointF &from, const QPointF &to)
{
    KCutSegment s(from, to);
    s.flags = KCutSegment::LaserOff;
    return s;
}

double cutLength(const KSegmentList &segments)
{
    double sum = 0;
    for (const KCutSegment &s : segments) {
        if (!(s.flags & KCutSegment::Lead))
            sum += s.length();
    }
    return sum;
}

} // namespace

void setStartRatio(KCutPath &path, double x)
{
    if (path.segments.empty() || !std::isfinite(x))
        return;
    if (std::fabs(x) >= MinStep && path.segments.back().endPoint() != path.segments.front().startPoint())
        path.segments.push_back(
            travelLine(path.segments.back().endPoint(), path.segments.front().startPoint()));
    const double sum = cutLength(path.segments);
    if (!(sum > 0))
        return; // nothing to measure a ratio against

    KSegmentList head, tail; // the new beginning, and what moves to the end
    bool before = true, clean = true;
    double t = 0;
    for (KCutSegment s : path.segments) {
        t += s.length();
        if (!(x < t / sum)) {
            tail.push_back(s);
            continue;
        }
        if (!before) {
            head.push_back(s);
            continue;
        }
        if (s.flags & KCutSegment::LaserOff) {
            // The start never lies in a laser-off piece: it moves on to the next cut.
            tail.push_back(s);
            clean = false;
            continue;
        }
        const double c = s.length() - (t / sum - x) * sum;
        // A negative ratio gives c < 0: the start stays at this segment's start.
        if (clean && c >= SplitSnap)
            tail.push_back(s.splitAt(c));
        head.push_back(s);
        before = false;
    }
    head.splice(head.end(), tail);
    path.segments = std::move(head);
}

void overCut(KCutPath &path, double len)
{
    dropTrailingLaserOff(path.segments);
    // The contour starts at its first laser-on piece that is no lead; the
    // lead-in brought the cut there and is not cut twice.
    auto start = path.segments.begin();
    while (start != path.segments.end() && (start->flags & (KCutSegment::LaserOff | KCutSegment::Lead)))
        ++start;
    if (start == path.segments.end())
        return;
    double retraceable = 0;
    for (auto it = start; it != path.segments.end(); ++it)
        retraceable += it->length();
    if (!(len >= MinStep && len <= retraceable))
        return;

    const KSegmentList copy(start, path.segments.end());
    const QPointF from = path.segments.back().endPoint(), to = copy.front().startPoint();
    if (distance(from, to) > MeetTolerance)
        path.segments.push_back(travelLine(from, to));
    for (KCutSegment s : copy) {
        if (len < s.length()) {
            if (len > MinHead)
                path.segments.push_back(s.splitAt(len));
            break;
        }
        path.segments.push_back(s);
        len -= s.length();
    }
}

void shortenEnd(KCutPath &path, double len)
{
    KSegmentList copy = path.segments;
    dropTrailingLaserOff(copy);
    double total = 0;
    for (const KCutSegment &s : copy)
        total += s.length();
    if (!(len >= MinStep && len <= total))
        return;
    while (!copy.empty() && len >= copy.back().length()) {
        len -= copy.back().length();
        copy.pop_back();
    }
    if (copy.empty()) {
        path.segments.clear();
        return;
    }
    if (len > MinHead)
        copy.back() = copy.back().splitAt(copy.back().length() - len);
    const quint8 hanging = KCutSegment::LaserOff | KCutSegment::Lead | KCutSegment::isRing;
    while (copy.size() > 1 && (copy.back().flags & hanging))
        copy.pop_back();
    path.segments = std::move(copy);
}

void markInvertedLeads(KCutPath &path, const QList<int> &numbers)
{
    if (path.segments.empty() || numbers.isEmpty())
        return;
    QList<int> rest = numbers;
    if (rest.first() == -1) {
        path.segments.front().flags |= KCutSegment::InvertedLead;
        rest.removeFirst();
    }
    if (!rest.isEmpty() && rest.last() == -2) {
        path.segments.back().flags |= KCutSegment::InvertedLead;
        rest.removeLast();
    }
    // The numbering of KCutPath::leadPieces, without its -2 for the last piece.
    int number = (path.segments.front().flags & KCutSegment::Lead) ? -1 : 0;
    for (KCutSegment &s : path.segments) {
        if (rest.isEmpty())
            break;
        if (!(s.flags & KCutSegment::Lead))
            continue;
        if (number++ == rest.first()) {
            s.flags |= KCutSegment::InvertedLead;
            rest.removeFirst();
        }
    }
}
