#include "editor/keptframe.h"

#include "document/kentitytree.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Pen width and square caps, px: how far a stroke reaches past its points.
constexpr double StrokeSlackPx = 2;

// Whole device pixels, or nothing: a fraction of a pixel cannot be shifted.
bool wholePixels(double d, int &out)
{
    const double r = std::round(d);
    if (!(std::abs(d - r) <= 1e-6) || std::abs(r) > 1e6)
        return false;
    out = int(r);
    return true;
}

// Moves the content by (dx, dy) device pixels and clears what came into view.
void shiftImage(QImage &image, int dx, int dy)
{
    const int w = image.width(), h = image.height();
    const int bpl = image.bytesPerLine();
    const int depth = 4; // ARGB32 premultiplied
    uchar *bits = image.bits();
    const std::size_t rowBytes = std::size_t(w - std::abs(dx)) * depth;
    const int to = std::max(dx, 0) * depth, from = std::max(-dx, 0) * depth;
    const auto moveRow = [&](int y) {
        uchar *row = bits + std::ptrdiff_t(y) * bpl;
        std::memmove(row + to, bits + std::ptrdiff_t(y - dy) * bpl + from, rowBytes);
        // The columns that came into view.
        std::memset(row + (dx > 0 ? 0 : std::ptrdiff_t(w + dx) * depth), 0,
                    std::size_t(std::abs(dx)) * depth);
    };
    if (dy > 0) {
        for (int y = h - 1; y >= dy; --y)
            moveRow(y);
        for (int y = 0; y < dy; ++y)
            std::memset(bits + std::ptrdiff_t(y) * bpl, 0, std::size_t(bpl));
    } else {
        for (int y = 0; y < h + dy; ++y)
            moveRow(y);
        for (int y = h + dy; y < h; ++y)
            std::memset(bits + std::ptrdiff_t(y) * bpl, 0, std::size_t(bpl));
    }
}

// Keeps the entries of the entities still in view once there are many more.
template<typename Value> void dropLeft(QHash<const KEntity *, Value> &noted, const KTreeEntries &hits)
{
    if (noted.size() <= int(hits.size()) + 1024)
        return;
    QHash<const KEntity *, Value> kept;
    for (const KTreeEntry &hit : hits) {
        const auto it = noted.constFind(hit.second.data());
        if (it != noted.cend())
            kept.insert(it.key(), it.value());
    }
    noted.swap(kept);
}

bool meets(const QRectF &a, const QRectF &b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

} // namespace

bool KSphereGuide::operator==(const KSphereGuide &o) const
{
    return shown == o.shown && centre == o.centre && radius == o.radius && square == o.square &&
        bandShown == o.bandShown && band == o.band;
}

bool KKeptFrame::Key::operator==(const Key &o) const
{
    return pixels == o.pixels && devicePixelRatio == o.devicePixelRatio && renderHints == o.renderHints &&
        factor == o.factor && arrowVisible == o.arrowVisible &&
        notClosedRectVisible == o.notClosedRectVisible && dashSelected == o.dashSelected &&
        notClosedRedVisible == o.notClosedRedVisible && pictureRevision == o.pictureRevision &&
        guide == o.guide;
}

void KKeptFrame::update(const Key &key, const KViewTransform &view, const KTreeEntries &hits,
                        const Render &render)
{
    int dx = 0, dy = 0;
    const QPointF moved = (view.offset - m_offset) * key.devicePixelRatio; // device px
    const bool shift = m_valid && key == m_key && wholePixels(moved.x(), dx) && wholePixels(moved.y(), dy) &&
        std::abs(dx) < m_image.width() && std::abs(dy) < m_image.height() && dashesStayPut(view);
    if (!shift) {
        renderWhole(key, view, hits, render);
        return;
    }
    m_lastUpdate = Update::Shifted;
    m_offset = view.offset;
    if (dx == 0 && dy == 0)
        return;
    shiftImage(m_image, dx, dy);
    const int w = m_image.width(), h = m_image.height();
    // Two strips that do not overlap: the columns, then the rows beside them.
    if (dx != 0)
        renderStrip(QRect(dx > 0 ? 0 : w + dx, 0, std::abs(dx), h), view, hits, render);
    if (dy != 0)
        renderStrip(QRect(dx > 0 ? dx : 0, dy > 0 ? 0 : h + dy, w - std::abs(dx), std::abs(dy)), view, hits,
                    render);
    // Entities that left the view are dropped from the lists now and then.
    dropLeft(m_farReach, hits);
    dropLeft(m_dashed, hits);
}

QRectF KKeptFrame::worldOf(const QRectF &logical, const KViewTransform &view)
{
    return QRectF(view.toWorld(logical.topLeft()), view.toWorld(logical.bottomRight())).normalized();
}

QRectF KKeptFrame::grown(const QRectF &reach, double px) const
{
    const double mm = px / m_key.factor;
    return reach.adjusted(-mm, -mm, mm, mm);
}

bool KKeptFrame::dashesStayPut(const KViewTransform &view) const
{
    if (m_dashed.isEmpty() && m_guideDashes.isEmpty())
        return true;
    const QRectF device(QPointF(0, 0), QSizeF(m_image.size()) / m_key.devicePixelRatio);
    const QRectF before = worldOf(device, KViewTransform {m_key.factor, m_offset});
    const QRectF after = worldOf(device, view);
    const QRectF kept = before.intersected(after);
    // A dashed stroke that lies whole inside both views starts its dashes
    // where it starts; one the old or the new view's edge cuts does not.
    const auto stays = [&](const QRectF &run) {
        const QRectF reach = grown(run, StrokeSlackPx);
        return !meets(reach, kept) || (before.contains(reach) && after.contains(reach));
    };
    for (const QVector<QRectF> &runs : m_dashed)
        if (!std::all_of(runs.begin(), runs.end(), stays))
            return false;
    return std::all_of(m_guideDashes.begin(), m_guideDashes.end(), stays);
}

void KKeptFrame::renderWhole(const Key &key, const KViewTransform &view, const KTreeEntries &hits,
                             const Render &render)
{
    m_lastUpdate = Update::Whole;
    m_valid = false;
    m_farReach.clear();
    m_dashed.clear();
    m_guideDashes.clear();
    if (m_image.size() != key.pixels) {
        m_image = QImage(key.pixels, QImage::Format_ARGB32_Premultiplied);
        if (m_image.isNull())
            return; // no memory for it: nothing is kept, the caller draws nothing of it
    }
    m_image.setDevicePixelRatio(key.devicePixelRatio);
    m_image.fill(Qt::transparent);
    m_key = key;
    m_offset = view.offset;
    {
        QPainter painter(&m_image);
        painter.setRenderHints(QPainter::RenderHints(key.renderHints));
        painter.setTransform(QTransform(view.factor, 0, 0, -view.factor, view.offset.x(), view.offset.y()));
        render(&painter, hits, *this);
    }
    m_valid = true;
}

void KKeptFrame::renderStrip(const QRect &device, const KViewTransform &view, const KTreeEntries &hits,
                             const Render &render)
{
    const qreal ratio = m_key.devicePixelRatio;
    const QRectF logical(device.x() / ratio, device.y() / ratio, device.width() / ratio,
                         device.height() / ratio);
    const QRectF world = worldOf(logical, view);
    KTreeEntries within;
    for (const KTreeEntry &hit : hits)
        if (reachesInto(hit, world))
            within.push_back(hit);
    // Drawn whole on a page of the frame's size and copied: a stroke clipped
    // to the strip would start its dashes and its rounding afresh at the
    // strip's edge, where the whole frame's stroke runs on.
    if (m_scratch.size() != m_image.size())
        m_scratch = QImage(m_image.size(), QImage::Format_ARGB32_Premultiplied);
    if (m_scratch.isNull()) {
        m_valid = false;
        return;
    }
    m_scratch.setDevicePixelRatio(1);
    QPainter clear(&m_scratch);
    clear.setCompositionMode(QPainter::CompositionMode_Source);
    clear.fillRect(device, Qt::transparent);
    clear.end();
    m_scratch.setDevicePixelRatio(ratio);
    {
        QPainter painter(&m_scratch);
        painter.setRenderHints(QPainter::RenderHints(m_key.renderHints));
        painter.setTransform(QTransform(view.factor, 0, 0, -view.factor, view.offset.x(), view.offset.y()));
        render(&painter, within, *this);
    }
    const int depth = 4; // ARGB32 premultiplied
    for (int y = device.top(); y <= device.bottom(); ++y)
        std::memcpy(m_image.scanLine(y) + std::ptrdiff_t(device.left()) * depth,
                    m_scratch.constScanLine(y) + std::ptrdiff_t(device.left()) * depth,
                    std::size_t(device.width()) * depth);
}

bool KKeptFrame::reachesInto(const KTreeEntry &hit, const QRectF &world) const
{
    if (meets(grown(boxRect(hit.first), StripMarginPx), world))
        return true;
    if (m_farReach.isEmpty())
        return false;
    const auto it = m_farReach.constFind(hit.second.data());
    return it != m_farReach.cend() && meets(it.value(), world);
}

void KKeptFrame::noteReach(const KEntity &entity, const QRectF &reach, const QVector<QRectF> &dashes)
{
    if (!dashes.isEmpty())
        m_dashed.insert(&entity, dashes);
    else if (!m_dashed.isEmpty())
        m_dashed.remove(&entity);
    if (reach.isNull())
        return;
    const QRectF drawn = grown(reach, StrokeSlackPx);
    const QRectF allowed = grown(entity.boundingRect(), StripMarginPx);
    const bool far = drawn.left() < allowed.left() || drawn.right() > allowed.right() ||
        drawn.top() < allowed.top() || drawn.bottom() > allowed.bottom();
    if (far)
        m_farReach.insert(&entity, drawn);
    else if (!m_farReach.isEmpty())
        m_farReach.remove(&entity);
}

void KKeptFrame::noteGuideDashes(const QRectF &reach)
{
    if (!m_guideDashes.contains(reach))
        m_guideDashes.append(reach);
}
