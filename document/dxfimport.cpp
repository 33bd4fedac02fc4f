/*
 * Turns the callbacks of the DXF library into entities. Each add method checks its numbers,
 * settles angles and mirroring, and hands the result to place(), which files it under the block
 * being defined or under its layer. Polylines and splines arrive in parts, are gathered in members
 * and are built at endEntity(). An insert outside a block is expanded at once, recursively, each
 * entity being transformed on its way out. finish() then empties the layer lists into one list and
 * reports what was left out; it must run after the reading is done. The two read functions at the
 * end drive all this and turn exceptions into false.
 */
#include "document/dxfimport.h"

#include "document/karcentity.h"
#include "document/kcircleentity.h"
#include "document/kellipseentity.h"
#include "document/klineentity.h"
#include "document/kpointentity.h"
#include "document/dxfgroups.h"
#include "document/ksplineentity.h"
#include "geometry/pointmath.h"
#include "platform/tinyspline/tinyspline.h"

#include <dxflib/dl_dxf.h>

#include <QFile>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double Coincident = 1e-6; // mm
constexpr double Identity = 1e-6; // scale and angle differences taken as none

// NaN compares false with everything, so without this test a broken coordinate would pass the
// coincidence checks below as a valid line.
bool finite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Polyline flags of the DXF reference.
constexpr int PolylineClosed = 1;
constexpr int PolygonMesh = 16;
constexpr int PolyfaceMesh = 64;

} // namespace

KDxfImport::KDxfImport() = default;

// The arbitrary-axis rule for the extrusion (0, 0, -1): the entity's own x
// axis is the drawing's -x.
bool KDxfImport::mirroredExtrusion()
{
    // Only the sign of z counts: a tilted direction such as (0.6, 0, -0.8) is taken as mirrored as
    // well.
    const double *n = getExtrusion()->getDirection();
    return n[2] < 0;
}

void KDxfImport::addBlock(const DL_BlockData &data)
{
    // A block name defined a second time replaces the first definition, but inserts already
    // expanded keep the old content. A base point that is not finite leaves the base at (0, 0).
    m_currentBlock = data.name;
    Block &block = m_blocks[data.name];
    block = Block();
    if (finite({data.bpx, data.bpy}))
        block.base = QPointF(data.bpx, data.bpy);
}

void KDxfImport::endBlock()
{
    // The empty name is what place() and addInsert() read as being outside any block.
    m_currentBlock.clear();
}

// One allocation for the entity and its count.
template<class T, class... Args> void KDxfImport::addImported(Args &&...args)
{
    place(QSharedPointer<T>::create(std::forward<Args>(args)...), attributes.getLayer());
}

void KDxfImport::place(KEntityPtr entity, const std::string &layer)
{
    // Items of a block are not counted against MaxEntities here; they are counted when the block
    // is placed, once per placement.
    if (!m_currentBlock.empty()) {
        m_blocks[m_currentBlock].items.push_back({std::move(entity), Insert()});
        return;
    }
    if (m_made >= MaxEntities) {
        m_capped = true;
        return;
    }
    ++m_made;
    // try_emplace leaves an existing list alone, so coming back to an earlier layer goes on
    // appending to it. The two pointers hold until finish() clears the map.
    if (!m_lastLayer || *m_lastLayer != layer) {
        const auto at = m_layerEntities.try_emplace(layer).first;
        m_lastLayer = &at->first;
        m_lastLayerEntities = &at->second;
    }
    m_lastLayerEntities->push_back(std::move(entity));
}

void KDxfImport::addPoint(const DL_PointData &d)
{
    if (finite({d.x, d.y}))
        addImported<KEntityPoint>(d.x, d.y);
}

void KDxfImport::addLine(const DL_LineData &d)
{
    if (!finite({d.x1, d.y1, d.x2, d.y2}))
        return;
    // Both differences must be small. A line that runs along Z alone shrinks to a point once Z is
    // dropped, and is left out here.
    if (std::fabs(d.x1 - d.x2) < Coincident && std::fabs(d.y1 - d.y2) < Coincident)
        return;
    addImported<KEntityLine>(d.x1, d.y1, d.x2, d.y2);
}

void KDxfImport::addArc(const DL_ArcData &d)
{
    if (!finite({d.cx, d.cy, d.radius, d.angle1, d.angle2}))
        return;
    double a1 = d.angle1;
    // The sweep has to grow from a1 to angle2: an arc from 350 to 10 degrees becomes -10 to 10, a
    // sweep of 20. Equal angles stay as they are.
    if (a1 > d.angle2)
        a1 -= 360;
    // Mirroring x turns an angle a into 180 - a: an arc from 0 to 90 degrees becomes one from 180
    // down to 90, about a centre at -cx.
    if (mirroredExtrusion()) {
        // Counter-clockwise in its own plane, clockwise in the drawing.
        addImported<KEntityArc>(-d.cx, d.cy, d.radius, M_PI - a1 * DegToRad, M_PI - d.angle2 * DegToRad);
        return;
    }
    addImported<KEntityArc>(d.cx, d.cy, d.radius, a1 * DegToRad, d.angle2 * DegToRad);
}

void KDxfImport::addCircle(const DL_CircleData &d)
{
    if (!finite({d.cx, d.cy, d.radius}))
        return;
    const bool mirrored = mirroredExtrusion();
    addImported<KEntityCircle>(mirrored ? -d.cx : d.cx, d.cy, d.radius, M_PI / 4, mirrored);
}

void KDxfImport::addEllipse(const DL_EllipseData &d)
{
    if (!finite({d.cx, d.cy, d.mx, d.my, d.ratio, d.angle1, d.angle2}))
        return;
    // As for arcs, but in radians: 6.0 to 1.0 becomes about -0.283 to 1.0. A full ellipse from 0
    // to 2 pi is not touched.
    double s = d.angle1;
    if (s > d.angle2)
        s -= 2 * M_PI;
    // cos(-t) is cos t and sin(-t) is -sin t, so negating both parameters flips the minor axis and
    // leaves the major one alone.
    if (mirroredExtrusion()) {
        // Centre and axis are drawing coordinates; the minor axis, and so
        // the parameter, runs the other way.
        addImported<KEntityEllipse>(d.cx, d.cy, d.mx, d.my, d.ratio, -s, -d.angle2);
        return;
    }
    addImported<KEntityEllipse>(d.cx, d.cy, d.mx, d.my, d.ratio, s, d.angle2);
}

void KDxfImport::addPolyline(const DL_PolylineData &d)
{
    m_vertices.clear();
    m_closed = (d.flags & PolylineClosed) != 0;
    // A mesh still gathers its vertices through addVertex(); completePolyline() throws them away.
    // Either flag is enough, so 65 (64 + 1) is skipped though it is also closed.
    m_polylineSkipped = (d.flags & (PolygonMesh | PolyfaceMesh)) != 0;
    // The vertices of an old-style polyline are entities of their own, with
    // their own attributes; the polyline's hold for all of them.
    m_polylineMirrored = mirroredExtrusion();
    m_polylineLayer = attributes.getLayer();
}

void KDxfImport::addVertex(const DL_VertexData &d)
{
    if (!finite({d.x, d.y}))
        return;
    // A bulge that is not finite makes the segment straight but keeps the corner. Mirroring swaps
    // left and right turns, hence the changed sign below.
    const double bulge = std::isfinite(d.bulge) ? d.bulge : 0.0;
    if (m_polylineMirrored)
        m_vertices.append({-d.x, d.y, -bulge});
    else
        m_vertices.append({d.x, d.y, bulge});
}

void KDxfImport::addSpline(const DL_SplineData &d)
{
    clearSpline();
    // The cut is made while the degree is still unsigned, so that a huge value cannot turn
    // negative as an int. completeSpline() refuses 1000 like any degree other than 2 and 3.
    m_degree = int(std::min(d.degree, 1000u));
    m_closed = (d.flags & 1) != 0;
    // Fit points are not used: a spline that has nothing else is left out.
    if (d.nFit > 0 && (d.nKnots == 0 || d.nControl == 0))
        ++m_fitPointSplines;
}

void KDxfImport::addControlPoint(const DL_ControlPointData &d)
{
    // Point and weight are added together, so the two lists stay equally long.
    if (m_controlPoints.size() <= MaxSplineKnots) {
        m_controlPoints.append(QPointF(d.x, d.y));
        m_weights.append(d.w);
    }
}

void KDxfImport::addKnot(const DL_KnotData &d)
{
    // One past the limit is kept, so that completion can tell it was passed.
    if (m_knots.size() <= MaxSplineKnots)
        m_knots.append(d.k);
}

void KDxfImport::endEntity()
{
    // Both steps do nothing when their lists are empty. A spline without knots is not built; its
    // control points stay until the next addSpline() clears them.
    completePolyline();
    if (!m_knots.isEmpty())
        completeSpline();
}

void KDxfImport::completePolyline()
{
    if (m_vertices.size() > 1 && !m_polylineSkipped) {
        // Closing repeats the first vertex: three vertices become four, and the closing segment
        // takes the bulge of the third.
        if (m_closed)
            m_vertices.append(m_vertices.first());
        // Only an open polyline can have two vertices here, as a closed one has at least three by
        // now.
        const bool degenerate = m_vertices.size() == 2 &&
            std::fabs(m_vertices[0].x - m_vertices[1].x) < Coincident &&
            std::fabs(m_vertices[0].y - m_vertices[1].y) < Coincident;
        // Placed with the layer saved by addPolyline(); addImported() would read the attributes of
        // whatever entity came last.
        if (!degenerate)
            place(KEntityPtr(new KEntityPolyline(m_vertices)), m_polylineLayer);
    }
    // Also drops single vertices and those of a skipped mesh, so that none leak into the next
    // path.
    m_vertices.clear();
}

void KDxfImport::clearSpline()
{
    m_controlPoints.clear();
    m_weights.clear();
    m_knots.clear();
}

void KDxfImport::completeSpline()
{
    // addKnot() stops at one past the limit, so the size reported here is 100001 however many
    // knots the file holds.
    if (m_knots.size() > MaxSplineKnots) {
        qWarning().noquote() << "knots over size " << m_knots.size();
        clearSpline();
        return;
    }
    if (m_degree != 2 && m_degree != 3) {
        clearSpline();
        return;
    }
    tinyspline::BSpline spline;
    spline.degree = m_degree;
    spline.knots.assign(m_knots.begin(), m_knots.end());
    for (const QPointF &p : qAsConst(m_controlPoints))
        spline.points.push_back({p.x(), p.y()});
    spline.weights.assign(m_weights.begin(), m_weights.end());
    // Weights that are all equal give the curve of no weights.
    const bool rational = tinyspline::isRational(spline);
    if (!rational)
        spline.weights.clear();
    std::vector<tinyspline::Point> p;
    const tinyspline::Status status = rational ? tinyspline::toCubics(spline, RationalTolerance, p)
                                               : tinyspline::toBeziers(spline, p);
    // The data is already copied into spline. Clearing before the status is looked at covers every
    // return below; knots left behind would make the next endEntity() build the spline again.
    clearSpline();
    if (status != tinyspline::Status::Ok) {
        qWarning().noquote() << QStringLiteral("DXF样条数据不一致，已跳过：") +
                tinyspline::statusText(status);
        return;
    }
    if (p.empty())
        return;
    const std::size_t n = p.size();
    QPainterPath path;
    path.moveTo(p[0].x, p[0].y);
    // Each cubic piece is four points, its first being the end of the piece before. Eight points
    // give two curves, ending at p[3] and p[7]. A rational spline of degree 2 comes as cubics too.
    if (m_degree == 3 || rational) {
        for (std::size_t i = 3; i < n; i += 4)
            path.cubicTo(p[i - 2].x, p[i - 2].y, p[i - 1].x, p[i - 1].y, p[i].x, p[i].y);
    } else {
        // Quadratic pieces are three points each: six points give curves ending at p[2] and p[5].
        for (std::size_t i = 2; i < n; i += 3)
            path.quadTo(p[i - 1].x, p[i - 1].y, p[i].x, p[i].y);
    }
    // moveTo() alone is one element, so a path without any curve makes no entity.
    if (path.elementCount() > 1)
        addImported<KEntitySpline>(path);
}

void KDxfImport::addInsert(const DL_InsertData &d)
{
    // A scale of 0 would flatten the block onto a line or a point.
    if (!finite({d.ipx, d.ipy, d.sx, d.sy, d.angle, d.colSp, d.rowSp}) || d.sx == 0 || d.sy == 0)
        return;
    Insert insert;
    insert.name = d.name;
    insert.at = QPointF(d.ipx, d.ipy);
    insert.sx = d.sx;
    insert.sy = d.sy;
    insert.angle = d.angle;
    insert.cols = d.cols;
    insert.rows = d.rows;
    insert.colSpacing = d.colSp;
    insert.rowSpacing = d.rowSp;
    insert.mirrored = mirroredExtrusion();
    if (!m_currentBlock.empty()) {
        // Resolved when the block it is part of is placed, so that blocks
        // defined later in the file are found too.
        m_blocks[m_currentBlock].items.push_back({KEntityPtr(), insert});
        return;
    }
    // The whole block lands on the layer of the insert, because place() does not keep the layers
    // of entities inside blocks.
    const std::string layer = attributes.getLayer();
    m_expanding.clear();
    expand(insert, 1, [&](const KEntityPtr &e) { place(e, layer); });
}

KEntityPtr KDxfImport::transformed(const KEntityPtr &entity, const Insert &insert, const QPointF &base,
                                   const QPointF &cell) const
{
    KEntityPtr e = entity;
    bool copied = false;
    // Notes that e is no longer the block's own entity. Otherwise it must be cloned at the end,
    // since finish() writes a layer and a cut order into each entity.
    auto step = [&](KEntityPtr next) {
        e = next;
        copied = true;
    };
    // The order of the steps matters. With base (10, 0), scale 2, angle 90 and insertion point
    // (100, 50), the point (12, 0) goes to (2, 0), (4, 0), (0, 4) and then (100, 54).
    if (std::fabs(base.x()) >= Identity || std::fabs(base.y()) >= Identity)
        step(e->translated(-base.x(), -base.y()));
    if (std::fabs(insert.sx - 1) >= Identity || std::fabs(insert.sy - 1) >= Identity)
        step(e->scaled(QPointF(0, 0), insert.sx, insert.sy));
    if (std::fabs(insert.angle) >= Identity)
        step(e->rotated(QPointF(0, 0), insert.angle));
    // An array runs along the block's turned axes, as CAD programs draw it.
    const double a = insert.angle * DegToRad;
    // The spacing is turned but not scaled: at 90 degrees a cell of (10, 0) moves the copy by (0,
    // 10).
    const QPointF offset = insert.at +
        QPointF(cell.x() * std::cos(a) - cell.y() * std::sin(a),
                cell.x() * std::sin(a) + cell.y() * std::cos(a));
    if (std::fabs(offset.x()) >= Identity || std::fabs(offset.y()) >= Identity)
        step(e->translated(offset.x(), offset.y()));
    // Comes last because the insertion point and angle are given in the frame of the extrusion:
    // (100, 54) ends at (-100, 54).
    if (insert.mirrored)
        step(e->scaled(QPointF(0, 0), -1, 1));
    // Every placement is an entity of its own, also without a transform.
    return copied ? e : e->clone();
}

// Nested blocks get placeHere as their sink, so an entity takes the transform of the innermost
// insert first and of the outermost last, before the sink from addInsert() places it.
void KDxfImport::expand(const Insert &insert, int depth, const Sink &sink)
{
    // An insert of an unknown block places nothing and is not counted as refused.
    const auto found = m_blocks.find(insert.name);
    if (found == m_blocks.end())
        return;
    // A block is refused only inside itself, directly or through others. The same block twice side
    // by side is fine, as its name is popped in between.
    if (depth > MaxBlockDepth ||
        std::find(m_expanding.begin(), m_expanding.end(), insert.name) != m_expanding.end()) {
        ++m_refusedInserts;
        return;
    }
    m_expanding.push_back(insert.name);
    // The reference stays good during the recursion: outside a block definition, place() adds to
    // the layer lists and not to m_blocks.
    const Block &block = found->second;
    const int rows = std::max(insert.rows, 1);
    const int cols = std::max(insert.cols, 1);
    // A column count below 1 with more than one row places nothing.
    const bool none = insert.cols < 1 && insert.rows > 1;
    for (int i = 0; i < rows && !none; ++i) {
        for (int j = 0; j < cols; ++j) {
            // Cells count as work even when the block is empty, so a huge array of nothing ends
            // too. A limit once reached stays reached, so each outer call also returns at its next
            // cell.
            if (++m_work > MaxPlacementWork || m_made >= MaxEntities) {
                m_capped = true;
                m_expanding.pop_back();
                return;
            }
            const QPointF cell(j * insert.colSpacing, i * insert.rowSpacing);
            const Sink placeHere = [&](const KEntityPtr &e) {
                // Counted at each level: an entity three blocks deep costs three.
                ++m_work;
                sink(transformed(e, insert, block.base, cell));
            };
            for (const BlockItem &item : block.items) {
                if (m_capped)
                    break;
                if (item.entity)
                    placeHere(item.entity);
                else
                    expand(item.insert, depth + 1, placeHere);
            }
        }
    }
    m_expanding.pop_back();
}

KEntityList KDxfImport::finish(const std::function<int(const QString &)> &layerIndex)
{
    KEntityList out;
    int order = 1;
    int onLayerZero = 0;
    for (auto &[name, entities] : m_layerEntities) {
        // Asked once per layer, in the byte order of the names, so a function that numbers by
        // first call numbers the layers in that order.
        const int index = layerIndex(QString::fromUtf8(name.data(), int(name.size())));
        for (const KEntityPtr &e : qAsConst(entities)) {
            e->setLayer(unsigned(index));
            e->cutOrder = order++;
        }
        if (index == 0)
            onLayerZero += int(entities.size());
        // The first layer's block becomes the list (a drawing on one layer
        // is never copied); the others move onto its end, each freed as it goes.
        if (out.isEmpty()) {
            out = std::move(entities);
            out.reserve(int(m_made));
        } else {
            for (KEntityPtr &e : entities)
                out.append(std::move(e));
        }
        entities = KEntityList();
    }
    // The cached pointers lead into the map's nodes and must go with them, or the next place()
    // would read a freed name.
    m_layerEntities.clear();
    m_lastLayer = nullptr;
    m_lastLayerEntities = nullptr;
    if (m_refusedInserts > 0)
        qWarning().noquote() << QStringLiteral("DXF块引用自身或嵌套过深，已忽略%1处").arg(m_refusedInserts);
    if (m_capped)
        qWarning().noquote() << QStringLiteral("DXF图元过多，只导入了前%1个").arg(m_made);
    if (onLayerZero > 0)
        qWarning().noquote() << QStringLiteral("DXF图层超过16个：%1个图元放在图层0，不切割").arg(onLayerZero);
    if (m_fitPointSplines > 0)
        qWarning().noquote() << QStringLiteral("有 %1 条仅由拟合点定义的样条未导入").arg(m_fitPointSplines);
    return out;
}

int KDxfLayerNumbering::operator()(const QString &name)
{
    const int at = m_names.indexOf(name);
    if (at >= 0)
        return at + 1;
    // Names past the limit are not stored, so they get 0 each time they are asked for.
    if (m_names.size() >= MaxNamed)
        return 0;
    m_names.append(name);
    return m_names.size();
}

namespace {

// The library throws where it gives up on a file.
template<typename Feed> bool readGuarded(Feed feed)
{
    // Entities gathered before an exception stay in the receiver, so false does not mean that it
    // is empty.
    try {
        DL_Dxf reader;
        return feed(reader);
    } catch (const std::exception &e) {
        qWarning("DXF reader gave up: %s", e.what());
        return false;
    }
}

} // namespace

bool readDxfBytes(const QByteArray &bytes, KDxfImport &receiver)
{
    return readGuarded([&](DL_Dxf &reader) {
        dxfgroups::feed(bytes, reader, receiver);
        return true;
    });
}

bool readDxfFile(const QString &path, KDxfImport &receiver)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A piece at a time: a large drawing is never held whole beside the
    // entities made of it.
    return readGuarded([&](DL_Dxf &reader) {
        return dxfgroups::feedPieces(file, reader, receiver) && file.error() == QFileDevice::NoError;
    });
}
