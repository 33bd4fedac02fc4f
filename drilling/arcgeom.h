#pragma once

#include "otvdrill.h"

#include <memory>

namespace NS_ORV_OTV2 {

// Geometry of drill path segments. Angles in rad, lengths in mm. A segment is
// its start P, its end Q and the segment data of Q (type and centre).

constexpr double kPi = 3.1415926535898;
constexpr double k2Pi = 6.2831853071796;

struct TPointD
{
    double x;
    double y;
};

struct TSegData
{
    int32_t nType; // 0 straight, 1 clockwise arc, 2 counter-clockwise arc
    TPointD centre;
};

inline TSegData SegDataOf(const TDrillElem &e)
{
    return {e.nType, {e.fCx, e.fCy}};
}

inline TPointD PointOf(const TDrillElem &e)
{
    return {e.fX, e.fY};
}

double Distance(const TPointD &a, const TPointD &b);

// Direction of the vector from a to b in [0, 2π); 0 for a zero vector.
double VectorAngle(const TPointD &a, const TPointD &b);

class CCircArc
{
public:
    virtual ~CCircArc() = default;
    // 0 on it, 1 left of the direction of travel, 2 right, 5 on the circle
    // but off the arc.
    virtual int IsOnArc(const TPointD &p, double tolerance) const = 0;
    // 0 no overlap, 1 partial, 2 this lies within the other, 3 the other lies
    // within this, 4 identical.
    virtual int Intersects(const CCircArc &other, double tolerance) const = 0;
    virtual TPointD GetCenter() const = 0;
    virtual double GetRadius() const = 0;
    virtual double GetAngle() const = 0; // rad, swept
    virtual TPointD GetStart() const = 0;
    virtual TPointD GetEnd() const = 0;
};

// An arc of less than or exactly one turn. A centre that is not equally far
// from both ends is moved onto their bisector.
class CArc : public CCircArc
{
public:
    CArc(const TPointD &p, const TPointD &q, const TSegData &seg);

    int IsOnArc(const TPointD &p, double tolerance) const override;
    int Intersects(const CCircArc &other, double tolerance) const override;
    TPointD GetCenter() const override { return m_centre; }
    double GetRadius() const override { return m_radius; }
    double GetAngle() const override { return m_sweep; }
    TPointD GetStart() const override { return m_start; }
    TPointD GetEnd() const override { return m_end; }
    double GetBulge() const { return m_bulge; } // tan(sweep / 4), negative clockwise
    bool IsValid() const { return m_valid != 0; }

private:
    TPointD m_start {0, 0};
    TPointD m_end {0, 0};
    double m_bulge = 0;
    TPointD m_centre {0, 0};
    double m_sweep = 0; // rad, in (0, 2π]
    double m_radius = 0;
    int m_valid = 0;
};

// A full circle, run in the segment's direction.
class CCircle : public CCircArc
{
public:
    CCircle(const TPointD &p, const TPointD &q, const TSegData &seg);

    int IsOnArc(const TPointD &p, double tolerance) const override;
    int Intersects(const CCircArc &other, double tolerance) const override;
    TPointD GetCenter() const override { return m_centre; }
    double GetRadius() const override { return m_radius; }
    double GetAngle() const override { return k2Pi; }
    TPointD GetStart() const override { return m_start; }
    TPointD GetEnd() const override { return m_end; }
    int GetType() const { return m_type; }
    TPointD GetGivenCenter() const { return m_given; }
    bool IsValid() const { return m_valid != 0; }

private:
    TPointD m_start {0, 0};
    TPointD m_end {0, 0};
    int m_type = 0;
    TPointD m_given {0, 0};
    TPointD m_centre {0, 0};
    double m_radius = 0;
    int m_valid = 0;
};

struct TLineSeg
{
    TPointD start;
    TPointD end;
    int valid; // 1 when the ends are more than 1e-6 apart
};

// Exactly one of the three is set; any may be invalid, which callers check.
struct TSegShape
{
    std::unique_ptr<TLineSeg> line;
    std::unique_ptr<CArc> arc;
    std::unique_ptr<CCircle> circle;
};

TSegShape MakeSegmentShape(const TPointD &p, const TPointD &q, const TSegData &seg);

// The two centres of circles of the radius through p and q. False when there
// is none: both centres are then the midpoint.
bool CircleCentresThroughPoints(const TPointD &p, const TPointD &q, double radius, TPointD &c1, TPointD &c2);

// Where segment p1p2 crosses segment p3p4 from the left of p1p2 (seen along
// p1p2, p3 may not lie right of it by more than the tolerance).
bool SegmentsCross(const TPointD &p1, const TPointD &p2, const TPointD &p3, const TPointD &p4,
                   double tolerance, TPointD &at);

// The infinite line through p1 and p2 against the circle; false only for a
// degenerate line. count is 0, 1 or 2.
bool LineCircleIntersections(const TPointD &p1, const TPointD &p2, const TPointD &centre, double radius,
                             int &count, TPointD &a, TPointD &b);

// Where the segment from p inside the box leaves it.
bool ExitPointFromRect(const TOutsideRect &rect, const TPointD &p, const TPointD &q, const TSegData &seg,
                       TPointD &at);

TOutsideRect ArcBoundingBox(const TPointD &p, const TPointD &q, const TSegData &seg);
TOutsideRect OutsideRect(const CDrill &drill);
void ExtendRect(TOutsideRect &rect, const TPointD &p);

// p rotated clockwise by angle (rad) about the centre.
TPointD RotatePointCw(const TPointD &p, const TPointD &centre, double angle);

} // namespace NS_ORV_OTV2
