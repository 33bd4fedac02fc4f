#pragma once

// Division of a drawing into rectangular blocks of a scanner's working field,
// each processed on its own: a uniform grid, a grid of given boundary lines,
// or one block per entity. Entities that fit in a block are assigned whole;
// the others are flattened and cut at the block edges, each inside piece
// reaching into the neighbouring block by the overlap. Rectangles are Qt's:
// top is the smaller y. Lengths in mm.

#include "document/kentity.h"

#include <QRectF>
#include <QSharedPointer>
#include <QVector>

struct SplitBlockSettings
{
    double blockWidth = 0;
    double blockHeight = 0;
    double marginBottom = 0; // added past the entities' box toward larger y
    double marginTop = 0; // toward smaller y
    double marginLeft = 0;
    double marginRight = 0;
    bool centred = false; // the grid centred on the area
    double overlap = 0; // how far cut pieces reach into the neighbouring block
    double tolerantY = 0; // how far an entity may stick out of a block in y and still belong to it
    double tolerantX = 0;
    bool sortByLayer = false; // each block's content regrouped per layer and chained

    SplitBlockSettings(double width, double height, double overlapLength)
        : blockWidth(width)
        , blockHeight(height)
        , overlap(overlapLength)
    { }
};

struct SplitBlockCell
{
    double blockWidth = 0;
    double blockHeight = 0;
    double centreX = 0;
    double centreY = 0;
    qint32 row = 0; // from 1
    qint32 column = 0; // from 1
    KEntityPtr outline; // closed rectangle polyline
    KEntityList entities;
    qint32 reserved1 = 0;
    qint32 reserved2 = 0;

    QRectF rect() const
    {
        return QRectF(centreX - blockWidth / 2, centreY - blockHeight / 2, blockWidth, blockHeight);
    }
};
using SplitBlockCellPtr = QSharedPointer<SplitBlockCell>;

struct SplitBlockGrid
{
    double blockWidth = 0;
    double blockHeight = 0;
    qint32 rows = 0;
    qint32 columns = 0;
    QList<SplitBlockCellPtr> cells; // row by row
};

// The most blocks a grid may have; more is refused rather than exhausting memory.
constexpr qint64 MaxGridBlocks = 1000000;

// A uniform grid over the entities' box grown by the margins. Entities on
// layer 0 take no part. False, with an empty grid, when a block size is not
// above 0 or the grid would exceed MaxGridBlocks.
bool splitBlocksByGrid(const SplitBlockSettings &settings, SplitBlockGrid &grid, const KEntityList &entities,
                       double flattenTolerance, double splitTolerance);
// The blocks between consecutive boundaries (either order). False, with an
// empty grid, for fewer than two boundaries in x or y, a boundary that is not
// finite, too many blocks, or entities reaching past the outer boundaries.
bool splitBlocksByLines(const SplitBlockSettings &settings, SplitBlockGrid &grid, const KEntityList &entities,
                        QVector<double> xBoundaries, QVector<double> yBoundaries, double flattenTolerance,
                        double splitTolerance);
// One block of the settings' size centred on each entity's box, holding a clone of it.
bool splitBlocksPerEntity(const SplitBlockSettings &settings, SplitBlockGrid &grid,
                          const KEntityList &entities);

// The steps of the grid splits, for their tests.
void blockOutline(SplitBlockCell &cell);
// Moves the pending entities that belong to the block whole into it (as clones).
void assignWholeEntities(const SplitBlockSettings &settings, SplitBlockCell &cell, KEntityList &pending);
// Each entity exploded and every primitive flattened to a polyline on its layer.
KEntityList entitiesToPolylines(const KEntityList &entities, double tolerance);
// The pieces cut at every block in grid order; what no block takes stays in pieces.
void splitPiecesIntoBlocks(const SplitBlockSettings &settings, SplitBlockGrid &grid, KEntityList &pieces,
                           double tolerance);
// Each block's content: other kinds first in their order, then the polylines
// of each layer in layer order, chained.
void sortBlocksByLayer(SplitBlockGrid &grid, double tolerance);
