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
#include <QVector>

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

// Feeds the segments of one entity to the painter: picks the pen by the
// segment's bits, thins runs of tiny segments and spaces the arrows. Lines
// that follow on under one pen are gathered into one polyline.
class KSegmentPainter
{
public:
    KSegmentPainter(QPainter *painter, const KEntityPaintStyle &style, const QColor &entityColour,
                    bool dashed);
    ~KSegmentPainter(); // flushes what is gathered
    KSegmentPainter(const KSegmentPainter &) = delete;
    KSegmentPainter &operator=(const KSegmentPainter &) = delete;

    void feed(const KCutSegment &segment);
    // A closed polyline with the pen used last (the entity pen before any).
    void drawClosedRect(const QRectF &rect);

private:
    enum class Batch { None, Lines, Points };
    const QPen *choosePen(const KCutSegment &segment, double lengthPx);
    void drawRingLoop(const KCutSegment &corner);
    void drawThinned(const KCutSegment &segment, double lengthPx);
    void drawArrow(const KCutSegment &segment);
    void use(const QPen *pen, Batch batch);
    void flush();

    QPainter *m_painter;
    KEntityPaintStyle m_style;
    QPen m_entityPen;
    const QPen *m_pen = nullptr; // pen of the gathered batch, or last used
    Batch m_batch = Batch::None;
    QVector<QPointF> m_gathered;
    QVector<QPointF> m_ringControls; // 0 or 2 points of a pending ring cut
    double m_drawn = 0; // px gathered since the last drawing
    double m_sinceArrow = 0; // px since the last arrowhead
};

// Paints the entity with its own colour: the one thing KEntity::draw does.
// Nothing is drawn for an unusable factor or a box that is not finite.
void paintEntity(QPainter *painter, KEntity &entity, const QColor &colour, const KEntityPaintStyle &style);
