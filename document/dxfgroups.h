#pragma once

// The group pairs (code line, value line) of an ASCII DXF file, taken from
// the file's bytes exactly as the DXF library's own line reader takes them,
// and handed to the library one by one with the declared counts it sizes
// its buffers by held to what the file really holds.
//
// The library's reader, per line: the text up to the line break, cut at the
// first NUL byte; from a value line trailing CR bytes are dropped; a code is
// read as strtol does (leading blanks, sign, leading digits, stopping at the
// first other character, the largest long on overflow) and then cut to int.
// A pair is taken only when its code line ended with a line break. Where the
// library stops for good (a line of 1024 bytes or more: it waits for the end
// of a stream that has failed), the line here is cut to 1023 bytes.

#include <QByteArray>

class QIODevice;

#include <string>

class DL_CreationInterface;
class DL_Dxf;

namespace dxfgroups {

constexpr int MaxLineLength = 1023; // the library's line buffer, without its NUL

// Reads pairs off a piece of memory that outlives it. The piece is the
// whole rest of the input when final; otherwise more follows it, and a pair
// that runs past its end is not taken (starved() says so).
class Cursor
{
public:
    Cursor(const char *begin, const char *end, bool final = true)
        : m_at(begin)
        , m_end(end)
        , m_final(final)
    { }

    // The next pair; false when there is none. value points into the bytes
    // (valueLength bytes, not NUL-terminated).
    bool next(int &code, const char *&value, int &valueLength);
    // The last next() found no whole pair before the end of a piece that is
    // not final: it stands where the pair begins.
    bool starved() const { return m_starved; }
    const char *at() const { return m_at; }

private:
    bool line(const char *&text, int &length);

    const char *m_at;
    const char *m_end;
    bool m_final;
    bool m_ended = false; // the library's end-of-stream flag
    bool m_starved = false;
};

// The library's int reading of a value: strtol, cut to int.
int toInt(const char *text, int length);

// Feeds every pair of bytes to reader, which hands the entities to receiver.
// A count the library sizes a buffer by (knots, control points and fit
// points of a SPLINE or of a HATCH's spline edges, vertices of an
// LWPOLYLINE or a LEADER) larger than the items of its kind that follow
// before the entity ends or the count is given again is cut to that number.
// Such counts also start at 0 for each entity (the library keeps the last
// entity's otherwise). Returns the number of counts cut.
int feed(const QByteArray &bytes, DL_Dxf &reader, DL_CreationInterface &receiver);
// The same, read off device a piece of about pieceSize bytes at a time (more
// where one entity's counted items run past a piece), so that a large file
// is never held whole. False when the device failed to read.
constexpr int PieceSize = 1 << 20;
bool feedPieces(QIODevice &device, DL_Dxf &reader, DL_CreationInterface &receiver, int pieceSize = PieceSize);

} // namespace dxfgroups
