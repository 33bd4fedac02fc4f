/*
 * Keeps views in the order they were added and finds them by a linear search on the name. Image
 * and scene lookups go through the view and pass a missing one on as null. Loading replaces all
 * views with one per model name.
 */
#include "platform/hexsight/hsdatabase.h"

#include "platform/hexsight/hsengine.h"

HSDatabase::HSDatabase() = default;
HSDatabase::~HSDatabase() = default;

HSDatabaseHandle HSDatabase::GetHandle() { return this; }

const std::string& HSDatabase::GetName() const { return m_name; }
void HSDatabase::SetName(const std::string& name) { m_name = name; }

HSView* HSDatabase::AddView(const std::string& name)
{
    if (HSView* existing = GetView(name))
        return existing;
    // Each view has its own allocation, so pointers handed out survive the vector's growth, but
    // not Clear or a successful Load.
    m_views.push_back(std::make_unique<HSView>(name));
    return m_views.back().get();
}

HSView* HSDatabase::GetView(int index) const
{
    return index >= 0 && index < GetViewCount() ? m_views[index].get() : nullptr;
}

// A missing name gives -1, which the index lookup turns into null.
HSView* HSDatabase::GetView(const std::string& name) const { return GetView(GetViewIndex(name)); }

int HSDatabase::GetViewIndex(const std::string& name) const
{
    for (size_t i = 0; i < m_views.size(); ++i)
        if (m_views[i]->GetName() == name)
            return static_cast<int>(i);
    return -1;
}

int HSDatabase::GetViewCount() const { return static_cast<int>(m_views.size()); }
void HSDatabase::Clear() { m_views.clear(); }

HSImage* HSDatabase::FindImage(const std::string& view, const std::string& image) const
{
    HSView* v = GetView(view);
    return v ? v->GetImage(image) : nullptr;
}

HSScene* HSDatabase::FindScene(const std::string& view, const std::string& scene) const
{
    HSView* v = GetView(view);
    return v ? v->GetScene(scene) : nullptr;
}

bool HSDatabase::Load(const std::string& path)
{
    // Read aside first, so a failed read leaves the views untouched.
    std::vector<std::unique_ptr<HSModel>> models;
    if (!hsengine::readModelDatabase(path, models, m_lastError))
        return false;
    m_views.clear();
    m_name = "Model";
    for (const auto& model : models) {
        // Models with the same name share one view.
        HSView* view = AddView(model->GetName());
        *view->AddImage("Model") = *model->GetImage();
        HSScene* outline = view->AddScene("Outline");
        outline->SetEdges(model->GetSceneOutline()->Edgels(), model->GetSceneOutline()->EdgePaths());
    }
    m_lastError.clear();
    return true;
}

const std::string& HSDatabase::GetLastError() const { return m_lastError; }
