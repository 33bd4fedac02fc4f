/*
 * note() adds to one process-wide atomic count unless its own thread has a PaintingScope alive; a
 * depth, not a flag, lets scopes nest.
 */
#include "document/picturerevision.h"

#include <atomic>

namespace {

std::atomic<quint64> changes {0};
thread_local int paintingScopes = 0;

} // namespace

quint64 picturerevision::current()
{
    return changes.load();
}

void picturerevision::note()
{
    if (paintingScopes == 0)
        changes.fetch_add(1);
}

picturerevision::PaintingScope::PaintingScope()
{
    ++paintingScopes;
}

picturerevision::PaintingScope::~PaintingScope()
{
    --paintingScopes;
}
