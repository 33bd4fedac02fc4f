#pragma once

// One repaint of the canvas: the sphere-mode guide, the entities inside the
// visible window, the preview of a dragged selection, the cut-order numbers,
// start points and jump lines, then the machine's cut range, the relative
// zero, the tag point, the numbers of the vision marks and the overlays of
// other subsystems. The painter works in drawing coordinates (mm, y up)
// except for texts, which are placed in screen pixels.
//
// Huge drawings stay responsive: above FullDrawingLimit entities in the
// window every entity of a stride is one point, and numbers, start points
// and jump lines are left out.

#include "document/entitypainter.h"
#include "document/kentitytreefwd.h"
#include "document/kviewtransform.h"

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QVector>

#include <functional>
#include <vector>

class KDrawingView;
class KKeptFrame;
struct KSphereGuide;
class QPainter;

// What the feature facade paints over the drawing, in drawing coordinates of
// view: the group frames and numbers, then the paste preview and the galvo
// block frames and numbers. The facade implements it; ins() is defined beside
// the facade's ins().
class CanvasOverlays
{
public:
    virtual ~CanvasOverlays() = default;

    virtual void drawGroupDisplay(QPainter *painter, const KViewTransform &view) = 0;
    virtual void drawBlockDisplay(QPainter *painter, const KViewTransform &view) = 0;

    static CanvasOverlays &ins();
};

// Everything a repaint reads of the canvas and the settings, read once.
struct KCanvasFrame
{
    KViewTransform view;
    QSizeF size; // px, the item's
    KEntityPaintStyle entityStyle;
    bool startPointVisible = true;
    bool orderVisible = false;
    bool jumplineVisible = false;
    double dragX = 0, dragY = 0; // mm, the dragged selection's displacement
    QColor cutRangeColor = Qt::white;
    QRectF cutRange; // mm, the machine's cutting range; null: none
    QPointF relativeZero; // mm
    bool hasTagPoint = false;
    QPointF tagPoint; // mm
    bool isPlatform2 = false; // the exchange table's second platform is in use
    bool sphereGuide = true; // update and draw the sphere-mode guide from the user settings
    // Each entity drawn alone in window order, every run with its pen: the
    // picture the batched drawing must match, for comparisons.
    bool entityByEntity = false;
    // Painted last, in drawing coordinates (the group and block displays).
    std::vector<std::function<void(QPainter *)>> overlays;

    // The world rectangle (mm) the item shows.
    QRectF window() const;
    bool usable() const; // a finite positive zoom and an item of some size
    // The canvas's properties, the user settings and the device configuration now.
    static KCanvasFrame fromView(const KDrawingView &view);
};

class KCanvasPainter
{
public:
    static constexpr int FullDrawingLimit = 100000; // entities in the window drawn in full

    KCanvasPainter(QPainter *painter, const KCanvasFrame &frame);

    // The whole repaint with the document's window query.
    void paint();
    // The same over the hits given; the document is still asked for the cut
    // order and the marks.
    void paint(const KTreeEntries &hits);
    // The whole repaint, the guide and the entities taken from the kept
    // layer, which it brings to this frame first.
    void paint(KKeptFrame &kept);

    // Every how many hits one is drawn: 1 up to the limit, then hits / limit.
    static int sampleStride(std::size_t hits);

private:
    // Sampled entities as points by colour (rgba).
    using SampledPoints = QHash<QRgb, QVector<QPointF>>;
    template<typename Hits> SampledPoints samplePoints(const Hits &hits) const;
    // The window looked up: copied out when it is drawn in full, else
    // sampled there; false when sampled.
    bool lookUp(KTreeEntries &hits, SampledPoints &sampled) const;
    // Either the hits in full or the sampled points; the guide and the
    // entities from kept when given.
    void paintFrame(const KTreeEntries *hits, const SampledPoints *sampled, const KKeptFrame *kept = nullptr);
    void setWorldTransform();
    // Works the guide out from the user settings, storing what it derives.
    KSphereGuide sphereGuide() const;
    void paintSphereGuide(const KSphereGuide &guide);
    // reach, when given, hears how far each entity drawn reaches.
    void paintEntities(const KTreeEntries &hits, KKeptFrame *reach = nullptr);
    void paintDragPreview(const KTreeEntries &hits);
    void paintOrderNumbers(const KTreeEntries &hits);
    void paintStartPoints(const KTreeEntries &hits);
    void paintJumpLines(const KTreeEntries &hits);
    void paintJumpsInside(const KEntityPtr &entity);
    void paintJump(const QPointF &from, const QPointF &to);
    void paintSampled(const SampledPoints &byColour);
    void paintOverlays();
    void paintMarkNumbers();
    void drawTextAt(const QPointF &world, double dxPx, const QString &text);

    QPainter *m_painter;
    const KCanvasFrame &m_frame;
    double m_factor;
};

// What KDrawingView::paint does: the counters, then one repaint over the
// canvas's kept entity layer.
void paintCanvas(QPainter *painter, KDrawingView &view);
KKeptFrame &canvasKeptFrame();
