#pragma once

#include <array>

// The flying-scan bridge: one manager per layer index 0 to 11. Least form:
// the drilling library's runs join with the 2D flight job; until then pause,
// resume and stop are logged and have nothing to act on.
class CTolvaneMgr
{
public:
    void pause();
    void resume();
    // way 1 stops at once.
    void stop(int way);
};

class UseCTolvaneMgr
{
public:
    static constexpr int Managers = 12;
    static UseCTolvaneMgr *ins();
    // The manager of layer index 0 .. 11; out-of-range indexes give manager 0.
    CTolvaneMgr &manager(int layer);

private:
    UseCTolvaneMgr() = default;
    std::array<CTolvaneMgr, Managers> m_managers;
};
