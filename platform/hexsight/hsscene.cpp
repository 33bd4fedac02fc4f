/*
 * Stores the edge points, edge paths and instance poses that one tool leaves for the next. The
 * tools replace whole lists through the setters, and readers go by index or take the full vectors.
 * Edges and instances are set separately, so replacing one leaves the other as it was.
 */
#include "platform/hexsight/hsscene.h"

HSScene::HSScene(const std::string& name) : m_name(name) {}

const std::string& HSScene::GetName() const { return m_name; }
void HSScene::SetName(const std::string& name) { m_name = name; }

static bool inRange(int i, size_t n) { return i >= 0 && static_cast<size_t>(i) < n; }

int HSScene::GetEdgePathCount() const { return static_cast<int>(m_paths.size()); }
int HSScene::GetEdgePathFirstEdgelIndex(int path) const { return inRange(path, m_paths.size()) ? m_paths[path].first : 0; }
// A missing path reads as first 0 and last -1, so a loop from first to last runs zero times.
int HSScene::GetEdgePathLastEdgelIndex(int path) const { return inRange(path, m_paths.size()) ? m_paths[path].last : -1; }
double HSScene::GetEdgePathPerimeter(int path) const { return inRange(path, m_paths.size()) ? m_paths[path].perimeter : 0; }
int HSScene::GetEdgelCount() const { return static_cast<int>(m_edgels.size()); }
double HSScene::GetEdgelWorldX(int edgel) const { return inRange(edgel, m_edgels.size()) ? m_edgels[edgel].x : 0; }
double HSScene::GetEdgelWorldY(int edgel) const { return inRange(edgel, m_edgels.size()) ? m_edgels[edgel].y : 0; }
double HSScene::GetEdgelImageX(int edgel) const { return GetEdgelWorldX(edgel); }
double HSScene::GetEdgelImageY(int edgel) const { return GetEdgelWorldY(edgel); }
double HSScene::GetEdgelDirection(int edgel) const { return inRange(edgel, m_edgels.size()) ? m_edgels[edgel].direction : 0; }
double HSScene::GetEdgelMagnitude(int edgel) const { return inRange(edgel, m_edgels.size()) ? m_edgels[edgel].magnitude : 0; }

int HSScene::GetInstanceCount() const { return static_cast<int>(m_instances.size()); }
HSInstancePose HSScene::GetInstance(int index) const
{
    return inRange(index, m_instances.size()) ? m_instances[index] : HSInstancePose();
}

// The name survives, as it identifies the scene and not its content.
void HSScene::Clear()
{
    m_edgels.clear();
    m_paths.clear();
    m_instances.clear();
}

// The paths index into the edgels passed with them, so both must be given together; the indices
// are not checked here.
void HSScene::SetEdges(const std::vector<HSEdgel>& edgels, const std::vector<HSEdgePath>& paths)
{
    m_edgels = edgels;
    m_paths = paths;
}

const std::vector<HSEdgel>& HSScene::Edgels() const { return m_edgels; }
const std::vector<HSEdgePath>& HSScene::EdgePaths() const { return m_paths; }
void HSScene::SetInstances(const std::vector<HSInstancePose>& instances) { m_instances = instances; }
