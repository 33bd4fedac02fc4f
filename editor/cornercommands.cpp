// Corner treatments picked on the canvas: a fillet or a relief loop at the
// polyline vertex nearest the click.
#include "document/cornertreatment.h"
#include "document/kdocument.h"
#include "document/kentitytree.h"
#include "document/kpolylineentity.h"
#include "editor/craftpicks.h"
#include "editor/editcommand.h"
#include "editor/editrule.h"
#include "editor/kactiondispatch.h"

#include <cmath>
#include <limits>

namespace {

constexpr double CornerPickTolerance = 10; // mm, whatever the zoom
constexpr double ClosingTolerance = 0.001; // mm

using Treatment = bool (*)(KEntityPtr &, int);

// The treatment works on the copy, so when it refuses the corner nothing is pushed and the
// original stays as it was.
void treatCorner(const QPointF &point, Treatment treat, const QString &text)
{
    KEntityPtr found, copy;
    int index = 0;
    if (!nearestPolylineVertex(point, found, copy, index))
        return;
    if (!treat(copy, index))
        return;
    editcommand::push({found}, {copy}, text);
}

bool applyFillet(KEntityPtr &e, int index)
{
    return applyReverseAngle(e, index);
}

bool applyLoop(KEntityPtr &e, int index)
{
    return releaseAngle(e, index);
}

} // namespace

// The outputs count only when this returns true: a polyline whose nearest vertex is 12 mm away
// sets found and index, yet fails the 10 mm limit and leaves copy unset.
bool nearestPolylineVertex(const QPointF &point, KEntityPtr &found, KEntityPtr &copy, int &index)
{
    const QRectF window(point.x() - PickWindow / 2, point.y() - PickWindow / 2, PickWindow, PickWindow);
    double best = std::numeric_limits<double>::max();
    for (const KTreeEntry &hit : KDocument::ins()->query(window)) {
        const auto *polyline = dynamic_cast<const KEntityPolyline *>(hit.second.data());
        if (!polyline)
            continue;
        const QList<KPolylineVertex> vertices = polyline->vertices();
        for (int i = 0; i < vertices.size(); ++i) {
            const double d = std::hypot(vertices[i].x - point.x(), vertices[i].y - point.y());
            // The strict comparison lets the first of equally near vertices win, within a polyline
            // and between polylines.
            if (d < best) {
                best = d;
                found = hit.second;
                index = i;
            }
        }
    }
    // The window query finds polylines, not vertices, so a hit may have its nearest corner far
    // from the click.
    if (!found || best > CornerPickTolerance)
        return false;
    const auto *polyline = static_cast<const KEntityPolyline *>(found.data());
    const QList<KPolylineVertex> v = polyline->vertices();
    // A closed polyline may store its first corner again at the end. If that last vertex lies
    // 0.0005 mm off the first and is nearer the click, the loop picks it, and the index is moved
    // to 0. The list cannot be empty here, since found was set from one of its vertices.
    if (found->isClosed() && index == v.size() - 1
        && std::hypot(v.last().x - v.first().x, v.last().y - v.first().y) <= ClosingTolerance)
        index = 0; // the closing vertex is the first corner
    copy = found->clone();
    return true;
}

void KActionDispatch::handleSetReverseAngle(const QPointF &point)
{
    if (!editrule::allows("倒圆角"))
        return;
    treatCorner(point, applyFillet, QStringLiteral("reverseAngle"));
}

// Does the same as handleSetReverseAngle; only the text given to the edit step differs.
void KActionDispatch::setReverseAngle(const QPointF &point)
{
    if (!editrule::allows("倒圆角"))
        return;
    treatCorner(point, applyFillet, QStringLiteral("setReverseAngle"));
}

// Shares the corner search and its 10 mm limit with the fillet, differing in the treatment applied
// to the copy.
void KActionDispatch::setReleaseAngle(const QPointF &point)
{
    if (!editrule::allows("释放角"))
        return;
    treatCorner(point, applyLoop, QStringLiteral("setReleaseAngle"));
}
