#pragma once

// The numbers painted on the vision marks: one counter per mark group
// (group ids 0 .. 199), counting up in the order the marks are given.

#include "document/kentity.h"

#include <QVector>

constexpr int MarkGroupCount = 200;

// The number of each mark, same order. A mark whose group id lies outside
// 0 .. 199 has no counter: it gets 0 and no counter is touched.
QVector<int> markNumbers(const KEntityList &marks);
