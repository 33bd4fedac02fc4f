#pragma once

#include "document/kviewtransform.h"

#include <QColor>

class KEntity;

// The canvas as the drawing sees it: the view it shows (for painting and for
// picking by screen position), the colour rule it paints entities with, what
// it shows of them, and its repaint. The canvas implements it; ins() is the
// one canvas.
class KCanvasView
{
public:
    virtual ~KCanvasView() = default;

    static KCanvasView &ins();

    virtual KViewTransform viewTransform() const = 0;
    virtual QColor getEntityColor(const KEntity &entity) const = 0;
    virtual bool arrowVisible() const = 0;
    virtual bool notClosedRectVisible() const = 0;
    // The canvas paints again (its notifyUpdate).
    virtual void requestUpdate() = 0;
};
