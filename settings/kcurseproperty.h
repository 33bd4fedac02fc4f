#pragma once

// The write rule of the curve editor's properties: store and notify only on a
// real change. A NaN double never equals itself and so always notifies; points
// compare fuzzily (QPointF's ==). No lock: only the GUI thread writes them.
#define KCURSE_PROPERTY_SETTER(Class, Type, name)                                                            \
    void Class::set_##name(Type value)                                                                       \
    {                                                                                                        \
        if (m_##name == value)                                                                               \
            return;                                                                                          \
        m_##name = value;                                                                                    \
        emit name##Changed();                                                                                \
    }
