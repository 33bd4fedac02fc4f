#pragma once

#include <stdexcept>

namespace NS_ORV_OTV2 {

// The library's own reference-counted pointer. Host and library both compile
// this code, so drills can be built by one side and released by the other.
// Every pointer owns a control record, even an empty one; the count is a
// plain int: all pointers to one object are used by one thread at a time.
template<class T> class shared_ptr
{
public:
    shared_ptr()
        : m_ctl(new Control {nullptr, 1})
    { }
    explicit shared_ptr(T *object)
        : m_ctl(new Control {object, 1})
    { }
    shared_ptr(const shared_ptr &other)
        : m_ctl(other.m_ctl)
    {
        ++m_ctl->count;
    }
    ~shared_ptr() { release(); }

    shared_ptr &operator=(const shared_ptr &other)
    {
        if (m_ctl != other.m_ctl) {
            release();
            m_ctl = other.m_ctl;
            ++m_ctl->count;
        }
        return *this;
    }

    void reset()
    {
        release();
        m_ctl = new Control {nullptr, 1};
    }
    void reset(T *object)
    {
        release();
        m_ctl = new Control {object, 1};
    }

    T *get() const { return m_ctl->object; }
    int use_count() const { return m_ctl->count; }
    explicit operator bool() const { return m_ctl->object != nullptr; }

    T *operator->() const { return checked(); }
    T &operator*() const { return *checked(); }

private:
    struct Control
    {
        T *object;
        int count;
    };

    T *checked() const
    {
        if (!m_ctl->object)
            throw std::runtime_error("null pointer dereferenced");
        return m_ctl->object;
    }
    void release()
    {
        if (--m_ctl->count == 0) {
            delete m_ctl->object;
            delete m_ctl;
        }
        m_ctl = nullptr;
    }

    Control *m_ctl;
};

} // namespace NS_ORV_OTV2
