#pragma once

// The receiver of the DXF reader: curves (points, lines, arcs, circles,
// ellipses, polylines, splines) and the blocks placed by INSERT become
// entities, collected by DXF layer name. Everything else in the file is
// passed over. Nothing reaches the document until the whole file is read.
//
// DXF coordinates are drawing millimetres; Z is dropped. Entities drawn
// with the extrusion direction -Z lie mirrored in x in the drawing plane,
// where CAD programs draw them.

#include "document/kentity.h"
#include "document/kpolylineentity.h"

#include <dxflib/dl_creationadapter.h>

#include <QPointF>
#include <QString>
#include <QVector>

#include <functional>
#include <map>
#include <string>
#include <vector>

class KDxfImport : public DL_CreationAdapter
{
public:
    static constexpr int MaxBlockDepth = 32; // blocks inside blocks
    static constexpr qint64 MaxEntities = 2'000'000; // entities one import makes
    static constexpr qint64 MaxPlacementWork = 50'000'000; // array cells and transforms
    static constexpr int MaxSplineKnots = 100000;
    // How far the Bezier pieces of a rational spline may lie from it, mm.
    static constexpr double RationalTolerance = 0.001;

    KDxfImport();

    void addBlock(const DL_BlockData &data) override;
    void endBlock() override;
    void addPoint(const DL_PointData &data) override;
    void addLine(const DL_LineData &data) override;
    void addArc(const DL_ArcData &data) override;
    void addCircle(const DL_CircleData &data) override;
    void addEllipse(const DL_EllipseData &data) override;
    void addPolyline(const DL_PolylineData &data) override;
    void addVertex(const DL_VertexData &data) override;
    void addSpline(const DL_SplineData &data) override;
    void addControlPoint(const DL_ControlPointData &data) override;
    void addKnot(const DL_KnotData &data) override;
    void addInsert(const DL_InsertData &data) override;
    void endEntity() override;

    // The entities of the file, by DXF layer name (UTF-8, byte order).
    const std::map<std::string, KEntityList> &layerEntities() const { return m_layerEntities; }
    qint64 entityCount() const { return m_made; }

    // Moves the entities out in the order of the layer names, then of the
    // file: each gets the layer that layerIndex gives its DXF layer name and
    // the cut orders 1, 2, 3 ... Tells the operator when entities land on
    // layer 0, which is not cut.
    KEntityList finish(const std::function<int(const QString &)> &layerIndex);

private:
    struct Insert
    {
        std::string name;
        QPointF at; // mm, in the frame of the insert's extrusion
        double sx = 1;
        double sy = 1;
        double angle = 0; // degrees, counter-clockwise
        int cols = 1;
        int rows = 1;
        double colSpacing = 0; // mm
        double rowSpacing = 0; // mm
        bool mirrored = false; // extrusion -Z
    };
    // One item of a block definition: an entity in block coordinates, or a
    // block placed inside it, resolved when the outer block is placed.
    struct BlockItem
    {
        KEntityPtr entity;
        Insert insert;
    };
    struct Block
    {
        QPointF base; // mm
        std::vector<BlockItem> items;
    };
    using Sink = std::function<void(const KEntityPtr &)>;

    bool mirroredExtrusion();
    template<class T, class... Args> void addImported(Args &&...args);
    void place(KEntityPtr entity, const std::string &layer);
    void expand(const Insert &insert, int depth, const Sink &sink);
    KEntityPtr transformed(const KEntityPtr &entity, const Insert &insert, const QPointF &base,
                           const QPointF &cell) const;
    void completePolyline();
    void completeSpline();
    void clearSpline();

    std::string m_currentBlock;
    std::map<std::string, Block> m_blocks;
    std::map<std::string, KEntityList> m_layerEntities;
    // The list of the layer placed on last: most drawings run on one layer
    // for many entities (map nodes stay where they are).
    const std::string *m_lastLayer = nullptr;
    KEntityList *m_lastLayerEntities = nullptr;
    QList<KPolylineVertex> m_vertices;
    bool m_closed = false;
    bool m_polylineMirrored = false;
    bool m_polylineSkipped = false; // meshes: their vertices are not a path
    std::string m_polylineLayer;
    int m_degree = 0;
    QVector<QPointF> m_controlPoints;
    QVector<double> m_weights; // one per control point
    QVector<double> m_knots;
    int m_fitPointSplines = 0; // splines given by fit points only, left out

    std::vector<std::string> m_expanding; // blocks being placed, outermost first
    qint64 m_made = 0;
    qint64 m_work = 0;
    int m_refusedInserts = 0; // self-inserting or too deep
    bool m_capped = false;
};

// Reads a DXF file into entities, nothing in the document changed. False
// when the file cannot be read or the reader gave up. The counts a file
// declares are held to what it holds (see dxfgroups.h), so that a few bytes
// cannot make the reader size its buffers for billions of items.
bool readDxfFile(const QString &path, KDxfImport &receiver);
bool readDxfBytes(const QByteArray &bytes, KDxfImport &receiver);

// The DXF layer mapping of the document: the first MaxNamed distinct names
// asked for get 1 .. 16 in that order, every further name 0.
class KDxfLayerNumbering
{
public:
    static constexpr int MaxNamed = 16;
    int operator()(const QString &name);

private:
    QStringList m_names;
};
