#pragma once

// A scene of the vision library: what a tool leaves in a database view for
// the next tool or for display. A model's outline scene holds its edge
// paths; a locator's instance scene holds the poses of the instances found.

#include <string>
#include <vector>

// One edge point: position in image pixels (world = image pixels here),
// gradient direction in degrees (counter-clockwise on screen from +x,
// pointing from dark to light) and gradient magnitude.
struct HSEdgel
{
    double x = 0;
    double y = 0;
    double direction = 0; // degrees
    double magnitude = 0;
};

// A connected run of edgels, [first, last] into the scene's edgel list.
struct HSEdgePath
{
    int first = 0;
    int last = -1;
    double perimeter = 0; // pixels along the path
    bool closed = false;
};

// Pose of an instance of a model: where the model's origin lies in the
// image, its rotation (degrees, counter-clockwise on screen) and scale.
struct HSInstancePose
{
    double x = 0;
    double y = 0;
    double rotation = 0; // degrees
    double scale = 1;
    double matchQuality = 0; // 0..1
    double fitQuality = 0; // 0..1, from the mean distance of the matched edge points
    int modelIndex = 0;
};

class HSScene
{
public:
    explicit HSScene(const std::string& name = std::string());

    const std::string& GetName() const;
    void SetName(const std::string& name);

    int GetEdgePathCount() const;
    int GetEdgePathFirstEdgelIndex(int path) const;
    int GetEdgePathLastEdgelIndex(int path) const;
    double GetEdgePathPerimeter(int path) const;
    int GetEdgelCount() const;
    double GetEdgelWorldX(int edgel) const;
    double GetEdgelWorldY(int edgel) const;
    double GetEdgelImageX(int edgel) const;
    double GetEdgelImageY(int edgel) const;
    double GetEdgelDirection(int edgel) const; // degrees
    double GetEdgelMagnitude(int edgel) const;

    int GetInstanceCount() const;
    HSInstancePose GetInstance(int index) const; // a default pose when out of range

    // Filled by the tools.
    void Clear();
    void SetEdges(const std::vector<HSEdgel>& edgels, const std::vector<HSEdgePath>& paths);
    const std::vector<HSEdgel>& Edgels() const;
    const std::vector<HSEdgePath>& EdgePaths() const;
    void SetInstances(const std::vector<HSInstancePose>& instances);

private:
    std::string m_name;
    std::vector<HSEdgel> m_edgels;
    std::vector<HSEdgePath> m_paths;
    std::vector<HSInstancePose> m_instances;
};
