/*
 * Measures, flattens, reverses and cuts up a cut path held as a list of line and arc segments.
 * Nothing about length is stored, so each query by length walks the list from the front and adds
 * up segments. Point-based work goes through chords: flattenCutPath replaces the arcs,
 * pathToPoints lists the corners, and the crossing test hands those points to Boost.Geometry.
 * subPathFromCursor keeps no state of its own; the caller holds the cursor and passes it back for
 * the next step.
 */
#include "geometry/kcutpath.h"

#include "geometry/curves.h"
#include "geometry/linestring.h"

#include <QLineF>

#include <boost/geometry.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace bg = boost::geometry;

namespace {

// The shortest piece a cursor step cuts, mm.
constexpr double MinPiece = 0.001;

// Cuts s to its head of length x, never to nothing.
void cutToHead(KCutSegment &s, double x)
{
    // A cut at zero would leave a piece with no direction, so the head gets MinPiece instead.
    if (x <= 0)
        x = MinPiece;
    if (x >= s.length())
        return;
    // splitAt leaves the tail in s and returns the head, so the assignment throws the tail away.
    s = s.splitAt(x);
}

// Keeps the tail of s after x, at least MinPiece of it.
void keepTailAfter(KCutSegment &s, double x)
{
    // The returned head is dropped on purpose. For a segment shorter than MinPiece the upper bound
    // is negative, and the outer max turns it into a cut at 0 that keeps the segment whole.
    s.splitAt(std::max(0.0, std::min(x, s.length() - MinPiece)));
}

} // namespace

KCutPath::KCutPath(bool clockwise, bool closed, bool negative)
    : clockwise(clockwise)
    , closed(closed)
    , negative(negative)
{ }

double KCutPath::length() const
{
    double sum = 0;
    for (const KCutSegment &s : segments)
        sum += s.length();
    return sum;
}

KCutPath KCutPath::reversed() const
{
    KCutPath out(!clockwise, closed, negative);
    // Both the order and each segment must be turned round, otherwise the ends would no longer
    // meet.
    for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        out.segments.push_back(it->reversed());
    return out;
}

KCutPath flattenCutPath(const KCutPath &path, double tolerance)
{
    KCutPath out;
    for (const KCutSegment &s : path.segments)
        out.segments.splice(out.segments.end(), s.toLines(tolerance).segments);
    return out;
}

KCutPath KCutPath::flattened(double tolerance) const
{
    KCutPath out = flattenCutPath(*this, tolerance);
    // flattenCutPath leaves the three flags at their defaults, so they are copied back here.
    out.clockwise = clockwise;
    out.closed = closed;
    out.negative = negative;
    return out;
}

KCutPath KCutPath::flattenedKeepingLaserOff(double tolerance) const
{
    KCutPath out(clockwise, closed, negative);
    for (const KCutSegment &s : segments) {
        if (!s.isArc()) {
            out.segments.push_back(s);
            continue;
        }
        const QPolygonF points = arcToPolygon(s.cx, s.cy, s.r, s.arcStart, s.arcStart + s.sweep, tolerance);
        for (int i = 1; i < points.size(); ++i) {
            KCutSegment chord(points[i - 1], points[i]);
            // The Arc bit must not be copied: it would make the chord's end coordinates read as
            // radius and start angle.
            chord.flags = s.flags & KCutSegment::LaserOff;
            out.segments.push_back(chord);
        }
    }
    return out;
}

QVector<QPointF> pathToPoints(const KCutPath &path, double tolerance)
{
    const KCutPath flat = flattenCutPath(path, tolerance);
    QVector<QPointF> points;
    points.reserve(int(flat.segments.size()) + 1);
    // Only starts are taken. Where two segments do not meet, the end before the gap is not in the
    // list and the points run straight on to the next start.
    for (const KCutSegment &s : flat.segments)
        points.append(s.startPoint());
    if (!flat.segments.empty())
        points.append(flat.segments.back().endPoint());
    return points;
}

QLineF KCutPath::startTangentLine(double len) const
{
    if (segments.empty())
        return QLineF();
    const KCutSegment &first = segments.front();
    const QPointF p = first.startPoint();
    const double a = first.startAngle();
    return QLineF(p - len * QPointF(std::cos(a), std::sin(a)), p);
}

QLineF KCutPath::endTangentLine(double len) const
{
    if (segments.empty())
        return QLineF();
    const KCutSegment &last = segments.back();
    const QPointF q = last.endPoint();
    const double b = last.endAngle();
    return QLineF(q, q + len * QPointF(std::cos(b), std::sin(b)));
}

bool KCutPath::segmentIndexAt(double len, int &index, double &rest) const
{
    const int count = int(segments.size());
    // A NaN compares false with any length, so without this test the walk would stop at once and
    // report segment 0.
    if (std::isnan(len)) {
        index = count;
        rest = 0;
        return false;
    }
    index = 0;
    // The strict comparison gives a joint to the segment that ends there. With lengths 10 and 5,
    // len 10 yields index 0 and rest 10, while len 12 yields index 1 and rest 2.
    for (auto it = segments.begin(); it != segments.end() && len > it->length(); ++it) {
        len -= it->length();
        ++index;
    }
    rest = len;
    return index < count;
}

bool KCutPath::pointAtLength(double len, QPointF &p) const
{
    int index = 0;
    double rest = 0;
    if (!segmentIndexAt(len, index, rest))
        return false;
    // The split is done on a copy; the tail left in it begins at the wanted point.
    KCutSegment s = *std::next(segments.begin(), index);
    s.splitAt(rest);
    p = s.startPoint();
    return true;
}

QVector<KLeadPiece> KCutPath::leadPieces() const
{
    QVector<KLeadPiece> out;
    if (segments.empty())
        return out;
    // Starting at -1 gives a leading first segment its number and lets the next lead be 0. Leads
    // at the first, third and last of five segments become -1, 0 and -2.
    int counter = (segments.front().flags & KCutSegment::Lead) ? -1 : 0;
    for (const KCutSegment &s : segments) {
        if (s.flags & KCutSegment::Lead)
            out.append({s, counter++});
    }
    // Done last, so a path of a single lead segment ends up with -2, not -1.
    if (segments.back().flags & KCutSegment::Lead)
        out.last().index = -2;
    return out;
}

double KCutPath::longestSegmentMidRatio() const
{
    const double whole = length();
    // best starts below zero so that even a first segment of no length is taken. Of equally long
    // segments the earliest wins. Lengths 1, 6 and 3 give (1 + 3) / 10 = 0.4.
    double before = 0, bestBefore = 0, best = -1;
    for (const KCutSegment &s : segments) {
        const double l = s.length();
        if (l > best) {
            best = l;
            bestBefore = before;
        }
        before += l;
    }
    // A path of no length has no middle; its start stands for it.
    return whole > 0 ? (bestBefore + best / 2) / whole : 0;
}

double KCutPath::firstLineStartRatio(bool &found) const
{
    const double whole = length();
    double position = 0;
    found = false;
    for (const KCutSegment &s : segments) {
        if (!(s.flags & (KCutSegment::Arc | KCutSegment::LaserOff))) {
            found = true;
            break;
        }
        position += s.length();
    }
    // Without a length there is nothing to divide by; 0 and 1 match what the division gives for a
    // line at the start and for no line at all.
    if (!(whole > 0))
        return found ? 0 : 1;
    return position / whole;
}

bool KCutPath::intersectsSegment(const KCutSegment &seg, bool boundaryOnly) const
{
    constexpr double Tolerance = 0.05; // mm
    BgLinestring path, piece;
    if (!toLinestring(pathToPoints(*this, Tolerance), path) ||
        !toLinestring(pathToPoints(seg.toLines(Tolerance), Tolerance), piece))
        return false;
    try {
        // Interior meets interior, or boundary (end points) meets boundary.
        const bg::de9im::mask mask(boundaryOnly ? "****T****" : "T********");
        // In the nine-character mask the first place is interior against interior and the fifth is
        // boundary against boundary. T accepts a shared point as well as a shared stretch.
        return bg::relate(path, piece, mask);
    } catch (const std::exception &) {
        return false; // degenerate input the library refuses: no crossing
    }
}

KCutPath KCutPath::subPathFromCursor(int &index, double &offset, double delta) const
{
    KCutPath piece(clockwise, closed, negative);
    const int count = int(segments.size());
    if (index < 0 || index >= count || std::isnan(offset) || std::isnan(delta))
        return piece;

    double before = 0;
    auto it = segments.begin();
    for (int i = 0; i < index; ++i, ++it)
        before += it->length();
    const double whole = length();
    if (whole < before + offset)
        return piece;
    // The target is measured from the path's start and clamped, so a step past either end stops
    // there.
    const double target = std::max(0.0, std::min(whole, before + offset + delta));

    int newIndex = 0;
    double newOffset = target;
    for (it = segments.begin(); it != segments.end() && newOffset > it->length(); ++it) {
        newOffset -= it->length();
        ++newIndex;
    }
    if (newIndex == count) {
        // Only rounding walks past the clamped target: it is the path's end.
        newIndex = count - 1;
        newOffset = segments.back().length();
    }

    const bool forward = delta > 0;
    const int lo = std::min(index, newIndex), hi = std::max(index, newIndex);
    it = std::next(segments.begin(), lo);
    for (int i = lo; i <= hi; ++i, ++it)
        piece.segments.push_back(*it);

    // The head is cut first because front and back may be the same segment, and offsets count from
    // its uncut start. On a 10 mm line with offset 2 and delta 3, the head is cut to 5 and the
    // tail after 2 leaves 3 mm.
    if (forward) {
        cutToHead(piece.segments.back(), newOffset);
        if (offset > 0)
            keepTailAfter(piece.segments.front(), offset);
    } else {
        // Going backwards the old cursor is the far end. A delta of 0 also comes here and yields a
        // sliver of about MinPiece.
        cutToHead(piece.segments.back(), offset);
        if (newOffset > 0)
            keepTailAfter(piece.segments.front(), newOffset);
        piece = piece.reversed();
    }
    // The cursor is written only after the piece is complete, so the early returns leave it where
    // it was.
    index = newIndex;
    offset = newOffset;
    return piece;
}

double cornerAngle(bool clockwise, bool negative, const KCutSegment &a, const KCutSegment &b)
{
    if (a.length() < 0.001 || b.length() < 0.001)
        return 180;
    // Qt's angle between the chords: degrees in [0, 360).
    const double c = QLineF(a.startPoint(), a.endPoint()).angleTo(QLineF(b.startPoint(), b.endPoint()));
    // The two cases add up to 360. Going along +x and then +y (y up), Qt's y-down angle is 270:
    // equal flags give 450, brought to 90, and differing flags give -90, brought to 270. An arc
    // counts by its chord, not its tangents.
    double corner = clockwise == negative ? c + 180 : 180 - c;
    while (corner < 0)
        corner += 360;
    while (corner > 360)
        corner -= 360;
    return corner;
}
