#pragma once

// Every per-layer list holds exactly this many entries, entry n for layer n;
// readers index their copies by layer number without a length check.
constexpr int LAYER_COUNT = 17;

// Whether layer numbers one of those entries.
inline bool validLayer(int layer)
{
    return layer >= 0 && layer < LAYER_COUNT;
}
