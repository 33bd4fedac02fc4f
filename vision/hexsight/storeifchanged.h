#pragma once

// The write rule of the tool windows' properties: store and signal only
// when the value differs.
template<typename O, typename V> void storeIfChanged(O *object, V &stored, const V &value, void (O::*signal)())
{
    if (stored == value)
        return;
    stored = value;
    (object->*signal)();
}
