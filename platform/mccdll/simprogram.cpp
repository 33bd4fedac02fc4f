/*
 * Turns program text into Element records, refusing a bad line as a whole. parseProgramLine trims
 * the line, cuts it at the bars and hands each piece to parseElement, which recognises the
 * whole-word markers itself and gives the rest to a Parser. The Parser first splits the piece into
 * letter-and-number words, then walks them with the index k, where the leading G or M code decides
 * which words must follow and in what order. Errors travel back as a text and a column, which is
 * shifted from the piece to the trimmed line on the way out.
 */
#include "simprogram.h"
#include "simtext.h"

#include <cctype>

namespace mccsim {

namespace {

// One letter with its number. G and M words fill code and leave value at 0, except M14 with a
// power, which fills both.
struct Word
{
    char letter = 0;
    int code = -1; // G and M words: the code number
    double value = 0; // other words, and M14's power
    bool hasSecond = false;
    double second = 0; // "G21T1,2"
    int column = 0;
};

// Works on one element and is used once. It holds a reference to the text, so the string must
// outlive it. The methods that can fail return false with error and column set, and callers pass
// that false straight up.
struct Parser
{
    const std::string &text;
    std::vector<Word> words;
    size_t k = 0;
    std::string error;
    int column = 0;

    bool fail(const std::string &why, int col)
    {
        error = why;
        column = col;
        return false;
    }
    // Points at the next unread word, or just past the text when the words have run out, as with a
    // missing last parameter.
    bool failHere(const std::string &why)
    {
        return fail(why, k < words.size() ? words[k].column : int(text.size()));
    }

    // Splits the text without judging whether the words belong together. Blanks inside an element
    // are refused, since each word must begin with a letter.
    bool tokenize()
    {
        size_t p = 0;
        while (p < text.size()) {
            const char c = char(std::toupper(static_cast<unsigned char>(text[p])));
            if (c < 'A' || c > 'Z')
                return fail("letter expected", int(p));
            Word w;
            w.letter = c;
            w.column = int(p);
            ++p;
            if (c == 'G' || c == 'M') {
                // "M14<power>" carries its value without a letter.
                if (c == 'M' && text.compare(p, 2, "14") == 0 && p + 2 < text.size() &&
                    (std::isdigit(static_cast<unsigned char>(text[p + 2])) || text[p + 2] == '.')) {
                    w.code = 14;
                    p += 2;
                    if (readNumber(text, p, w.value) != NumStatus::Ok)
                        return fail("number expected", int(p));
                } else {
                    long long code = 0;
                    if (!readInt(text, p, code))
                        return fail("code expected", int(p));
                    w.code = int(code);
                }
            } else {
                // On failure readNumber leaves p alone, so the reported column is where the number
                // should begin.
                const NumStatus st = readNumber(text, p, w.value);
                if (st == NumStatus::NonFinite)
                    return fail("non-finite number", int(p));
                if (st != NumStatus::Ok)
                    return fail("number expected", int(p));
                // The second number belongs to the T word itself, because a comma cannot start a
                // word of its own.
                if (c == 'T' && p < text.size() && text[p] == ',') {
                    ++p;
                    if (readNumber(text, p, w.second) != NumStatus::Ok)
                        return fail("number expected", int(p));
                    w.hasSecond = true;
                }
            }
            words.push_back(w);
        }
        return true;
    }

    bool at(char letter) const { return k < words.size() && words[k].letter == letter; }
    // Consumes the next word only if its letter matches; otherwise v and k stay as they were, so
    // an optional parameter keeps its default.
    bool take(char letter, double &v)
    {
        if (!at(letter))
            return false;
        v = words[k++].value;
        return true;
    }
    bool need(char letter, double &v)
    {
        if (take(letter, v))
            return true;
        return failHere(std::string(1, letter) + " expected");
    }

    // Lets a motion element stop at an M word that is not a switch, which parse() then reports as
    // unexpected.
    bool isSwitchWord() const { return at('M') && words[k].code >= 1 && words[k].code <= 4; }

    // Expects k on the M word itself. The optional parts must come in the order D, S, then X with
    // Y; a part out of order is left unread and fails later.
    bool parseSwitch(LaserSwitch &sw)
    {
        sw.code = words[k++].code;
        sw.hasD = take('D', sw.d);
        double s = 0;
        if (take('S', s)) {
            if (s != 1)
                return failHere("S1 expected");
            sw.s1 = true;
        }
        if (take('X', sw.x)) {
            if (!need('Y', sw.y))
                return false;
            sw.positioned = true;
        }
        return true;
    }

    // Reads any number of switches in a row, as in "G01X5M1D2M2", where the D goes to the M1
    // before it.
    bool parseAttachedSwitches(Element &e)
    {
        while (isSwitchWord()) {
            LaserSwitch sw;
            if (!parseSwitch(sw))
                return false;
            e.switches.push_back(sw);
        }
        return true;
    }

    // Accepts the axes in any order, each once. For "Y2X1" the first pass takes Y, the second X,
    // and the third takes nothing and ends the loop. A repeated axis stays unread and is refused
    // at the end of parse().
    bool parseAxes(Element &e, bool required)
    {
        static const char names[3] = {'X', 'Y', 'Z'};
        bool any = false;
        for (bool progress = true; progress;) {
            progress = false;
            for (int a = 0; a < 3; ++a)
                if (!e.has[a] && take(names[a], e.axis[a])) {
                    e.has[a] = true;
                    any = progress = true;
                }
        }
        return any || !required || failHere("axis expected");
    }

    // Consumes the words from left to right. Since the || chains stop at the first failure, the
    // order of the need() calls is the order the grammar demands, and the error names the first
    // word missing.
    bool parse(Element &e)
    {
        if (!tokenize())
            return false;
        if (words.empty())
            return fail("empty element", 0);
        const Word &w0 = words[k++];
        const int code = w0.code;
        // Gives one spelling per code: "G1" and "G01" both become "G01", while M codes are not
        // padded, so "M02" becomes "M2".
        e.code =
            std::string(1, w0.letter) + (w0.letter == 'G' && code < 10 ? "0" : "") + std::to_string(code);
        if (w0.letter == 'G') {
            switch (code) {
            case 0:
            case 1:
                e.kind = ElemKind::Move;
                if (!parseAxes(e, true) || !parseAttachedSwitches(e))
                    return false;
                break;
            case 2:
            case 3:
                e.kind = ElemKind::Arc;
                // The end point is optional, but X without Y is refused. When both are absent,
                // has[] stays false and tells this apart from a target of 0, 0.
                if (take('X', e.axis[0])) {
                    e.has[0] = e.has[1] = true;
                    if (!need('Y', e.axis[1]))
                        return false;
                }
                if (at('N')) {
                    // The fraction is cut off before the check, so N2.9 counts as 2 and N0.5 is
                    // refused.
                    e.repeats = static_cast<long long>(words[k++].value);
                    if (e.repeats < 1)
                        return failHere("N must be >= 1");
                }
                if (!need('I', e.i) || !need('J', e.j) || !parseAttachedSwitches(e))
                    return false;
                break;
            case 30:
                e.kind = ElemKind::Step;
                if (!need('X', e.axis[0]) || !need('Y', e.axis[1]))
                    return false;
                e.has[0] = e.has[1] = true;
                e.has[2] = take('Z', e.axis[2]);
                break;
            case 16:
                e.kind = ElemKind::Spiral;
                // has[] is not set here although X, Y and Z are mandatory; code that uses the
                // element has to go by its kind.
                if (!need('X', e.axis[0]) || !need('Y', e.axis[1]) || !need('Z', e.axis[2]) ||
                    !need('I', e.i) || !need('J', e.j) || !need('S', e.s) || !need('D', e.d))
                    return false;
                if (e.d != 0 && e.d != 1)
                    return failHere("D must be 0 or 1");
                break;
            case 88: {
                e.kind = ElemKind::Follow;
                if (!need('X', e.axis[0]) || !need('Y', e.axis[1]) || !need('U', e.u) || !need('V', e.v))
                    return false;
                if (take('I', e.i)) {
                    double f = 0;
                    if (!need('J', e.j) || !need('R', e.r) || !need('F', f))
                        return false;
                    e.f = int(f);
                    e.hasArcPart = true;
                }
                if (!at('M'))
                    return failHere("M expected");
                e.m = words[k++].code;
                // The M word has already been consumed, so the column comes from k - 1 and not
                // from failHere.
                if (e.m != 0 && e.m != 1 && e.m != 2)
                    return fail("M0, M1 or M2 expected", words[k - 1].column);
                if (!need('D', e.d))
                    return false;
                break;
            }
            case 89:
                e.kind = ElemKind::Burst;
                if (!need('X', e.axis[0]) || !need('Y', e.axis[1]) || !need('D', e.d) || !need('R', e.r))
                    return false;
                break;
            case 4:
                e.kind = ElemKind::Dwell;
                if (!need('D', e.d))
                    return false;
                if (e.d < 0)
                    return failHere("negative dwell");
                break;
            case 6:
                e.kind = ElemKind::Setting;
                if (!need('D', e.values[0]))
                    return false;
                e.valueCount = 1;
                break;
            case 7:
                e.kind = ElemKind::Setting;
                if (!need('X', e.values[0]))
                    return false;
                e.valueCount = take('Y', e.values[1]) ? 2 : 1;
                break;
            case 8: {
                e.kind = ElemKind::Setting;
                static const char letters[4] = {'X', 'Y', 'Z', 'I'};
                // Any subset is allowed as long as it keeps this order. valueCount reaches up to
                // the last letter given: "G08Z5" yields 0, 0, 5 and a count of 3, so a skipped
                // letter looks like a 0.
                for (int n = 0; n < 4; ++n)
                    if (take(letters[n], e.values[n]))
                        e.valueCount = n + 1;
                break;
            }
            case 12:
            case 13:
                e.kind = ElemKind::Setting;
                if (!need('X', e.values[0]) || !need('Y', e.values[1]))
                    return false;
                e.valueCount = 2;
                break;
            case 26: {
                e.kind = ElemKind::Setting;
                // X, Y and Z must be present but their values are dropped; U, V, W and the
                // optional A, B, C fill values[0] to values[5].
                double zero[3];
                if (!need('X', zero[0]) || !need('Y', zero[1]) || !need('Z', zero[2]) ||
                    !need('U', e.values[0]) || !need('V', e.values[1]) || !need('W', e.values[2]))
                    return false;
                e.valueCount = 3;
                if (take('A', e.values[3])) {
                    if (!need('B', e.values[4]) || !need('C', e.values[5]))
                        return false;
                    e.valueCount = 6;
                }
                break;
            }
            case 21:
                e.kind = ElemKind::Setting;
                // Tests with at() instead of need() because the word's second number is wanted as
                // well.
                if (!at('T'))
                    return failHere("T expected");
                e.values[0] = words[k].value;
                e.values[1] = words[k].second;
                e.valueCount = words[k].hasSecond ? 2 : 1;
                ++k;
                break;
            case 81:
            case 82:
            case 87:
                e.kind = ElemKind::Marker;
                break;
            case 85:
                e.kind = ElemKind::Marker;
                if (!need('D', e.d))
                    return false;
                break;
            case 86:
                e.kind = ElemKind::Marker;
                // N is optional and is kept in d, which stays 0 without it.
                take('N', e.d);
                break;
            default:
                return fail("unknown G code", w0.column);
            }
        } else if (w0.letter == 'M') {
            switch (code) {
            case 1:
            case 2:
            case 3:
            case 4:
                e.kind = ElemKind::Switch;
                // Steps back because parseSwitch reads the code from the M word, which was
                // consumed above.
                --k;
                if (!parseSwitch(e.sw))
                    return false;
                break;
            case 6:
            case 13:
            case 21:
                e.kind = ElemKind::Setting;
                if (!need('D', e.values[0]))
                    return false;
                e.valueCount = 1;
                break;
            case 14:
                e.kind = ElemKind::Setting;
                e.values[0] = w0.value;
                e.valueCount = 1;
                break;
            case 15:
            case 16:
                e.kind = ElemKind::Setting;
                if (!need('D', e.values[0]))
                    return false;
                if (e.values[0] != 0 && e.values[0] != 1)
                    return failHere("D must be 0 or 1");
                e.valueCount = 1;
                break;
            default:
                return fail("unknown M code", w0.column);
            }
        } else {
            return fail("G or M expected", w0.column);
        }
        // Catches whatever the cases left unread, such as repeated or misplaced words: "G04D5X1"
        // fails at column 5.
        if (k != words.size())
            return failHere("unexpected word");
        return true;
    }
};

} // namespace

// Resets out first, so nothing of an earlier element survives. error and column are written on
// failure alone, when out may be partly filled.
bool parseElement(const std::string &text, Element &out, std::string &error, int &column)
{
    out = Element();
    out.text = text;
    // These words have to be tested before the Parser, which would refuse them for lack of a
    // number after the first letter. The code is stored in upper case however it was typed.
    for (const char *marker : {"GATGAT", "ENDGAT", "BSM", "BSG"}) {
        if (equalsNoCase(text, marker)) {
            out.code = marker;
            out.kind = out.code[0] == 'B' ? ElemKind::Select : ElemKind::Marker;
            return true;
        }
    }
    Parser parser {text, {}, 0, {}, 0};
    if (parser.parse(out))
        return true;
    error = parser.error;
    column = parser.column;
    return false;
}

// Columns count from the first non-blank character. In "$G04D5|X1|" the second piece starts at 6
// in the body, and the '$' makes it column 7.
ParsedLine parseProgramLine(const std::string &raw)
{
    ParsedLine result;
    const std::string line = trimmed(raw);
    std::string body = line;
    int offset = 0;
    bool compound = false;
    if (!line.empty() && line[0] == '$') {
        compound = true;
        body = line.substr(1);
        offset = 1;
        // A lone "$" passes this test and parses as a good line without elements.
        if (!body.empty() && body.back() != '|') {
            result.error = "'|' expected at the end";
            result.column = int(line.size());
            return result;
        }
    } else if (line.empty()) {
        result.error = "empty line";
        return result;
    }
    size_t start = 0;
    while (start < body.size()) {
        size_t bar = body.find('|', start);
        if (bar == std::string::npos)
            bar = body.size();
        const std::string text = body.substr(start, bar - start);
        Element e;
        int column = 0;
        if (!parseElement(text, e, result.error, column)) {
            result.column = offset + int(start) + column;
            result.elems.clear();
            return result;
        }
        result.elems.push_back(e);
        // Stepping over the bar means a closing one ends the loop, while two in a row produce an
        // empty piece, which parseElement refuses.
        start = bar + 1;
        // A bare element may end in a bar, as in "M2D5|", but nothing may follow it.
        if (!compound && start < body.size()) {
            result.error = "one element expected without '$'";
            result.column = offset + int(bar);
            // Elements already parsed are discarded, so a failed line never offers a part of
            // itself to run.
            result.elems.clear();
            return result;
        }
    }
    result.ok = true;
    return result;
}

// Codes 2 and 4 are the off switches. A motion element fails the test even if its attached
// switches only turn lasers off.
bool isLaserOffOnly(const ParsedLine &line)
{
    for (const Element &e : line.elems) {
        if (e.kind == ElemKind::Dwell)
            continue;
        if (e.kind == ElemKind::Switch && (e.sw.code == 2 || e.sw.code == 4))
            continue;
        return false;
    }
    // A refused line and a lone "$" have no elements and must not count as laser-off.
    return !line.elems.empty();
}

} // namespace mccsim
