#pragma once

#include <functional>
#include <vector>

// What every test's end puts back before the shared pool is waited for: a
// service's task that lasts until its state is ended (a warning still shown)
// would otherwise wait for the next test to end it, and act in that test.
namespace testend {

inline std::vector<std::function<void()>> &hooks()
{
    static std::vector<std::function<void()>> list;
    return list;
}

} // namespace testend
