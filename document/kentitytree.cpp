/*
 * Converts between Qt rectangles, entity boxes and the tree's boxes, and runs window queries on
 * the spatial index. Callers build a window with treeBox() and pass it to a query, which returns
 * either copied entries or pointers into the tree.
 */
#include "document/kentitytree.h"

#include <boost/iterator/function_output_iterator.hpp>

#include <iterator>

namespace bgi = boost::geometry::index;

KTreeBox treeBox(double xmin, double ymin, double xmax, double ymax)
{
    return KTreeBox(KTreePoint(xmin, ymin), KTreePoint(xmax, ymax));
}

KTreeBox treeBox(const QRectF &rect)
{
    // A rectangle with negative width would give a box whose minimum exceeds its maximum.
    // normalized() turns x 10, width -4 into 6 to 10.
    const QRectF r = rect.normalized();
    return treeBox(r.left(), r.top(), r.right(), r.bottom());
}

KTreeBox entityTreeBox(const KEntity &entity)
{
    return treeBox(entity.xmin, entity.ymin, entity.xmax, entity.ymax);
}

QRectF boxRect(const KTreeBox &box)
{
    return QRectF(QPointF(box.min_corner().x(), box.min_corner().y()),
                  QPointF(box.max_corner().x(), box.max_corner().y()));
}

KTreeEntries queryIntersects(const KEntityTree &tree, const KTreeBox &window)
{
    KTreeEntries out;
    tree.query(bgi::intersects(window), std::back_inserter(out));
    return out;
}

void queryIntersects(const KEntityTree &tree, const KTreeBox &window, std::vector<const KTreeEntry *> &out)
{
    // clear() keeps the capacity, so a vector reused across queries seldom reallocates.
    out.clear();
    tree.query(bgi::intersects(window),
               boost::make_function_output_iterator([&out](const KTreeEntry &entry) { out.push_back(&entry); }));
}

KTreeEntries queryCoveredBy(const KEntityTree &tree, const KTreeBox &window)
{
    KTreeEntries out;
    tree.query(bgi::covered_by(window), std::back_inserter(out));
    return out;
}

KEntityList treeEntities(const KEntityTree &tree)
{
    KEntityList out;
    out.reserve(int(tree.size()));
    for (auto it = tree.begin(); it != tree.end(); ++it)
        out.append(it->second);
    return out;
}
