/*
 * Turns the text of a correction table into a CorTable. parseCorTable splits the content into
 * trimmed lines, checks the header and the line layout, then fills dx and dy row by row through
 * integers, which reads one comma-separated line. The first problem ends the parse with false and
 * a message in error. By then out may already be overwritten, so its contents count only after
 * true.
 */
#include "simcortable.h"
#include "simtext.h"

#include <sstream>

namespace mccsim {

namespace {

bool integers(const std::string &text, std::vector<long long> &out)
{
    size_t p = 0;
    while (p <= text.size()) {
        const bool negative = p < text.size() && text[p] == '-';
        size_t q = negative ? p + 1 : p;
        long long v = 0;
        if (!readInt(text, q, v))
            return false;
        out.push_back(negative ? -v : v);
        if (q == text.size())
            return true;
        if (text[q] != ',')
            return false;
        p = q + 1;
    }
    return false;
}

} // namespace

bool parseCorTable(const std::string &content, CorTable &out, std::string &error)
{
    std::istringstream in(content);
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l))
        lines.push_back(trimmed(l));
    // Blank lines at the end would upset the exact line count checked below.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    std::vector<long long> head;
    if (lines.empty() || lines[0].rfind("T:D2,", 0) != 0 || !integers(lines[0].substr(5), head) ||
        head.size() != 7) {
        error = "header \"T:D2,1,C,R,x0,y0,ex,ey\" expected";
        return false;
    }
    out = CorTable();
    out.columns = static_cast<int>(head[1]);
    out.rows = static_cast<int>(head[2]);
    out.x0 = head[3];
    out.y0 = head[4];
    out.extentX = head[5];
    out.extentY = head[6];
    if (head[0] != 1 || out.columns < 1 || out.rows < 1) {
        error = "bad grid size";
        return false;
    }
    const size_t r = static_cast<size_t>(out.rows);
    if (lines.size() != 3 + 2 * r || lines[1] != "[X]" || lines[2 + r] != "[Y]") {
        error = "expected [X] and [Y] with " + std::to_string(r) + " lines each";
        return false;
    }
    for (int part = 0; part < 2; ++part) {
        std::vector<long long> &values = part == 0 ? out.dx : out.dy;
        for (size_t i = 0; i < r; ++i) {
            const std::string &row = lines[2 + part * (r + 1) + i];
            std::vector<long long> v;
            if (!integers(row, v) || v.size() != static_cast<size_t>(out.columns)) {
                error = "row \"" + row + "\" must hold " + std::to_string(out.columns) + " integers";
                return false;
            }
            values.insert(values.end(), v.begin(), v.end());
        }
    }
    return true;
}

} // namespace mccsim
