// The 2D flight's pure parts: layers, drills and the plan key.

#include "cutting/flight2d.h"

#include "document/explode.h"

#include <QMap>
#include <QSet>

#include <cstring>

namespace flight2d {

QList<KEntityList> groupByLayer(const KEntityList &entities)
{
    // QMap keeps its keys sorted, so values() comes out by ascending layer without a sort.
    QMap<int, KEntityList> byLayer;
    for (const KEntityPtr &e : entities)
        byLayer[e->layer()].append(e);
    return byLayer.values();
}

QList<int> layersWithoutManager(const KEntityList &entities)
{
    QSet<int> layers;
    for (const KEntityPtr &e : entities)
        if (e->layer() >= ManagerCount)
            layers.insert(e->layer());
    // A QSet has no order of its own, hence the sort.
    QList<int> out = layers.values();
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<DrillPolygon> layerDrills(const KEntityList &entities, const std::function<QPointF(const QPointF &)> &map)
{
    std::vector<DrillPolygon> drills;
    for (const KEntityPtr &e : entities) {
        for (const KEntityPtr &primitive : explodeEntity(e, false, false)) {
            // The curve is flattened before mapping, so the tolerance counts in drawing mm, not
            // machine mm.
            DrillPolygon polygon = primitive->toPoints(DrillTolerance);
            for (QPointF &p : polygon)
                p = map(p);
            drills.push_back(std::move(polygon));
        }
    }
    return drills;
}

quint64 hashDrills(const std::vector<DrillPolygon> &drills)
{
    // The FNV offset basis, which is also the result for an empty list.
    quint64 h = 14695981039346656037ull;
    auto mix = [&h](const void *data, size_t size) {
        const auto *bytes = static_cast<const unsigned char *>(data);
        for (size_t i = 0; i < size; ++i) {
            h ^= bytes[i];
            h *= 1099511628211ull;
        }
    };
    for (const DrillPolygon &polygon : drills) {
        // The point count goes in first to mark where polygons end: the same five points split 2
        // and 3 or 3 and 2 would otherwise feed in the same bytes.
        const quint64 count = polygon.size();
        mix(&count, sizeof count);
        for (const QPointF &p : polygon) {
            const double xy[2] = {p.x() + 0.0, p.y() + 0.0}; // -0 + 0 is +0
            mix(xy, sizeof xy);
        }
    }
    return h;
}

} // namespace flight2d
