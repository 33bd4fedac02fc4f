#include "vision/hexsight/klinefinderhs.h"

#include "vision/kvisionview.h"

// The locator and the line finder of the engine; they join with the engine.
struct KLineFinderHS::Engine
{
};

KLineFinderHS *KLineFinderHS::ins()
{
    static KLineFinderHS instance;
    return &instance;
}

KLineFinderHS::KLineFinderHS()
    : m_engine(std::make_unique<Engine>())
{
}

KLineFinderHS::~KLineFinderHS() = default;

bool KLineFinderHS::applyParameters()
{
    KVisionView *view = KVisionView::ins();
    const int level = view->subSampleLevel();
    const float deviation = view->maxAngleDeviation();
    return level >= 1 && level <= 8 && deviation >= 1 && deviation <= 20;
}

void KLineFinderHS::setTool(double x, double y, float width, float height, float rotation)
{
    settingsstore::Lock lock(m_mutex);
    m_tool = Tool{x, y, width, height, rotation};
}

KLineFinderHS::Tool KLineFinderHS::tool() const
{
    settingsstore::Lock lock(m_mutex);
    return m_tool;
}

void KLineFinderHS::find(const QString &modelPath, const QImage &, double, double, double,
                         std::vector<double> &result)
{
    if (modelPath.isEmpty())
        return;
    settingsstore::Lock lock(m_mutex);
    result.resize(100, 0.0);
}
