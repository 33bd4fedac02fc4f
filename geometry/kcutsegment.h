#pragma once

// One line or circular arc of a cut path, with the bits that tell the cutting
// side how to treat it. A plain value: copied freely, no heap data.
// Coordinates in mm; angles in radians counter-clockwise from +x (a point at
// angle a lies at centre + r * (cos a, sin a)).

#include <QPointF>
#include <QRectF>
#include <QVector>

#include <QtGlobal>

class KCutPath;

// The answer of the point queries. A miss has hit false and every number
// (both coordinates included) DBL_MAX.
struct KSegmentHit
{
    bool hit = false;
    double distance = 0; // mm along the segment from its start
    double ratio = 0; // distance / length
    QPointF point;

    static KSegmentHit miss();
};

// Invariant: arcs are made with r > 0; a line's lineLength is the distance of
// its ends when made by a constructor. Sweeps are never wrapped here.
struct KCutSegment
{
    enum Flag : quint8 {
        Arc = 0x01,
        LaserOff = 0x02, // travelled with the laser off (gaps, leads without laser, moves)
        OtherKind = 0x04, // made by nothing; still a kind of its own and no cut corner
        Lead = 0x08,
        isRing = 0x10,
        Compensated = 0x20,
        InvertedLead = 0x40,
        FlyCut = 0x80,
    };
    enum Flag2 : quint8 {
        Breakpoint = 0x01, // where an interrupted cut stopped
    };

    // The five numbers mean different things for a line and an arc.
    union
    {
        double x1 = 0; // line: start x, mm
        double cx; // arc: centre x, mm
    };
    union
    {
        double y1 = 0; // line: start y, mm
        double cy; // arc: centre y, mm
    };
    union
    {
        double x2 = 0; // line: end x, mm
        double r; // arc: radius, mm
    };
    union
    {
        double y2 = 0; // line: end y, mm
        double arcStart; // arc: start angle, rad
    };
    union
    {
        double lineLength = 0; // line: stored length, mm
        double sweep; // arc: signed sweep, rad; positive counter-clockwise
    };
    quint8 flags = 0;
    quint8 flags2 = 0;

    KCutSegment() = default;
    KCutSegment(const QPointF &p1, const QPointF &p2);
    explicit KCutSegment(const QPointF &p); // zero-length line
    KCutSegment(const QPointF &centre, double radius, double start, double sweepAngle);

    bool isArc() const { return flags & Arc; }

    QPointF startPoint() const;
    QPointF endPoint() const;
    double length() const;
    // Directions of travel at the ends, rad, not normalised.
    double startAngle() const;
    double endAngle() const;
    QRectF boundingRect() const;
    // 0 OtherKind, 1 lead, 2 ring, 3 fly-cut, 4 compensated, 5 plain; first match wins.
    int kind() const;

    KCutSegment reversed() const;
    KCutSegment translated(double dx, double dy) const;
    // Returns the head up to length len (mm) and keeps the tail. Callers pass
    // 0 < len < length.
    KCutSegment splitAt(double len);
    KCutSegment headAtRatio(double t) const;
    KCutSegment tailFromRatio(double t) const;
    KCutSegment pieceBetween(double a, double b) const;
    // Longer (negative: shorter) by len mm; arcs clamped to a full turn. The
    // result has fresh flags.
    KCutSegment extendedAtEnd(double len) const;
    KCutSegment extendedAtStart(double len) const;
    // Lines only: moved sideways by d mm, to the right of travel when side is
    // true. An arc gives an empty segment.
    KCutSegment offsetLine(double d, bool side) const;
    // Arcs become chords within the tolerance (mm) with no flag bits; a line is itself.
    KCutPath toLines(double tolerance) const;
    KCutPath toLinesByCount(int n) const;
    // Takes in the following segment when it continues this one exactly.
    bool joinWith(const KCutSegment &other);

    // Whether p lies on the segment (start included, end excluded), and its
    // distance from the start.
    bool distanceAlong(const QPointF &p, double &d) const;
    QPointF nearestPoint(const QPointF &p) const;
    KSegmentHit nearestHit(const QPointF &p, double tolerance) const;
    KSegmentHit pointAtRatio(double t) const;
    QVector<QPointF> intersectionPoints(const KCutSegment &other) const;
    QVector<KSegmentHit> intersections(const KCutSegment &other) const;
};
