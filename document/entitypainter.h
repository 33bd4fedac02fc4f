#pragma once

// Painting of one entity on the canvas: what the machine will cut (leads,
// fly-cut connectors, ring-cut loops, compensated contours), with the plain
// geometry under it where the two differ and direction arrows along it. The
// painter is already in drawing coordinates (mm, y up); every pen is
// cosmetic, so widths and the lengths below are screen pixels.
//
// Runs for every visible entity on every repaint, so sub-pixel work is
// thinned: an entity under 5 px is one point, a segment is drawn only once
// 1.2 px have gathered since the last drawing (a point from 0.8 px), leads
// under 3 px are left out and arrows are at least 80 px apart.

#include "document/kentity.h"

#include <QColor>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QVector>

#include <memory>
#include <vector>

class QPainter;

// Every pen of the canvas: one pixel wide at any zoom, square caps, bevel joins.
QPen cosmeticPen(const QColor &colour, Qt::PenStyle style = Qt::SolidLine);

// What the canvas and the user settings say about painting, read once.
struct KEntityPaintStyle
{
    double factor = 1; // screen pixels per mm
    bool arrowVisible = true;
    bool notClosedRectVisible = false;
    bool dashSelected = false; // selected entities painted dashed

    bool usable() const; // a finite, positive factor
    // The canvas's zoom and switches and the user setting now; while a
    // KEntityPaintFrame is open on this thread, the frame's copy.
    static KEntityPaintStyle current();
};

// One repaint of many entities reads the style once: while it lives,
// KEntityPaintStyle::current() answers its copy on this thread.
class KEntityPaintFrame
{
public:
    explicit KEntityPaintFrame(const KEntityPaintStyle &style);
    ~KEntityPaintFrame();
    KEntityPaintFrame(const KEntityPaintFrame &) = delete;
    KEntityPaintFrame &operator=(const KEntityPaintFrame &) = delete;

private:
    KEntityPaintStyle m_style;
    const KEntityPaintStyle *m_previous;
};

// What painting one entity draws, kept in drawing units so that a canvas
// that only pans replays it instead of flattening again: runs of points,
// each with the pen it is drawn with. The pens of the entity's own colour
// are named, not stored, so a change of selection or state reuses it.
struct KEntityPaintRecord
{
    enum Pen : quint8 { EntityPen, EntitySolidPen, WhitePen, GrayPen, GrayDashPen, RedPen };
    struct Op
    {
        enum Kind : quint8 { Polyline, Points, RingLoop }; // a ring loop: start, then two controls
        Kind kind;
        Pen pen;
        int begin;
        int count;
    };

    // What the record was made for: the zoom, the switches that change the
    // drawing, and the cut-path build it follows.
    struct Key
    {
        double factor = 0;
        bool arrowVisible = false;
        bool notClosedRectVisible = false;
        bool closed = false;
        bool operator==(const Key &other) const
        {
            return factor == other.factor && arrowVisible == other.arrowVisible &&
                notClosedRectVisible == other.notClosedRectVisible && closed == other.closed;
        }
    };
    Key key;
    quint64 pathGeneration = 0;
    std::vector<QPointF> points;
    std::vector<Op> ops;
    // mm: the box of the points, which a ring loop's controls hold within;
    // leads and offset contours reach past the entity's own box.
    QRectF extent;
    bool grayDashed = false; // some run is drawn with the gray dashed pen
    bool entityPenRuns = false; // some run takes the entity's own pen, dashed when it is selected

    static const QPen &fixedPen(Pen pen); // the pens that are not the entity's
    // Appends the box (mm) of every run drawn dashed: the gray dashed ones,
    // and those of the entity's pen when that is dashed.
    void dashedRunExtents(bool entityPenDashed, QVector<QRectF> &out) const;
    // Draws it as one entity alone: each run with its pen, in order.
    void replay(QPainter *painter, const QColor &entityColour, bool dashed) const;
};

// Feeds the segments of one entity to a record: picks the pen by the
// segment's bits, thins runs of tiny segments and spaces the arrows. Lines
// that follow on under one pen are gathered into one polyline. Made with a
// painter, it draws what it gathered when it ends.
class KSegmentPainter
{
public:
    KSegmentPainter(KEntityPaintRecord &record, const KEntityPaintStyle &style);
    KSegmentPainter(QPainter *painter, const KEntityPaintStyle &style, const QColor &entityColour, bool dashed);
    ~KSegmentPainter(); // flushes what is gathered
    KSegmentPainter(const KSegmentPainter &) = delete;
    KSegmentPainter &operator=(const KSegmentPainter &) = delete;

    void feed(const KCutSegment &segment);
    // A closed polyline with the pen used last (the entity pen before any).
    void drawClosedRect(const QRectF &rect);

private:
    using Pen = KEntityPaintRecord::Pen;
    enum class Batch { None, Lines, Points };
    bool choosePen(const KCutSegment &segment, double lengthPx, Pen &pen);
    void drawRingLoop(const KCutSegment &corner);
    void drawThinned(const KCutSegment &segment, double lengthPx);
    void drawArrow(const KCutSegment &segment);
    void use(Pen pen, Batch batch);
    void flush();
    void append(KEntityPaintRecord::Op::Kind kind, Pen pen, const QPointF *points, int count);

    KEntityPaintRecord m_own; // when drawing straight onto a painter
    KEntityPaintRecord &m_record;
    QPainter *m_painter = nullptr;
    QColor m_colour;
    bool m_dashed = false;
    KEntityPaintStyle m_style;
    Pen m_pen = KEntityPaintRecord::EntityPen; // pen of the gathered batch, or last used
    bool m_penUsed = false;
    Batch m_batch = Batch::None;
    QVector<QPointF> m_gathered;
    QVector<QPointF> m_ringControls; // 0 or 2 points of a pending ring cut
    double m_drawn = 0; // px gathered since the last drawing
    double m_sinceArrow = 0; // px since the last arrowhead
};

// The pen of the entity's colour, dashed or not.
const QPen &entityPen(const QColor &colour, bool dashed);

// The record of the entity at this style: the entity's cached one while its
// cut path and the style are unchanged, else made anew and cached. Null for
// an unusable factor or a box that is not finite.
std::shared_ptr<const KEntityPaintRecord> paintRecord(KEntity &entity, const KEntityPaintStyle &style);

// Paints the entity with its own colour: the one thing KEntity::draw does.
// Nothing is drawn for an unusable factor or a box that is not finite.
void paintEntity(QPainter *painter, KEntity &entity, const QColor &colour, const KEntityPaintStyle &style);
