// The 2D flight's managers by default: the flying-scan bridge's, behind the
// face the cutting thread drives (tests put stand-ins in their place).

#include "cutting/flight2d.h"

#include "motion/ctolvanemgr.h"
#include "motion/usectolvanemgr.h"

#include <array>
#include <memory>

namespace {

template<class Block> void appendBytes(QByteArray &bytes, const Block &block)
{
    bytes.append(reinterpret_cast<const char *>(&block), int(sizeof block));
}

class BridgeManager : public flight2d::FlightManager
{
public:
    explicit BridgeManager(CTolvaneMgr *manager)
        : m_manager(manager)
    {
    }
    CTolvaneMgr *manager() const { return m_manager; }

    void clearDrills() override { m_manager->clearDrills(); }
    void addDrill(const flight2d::DrillPolygon &polygon) override
    {
        auto *drill = new NS_ORV_OTV2::CDrill;
        for (const QPointF &p : polygon)
            drill->AddElem(p.x(), p.y(), 0, 0, 0);
        m_manager->addDrill(drill);
    }
    QByteArray fillParameters(int layer) override
    {
        // Fresh blocks each time: the library's defaults, then the layer's settings.
        m_skarvel = NS_ORV_OTV2::TSkarvelPara();
        m_skarvel.Init();
        m_layers = NS_ORV_OTV2::TLayersPara();
        m_device = NS_ORV_OTV2::TDevicePara();
        UseCTolvaneMgr::ins()->set2DSkarvelPara(m_skarvel, m_layers, m_device, layer);
        QByteArray bytes;
        appendBytes(bytes, m_skarvel);
        appendBytes(bytes, m_layers);
        appendBytes(bytes, m_device);
        return bytes;
    }
    void setInitPara() override { m_manager->setInitPara(m_skarvel, m_layers, m_device); }
    bool startFly(int mode) override { return m_manager->startFly(mode) != 0; }
    bool running() const override { return m_manager->isRunning(); }
    void stop(int way) override { m_manager->stop(way); }
    void setScannerOffset1(double x, double y) override { m_manager->setScannerOffset1(x, y); }

private:
    CTolvaneMgr *m_manager;
    NS_ORV_OTV2::TSkarvelPara m_skarvel;
    NS_ORV_OTV2::TLayersPara m_layers;
    NS_ORV_OTV2::TDevicePara m_device;
};

} // namespace

flight2d::FlightManager *flight2d::bridgeManager(int layer)
{
    // The cutting thread alone flies; one face per bridge manager, made again
    // when the bridge was built anew.
    static std::array<std::unique_ptr<BridgeManager>, flight2d::ManagerCount> faces;
    CTolvaneMgr *manager = UseCTolvaneMgr::ins()->manager(layer);
    if (!manager)
        return nullptr;
    std::unique_ptr<BridgeManager> &face = faces[size_t(layer)];
    if (!face || face->manager() != manager)
        face = std::make_unique<BridgeManager>(manager);
    return face.get();
}
