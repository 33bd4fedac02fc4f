#pragma once

// Scanner correction tables in the "T:D2" text form: a header
// "T:D2,1,C,R,x0,y0,ex,ey", then "[X]" with R lines of C integers and "[Y]"
// with R more. They are kept, not applied.

#include <string>
#include <vector>

namespace mccsim {

struct CorTable
{
    int columns = 0, rows = 0;
    long long x0 = 0, y0 = 0, extentX = 0, extentY = 0; // counts
    std::vector<long long> dx, dy; // counts, row by row
};

bool parseCorTable(const std::string &content, CorTable &out, std::string &error);

} // namespace mccsim
