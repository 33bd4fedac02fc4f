#pragma once

// A string laid out in a system font: every contour of every glyph becomes a
// spline, cut as contours, as a hatched area or both. The size is the font's
// point size at a fixed 96 dpi, one pixel per mm, whatever the screen, so a
// document keeps its cut size on every display.

#include "document/khatchfillparams.h"

#include <QJsonObject>

class KEntityText : public KFilledEntity
{
public:
    KEntityText(const QString &text, const QString &fontName, int alignment, double x, double y,
                double charHeight, double charWidthScale, double charSpace);

    // Alignment: column (0 left, 1 centre, 2 right) + 3 x row (0 bottom,
    // 1 middle, 2 top) of the ink box's point placed at (x, y); other values as 0.
    QString text() const;
    QString fontName() const;
    int alignment() const { return m_alignment; }
    double x() const { return m_x; } // mm
    double y() const { return m_y; } // mm
    double charHeight() const { return m_charHeight; } // pt at 96 dpi: charHeight * 96 / 72 mm em
    double charWidthScale() const { return m_charWidthScale; }
    double charSpace() const { return m_charSpace; } // mm after each glyph
    // Keys present in the object replace their fields; the outlines stay as laid out.
    void setAttributes(const QJsonObject &attributes);

    KEntityList outlines() const;

    // Recomputes the fill when stale.
    void refreshFill() const { primitives(); }

    int type() const override { return TextType; }
    // The anchor moved; laid out anew.
    KEntityPtr translated(double dx, double dy) const override;
    KEntityPtr clone() const override;
    // A text is never turned or sheared: reversing gives an equal text, and
    // turning or shearing moves its anchor with the drawing.
    KEntityPtr reversed() const override { return clone(); }
    // Scaled about base: the anchor maps, the glyphs grow by |sy| in height
    // and |sx| in width, the spacing by |sx|.
    KEntityPtr scaled(const QPointF &base, double sx, double sy) const override;
    KEntityPtr rotated(const QPointF &base, double angleDeg) const override;
    KEntityPtr sheared(const QPointF &base, double shx, double shy) const override;
    void draw(QPainter *) override { }
    QJsonObject extraJson() const override;
    KEntityList primitives() const override;
    void setLayer(unsigned layer) override;
    QPointF startPoint() override { return {}; }
    QPointF endPoint() override { return {}; }

private:
    // Lays the outlines out when there are none; under m_lock.
    KEntityList ensureOutlines() const;
    KEntityPtr copyWith(double x, double y, double charHeight, double charWidthScale, double charSpace) const;

    mutable QMutex m_lock; // guards the strings and the outlines
    mutable KEntityList m_outlines;
    QString m_text;
    QString m_fontName;
    int m_alignment = 0;
    double m_x = 0;
    double m_y = 0;
    double m_charHeight = 0;
    double m_charWidthScale = 1;
    double m_charSpace = 0;
};

// The placed glyph outlines of a text, each on layer.
KEntityList layoutTextOutlines(const QString &text, const QString &fontName, int alignment,
                               const QPointF &anchor, double charHeight, double charWidthScale,
                               double charSpace, int layer);
