#pragma once

// The canvas's last rendered entity layer: the sphere-mode guide and the
// entities, without what is drawn over them on every repaint (the drag
// preview, numbers, start points, jump lines, marks and overlays). A pan by
// whole device pixels shifts it and renders only the strips that come into
// view; anything else that can alter it (an edit, a selection or state, a
// layer table, a switch, the zoom, the size) renders it whole.

#include "document/kentity.h"
#include "document/kentitytreefwd.h"
#include "document/kviewtransform.h"

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSize>

#include <functional>

class QPainter;

// The sphere-mode guide as drawn, in mm; shown false when it is off.
struct KSphereGuide
{
    bool shown = false;
    QPointF centre;
    double radius = 0;
    QRectF square;
    bool bandShown = false; // the dashed band fits inside the circle
    QRectF band;
    bool operator==(const KSphereGuide &other) const;
};

class KKeptFrame
{
public:
    // What the layer was rendered for; any difference renders it whole.
    struct Key
    {
        QSize pixels; // of the target device
        qreal devicePixelRatio = 1;
        int renderHints = 0;
        double factor = 0; // screen pixels per mm
        bool arrowVisible = false;
        bool notClosedRectVisible = false;
        bool dashSelected = false;
        bool notClosedRedVisible = false;
        quint64 pictureRevision = 0; // picturerevision::current() before the window was read
        KSphereGuide guide;
        bool operator==(const Key &other) const;
    };
    // Draws the hits given onto the painter, which carries the view's
    // transform; notes how far each reaches past its box and its dashes.
    using Render = std::function<void(QPainter *painter, const KTreeEntries &hits, KKeptFrame &reach)>;
    enum class Update { Whole, Shifted };

    // A drawing that reaches further than this past an entity's box (leads,
    // offset contours) is noted, so that a strip it crosses draws it.
    static constexpr double StripMarginPx = 12;

    // Brings the layer to the view: shifted and completed by strips when
    // only the offset moved by whole device pixels, else rendered whole.
    // hits: the window's entries in tree order, the order they are drawn in.
    void update(const Key &key, const KViewTransform &view, const KTreeEntries &hits, const Render &render);
    // Device pixels, transparent where nothing is drawn.
    const QImage &image() const { return m_image; }
    Update lastUpdate() const { return m_lastUpdate; }
    void forget() { m_valid = false; }

    // For the render: the entity was drawn within reach (mm), with dashed
    // runs within the reaches given.
    void noteReach(const KEntity &entity, const QRectF &reach, const QVector<QRectF> &dashes);
    // For the render: the guide's dashed band within reach (mm).
    void noteGuideDashes(const QRectF &reach);

private:
    void renderWhole(const Key &key, const KViewTransform &view, const KTreeEntries &hits,
                     const Render &render);
    void renderStrip(const QRect &device, const KViewTransform &view, const KTreeEntries &hits,
                     const Render &render);
    bool reachesInto(const KTreeEntry &hit, const QRectF &world) const;
    bool dashesStayPut(const KViewTransform &view) const;
    static QRectF worldOf(const QRectF &logical, const KViewTransform &view);
    QRectF grown(const QRectF &reach, double px) const;

    QImage m_image;
    QImage m_scratch; // where a strip is drawn before it is copied in
    Key m_key;
    QPointF m_offset; // px, of the view the image shows
    bool m_valid = false;
    Update m_lastUpdate = Update::Whole;
    // Entities whose drawing reaches past their box by more than the
    // margin, with that reach (mm). The keys are only compared: an entity
    // taken out of the drawing changes the revision, which empties it.
    QHash<const KEntity *, QRectF> m_farReach;
    // Dashed strokes drawn, with their reach (mm). The stroker starts the
    // dashes of a line the view's edge cuts at that edge: such a line
    // cannot be shifted with the frame.
    QHash<const KEntity *, QVector<QRectF>> m_dashed;
    QVector<QRectF> m_guideDashes;
};
