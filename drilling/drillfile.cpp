/*
 * Converts between drill lists and their text form, in both directions. Reading loads the whole
 * file into memory, parses it into a separate vector and only then hands the drills to the list;
 * writing builds the whole text before the file is opened. The text has arc centres relative to
 * the arc's start while the path points hold absolute ones, so each direction needs the point
 * before the arc. Failures are reported through the error stack and a zero or false result.
 */
#include "drillfile.h"

#include "numtext.h"
#include "stdfile.h"

#include <cstdio>
#include <cstring>

namespace NS_ORV_OTV2 {

namespace {

constexpr const char *kReadPlace = "Tolvane::AddDrillsFromFile";
constexpr const char *kWritePlace = "Tolvane::SaveDrillsToFile";

// The word's number: the first upper-case letter anywhere on the line, else
// the first lower-case one. The value stays as it was without either.
void findWord(const std::string &line, char letter, float &value)
{
    size_t at = line.find(letter);
    if (at == std::string::npos)
        at = line.find(char(letter - 'A' + 'a'));
    if (at == std::string::npos)
        return;
    ParseFloatC(line.data() + at + 1, line.data() + line.size(), value);
}

// The command number of a line that begins with G0 and a digit 0 ... 3; -1 for
// every other line.
long commandOf(const std::string &line)
{
    if (line.size() < 3 || line[0] != 'G' || line[1] != '0' || line[2] < '0' || line[2] > '3')
        return -1;
    // Reads all the digits, so that G012 gives 12, which the parser skips, and is not taken for
    // G01. The limit of 1000 keeps a long row of digits from overflowing.
    long number = 0;
    for (size_t i = 2; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        number = number * 10 + (line[i] - '0');
        if (number > 1000)
            return -1;
    }
    return number;
}

void appendPoint(std::string &text, const char *code, float x, float y)
{
    text += code;
    text += 'X';
    text += FormatFixed3(x);
    text += 'Y';
    text += FormatFixed3(y);
}

} // namespace

int ParseDrillText(const char *data, size_t size, std::vector<shared_ptr<CDrill>> &drills,
                   CErrInfoStack &errors)
{
    // Finished drills collect here and reach the caller's vector after the last line, so a refusal
    // midway needs no undoing.
    std::vector<shared_ptr<CDrill>> read;
    shared_ptr<CDrill> current;
    float x = 0, y = 0, i = 0, j = 0; // mm, modal from line to line
    const char *p = data;
    const char *end = data + size;
    bool ended = false;
    int lineNumber = 0;
    std::string line;
    // The comma clears the line before each read. The cast to unsigned char keeps a byte of 0xFF
    // apart from -1, the mark for the end of the data.
    while (line.clear(),
           ReadLineWith([&p, end] { return p < end ? int(static_cast<unsigned char>(*p++)) : -1; }, line,
                        ended)) {
        ++lineNumber;
        const long command = commandOf(line);
        if (command < 0 || command > 3)
            continue;
        // Only G00 creates a drill, so a segment before it has no path to join and no start point.
        if (command != 0 && !current) {
            char message[256];
            std::snprintf(message, sizeof message, "钻孔文件第%d行：G0%ld之前没有G00起点，文件未读入！",
                          lineNumber, command);
            errors.PushErr(kReadPlace, message);
            return 0;
        }
        if (command <= 1) {
            findWord(line, 'X', x);
            findWord(line, 'Y', y);
            if (command == 0) {
                // A G00 closes the drill before it; the last drill has no such successor and is
                // added after the loop.
                if (current)
                    read.push_back(current);
                current.reset(new CDrill);
            }
            current.get()->AddElem(x, y, 0, 0, 0);
        } else {
            const float x0 = x, y0 = y;
            findWord(line, 'X', x);
            findWord(line, 'Y', y);
            findWord(line, 'I', i);
            findWord(line, 'J', j);
            const float cx = x0 + i, cy = y0 + j;
            // Type 1 is G02 and type 2 is G03; DrillListText maps them back the same way.
            current.get()->AddElem(x, y, command == 2 ? 1 : 2, cx, cy);
        }
    }
    if (current)
        read.push_back(current);
    drills.insert(drills.end(), read.begin(), read.end());
    return 1;
}

int ReadDrillFile(const char *path, CDrillList &list, CErrInfoStack &errors)
{
    // Nothing may escape to the host; out of memory is the only exception here.
    try {
        // A null path is replaced by an empty string for the constructor, and the test below then
        // refuses it before Open is called.
        CStdFile file(path ? path : "", CStdFile::ModeRead);
        if (!path || !file.Open()) {
            errors.PushErr(kReadPlace, "钻孔文件无法打开！");
            return 0;
        }
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = file.ReadBytes(buffer, sizeof buffer)) > 0)
            text.append(buffer, n);
        std::vector<shared_ptr<CDrill>> drills;
        if (!ParseDrillText(text.data(), text.size(), drills, errors))
            return 0;
        // The result needs no check: AddDrill refuses only null pointers, and the parser stores
        // none.
        for (const auto &drill : drills)
            list.AddDrill(drill, errors);
        return 1;
    } catch (...) {
        errors.PushErr(kReadPlace, "读取钻孔文件时内存不足！");
        return 0;
    }
}

// Appends to text without clearing it. On failure the drills before the bad one are already in
// text, so the caller must not use it then.
bool DrillListText(const CDrillList &list, std::string &text, CErrInfoStack &errors)
{
    for (const TDrillEntry &entry : list.vEntries) {
        const CDrill *drill = entry.spDrill.get();
        if (!drill) {
            errors.PushErr(kWritePlace, "钻孔列表中有空的钻孔对象！");
            return false;
        }
        if (drill->dqElems.size() < 2)
            continue;
        // All points are checked before the drill's first line is written, so the loop below can
        // follow them without further tests.
        for (const auto &elem : drill->dqElems) {
            if (!elem) {
                errors.PushErr(kWritePlace, "钻孔路径中有空的路径点！");
                return false;
            }
        }
        const TDrillElem *prev = drill->dqElems.front().get();
        appendPoint(text, "G00", float(prev->fX), float(prev->fY));
        text += '\n';
        for (size_t k = 1; k < drill->dqElems.size(); ++k) {
            const TDrillElem *e = drill->dqElems[k].get();
            if (e->nType == 0) {
                appendPoint(text, "G01", float(e->fX), float(e->fY));
            } else {
                // Any type other than 0 and 1 is written as G03.
                appendPoint(text, e->nType == 1 ? "G02" : "G03", float(e->fX), float(e->fY));
                text += 'I';
                // Turns the absolute centre back into an offset from the previous point, the
                // reverse of the sum in ParseDrillText. That is why prev must move on after every
                // segment, lines included.
                text += FormatFixed3(float(e->fCx - prev->fX));
                text += 'J';
                text += FormatFixed3(float(e->fCy - prev->fY));
            }
            text += '\n';
            prev = e;
        }
    }
    return true;
}

int WriteDrillFile(const char *path, const CDrillList &list, CErrInfoStack &errors)
{
    try {
        std::string text;
        // Done before the file is opened, so a list with an empty drill or point never touches the
        // disk.
        if (!DrillListText(list, text, errors))
            return 0;
        CStdFile file(path ? path : "", CStdFile::ModeWrite);
        if (!path || !file.Open()) {
            errors.PushErr(kWritePlace, "钻孔文件无法创建！");
            return 0;
        }
        // A failed write is discarded, and success is reported only once Commit has succeeded.
        if (!file.WriteBytes(text.data(), unsigned(text.size()))) {
            file.Discard();
            errors.PushErr(kWritePlace, "钻孔文件写入失败！");
            return 0;
        }
        if (!file.Commit()) {
            errors.PushErr(kWritePlace, "钻孔文件写入失败！");
            return 0;
        }
        return 1;
    } catch (...) {
        errors.PushErr(kWritePlace, "写入钻孔文件时内存不足！");
        return 0;
    }
}

} // namespace NS_ORV_OTV2
