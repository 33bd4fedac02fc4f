#pragma once

#include <QString>

// Files of the source tree that tests read (drawings, golden transcripts,
// tables). The tree's folder is compiled into sourcetree.cpp alone, so that
// no other unit's compile command holds a path of this machine and a clone
// in another folder still finds them in the compiler cache.

// <source tree>/<relative>
QString sourceTreePath(const QString &relative);
// <source tree>/testdata/<relative>
QString testDataPath(const QString &relative);
