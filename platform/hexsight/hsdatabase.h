#pragma once

// The data the vision tools share: named views holding images and scenes.
// Tools are bound to a database with SetDatabase(GetHandle(), 0) and find
// their input images and scenes in it by view and image or scene name.
//
// Load reads a model database file written by HSLocator::SaveModelDatabase:
// the database is then named "Model" and holds one view per model, named
// after the model, with the model's picture as image 0 and its outline as
// scene 0.

#include "platform/hexsight/hsview.h"

#include <memory>
#include <string>
#include <vector>

class HSDatabase;
using HSDatabaseHandle = HSDatabase*;

class HSDatabase
{
public:
    HSDatabase();
    ~HSDatabase();
    HSDatabase(const HSDatabase&) = delete;
    HSDatabase& operator=(const HSDatabase&) = delete;

    HSDatabaseHandle GetHandle();

    const std::string& GetName() const;
    void SetName(const std::string& name);

    // Adding a name that exists returns the existing one.
    HSView* AddView(const std::string& name);
    HSView* GetView(int index) const; // null when out of range
    HSView* GetView(const std::string& name) const; // null when missing
    int GetViewIndex(const std::string& name) const; // -1 when missing
    int GetViewCount() const;
    void Clear();

    // The image or scene of a view, null when either is missing.
    HSImage* FindImage(const std::string& view, const std::string& image) const;
    HSScene* FindScene(const std::string& view, const std::string& scene) const;

    // A file that cannot be read or is not a model database leaves the
    // database as it was and returns false; GetLastError says why.
    bool Load(const std::string& path);
    const std::string& GetLastError() const;

private:
    std::string m_name;
    std::vector<std::unique_ptr<HSView>> m_views;
    std::string m_lastError;
};
