#pragma once

// Outcome of an offset of a bulge polyline or of a set of loops. Any status
// but Ok comes with an empty result.

enum class KOffsetStatus {
    Ok = 0,
    TooFewVertices, // fewer than 2 distinct vertices
    NonFiniteValue, // NaN or infinite coordinate, bulge or distance
    SelfIntersecting, // a closed source crosses or touches itself
    Consumed, // nothing of the shape is left at that distance
    NotClosed, // a loop of a loop set is open
    WrongOrientation, // an outer loop runs clockwise or an island counter-clockwise
    IslandOutside, // an island lies outside every outer loop or crosses one
    Unstitched, // the pieces of a closed offset did not close into loops
    OffDistance, // a point of the result is not at the offset distance
};

// Text for the log, one line.
const char *offsetStatusMessage(KOffsetStatus status);
