/*
 * Keeps two lists of named objects, images and scenes, that are searched from front to back. A
 * lookup by name runs in two steps: indexOf turns the name into a position, and at turns the
 * position into a pointer, with -1 for a missing name becoming null on the way. The lists hold
 * owning pointers, so a growing list moves only those and the objects stay at their addresses.
 */
#include "platform/hexsight/hsview.h"

HSView::HSView(const std::string& name) : m_name(name) {}

const std::string& HSView::GetName() const { return m_name; }

template <class T>
static int indexOf(const std::vector<std::unique_ptr<T>>& list, const std::string& name)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->GetName() == name)
            return static_cast<int>(i);
    return -1;
}

template <class T>
static T* at(const std::vector<std::unique_ptr<T>>& list, int index)
{
    // Takes any int, so callers can pass an index from outside or indexOf's -1 unchecked.
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[index].get() : nullptr;
}

HSImage* HSView::AddImage(const std::string& name)
{
    // Looking first keeps names unique within the list.
    if (HSImage* existing = GetImage(name))
        return existing;
    m_images.push_back(std::make_unique<HSImage>(name));
    return m_images.back().get();
}

HSImage* HSView::GetImage(int index) const { return at(m_images, index); }
HSImage* HSView::GetImage(const std::string& name) const { return at(m_images, indexOf(m_images, name)); }
int HSView::GetImageIndex(const std::string& name) const { return indexOf(m_images, name); }
int HSView::GetImageCount() const { return static_cast<int>(m_images.size()); }

HSScene* HSView::AddScene(const std::string& name)
{
    if (HSScene* existing = GetScene(name))
        return existing;
    m_scenes.push_back(std::make_unique<HSScene>(name));
    return m_scenes.back().get();
}

HSScene* HSView::GetScene(int index) const { return at(m_scenes, index); }
HSScene* HSView::GetScene(const std::string& name) const { return at(m_scenes, indexOf(m_scenes, name)); }
int HSView::GetSceneIndex(const std::string& name) const { return indexOf(m_scenes, name); }
int HSView::GetSceneCount() const { return static_cast<int>(m_scenes.size()); }

void HSView::Clear()
{
    m_images.clear();
    m_scenes.clear();
}
