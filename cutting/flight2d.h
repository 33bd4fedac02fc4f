#pragma once

// The 2D flight (galvo flying drilling): the flying-scan library plans per
// layer how the drills are shared between the moving platform and the
// scanner, then drives the card itself on its manager's worker. Here: the
// grouping by layer, the drills as handed over, the key that tells whether
// the last plan still holds, and the face of one layer's manager that the
// cutting thread drives (the bridge's manager, or a test double).

#include "document/kentity.h"

#include <QByteArray>
#include <QList>
#include <QPointF>

#include <functional>
#include <vector>

namespace flight2d {

// The bridge has managers for layers 0 .. 11 only.
constexpr int ManagerCount = 12;
// Chord tolerance of the drills' polygons, mm.
constexpr double DrillTolerance = 0.001;

// The entities by layer, ascending; the order within a layer is kept.
QList<KEntityList> groupByLayer(const KEntityList &entities);

// The layers (ascending, each once) of the entities that have no manager.
QList<int> layersWithoutManager(const KEntityList &entities);

// One drill: the polygon of one primitive, machine mm.
using DrillPolygon = std::vector<QPointF>;

// Every primitive of the entities as one polygon at DrillTolerance, in
// order, each point passed through map (drawing mm to machine mm).
std::vector<DrillPolygon> layerDrills(const KEntityList &entities, const std::function<QPointF(const QPointF &)> &map);

// 64-bit FNV-1a over the coordinates' bytes, polygon by polygon (a -0 is
// taken as 0, so the same point always hashes the same).
quint64 hashDrills(const std::vector<DrillPolygon> &drills);

// What a layer's plan was made from. Equal keys: the plan still holds.
struct LayerPlanKey
{
    int layer = 0;
    int cutNumber = 0; // drills per primitive (mM_allCutNumb)
    int drillCount = 0; // drills handed over: primitives times cutNumber
    quint64 pointHash = 0; // hashDrills of the polygons handed over
    QByteArray parameters; // the bytes of the layer's three parameter blocks

    bool operator==(const LayerPlanKey &o) const
    {
        return layer == o.layer && cutNumber == o.cutNumber && drillCount == o.drillCount &&
            pointHash == o.pointHash && parameters == o.parameters;
    }
    bool operator!=(const LayerPlanKey &o) const { return !(*this == o); }
};
using PlanKey = QList<LayerPlanKey>;

// One layer's manager as the cutting thread drives it.
class FlightManager
{
public:
    virtual ~FlightManager() = default;
    virtual void clearDrills() = 0;
    virtual void addDrill(const DrillPolygon &polygon) = 0;
    // Fresh parameter blocks of layer filled from the settings; kept for
    // setInitPara. Returns their bytes.
    virtual QByteArray fillParameters(int layer) = 0;
    // The blocks of the last fillParameters to the library.
    virtual void setInitPara() = 0;
    // Starts the worker: mode 0 plans, 1 flies. False when it did not start.
    virtual bool startFly(int mode) = 0;
    virtual bool running() const = 0;
    // way 1: at once.
    virtual void stop(int way) = 0;
    virtual void setScannerOffset1(double x, double y) = 0;
};

// The manager of a layer; null outside 0 .. 11 (and wherever none exists).
using ManagerLookup = std::function<FlightManager *(int layer)>;

// The flying-scan bridge's manager of layer behind this face (flight2dbridge.cpp);
// null outside 0 .. 11 and while the bridge is down. Only the cutting thread flies.
FlightManager *bridgeManager(int layer);

} // namespace flight2d
