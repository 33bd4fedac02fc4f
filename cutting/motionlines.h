#pragma once

// The text of the card's compound program lines for one cut path: "$", then
// elements that each end with "|" (moves, arcs, interpolated points and laser
// switches). One builder serves every job program; what differs between them
// (laser channel, delays, the closing code, the point transform) is its style.
// Coordinates: the path in drawing mm; map() gives machine mm; the card gets
// machine mm times the per-axis scale (whole counts per unit compensated).

#include "geometry/curves.h"
#include "geometry/interpolation.h"
#include "geometry/kcutpath.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace motionlines {

// characters: a text longer than this is sent and a new one starts with "$"
constexpr int TextLimit = 1400;
// lines: a smoothed path's text is sent only while fewer are pending on the card
constexpr int PendingLimit = 20000;
constexpr int PendingPollMs = 50;

// One laser channel's switch codes. On channel 1 "M1" switches on and "M2"
// off; on channel 2 "M3" and "M4". "S1" ties the switch to the motion.
struct LaserCodes
{
    int channel = 1; // 1 or 2
    bool delays = true; // write "D%f"
    bool tied = true; // write "S1"
    bool tieOnTheFly = false; // write "S1" where the switch is attached on the fly, even when not tied
    double onDelay = 0; // the D of the on switch
    double offDelay = 0; // the D of the off switch
    // The settings the delays come from, named when one is not finite.
    const char *onDelayName = "layerLaserOpenDelay";
    const char *offDelayName = "laserOffDelay";

    // "M1D0.500000S1|" and the like.
    QString code(bool on, bool onTheFly = false) const;
    // The same tied to a card position: "M1D0.500000S1X%fY%f|".
    QString positioned(bool on, const QPointF &card) const;
};

// One element of a compound line in card coordinates: a straight move to end,
// or an arc to end whose centre lies offset from its start (clockwise "G02",
// else "G03"), followed by the laser switch that completes with it ("M1S1",
// "M2S1"; none when empty) and the closing "|".
QString lineElement(const QPointF &end, const char *laser = "");
QString arcElement(bool clockwise, const QPointF &end, const QPointF &offset, const char *laser = "");

// The elements the card runs for one arc of the drawing, in card coordinates:
// start, end and centre mapped, samples the drawing's arc at the chord
// tolerance mapped point by point (start and end included). The centre is
// moved onto the middle perpendicular of start and end, so that the card
// sees one radius (it refuses an arc whose radii differ by a thousandth of a
// millimetre). When every sample lies within tolerance of that circle, one
// arc element; otherwise, as a stretching fit or unequal axis scales make of
// a large circle, a line to each sample: the mapped curve.
QStringList mappedArcElements(bool clockwise, const QPointF &start, const QPointF &end, const QPointF &centre,
                          const QPolygonF &samples, double tolerance);

// Where the texts go and what may end the building early.
class LineSink
{
public:
    explicit LineSink(const std::atomic<bool> &stop)
        : m_stop(stop)
    {
    }
    virtual ~LineSink() = default;
    // A program line, no reply.
    virtual void sendLine(const QString &line) = 0;
    // A text whose reply is awaited and discarded.
    virtual void sendCommand(const QString &text) = 0;
    // Lines pending in the card's buffer.
    virtual int pendingLines() = 0;
    // The program ends: waits give up, without sending.
    virtual bool ending() const = 0;
    virtual void sleepMs(int ms) = 0;

    const std::atomic<bool> &stopFlag() const { return m_stop; }
    bool stopRequested() const { return m_stop.load(); }

private:
    const std::atomic<bool> &m_stop;
};

// The lines go to motion card 1; the job controller's mainThreadStop ends waits.
class CardSink : public LineSink
{
public:
    using LineSink::LineSink;
    void sendLine(const QString &line) override;
    void sendCommand(const QString &text) override;
    int pendingLines() override;
    bool ending() const override;
    void sleepMs(int ms) override;
};

struct PathStyle
{
    LaserCodes laser;
    // false: no closing switch; the caller sends its own closing line after the text
    bool closingInText = true;
    // A dry run: the moves alone, no laser switch anywhere (closingInText is ignored).
    bool laserless = false;
    // Every switch joins the element before it, and is on the fly only where a
    // lead piece begins or ends (fly-cut pieces do not count).
    bool joinEverySwitch = false;
    // The path begins as after a laser-off run outside any lead: a first
    // laser-off segment writes no switch.
    bool startsDark = false;
    double tolerance = 0.05; // mm, chord tolerance of arcs; ring loops take at least 0.001
    // Drawing mm to machine mm (the mark mapping); identity when empty.
    std::function<QPointF(const QPointF &)> map;
    // Machine mm to card coordinates, per axis.
    double scaleX = 1;
    double scaleY = 1;
    // Smoothed paths in sphere mode: the Z written with every point, from
    // the machine point; no Z when empty.
    std::function<double(const QPointF &)> z;
};

enum class Result {
    Done,
    Stopped, // the stop request ended a flow-control wait; the text lacks its closing code
    Failed // a number that is not finite; error() names it, and nothing of the path was sent
};

// The loop of two isRing pieces (ringLoopCubic) as the points the card runs.
QPolygonF ringLoopPolygon(const KCutSegment &first, const KCutSegment &second, double tolerance);

class Builder
{
public:
    Builder(const PathStyle &style, LineSink &sink);

    // Every segment as its element: lines "G01", arcs "G02"/"G03" (clockwise
    // for a negative sweep, I and J from the start), ring loops as short
    // lines; laser switches where the laser state changes, attached to the
    // previous element without "|" where a run enters or leaves a lead or a
    // fly-cut piece or runs between fly-cut pieces; the closing off switch.
    // Full texts are sent on the way.
    Result appendPath(const KCutPath &path, QString &text);

    // The path through the interpolation: pieces of constant laser state as
    // "G30" points between one opening switch, positioned switches at the
    // piece starts, and the closing switch. A full text waits until the card
    // holds fewer than PendingLimit lines.
    Result appendSmoothed(const KCutPath &path, const KInterpolationParams &params, QString &text);

    QString error() const { return m_error; }

private:
    bool toCard(const QPointF &drawing, QPointF &card, QPointF *machine = nullptr);
    // The arc segment s as card elements; false when a mapped point is not finite.
    bool appendArc(const KCutSegment &s, QString &out);
    bool cardOfMachine(const QPointF &machine, QPointF &card);
    void attach(QString &text, const QString &code, bool onTheFly) const;
    void splitIfFull(QString &text);
    Result close(QString &text);
    Result fail(const QString &what);

    const PathStyle m_style;
    LineSink &m_sink;
    QString m_error;
    QStringList m_full; // full texts of the path being built
};

} // namespace motionlines
