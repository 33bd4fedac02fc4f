#pragma once

// The card's program-line grammar: a line is a compound ("$e|e|"), or one bare
// element ("G01X1Y2", "M2D5|"). A line that fails the grammar is refused whole.

#include <string>
#include <vector>

namespace mccsim {

enum class ElemKind {
    Move, // G00, G01
    Arc, // G02 (clockwise), G03
    Step, // G30: one servo period
    Spiral, // G16
    Follow, // G88
    Burst, // G89
    Switch, // standalone M1..M4
    Dwell, // G04
    Setting, // G06, G07, G08, G12, G13, G26, G21, M6, M13, M14, M15, M16, M21
    Marker, // G81, G82, G85, G86, G87, gatgat, endgat
    Select // BSM, BSG
};

// Laser switch: M1/M2 channel 1 on/off, M3/M4 channel 2 on/off.
struct LaserSwitch
{
    int code = 0;
    bool hasD = false;
    double d = 0; // raw delay, ms or us by buffer
    bool s1 = false;
    bool positioned = false;
    double x = 0, y = 0; // program units, positioned switch point
};

struct Element
{
    ElemKind kind = ElemKind::Marker;
    std::string text;
    std::string code; // "G01", "M15", "GATGAT", "BSM" ...
    bool has[3] = {false, false, false};
    double axis[3] = {0, 0, 0}; // X, Y, Z targets, program units
    double i = 0, j = 0; // arc / spiral centre offset or centre
    long long repeats = 1; // arc N
    double u = 0, v = 0, r = 0, d = 0, s = 0;
    int f = 0, m = 0;
    bool hasArcPart = false; // G88 with I J R F
    std::vector<LaserSwitch> switches; // attached to a motion element
    LaserSwitch sw; // a standalone switch
    double values[6] = {0, 0, 0, 0, 0, 0};
    int valueCount = 0;
};

struct ParsedLine
{
    bool ok = false;
    std::vector<Element> elems;
    std::string error; // what failed
    int column = 0; // where, 0-based in the line
};

ParsedLine parseProgramLine(const std::string &line);
// One element without separators (a downloaded program's line).
bool parseElement(const std::string &text, Element &out, std::string &error, int &column);
// True when every element of the line only switches lasers off or waits:
// such a line passes the emergency-stop gate.
bool isLaserOffOnly(const ParsedLine &line);

} // namespace mccsim
