#pragma once

// What the flying-cut layouts share: the fly-cut group itself, the split of a
// chain at long jumps, and the refusal of a tolerance that would stall a sweep.

#include "document/kentity.h"

#include <QList>
#include <QString>

#include <functional>

using KEntityChains = QList<KEntityList>;

// A new group of members (shared, not copied) with the fly-cut bit and kind.
KEntityPtr makeFlyCutGroup(const KEntityList &members, KEntity::FlyCutKind kind);

// The chain cut before entry j + 1 wherever breakAfter(j) holds.
KEntityChains splitChainWhere(const KEntityList &chain, const std::function<bool(int)> &breakAfter);
// The chain cut between two neighbours wherever the jump from the end of the
// first to the start of the second is longer than limit (mm).
KEntityChains splitChainBySpacing(const KEntityList &chain, double limit);
KEntityChains splitChainsBySpacing(const KEntityChains &chains, double limit);

// Shows text on the canvas's information line.
void showFlyCutRefusal(const QString &text);
