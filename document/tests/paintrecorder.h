/*
 * Turns painter calls into plain records that a test can count. A test paints on a Device, which
 * hands its own Engine to the painter. Pen and transform changes arrive through updateState() and
 * are kept until the next change, and each draw call stores its points with the values valid at
 * that moment. Records pile up over several painters until clear() is called.
 */
#pragma once

// A paint device that keeps the primitives a painter sends it, in screen
// pixels, with the pen of each: the painting tests count lines, points and
// arrowheads on it instead of guessing them from pixels.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>

#include <vector>

namespace paintrecorder {

// One record per stored shape; text is filled for the kind Text only.
struct Primitive
{
    enum Kind { Polyline, Polygon, Points, Lines, Path, Text };
    Kind kind = Polyline;
    QVector<QPointF> points; // screen pixels
    QPen pen;
    QString text;
};

// Claims all features so that the painter passes shapes on as they are and leaves the transform to
// the engine, which is why add() maps the points itself.
class Engine : public QPaintEngine
{
public:
    Engine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    { }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // The state flags name only what has changed, so the other value must stay as it was. Clipping
    // is not tracked, so clipped shapes are recorded too.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyPen)
            m_pen = state.pen();
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        add(mode == PolylineMode ? Primitive::Polyline : Primitive::Polygon, points, count);
    }
    void drawPoints(const QPointF *points, int count) override { add(Primitive::Points, points, count); }
    void drawLines(const QLineF *lines, int count) override
    {
        // One record per line, whereas drawPoints() makes one record for the whole call however
        // many points it gets.
        for (int i = 0; i < count; ++i) {
            const QPointF ends[2] = {lines[i].p1(), lines[i].p2()};
            add(Primitive::Lines, ends, 2);
        }
    }
    void drawPath(const QPainterPath &path) override
    {
        // Curves arrive flattened, and only the first subpath is kept; an empty path gives a
        // record without points.
        const QPolygonF poly = path.toSubpathPolygons().value(0);
        add(Primitive::Path, poly.constData(), poly.size());
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        add(Primitive::Text, &p, 1);
        // Relies on add() having just appended the record.
        recorded.back().text = item.text();
    }

    std::vector<Primitive> recorded;

private:
    void add(Primitive::Kind kind, const QPointF *points, int count)
    {
        Primitive p;
        p.kind = kind;
        p.pen = m_pen;
        for (int i = 0; i < count; ++i)
            p.points.append(m_transform.map(points[i]));
        recorded.push_back(p);
    }
    QPen m_pen;
    QTransform m_transform;
};

class Device : public QPaintDevice
{
public:
    explicit Device(int width = 1000, int height = 1000)
        : m_width(width)
        , m_height(height)
    { }
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const std::vector<Primitive> &recorded() const { return m_engine.recorded; }
    void clear() { m_engine.recorded.clear(); }

    // Everything of one kind, or drawn in one colour.
    int count(Primitive::Kind kind) const
    {
        int n = 0;
        for (const Primitive &p : recorded())
            n += p.kind == kind;
        return n;
    }
    int countInColour(const QColor &colour) const
    {
        int n = 0;
        // Colour equality includes alpha and the colour model, so the same shade in another form
        // does not count.
        for (const Primitive &p : recorded())
            n += p.pen.color() == colour;
        return n;
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_width;
        case PdmHeight:
            return m_height;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return 1 * QPaintDevice::devicePixelRatioFScale();
        // Covers the sizes in millimetres and the number of colours, for example.
        default:
            return 1;
        }
    }

private:
    int m_width, m_height;
    // Mutable because paintEngine() is const but has to return a pointer the painter can write
    // through.
    mutable Engine m_engine;
};

} // namespace paintrecorder
