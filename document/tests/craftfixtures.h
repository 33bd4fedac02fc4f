#pragma once

// Small contours shared by the craft tests, and ways to look at a path.

#include "geometry/kcutpath.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace craftfixtures {

inline KCutSegment line(double x1, double y1, double x2, double y2, quint8 flags = 0)
{
    KCutSegment s(QPointF(x1, y1), QPointF(x2, y2));
    s.flags = flags;
    return s;
}

inline KCutPath path(std::initializer_list<KCutSegment> segments, bool clockwise, bool closed,
                     bool negative = false)
{
    KCutPath p(clockwise, closed, negative);
    for (const KCutSegment &s : segments)
        p.segments.push_back(s);
    return p;
}

// 10 x 10 mm with a corner at the origin, starting there.
inline KCutPath square(bool clockwise)
{
    if (clockwise)
        return path({line(0, 0, 0, 10), line(0, 10, 10, 10), line(10, 10, 10, 0), line(10, 0, 0, 0)}, true,
                    true);
    return path({line(0, 0, 10, 0), line(10, 0, 10, 10), line(10, 10, 0, 10), line(0, 10, 0, 0)}, false,
                true);
}

// One full arc of radius 5 about the origin, starting at (5, 0).
inline KCutPath circle(bool clockwise)
{
    KCutPath p(clockwise, true, false);
    p.segments.push_back(KCutSegment(QPointF(0, 0), 5, 0, clockwise ? -2 * M_PI : 2 * M_PI));
    return p;
}

// Equilateral, sides of 10 mm, starting at the origin.
inline KCutPath triangle(bool clockwise)
{
    const double h = 5 * std::sqrt(3.0);
    if (clockwise)
        return path({line(0, 0, 5, h), line(5, h, 10, 0), line(10, 0, 0, 0)}, true, true);
    return path({line(0, 0, 10, 0), line(10, 0, 5, h), line(5, h, 0, 0)}, false, true);
}

// 20 x 20 mm with a 10 x 10 notch at the top right, counter-clockwise: one concave corner.
inline KCutPath ell()
{
    return path({line(0, 0, 20, 0), line(20, 0, 20, 10), line(20, 10, 10, 10), line(10, 10, 10, 20),
                 line(10, 20, 0, 20), line(0, 20, 0, 0)},
                false, true);
}

inline KCutPath openLine()
{
    return path({line(0, 0, 10, 0)}, false, false);
}

// "L" for a line, "A" for an arc, each followed by its flags as hex beyond Arc.
inline QString describe(const KCutPath &p)
{
    QStringList parts;
    for (const KCutSegment &s : p.segments)
        parts << QStringLiteral("%1%2:%3")
                     .arg(s.isArc() ? "A" : "L")
                     .arg(s.flags & ~KCutSegment::Arc, 2, 16, QLatin1Char('0'))
                     .arg(s.length(), 0, 'f', 3);
    return parts.join(' ');
}

inline std::vector<double> lengths(const KCutPath &p)
{
    std::vector<double> out;
    for (const KCutSegment &s : p.segments)
        out.push_back(s.length());
    return out;
}

inline void expectPoint(const QPointF &actual, const QPointF &expected, double tol = 1e-6)
{
    EXPECT_NEAR(actual.x(), expected.x(), tol) << "expected (" << expected.x() << ", " << expected.y() << ")";
    EXPECT_NEAR(actual.y(), expected.y(), tol) << "expected (" << expected.x() << ", " << expected.y() << ")";
}

// No craft step may let a NaN or an infinity reach the machine.
inline bool allFinite(const KCutPath &p)
{
    for (const KCutSegment &s : p.segments) {
        const QPointF a = s.startPoint(), b = s.endPoint();
        if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) ||
            !std::isfinite(b.y()) || !std::isfinite(s.length()))
            return false;
    }
    return true;
}

// Each piece starts where the one before it ends.
inline void expectContinuous(const KCutPath &p, double tol = 1e-6)
{
    const std::vector<KCutSegment> s = p.segments();
    for (size_t i = 1; i < s.size(); ++i)
        expectPoint(s[i - 1].endPoint(), s[i].startPoint(), tol);
}

} // namespace craftfixtures
