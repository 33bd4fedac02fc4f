// The program texts of cut paths: golden texts of the builder, its split,
// its flow control and its refusal of numbers that are not finite.
#include "cutting/motionlines.h"
#include "cutting/kcutter.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "document/entitypainter.h"
#include "document/ringcuts.h"
#include "testsupport/logcapture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>
#include <functional>

namespace motionlines_test {

using namespace motionlines;

namespace {

// Records what the builder sends; the card's pending count is scripted.
class RecordingSink : public LineSink
{
public:
    // The base class is initialised before the members, so stop is handed over before its own
    // initialiser has run. The base may bind to it, but must not read it in its constructor.
    RecordingSink()
        : LineSink(stop)
    {
    }
    // Lines and commands are kept in separate lists because the route matters: plain paths send
    // their full texts as lines, smoothed ones as commands, and the tests check that the other
    // list stays empty.
    void sendLine(const QString &line) override { lines << line; }
    void sendCommand(const QString &text) override { commands << text; }
    // Without a script the card reports nothing pending, so a builder never has to wait unless a
    // test sets pending.
    int pendingLines() override { return pending ? pending() : 0; }
    bool ending() const override { return end; }
    // Adds up the time instead of sleeping, so waits cost the test nothing. The hook runs after
    // the sum is updated and lets a test change the sink in the middle of a wait, for example to
    // raise stop.
    void sleepMs(int ms) override
    {
        slept += ms;
        if (onSleep)
            onSleep();
    }

    std::atomic<bool> stop {false};
    bool end = false;
    QStringList lines, commands;
    int slept = 0;
    std::function<int()> pending;
    std::function<void()> onSleep;
};

// Overwrites the flags, so a segment made here carries exactly the bits the caller names, and none
// by default.
KCutSegment line(double x1, double y1, double x2, double y2, quint8 flags = 0)
{
    KCutSegment s(QPointF(x1, y1), QPointF(x2, y2));
    s.flags = flags;
    return s;
}

// Angles are in radians and a negative sweep runs clockwise. The flags are added with |=, unlike
// in line(), so that bits set by the arc constructor survive.
KCutSegment arc(double cx, double cy, double r, double start, double sweep, quint8 flags = 0)
{
    KCutSegment s(QPointF(cx, cy), r, start, sweep);
    s.flags |= flags;
    return s;
}

KCutPath path(std::initializer_list<KCutSegment> segments)
{
    KCutPath p;
    for (const KCutSegment &s : segments)
        p.segments.push_back(s);
    return p;
}

// The two delays differ on purpose: in a golden text D0.200000 can only come from switching on and
// D0.300000 only from switching off, so mixed-up delays show.
PathStyle style()
{
    PathStyle s;
    s.laser.onDelay = 0.2;
    s.laser.offDelay = 0.3;
    return s;
}

// Returns just the text left for the caller to send; texts that filled up on the way are in sink.
// The caller owns the leading "$", which is why the text starts with it. EXPECT is used because
// ASSERT cannot leave a function that returns a value.
QString appended(const KCutPath &p, const PathStyle &st, RecordingSink &sink)
{
    Builder builder(st, sink);
    QString text = QStringLiteral("$");
    EXPECT_EQ(builder.appendPath(p, text), Result::Done) << qPrintable(builder.error());
    return text;
}

} // namespace

TEST(MotionLines, SegmentsGiveTheirGoldenTexts)
{
    const quint8 off = KCutSegment::LaserOff, fly = KCutSegment::FlyCut, lead = KCutSegment::Lead;
    struct Case
    {
        const char *what;
        KCutPath path;
        const char *text;
    } cases[] = {
        {"closed rectangle, laser on throughout",
         path({line(0, 0, 10, 0), line(10, 0, 10, 5), line(10, 5, 0, 5), line(0, 5, 0, 0)}),
         "$M1D0.200000S1|G01X10.000000Y0.000000|G01X10.000000Y5.000000|G01X0.000000Y5.000000|"
         "G01X0.000000Y0.000000|M2D0.300000S1|"},
        {"a flying laser-off middle: both switches ride on the previous move",
         path({line(0, 0, 1, 2), line(1, 2, 2, 2, off | fly), line(2, 2, 3, 2)}),
         "$M1D0.200000S1|G01X1.000000Y2.000000M2D0.300000S1|G01X2.000000Y2.000000M1D0.200000S1|"
         "G01X3.000000Y2.000000|M2D0.300000S1|"},
        {"a plain laser-off gap switches as elements of their own",
         path({line(0, 0, 1, 0), line(1, 0, 2, 0, off), line(2, 0, 3, 0)}),
         "$M1D0.200000S1|G01X1.000000Y0.000000|M2D0.300000S1|G01X2.000000Y0.000000|M1D0.200000S1|"
         "G01X3.000000Y0.000000|M2D0.300000S1|"},
        {"a lead without laser into the contour switches on the fly",
         path({line(-1, 0, 0, 0, off | lead), line(0, 0, 1, 0)}),
         "$M2D0.300000S1|G01X0.000000Y0.000000M1D0.200000S1|G01X1.000000Y0.000000|M2D0.300000S1|"},
        {"negative sweep: G02, I and J from the start",
         path({arc(5, 5, 5, 0, -M_PI / 2)}),
         "$M1D0.200000S1|G02X5.000000Y0.000000I-5.000000J0.000000|M2D0.300000S1|"},
        {"positive sweep: G03",
         path({arc(5, 5, 5, 0, M_PI / 2)}),
         "$M1D0.200000S1|G03X5.000000Y10.000000I-5.000000J0.000000|M2D0.300000S1|"},
        {"empty path: nothing", KCutPath(), "$"},
    };
    for (const Case &c : cases) {
        RecordingSink sink;
        // Compared as std::string because gtest prints that as readable text when a case fails.
        EXPECT_EQ(appended(c.path, style(), sink).toStdString(), std::string(c.text)) << c.what;
        // These paths are far shorter than a full text, so everything must still be in the
        // returned text and nothing may have gone to the sink.
        EXPECT_TRUE(sink.lines.isEmpty()) << c.what;
    }
}

// Channel 2 uses M3 and M4 where channel 1 uses M1 and M2. A positioned code carries X and Y
// inside the same element, before the closing bar. With delays and tied both off, the D and S1
// parts vanish and the bare code is left.
TEST(MotionLines, ChannelTwoAndUntiedCodes)
{
    PathStyle st = style();
    st.laser.channel = 2;
    EXPECT_EQ(st.laser.code(true), QStringLiteral("M3D0.200000S1|"));
    EXPECT_EQ(st.laser.code(false), QStringLiteral("M4D0.300000S1|"));
    EXPECT_EQ(st.laser.positioned(false, QPointF(1, 2)), QStringLiteral("M4D0.300000S1X1.000000Y2.000000|"));
    st.laser.delays = false;
    st.laser.tied = false;
    EXPECT_EQ(st.laser.code(true), QStringLiteral("M3|"));

    // Without the closing switch, which the caller sends after the text.
    st = style();
    st.closingInText = false;
    RecordingSink sink;
    EXPECT_EQ(appended(path({line(0, 0, 1, 0)}), st, sink), QStringLiteral("$M1D0.200000S1|G01X1.000000Y0.000000|"));
    EXPECT_TRUE(sink.lines.isEmpty());
}

// "S1" only on the fly; and the rule where every switch joins the element
// before it, on the fly only where a lead begins or ends, from a dark start.
TEST(MotionLines, SwitchesTiedOnlyOnTheFly)
{
    PathStyle st = style();
    st.laser.channel = 2;
    st.laser.tied = false;
    st.laser.tieOnTheFly = true;
    st.closingInText = false;
    // Lit, dark lead, lit, dark. Both ends of the second segment border on a lead, so those two
    // switches are on the fly under either rule. The last switch has no lead beside it: the motion
    // rule writes it as an element of its own, the joining rule appends it to the move without S1.
    const KCutPath flying = path({line(0, 0, 1, 0), line(1, 0, 2, 0, KCutSegment::LaserOff | KCutSegment::Lead),
                                  line(2, 0, 3, 0), line(3, 0, 4, 0, KCutSegment::LaserOff)});
    struct Case
    {
        const char *what;
        // startsDark means the laser is taken to be off already: a dark first segment then needs
        // no switch, while a lit one still writes its opening code.
        bool joinEvery, startsDark, delays;
        KCutPath path;
        const char *text;
    };
    const Case cases[] = {
        {"motion rule", false, false, true, flying,
         "$M3D0.200000|G01X1.000000Y0.000000M4D0.300000S1|G01X2.000000Y0.000000M3D0.200000S1|"
         "G01X3.000000Y0.000000|M4D0.300000|G01X4.000000Y0.000000|"},
        {"every switch joins", true, true, false, flying,
         "$M3|G01X1.000000Y0.000000M4S1|G01X2.000000Y0.000000M3S1|G01X3.000000Y0.000000M4|"
         "G01X4.000000Y0.000000|"},
        {"dark start writes no first switch", true, true, false,
         path({line(0, 0, 1, 0, KCutSegment::LaserOff), line(1, 0, 2, 0)}),
         "$G01X1.000000Y0.000000M3|G01X2.000000Y0.000000|"},
        {"a lead at the start is on the fly from a dark start", true, true, false,
         path({line(0, 0, 1, 0, KCutSegment::Lead)}), "$M3S1|G01X1.000000Y0.000000|"},
    };
    for (const Case &c : cases) {
        // The one style is reused for all rows, so each row has to set all three switches;
        // otherwise it would inherit values from the row before.
        st.joinEverySwitch = c.joinEvery;
        st.startsDark = c.startsDark;
        st.laser.delays = c.delays;
        RecordingSink sink;
        EXPECT_EQ(appended(c.path, st, sink).toStdString(), std::string(c.text)) << c.what;
    }
}

TEST(MotionLines, PointsAreMappedAndScaledForTheCard)
{
    PathStyle st = style();
    // The map comes first and the scale second: -90 + 100 = 10, and 10 * 1.0005 = 10.005. In the
    // other order X would come out as 9.955. Y has no offset and simply doubles from 1 to 2.
    st.map = [](const QPointF &p) { return p + QPointF(100, 0); };
    st.scaleX = 1000.5 / 1000;
    st.scaleY = 2;
    RecordingSink sink;
    EXPECT_EQ(appended(path({line(-90, 0, -90, 1)}), st, sink),
              QStringLiteral("$M1D0.200000S1|G01X10.005000Y2.000000|M2D0.300000S1|"));
    // The same scale on both axes keeps an arc an arc.
    st.scaleY = st.scaleX;
    EXPECT_EQ(appended(path({line(-90, 0, -90, 1), arc(-90, 2, 1, -M_PI / 2, -M_PI)}), st, sink),
              QStringLiteral("$M1D0.200000S1|G01X10.005000Y1.000500|G02X10.005000Y3.001500I0.000000J1.000500|"
                             "M2D0.300000S1|"));
}

namespace {

// The card's path of a text from start: each G01 a chord, each G02/G03 an
// arc about start + (I, J), as points at most step apart. Arc elements also
// give their start and end radii.
struct CardRun
{
    QPolygonF points;
    int arcs = 0, lines = 0;
    double worstRadiusStep = 0; // |end radius - start radius| of the arcs
};

// A text never states where it begins, so start has to be the mapped start point of the path. Only
// G01, G02 and G03 elements are matched; the "$" signs and the laser codes between them are
// skipped, so several texts can be joined and read as one.
CardRun runOf(const QString &text, QPointF start, double step)
{
    static const QRegularExpression element(
        QStringLiteral("G0([123])X(-?[\\d.]+)Y(-?[\\d.]+)(?:I(-?[\\d.]+)J(-?[\\d.]+))?"));
    CardRun run;
    run.points << start;
    for (auto m = element.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch e = m.next();
        const QPointF end(e.captured(2).toDouble(), e.captured(3).toDouble());
        if (e.captured(1) == QLatin1String("1")) {
            ++run.lines;
            // At least one step, so that a move of no length still adds its end point and the
            // division below never meets n = 0.
            const int n = std::max(1, int(std::ceil(QLineF(start, end).length() / step)));
            for (int i = 1; i <= n; ++i)
                run.points << start + (end - start) * (double(i) / n);
        } else {
            ++run.arcs;
            const QPointF c = start + QPointF(e.captured(4).toDouble(), e.captured(5).toDouble());
            const double r0 = QLineF(c, start).length(), r1 = QLineF(c, end).length();
            run.worstRadiusStep = std::max(run.worstRadiusStep, std::fabs(r1 - r0));
            const double a0 = std::atan2(start.y() - c.y(), start.x() - c.x());
            double sweep = std::atan2(end.y() - c.y(), end.x() - c.x()) - a0;
            // The difference of two atan2 values says nothing about the way round; the G code
            // does. From angle 0 to 90 degrees the difference is +90, which stands for G03, while
            // for G02 a full turn is taken off and the sweep becomes -270.
            const bool clockwise = e.captured(1) == QLatin1String("2");
            if (clockwise && sweep >= 0)
                sweep -= 2 * M_PI;
            if (!clockwise && sweep <= 0)
                sweep += 2 * M_PI;
            const int n = std::max(1, int(std::ceil(std::fabs(sweep) * r0 / step)));
            for (int i = 1; i <= n; ++i) {
                const double a = a0 + sweep * i / n;
                // The start radius is kept for the whole arc, so an arc with unequal radii
                // finishes beside its commanded end, which the caller's check of the last point
                // can notice.
                run.points << c + QPointF(r0 * std::cos(a), r0 * std::sin(a));
            }
        }
        // The next element starts from the commanded end, not from the last sampled point, so
        // rounding in the sampling does not add up along the text.
        start = end;
    }
    return run;
}

} // namespace

// Regression: a fit that stretches sent an arc whose start and end radii
// differed, and the card ended the job on it.
TEST(MotionLines, ArcsThroughAStretchingMapAreTheMappedCurve)
{
    // x' = a x + b y + c, y' = d x + e y + f
    using Affine = std::array<double, 6>;
    const double turn = 3 * M_PI / 180, k = 1.0005;
    // A turn of 3 degrees with one scale for both axes keeps circles circular: a radius of 60
    // becomes 60.03 everywhere, so one arc element is exact at any size.
    const Affine similar {k * std::cos(turn), -k * std::sin(turn), 4, k * std::sin(turn), k * std::cos(turn), -2};
    // Here size decides. A circle of radius 60 becomes an ellipse with half axes 60.03 and 60, so
    // the best single circle is still 0.015 off, more than the tolerance of 0.01. At radius 20 the
    // half axes are 20.01 and 20, and 0.005 is within it.
    const Affine stretched {1.0005, 0, 4, 0, 1, -2}; // 0.05 % along x only
    // For the 30 mm arc that starts at 0.3 rad and sweeps a quarter turn, the distances of start
    // and end from the mapped centre differ by about 0.0012 mm. That is far inside the chord
    // tolerance, yet the radii of the arc sent must still agree, so mapping the centre alone would
    // not do.
    const Affine skewed {1 + 2.5e-5, 0, 4, 0, 1 - 2.5e-5, -2}; // as three marks off by 0.002 mm each
    struct Case
    {
        const char *what;
        Affine map;
        double r, sweep; // mm, rad
        bool arc; // sent as one arc
    } cases[] = {
        {"similarity, large arc", similar, 60, -2.5, true},
        {"similarity, full circle", similar, 20, 2 * M_PI, true},
        {"stretch, large arc", stretched, 60, -2.5, false},
        {"stretch, full circle", stretched, 60, 2 * M_PI, false},
        {"stretch, circle within the tolerance", stretched, 20, 2 * M_PI, true},
        {"stretch, small arc", stretched, 0.8, 1.5, true},
        {"slight skew, arc whose radii it parted", skewed, 30, M_PI / 2, true},
    };
    const double tolerance = 0.01; // mm, chord tolerance
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The style keeps this function and the function refers to the row, so the row has to
        // outlive the builder's work; both end with the loop pass.
        const auto map = [&c](const QPointF &p) {
            const Affine &m = c.map;
            return QPointF(m[0] * p.x() + m[1] * p.y() + m[2], m[3] * p.x() + m[4] * p.y() + m[5]);
        };
        PathStyle st = style();
        st.tolerance = tolerance;
        st.map = map;
        const KCutSegment s = arc(10, 20, c.r, 0.3, c.sweep);
        RecordingSink sink;
        const QString last = appended(path({s}), st, sink);
        const QString text = sink.lines.join(QString()) + last; // a long curve fills texts on the way
        // Sampling at a tenth of the tolerance, 0.001 mm, keeps the gaps between points small
        // against the error being looked for.
        const CardRun run = runOf(text, map(s.startPoint()), tolerance / 10);
        EXPECT_EQ(run.arcs, c.arc ? 1 : 0) << qPrintable(text);
        EXPECT_EQ(run.lines > 0, !c.arc);
        // Coordinates are written with six decimals, so rounding alone accounts for about 1e-6.
        // The bound leaves room for that and would still catch the 0.0012 mm of the skewed arc.
        EXPECT_LT(run.worstRadiusStep, 1e-5);
        EXPECT_LT(QLineF(run.points.last(), map(s.endPoint())).length(), 1e-5);
        // Back in the drawing, where the curve is the circle (the map
        // stretches distances by 0.05 % at most).
        const Affine &m = c.map;
        // Determinant of the map's linear part. The points have the shift taken off and then go
        // through the inverse 2 by 2 matrix, so the comparison is with a true circle instead of an
        // ellipse.
        const double det = m[0] * m[4] - m[1] * m[3];
        double worst = 0;
        for (const QPointF &p : run.points) {
            const double x = p.x() - m[2], y = p.y() - m[5];
            const QPointF q((m[4] * x - m[1] * y) / det, (m[0] * y - m[3] * x) / det);
            // Measures the radial distance only. How far the curve runs is covered by the check of
            // its last point above.
            worst = std::max(worst, std::fabs(QLineF(q, QPointF(s.cx, s.cy)).length() - s.r));
        }
        // The error was measured in the drawing, but the tolerance holds on the card, where a
        // length can be up to 1.0005 times as long.
        EXPECT_LT(worst * 1.0005, tolerance) << "the card strays from the mapped arc";
    }
}

TEST(MotionLines, ALongPathIsSentInTextsOfAboutTheLimit)
{
    KCutPath p;
    for (int i = 0; i < 300; ++i)
        p.segments.push_back(line(i, 0, i + 1, (i % 2) ? 0 : 1));
    RecordingSink sink;
    const QString last = appended(p, style(), sink);
    // With fewer texts the loop below would prove little; three give at least one text that
    // neither opens nor closes the path.
    ASSERT_GE(sink.lines.size(), 3);
    QString all;
    for (const QString &text : sink.lines) {
        EXPECT_TRUE(text.startsWith('$'));
        // A text is sent once an element has carried it past the limit, so it is longer than the
        // limit, but by less than one element. The longest here, such as G01X300.000000Y0.000000
        // with its bar, has 24 characters, well under the 40 allowed.
        EXPECT_GT(text.size(), TextLimit);
        EXPECT_LT(text.size(), TextLimit + 40);
        EXPECT_FALSE(text.contains(QStringLiteral("M2D"))) << "the closing switch only in the last text";
        // Each text has its own "$"; dropping it makes the join read like one unsplit program.
        all += text.mid(1);
    }
    EXPECT_TRUE(last.startsWith('$'));
    EXPECT_TRUE(last.endsWith(QStringLiteral("M2D0.300000S1|")));
    all += last.mid(1);
    EXPECT_EQ(all.count(QStringLiteral("G01")), 300) << "no element lost or doubled at the splits";
    // Going on in a new text is not a new path, so the opening switch must not be repeated.
    EXPECT_EQ(all.count(QStringLiteral("M1D")), 1);
}

TEST(MotionLines, RingLoopIsTheCubicThePainterStrokes)
{
    // Corner at (10, 0), run-on to (12, 0) and back along the next side to (10, 2).
    const KCutSegment ring = line(12, 0, 10, 2, KCutSegment::isRing);
    // A ring takes two neighbouring pieces. The first holds the run-on point and the point on the
    // next side; this one has no length and only carries the corner where the loop starts and
    // ends.
    const KCutSegment back = line(10, 0, 10, 0, KCutSegment::isRing);
    const KCutPath p = path({line(0, 0, 10, 0), ring, back, line(10, 0, 10, 10)});
    PathStyle st = style();
    // The builder flattens the loop with this tolerance, and the expected polygon below must use
    // the same one or the numbers of points would differ.
    st.tolerance = 0.01;
    RecordingSink sink;
    const QString text = appended(p, st, sink);

    const QPolygonF loop = cubicToPolygon(ringLoopCubic(ring, back), 0.01);
    ASSERT_GT(loop.size(), 3);
    EXPECT_EQ(loop.first(), QPointF(10, 0));
    EXPECT_EQ(loop.last(), QPointF(10, 0));
    QString expected = QStringLiteral("$M1D0.200000S1|G01X10.000000Y0.000000|");
    // Starts at 1 because the loop's first point is the corner, which the move before it has
    // already reached.
    for (int i = 1; i < loop.size(); ++i)
        expected += QString::asprintf("G01X%fY%f|", loop[i].x(), loop[i].y());
    expected += QStringLiteral("G01X10.000000Y10.000000|M2D0.300000S1|");
    EXPECT_EQ(text, expected);

    // The tolerance has a floor: a zero setting still gives a finite polygon.
    EXPECT_EQ(ringLoopPolygon(ring, back, 0).size(), cubicToPolygon(ringLoopCubic(ring, back), 0.001).size());
}

// The canvas draws the ring loop where the card will cut it.
TEST(MotionLines, RingLoopPolygonLiesOnThePaintedLoop)
{
    const KCutSegment ring = line(12, 0, 10, 2, KCutSegment::isRing);
    const KCutSegment back = line(10, 0, 10, 0, KCutSegment::isRing);
    constexpr double scale = 20; // px per mm
    // At 20 px per mm and with the shift below, the image shows x from 7.5 to 27.5 mm and y from
    // -1 to 9 mm. The corner (10, 0) falls on pixel (50, 20), which leaves room for the whole
    // loop.
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        // The inner block destroys the painter before the pixels are read, so painting on the
        // image has ended by then.
        QPainter painter(&image);
        // Translating before scaling keeps the shift in pixels: a point is scaled first and moved
        // afterwards, the same sum that paintedNear does.
        painter.translate(-150, 20);
        painter.scale(scale, scale);
        KEntityPaintStyle style;
        style.factor = scale;
        style.arrowVisible = false;
        KSegmentPainter segments(&painter, style, Qt::white, false);
        // Fed in the order in which a path holds them, since the loop's shape depends on both
        // pieces.
        segments.feed(ring);
        segments.feed(back);
    }
    // Looks at the 5 by 5 pixels around the point, a slack of 2 px or 0.1 mm for line width and
    // rounding. Pixels outside the image are left out before they are read.
    auto paintedNear = [&](const QPointF &mm) {
        const QPoint px = QPointF(mm.x() * scale - 150, mm.y() * scale + 20).toPoint();
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                if (image.rect().contains(px + QPoint(dx, dy)) && image.pixel(px + QPoint(dx, dy)) != qRgb(0, 0, 0))
                    return true;
        return false;
    };
    const QPolygonF loop = ringLoopPolygon(ring, back, 0.01);
    for (const QPointF &p : loop)
        EXPECT_TRUE(paintedNear(p)) << p.x() << ", " << p.y();
    EXPECT_FALSE(paintedNear(QPointF(13, 3))) << "the picture is not simply full";
}

// The contour goes on as if the piece were not there: from the corner (10, 0) straight to (10,
// 10), with the laser left on.
TEST(MotionLines, ALoneRingPieceIsSkippedWithAWarning)
{
    LogCapture log;
    RecordingSink sink;
    const QString text =
        appended(path({line(0, 0, 10, 0), line(12, 0, 10, 2, KCutSegment::isRing), line(10, 0, 10, 10)}), style(),
                 sink);
    EXPECT_EQ(text, QStringLiteral("$M1D0.200000S1|G01X10.000000Y0.000000|G01X10.000000Y10.000000|M2D0.300000S1|"));
    EXPECT_EQ(log.messages(QtWarningMsg).size(), 1);
}

TEST(MotionLines, NumbersThatAreNotFiniteEndTheBuildingUnsent)
{
    // The mapping below captures this by reference and is stored in a style, so the value has to
    // live as long as the builders that call it.
    const double nan = std::nan("");
    struct Case
    {
        const char *what;
        std::function<void(PathStyle &)> change;
        // Text that the error must contain, so that the operator learns which setting to correct.
        const char *named;
    } cases[] = {
        {"off delay", [&](PathStyle &s) { s.laser.offDelay = nan; }, "laserOffDelay"},
        {"on delay", [&](PathStyle &s) { s.laser.onDelay = INFINITY; }, "layerLaserOpenDelay"},
        {"mapping", [&](PathStyle &s) { s.map = [&](const QPointF &p) { return p.x() > 50 ? QPointF(nan, 0) : p; }; },
         "定位变换"},
    };
    // The mapping only turns bad beyond x = 50, halfway along, so the failure comes when good
    // elements have already been built.
    KCutPath longPath;
    for (int i = 0; i < 100; ++i)
        longPath.segments.push_back(line(i, 0, i + 1, 1));
    for (const Case &c : cases) {
        // A fresh style for each row, so that one bad value cannot be reported in place of the
        // next.
        PathStyle st = style();
        c.change(st);
        for (bool smoothed : {false, true}) {
            RecordingSink sink;
            Builder builder(st, sink);
            QString text = QStringLiteral("$");
            const Result r = smoothed ? builder.appendSmoothed(longPath, KInterpolationParams(200, 3000, 0.05, 0.05, 6, 0.001), text)
                                      : builder.appendPath(longPath, text);
            EXPECT_EQ(r, Result::Failed) << c.what;
            EXPECT_TRUE(builder.error().contains(QString::fromUtf8(c.named))) << c.what << qPrintable(builder.error());
            // On failure the caller's text is as it was before the call; half a path left in it
            // could otherwise be sent by mistake.
            EXPECT_EQ(text, QStringLiteral("$")) << c.what;
            EXPECT_TRUE(sink.lines.isEmpty() && sink.commands.isEmpty()) << c.what << " sent part of the path";
        }
    }
}

namespace {

// "$" opening, G30 points, positioned switches, closing: the grammar of a smoothed text.
const QRegularExpression smoothedText(QStringLiteral(
    "^\\$M1D0\\.200000S1\\|(G30X-?\\d+\\.\\d{6}Y-?\\d+\\.\\d{6}\\|)+"
    "M2D0\\.300000S1X110\\.055000Y0\\.000000\\|(G30X-?\\d+\\.\\d{6}Y-?\\d+\\.\\d{6}\\|)+"
    "M1D0\\.200000S1X120\\.060000Y0\\.000000\\|(G30X-?\\d+\\.\\d{6}Y-?\\d+\\.\\d{6}\\|)+"
    "M2D0\\.300000S1\\|$"));

// The texts sent on the way and the last one as one text.
QString joined(const RecordingSink &sink, const QString &last)
{
    // Puts the program back together: the sent commands in order, then the remaining text, with
    // the "$" of each piece replaced by this single one.
    QString all = QStringLiteral("$");
    for (const QString &c : sink.commands)
        all += c.mid(1);
    return all + last.mid(1);
}

} // namespace

TEST(MotionLines, SmoothedPathIsPointsBetweenOneOpeningThePositionedSwitchesAndOneClosing)
{
    // The positioned switches stand where the card is: mapped and scaled like the points.
    PathStyle st = style();
    // The positions in the expected pattern follow from these two lines: (10 + 100) * 1.0005 =
    // 110.055 where the laser goes off and (20 + 100) * 1.0005 = 120.06 where it comes on again.
    st.map = [](const QPointF &p) { return p + QPointF(100, 0); };
    st.scaleX = 1.0005;
    RecordingSink sink;
    Builder builder(st, sink);
    QString text = QStringLiteral("$");
    // The first two segments are both lit, so the joint between them must leave nothing but points
    // in the text.
    const KCutPath p = path({line(0, 0, 5, 0), line(5, 0, 10, 0), line(10, 0, 20, 0, KCutSegment::LaserOff),
                             line(20, 0, 30, 0)});
    ASSERT_EQ(builder.appendSmoothed(p, KInterpolationParams(100, 3000, 0.05, 0.05, 6, 0.001), text), Result::Done);
    EXPECT_TRUE(smoothedText.match(joined(sink, text)).hasMatch()) << qPrintable(text.left(300));
    EXPECT_TRUE(sink.lines.isEmpty());

    // A flying switch rides on the point before it.
    RecordingSink sink2;
    Builder flying(style(), sink2);
    QString text2 = QStringLiteral("$");
    ASSERT_EQ(flying.appendSmoothed(path({line(0, 0, 10, 0), line(10, 0, 20, 0, KCutSegment::LaserOff | KCutSegment::FlyCut),
                                          line(20, 0, 30, 0)}),
                                    KInterpolationParams(100, 3000, 0.05, 0.05, 6, 0.001), text2),
              Result::Done);
    text2 = joined(sink2, text2);
    // Six digits directly before the M code mean that no bar separates them: the switch belongs to
    // the element of the point before it.
    EXPECT_TRUE(text2.contains(QRegularExpression(QStringLiteral("\\d{6}M2D0\\.300000S1X10\\.000000Y0\\.000000\\|"))));
    EXPECT_TRUE(text2.contains(QRegularExpression(QStringLiteral("\\d{6}M1D0\\.200000S1X20\\.000000Y0\\.000000\\|"))));
}

TEST(MotionLines, SmoothedTextsWaitForRoomOnTheCard)
{
    // Five lines of 10 mm in one direction, 50 mm in all, which at 100 mm/s gives the half second
    // named below.
    KCutPath p;
    for (int i = 0; i < 5; ++i)
        p.segments.push_back(line(i * 10, 0, i * 10 + 10, 0));
    const KInterpolationParams params(100, 3000, 0.05, 0.05, 6, 0.001); // 0.5 s: about 500 points

    {
        RecordingSink sink;
        int polls = 0;
        // Full for the first three polls, with room from the fourth on. One sleep follows each
        // full poll, hence the three poll intervals expected below; later texts find room at once.
        sink.pending = [&] { return ++polls <= 3 ? 25000 : 100; };
        Builder builder(style(), sink);
        QString text = QStringLiteral("$");
        ASSERT_EQ(builder.appendSmoothed(p, params, text), Result::Done);
        ASSERT_GE(sink.commands.size(), 2) << "full texts go as commands";
        EXPECT_TRUE(sink.lines.isEmpty());
        EXPECT_EQ(sink.slept, 3 * PendingPollMs) << "waited while the card was full";
        for (const QString &c : sink.commands) {
            EXPECT_TRUE(c.startsWith('$'));
            EXPECT_LT(c.size(), TextLimit + 60);
        }
        // The last text is handed back instead of sent, and it alone carries the closing switch.
        EXPECT_TRUE(text.endsWith(QStringLiteral("M2D0.300000S1|")));
    }
    {
        // A stop while the card is full: the building ends, nothing more is sent.
        RecordingSink sink;
        sink.pending = [] { return 25000; };
        // The card never gets room here, so the stop raised during the first wait is the only way
        // out of it.
        sink.onSleep = [&] { sink.stop = true; };
        Builder builder(style(), sink);
        QString text = QStringLiteral("$");
        EXPECT_EQ(builder.appendSmoothed(p, params, text), Result::Stopped);
        EXPECT_TRUE(sink.commands.isEmpty());
        // A stopped text lacks its closing switch, so it must not be taken for a complete path.
        EXPECT_FALSE(text.endsWith(QStringLiteral("M2D0.300000S1|")));
    }
    {
        // The program ends: no wait and no send, the text goes on growing.
        RecordingSink sink;
        // Once the program is ending nobody may wait for the card, although it reports itself full
        // throughout.
        sink.end = true;
        sink.pending = [] { return 25000; };
        Builder builder(style(), sink);
        QString text = QStringLiteral("$");
        EXPECT_EQ(builder.appendSmoothed(p, params, text), Result::Done);
        EXPECT_TRUE(sink.commands.isEmpty());
        EXPECT_EQ(sink.slept, 0);
        // Several limits long without a split shows that the whole path stayed in this one text.
        EXPECT_GT(text.size(), 3 * TextLimit);
    }
}

TEST(MotionLines, SmoothedSphereModeWritesZ)
{
    PathStyle st = style();
    // Z depends on the point, so it has to be worked out for each one: at x = 10 it is 2 + 10 /
    // 100 = 2.1.
    st.z = [](const QPointF &p) { return 2 + p.x() / 100; };
    RecordingSink sink;
    Builder builder(st, sink);
    QString text = QStringLiteral("$");
    ASSERT_EQ(builder.appendSmoothed(path({line(0, 0, 10, 0)}), KInterpolationParams(100, 3000, 0.05, 0.05, 6, 0.001), text),
              Result::Done);
    EXPECT_TRUE(text.contains(QStringLiteral("G30X10.000000Y0.000000Z2.100000|"))) << qPrintable(text.right(200));
    // Finds any point element that reaches its bar without a Z, so a single point lacking its
    // height fails the test.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("G30X[^Z|]*\\|"))));

    // Heights become invalid beyond x = 5, in the middle of the line, yet the text must come back
    // as bare as if nothing had been built.
    st.z = [](const QPointF &p) { return p.x() > 5 ? std::nan("") : 1.0; };
    Builder failing(st, sink);
    text = QStringLiteral("$");
    EXPECT_EQ(failing.appendSmoothed(path({line(0, 0, 10, 0)}), KInterpolationParams(100, 3000, 0.05, 0.05, 6, 0.001), text),
              Result::Failed);
    EXPECT_TRUE(failing.error().contains(QStringLiteral("circleFace_StartZ")));
    EXPECT_EQ(text, QStringLiteral("$"));
}

// The galvo passes' styles: cutting switches with the galvo delays, on the fly
// only where a lead begins or ends; splitting switches without delays on its
// channel, always joined to the motion; both relative to the field centre.
TEST(MotionLines, GalvoStylesGiveTheirSwitchCodes)
{
    KLayerParameter *layers = KLayerParameter::ins();
    // These settings are shared by the whole program, so the old values are kept and put back at
    // the end.
    const QList<double> openDelays = layers->mM_layerLaserOpenDelay(), offDelays = layers->mM_laserOffDelay();
    QList<double> open = openDelays, off = offDelays;
    // Index 1 is the layer for which the styles are requested below.
    open[1] = 0.2;
    off[1] = 0.3;
    layers->set_mM_layerLaserOpenDelay(open);
    layers->set_mM_laserOffDelay(off);
    const bool channel1 = layers->laserUseChannel1();
    const QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    QList<double> whole = counts;
    // At 1000 counts on axes 1 and 2 the scale is exactly 1, so the expected texts hold plain
    // drawing coordinates.
    whole[1] = whole[2] = 1000;
    KDeviceConfig::ins()->set_countPerUnit(whole);
    const KCuttingProcess &job = KCutter::ins()->cuttingProcess();
    const quint8 dark = KCutSegment::LaserOff, lead = KCutSegment::Lead;
    const KCutPath gap = path({line(0, 0, 10, 0), line(10, 0, 20, 0, dark), line(20, 0, 30, 0)});
    const KCutPath led = path({line(0, 0, 5, 0, lead), line(5, 0, 10, 0, dark), line(10, 0, 20, 0)});
    const KCutPath darkStart = path({line(0, 0, 5, 0, dark), line(5, 0, 10, 0)});
    struct Case
    {
        const char *name;
        // split chooses between the two styles. channel1 matters to the splitting rows, M1 and M2
        // against M3 and M4; the cutting row that has it false still expects M1 and M2.
        bool split, channel1;
        // Subtracted from each point: with (25, 20) the end (30, 25) becomes (5, 5), and with (-1,
        // 0) the ends 5 and 10 become 6 and 11.
        QPointF zero;
        KCutPath path;
        const char *text;
    };
    const Case cases[] = {
        {"cut: a gap", false, true, {}, gap,
         "$M1D0.200000|G01X10.000000Y0.000000|M2D0.300000|G01X20.000000Y0.000000|M1D0.200000|G01X30.000000Y0.000000|"},
        {"cut: the lead's end on the fly", false, true, {}, led,
         "$M1D0.200000|G01X5.000000Y0.000000M2D0.300000S1|G01X10.000000Y0.000000|M1D0.200000|"
         "G01X20.000000Y0.000000|"},
        {"cut: starting dark", false, false, {}, darkStart,
         "$M2D0.300000|G01X5.000000Y0.000000|M1D0.200000|G01X10.000000Y0.000000|"},
        {"cut: relative to the field centre", false, true, QPointF(25, 20), path({line(20, 20, 30, 25)}),
         "$M1D0.200000|G01X5.000000Y5.000000|"},
        {"split, channel 1", true, true, {}, gap,
         "$M1|G01X10.000000Y0.000000M2|G01X20.000000Y0.000000M1|G01X30.000000Y0.000000|"},
        {"split, channel 2", true, false, {}, gap,
         "$M3|G01X10.000000Y0.000000M4|G01X20.000000Y0.000000M3|G01X30.000000Y0.000000|"},
        {"split: S1 where the lead changes", true, false, {}, led,
         "$M3S1|G01X5.000000Y0.000000M4S1|G01X10.000000Y0.000000M3|G01X20.000000Y0.000000|"},
        {"split: starting dark writes no switch", true, true, QPointF(-1, 0), darkStart,
         "$G01X6.000000Y0.000000M1|G01X11.000000Y0.000000|"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set before the style is requested in this pass, since the splitting style
        // depends on it.
        layers->set_laserUseChannel1(c.channel1);
        RecordingSink sink;
        Builder builder(c.split ? job.galvoSplitStyle(1, c.zero) : job.galvoCutStyle(1, c.zero), sink);
        QString text = QStringLiteral("$");
        ASSERT_EQ(builder.appendPath(c.path, text), Result::Done);
        // None of the expected texts ends with a closing switch, even where the last segment is
        // lit; ending the laser is left to whoever sends the text.
        EXPECT_EQ(text.toStdString(), c.text);
    }
    layers->set_mM_layerLaserOpenDelay(openDelays);
    layers->set_mM_laserOffDelay(offDelays);
    layers->set_laserUseChannel1(channel1);
    KDeviceConfig::ins()->set_countPerUnit(counts);
}

} // namespace motionlines_test
