#pragma once

#include "drilllist.h"

#include <string>
#include <vector>

namespace NS_ORV_OTV2 {

// Drill files: lines "G00X..Y.." start a drill, "G01X..Y.." add a straight
// segment, "G02"/"G03" with X, Y, I, J a clockwise or counter-clockwise arc,
// I and J being the centre relative to the arc's start. Words are modal.

// Parses drill text up to its end or its first zero byte. A segment line
// before any G00 refuses the whole text: an entry on the stack, result 0 and
// nothing in drills.
int ParseDrillText(const char *data, size_t size, std::vector<shared_ptr<CDrill>> &drills,
                   CErrInfoStack &errors);

// Appends the drills of the file to the list; 0 and the list unchanged when the
// file cannot be read or is refused.
int ReadDrillFile(const char *path, CDrillList &list, CErrInfoStack &errors);

// The drills of the list in the order they were added; drills of fewer than
// two points are left out. False, with an entry on the stack, for a list that
// holds an empty drill or path point.
bool DrillListText(const CDrillList &list, std::string &text, CErrInfoStack &errors);

// Writes the list as a drill file; the file appears whole or not at all.
int WriteDrillFile(const char *path, const CDrillList &list, CErrInfoStack &errors);

} // namespace NS_ORV_OTV2
