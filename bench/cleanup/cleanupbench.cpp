// A timed tool: the clean-up of loose linework at about 10^4 and 10^5 pieces,
// each step beside GEOS doing the same job, with time, time per piece and
// result counts:
// - a grid of squares drawn as separate lines, every tenth line twice:
//   dropDuplicates, then mergePieces on what it left, against GEOS's line
//   merge of the de-duplicated lines (one ring per square expected);
// - an n x m grid of crossing lines: splitAtIntersections against GEOS's
//   noding; both must give n(m + 1) + m(n + 1) pieces.
// Aim: equal counts, time per piece flat from 10^4 to 10^5, within 3x of GEOS.

#include "document/klineentity.h"
#include "document/polylinemerge.h"
#include "document/shapecleanup.h"

#include <QCoreApplication>

#include <geos_c.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Segment
{
    double x1, y1, x2, y2;
};

// side x side squares of 10 mm on a 15 mm pitch, four lines each; every tenth
// line drawn twice.
std::vector<Segment> squareLines(int side)
{
    std::vector<Segment> out;
    int n = 0;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const double x = 15.0 * i, y = 15.0 * j;
            const Segment sides[] = {{x, y, x + 10, y}, {x + 10, y, x + 10, y + 10}, {x + 10, y + 10, x, y + 10},
                                     {x, y + 10, x, y}};
            for (const Segment &s : sides) {
                out.push_back(s);
                if (++n % 10 == 0)
                    out.push_back(s);
            }
        }
    return out;
}

// n horizontal lines crossing m vertical ones, each reaching 5 mm past the last crossing.
std::vector<Segment> crossingGrid(int n, int m)
{
    std::vector<Segment> out;
    const double w = 10.0 * (m - 1), h = 10.0 * (n - 1);
    for (int i = 0; i < n; ++i)
        out.push_back({-5, 10.0 * i, w + 5, 10.0 * i});
    for (int j = 0; j < m; ++j)
        out.push_back({10.0 * j, -5, 10.0 * j, h + 5});
    return out;
}

KEntityList entities(const std::vector<Segment> &segments)
{
    KEntityList out;
    out.reserve(int(segments.size()));
    for (const Segment &s : segments)
        out << KEntityPtr(new KEntityLine(s.x1, s.y1, s.x2, s.y2));
    return out;
}

std::vector<Segment> segmentsOf(const KEntityList &lines)
{
    std::vector<Segment> out;
    for (const KEntityPtr &e : lines) {
        const QList<double> p = e->params();
        if (e->type() == KEntity::LineType)
            out.push_back({p[0], p[1], p[2], p[3]});
    }
    return out;
}

GEOSGeometry *multiLine(GEOSContextHandle_t h, const std::vector<Segment> &segments)
{
    std::vector<GEOSGeometry *> lines;
    lines.reserve(segments.size());
    for (const Segment &s : segments) {
        GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, 2, 2);
        GEOSCoordSeq_setXY_r(h, seq, 0, s.x1, s.y1);
        GEOSCoordSeq_setXY_r(h, seq, 1, s.x2, s.y2);
        lines.push_back(GEOSGeom_createLineString_r(h, seq));
    }
    return GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(), unsigned(lines.size()));
}

void row(const char *what, std::size_t pieces, double seconds, long long count, double geosSeconds, long long geosCount)
{
    std::printf("%-34s %8zu pieces  %8.3f s %7.2f us/piece  -> %8lld   GEOS %8.3f s -> %8lld   time ratio %.2f%s\n",
                what, pieces, seconds, 1e6 * seconds / double(pieces), count, geosSeconds, geosCount,
                seconds / geosSeconds, count == geosCount ? "" : "   COUNTS DIFFER");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    GEOSContextHandle_t h = GEOS_init_r();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {}); // the counts go to the log

    for (int side : {48, 150}) { // about 10^4 and 10^5 lines
        const std::vector<Segment> segments = squareLines(side);
        const KEntityList lines = entities(segments);
        auto t0 = Clock::now();
        const KEntityList unique = dropDuplicates(lines, 0.01, 1);
        const double dropTime = since(t0);
        t0 = Clock::now();
        const KEntityList merged = mergePieces(unique, 0.01, 1);
        const double mergeTime = since(t0);

        const std::vector<Segment> uniqueSegments = segmentsOf(unique);
        GEOSGeometry *input = multiLine(h, uniqueSegments);
        t0 = Clock::now();
        GEOSGeometry *geosMerged = GEOSLineMerge_r(h, input);
        const double geosMergeTime = since(t0);
        // GEOS's own removal of repeated lines: the union of the raw lines.
        GEOSGeometry *raw = multiLine(h, segments);
        t0 = Clock::now();
        GEOSGeometry *geosUnion = GEOSUnaryUnion_r(h, raw);
        const double geosUnionTime = since(t0);
        row("dropDuplicates (GEOS unary union)", segments.size(), dropTime, unique.size(), geosUnionTime,
            GEOSGetNumGeometries_r(h, geosUnion));
        row("mergePieces (GEOS line merge)", uniqueSegments.size(), mergeTime, merged.size(), geosMergeTime,
            GEOSGetNumGeometries_r(h, geosMerged));
        GEOSGeom_destroy_r(h, input);
        GEOSGeom_destroy_r(h, geosMerged);
        GEOSGeom_destroy_r(h, raw);
        GEOSGeom_destroy_r(h, geosUnion);
    }

    for (int n : {70, 224}) { // about 10^4 and 10^5 pieces
        const std::vector<Segment> segments = crossingGrid(n, n);
        const KEntityList lines = entities(segments);
        auto t0 = Clock::now();
        const KEntityList pieces = splitAtIntersections(lines, 0.01);
        const double splitTime = since(t0);
        GEOSGeometry *input = multiLine(h, segments);
        t0 = Clock::now();
        GEOSGeometry *noded = GEOSNode_r(h, input);
        const double nodeTime = since(t0);
        const long long expected = (long long)n * (n + 1) * 2;
        std::printf("crossing grid %d x %d: %lld pieces expected\n", n, n, expected);
        row("splitAtIntersections (GEOS node)", std::size_t(expected), splitTime, pieces.size(), nodeTime,
            GEOSGetNumGeometries_r(h, noded));
        GEOSGeom_destroy_r(h, input);
        GEOSGeom_destroy_r(h, noded);
    }
    GEOS_finish_r(h);
    return 0;
}
