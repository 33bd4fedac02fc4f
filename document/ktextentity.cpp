/*
 * Turns a string into glyph outline splines placed about an anchor, and keeps them in an entity
 * that can be filled, copied and saved. The constructor lays the outlines out at once through
 * ensureOutlines, which caches them under m_lock, and takes the closed flag and the bounding box
 * from that result. Moving, turning, shearing and scaling leave the source alone and go through
 * copyWith, which builds a new text from changed parameters. Because changed attributes do not
 * touch cached outlines, a copy can show a new layout while its source still holds the old one.
 */
#include "document/ktextentity.h"

#include "document/kbarcodeentity.h"

#include <QFont>
#include <QMutexLocker>
#include <QRawFont>
#include <QTransform>
#include <QtMath>

#include <cmath>

namespace {

constexpr double PixelsPerPoint = 96.0 / 72.0; // a fixed 96 dpi; one pixel is one mm

} // namespace

KEntityList layoutTextOutlines(const QString &text, const QString &fontName, int alignment,
                               const QPointF &anchor, double charHeight, double charWidthScale,
                               double charSpace, int layer)
{
    // The negated comparison also rejects a NaN height, which a test for charHeight <= 0 would let
    // through.
    if (!(charHeight > 0) || !std::isfinite(charHeight) || !std::isfinite(charWidthScale) ||
        !std::isfinite(charSpace) || text.isEmpty())
        return {};
    QFont font(fontName);
    font.setPointSizeF(charHeight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, charSpace);
    QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return {};
    // Replaces the pixel size that came from the point size and the screen's resolution: 7.5 pt
    // becomes 10 pixels, so the em is 10 mm.
    raw.setPixelSize(charHeight * PixelsPerPoint);

    KEntityList splines;
    double pen = 0;
    // Font outlines run y down; the drawing runs y up.
    const QTransform flip = QTransform::fromScale(charWidthScale, -1);
    for (const QChar ch : text) {
        const QVector<quint32> glyphs = raw.glyphIndexesForString(QString(ch));
        QPainterPath path = glyphs.isEmpty() ? QPainterPath() : flip.map(raw.pathForGlyph(glyphs.first()));
        const QRectF ink = path.boundingRect();
        path.translate(-ink.left(), 0); // the glyph's ink starts at the pen
        for (const KEntityPtr &s : subpathSplines(path, QPointF(pen, 0))) {
            s->setLayer(unsigned(layer));
            splines.append(s);
        }
        // The step is the inked width, not the font's own advance: ink widths 5 and 4 with spacing
        // 1 start the glyphs at 0 and 6. The spacing added after the last glyph does not widen the
        // box measured below.
        pen += ink.width() + charSpace; // a glyph without ink advances by the spacing alone
    }
    if (splines.isEmpty())
        return {};

    // The pen started at zero, so the splines are shifted as a whole once their common box is
    // known. Alignment 5 gives column 5 % 3 = 2 and row 5 / 3 = 1, which puts the middle of the
    // right edge on the anchor.
    const QRectF box = entitiesBoundingRect(splines);
    const int a = alignment >= 0 && alignment <= 8 ? alignment : 0;
    const double xs[] = {box.left(), box.center().x(), box.right()};
    const double ys[] = {box.top(), box.center().y(), box.bottom()}; // bottom, middle, top in y up
    const double dx = anchor.x() - xs[a % 3];
    const double dy = anchor.y() - ys[a / 3];
    KEntityList placed;
    for (const KEntityPtr &s : splines)
        placed.append(s->translated(dx, dy));
    return placed;
}

KEntityText::KEntityText(const QString &text, const QString &fontName, int alignment, double x, double y,
                         double charHeight, double charWidthScale, double charSpace)
    : m_text(text)
    , m_fontName(fontName)
    , m_alignment(alignment)
    , m_x(x)
    , m_y(y)
    , m_charHeight(charHeight)
    , m_charWidthScale(charWidthScale)
    , m_charSpace(charSpace)
{
    // One open outline is enough to clear the flag; a text without outlines stays marked as
    // closed.
    setFlag(Closed, true);
    const KEntityList outlines = ensureOutlines();
    for (const KEntityPtr &o : outlines)
        if (!o->testFlag(Closed))
            setFlag(Closed, false);
    setFlag(Clockwise, false);
    const QRectF box = entitiesBoundingRect(outlines);
    xmin = box.left();
    ymin = box.top();
    xmax = box.right();
    ymax = box.bottom();
}

// The mutex is not recursive, so a caller must not hold m_lock. An empty layout is not remembered
// as done and is tried again on the next call. The returned list shares its splines with the
// cache.
KEntityList KEntityText::ensureOutlines() const
{
    QMutexLocker lock(&m_lock);
    if (m_outlines.isEmpty())
        m_outlines = layoutTextOutlines(m_text, m_fontName, m_alignment, QPointF(m_x, m_y), m_charHeight,
                                        m_charWidthScale, m_charSpace, layer());
    return m_outlines;
}

QString KEntityText::text() const
{
    QMutexLocker lock(&m_lock);
    return m_text;
}

QString KEntityText::fontName() const
{
    QMutexLocker lock(&m_lock);
    return m_fontName;
}

KEntityList KEntityText::outlines() const
{
    QMutexLocker lock(&m_lock);
    return m_outlines;
}

// Cached outlines and the bounding box stay as they were; a later clone is laid out from the new
// fields.
void KEntityText::setAttributes(const QJsonObject &attributes)
{
    QMutexLocker lock(&m_lock);
    // A key that is present but holds no number stores 0, while an absent key leaves the field
    // unchanged.
    auto number = [&attributes](const char *key, double &field) {
        const QString k = QString::fromLatin1(key);
        if (attributes.contains(k))
            field = attributes.value(k).toDouble();
    };
    if (attributes.contains(QLatin1String("text")))
        m_text = attributes.value(QLatin1String("text")).toString();
    if (attributes.contains(QLatin1String("fontName")))
        m_fontName = attributes.value(QLatin1String("fontName")).toString();
    if (attributes.contains(QLatin1String("alignment")))
        m_alignment = attributes.value(QLatin1String("alignment")).toInt();
    number("x", m_x);
    number("y", m_y);
    number("charHeight", m_charHeight);
    number("charWidthScale", m_charWidthScale);
    number("charSpace", m_charSpace);
}

// The keys are the ones setAttributes reads, so a change to either must be made in both.
QJsonObject KEntityText::extraJson() const
{
    QMutexLocker lock(&m_lock);
    return {{QStringLiteral("text"), m_text},
            {QStringLiteral("fontName"), m_fontName},
            {QStringLiteral("alignment"), m_alignment},
            {QStringLiteral("x"), m_x},
            {QStringLiteral("y"), m_y},
            {QStringLiteral("charHeight"), m_charHeight},
            {QStringLiteral("charWidthScale"), m_charWidthScale},
            {QStringLiteral("charSpace"), m_charSpace}};
}

KEntityList KEntityText::primitives() const
{
    // The lock is released before the fill runs, so code called from there can use the locking
    // getters.
    const KEntityList outlines = ensureOutlines();
    return m_fill.outlinePrimitives(const_cast<KEntityText &>(*this), outlines);
}

void KEntityText::setLayer(unsigned layer)
{
    // The base goes first, so that outlines laid out by the call below already take the new layer;
    // cached ones are updated by the loop.
    KEntity::setLayer(layer);
    for (const KEntityPtr &o : ensureOutlines())
        o->setLayer(layer);
}

KEntityPtr KEntityText::copyWith(double x, double y, double charHeight, double charWidthScale,
                                 double charSpace) const
{
    QSharedPointer<KEntityText> t(
        new KEntityText(text(), fontName(), m_alignment, x, y, charHeight, charWidthScale, charSpace));
    // The constructor has already laid out the outlines, so the layer is set through setLayer to
    // reach them too. The fill settings must be in place before refreshFill computes from them.
    copyAttributesTo(t);
    t->setLayer(unsigned(layer()));
    m_fill.copyTo(t->m_fill);
    t->refreshFill();
    return t;
}

KEntityPtr KEntityText::translated(double dx, double dy) const
{
    return copyWith(m_x + dx, m_y + dy, m_charHeight, m_charWidthScale, m_charSpace);
}

KEntityPtr KEntityText::clone() const
{
    return copyWith(m_x, m_y, m_charHeight, m_charWidthScale, m_charSpace);
}

// Turns the anchor about base and leaves the glyphs upright: an anchor at (10, 0) turned by 90
// degrees about the origin lands at (0, 10).
KEntityPtr KEntityText::rotated(const QPointF &base, double angleDeg) const
{
    const double a = qDegreesToRadians(angleDeg);
    const double dx = m_x - base.x(), dy = m_y - base.y();
    return copyWith(base.x() + dx * std::cos(a) - dy * std::sin(a), base.y() + dx * std::sin(a) + dy * std::cos(a),
                    m_charHeight, m_charWidthScale, m_charSpace);
}

KEntityPtr KEntityText::sheared(const QPointF &base, double shx, double shy) const
{
    // Both offsets use the unsheared anchor: with shx 0.5, an anchor 4 mm above base moves 2 mm in
    // x.
    return copyWith(m_x + shx * (m_y - base.y()), m_y + shy * (m_x - base.x()), m_charHeight, m_charWidthScale,
                    m_charSpace);
}

KEntityPtr KEntityText::scaled(const QPointF &base, double sx, double sy) const
{
    // The character height scales glyphs both ways, so the width factor corrects by ax / ay: sx 3
    // and sy 2 double the height and multiply the width scale by 1.5, giving three times the
    // width. Negative factors mirror the anchor's position but not the glyphs. With sy 0 the
    // division is skipped, and the zero height yields no outlines.
    const double ax = std::fabs(sx), ay = std::fabs(sy);
    const double widthScale = ay > 0 ? m_charWidthScale * ax / ay : m_charWidthScale;
    return copyWith(base.x() + (m_x - base.x()) * sx, base.y() + (m_y - base.y()) * sy, m_charHeight * ay,
                    widthScale, m_charSpace * ax);
}
