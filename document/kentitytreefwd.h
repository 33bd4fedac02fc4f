#pragma once

// The names of the spatial index without its definition, for headers that
// only pass trees and entries along: the R-tree is heavy to parse, and most
// units that include the document never look inside it. Units that build,
// query or walk a tree include kentitytree.h.

#include <vector>

class KEntityTree;
struct KTreeEntry;
using KTreeEntries = std::vector<KTreeEntry>;
