#pragma once

// A named view of a database: its images and scenes, each named, kept in the
// order they were added. Pointers handed out stay valid until the view is
// cleared or its database loads another file.

#include "platform/hexsight/hsimage.h"
#include "platform/hexsight/hsscene.h"

#include <memory>
#include <string>
#include <vector>

class HSView
{
public:
    explicit HSView(const std::string& name = std::string());

    const std::string& GetName() const;

    // Adding a name that exists returns the existing one.
    HSImage* AddImage(const std::string& name);
    HSImage* GetImage(int index) const; // null when out of range
    HSImage* GetImage(const std::string& name) const; // null when missing
    int GetImageIndex(const std::string& name) const; // -1 when missing
    int GetImageCount() const;

    HSScene* AddScene(const std::string& name);
    HSScene* GetScene(int index) const;
    HSScene* GetScene(const std::string& name) const;
    int GetSceneIndex(const std::string& name) const;
    int GetSceneCount() const;

    void Clear();

private:
    std::string m_name;
    std::vector<std::unique_ptr<HSImage>> m_images;
    std::vector<std::unique_ptr<HSScene>> m_scenes;
};
