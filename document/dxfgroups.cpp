#include "document/dxfgroups.h"

#include <dxflib/dl_dxf.h>

#include <QIODevice>

#include <algorithm>
#include <charconv>
#include <istream>
#include <streambuf>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace dxfgroups {

bool Cursor::line(const char *&text, int &length)
{
    if (m_ended)
        return false;
    const char *stop = m_end;
    if (m_at < m_end) {
        const void *found = std::memchr(m_at, '\n', std::size_t(m_end - m_at));
        if (found)
            stop = static_cast<const char *>(found);
    }
    if (stop == m_end && !m_final) {
        m_starved = true;
        return false;
    }
    text = m_at;
    length = int(std::min<std::ptrdiff_t>(stop - m_at, MaxLineLength));
    if (stop == m_end) {
        m_ended = true;
        m_at = m_end;
    } else {
        m_at = stop + 1;
    }
    if (const void *nul = std::memchr(text, '\0', std::size_t(length)))
        length = int(static_cast<const char *>(nul) - text);
    return true;
}

bool Cursor::next(int &code, const char *&value, int &valueLength)
{
    const char *codeText = nullptr;
    int codeLength = 0;
    const char *start = m_at;
    if (!line(codeText, codeLength) || !line(value, valueLength)) {
        if (m_starved)
            m_at = start; // taken again, whole, from the next piece
        return false;
    }
    while (valueLength > 0 && (value[valueLength - 1] == '\r' || value[valueLength - 1] == '\n'))
        --valueLength;
    code = toInt(codeText, codeLength);
    return true;
}

int toInt(const char *text, int length)
{
    // Up to nine plain digits, as nearly every code is: no room for
    // overflow, and strtol would read them the same.
    if (length > 0 && length <= 9) {
        int value = 0;
        int i = 0;
        for (; i < length; ++i) {
            const unsigned digit = unsigned(text[i]) - unsigned('0');
            if (digit > 9)
                break;
            value = value * 10 + int(digit);
        }
        if (i == length)
            return value;
    }
    // Blanks and a sign before the digits, and digits past the range of a
    // long, still end in one of a few bytes: strtol gets them all.
    char buffer[MaxLineLength + 1];
    std::memcpy(buffer, text, std::size_t(length));
    buffer[length] = '\0';
    return int(std::strtol(buffer, nullptr, 10));
}

namespace {

enum class Kind { Other, Spline, LwPolyline, Leader, Hatch };

Kind kindOf(const char *value, int length)
{
    const auto is = [&](const char *name) {
        return int(std::strlen(name)) == length && std::memcmp(value, name, std::size_t(length)) == 0;
    };
    if (is("SPLINE"))
        return Kind::Spline;
    if (is("LWPOLYLINE"))
        return Kind::LwPolyline;
    if (is("LEADER"))
        return Kind::Leader;
    if (is("HATCH"))
        return Kind::Hatch;
    return Kind::Other;
}

// The code of the items a count of this entity kind counts; 0 when the code
// is no count the library sizes a buffer by.
int itemCode(Kind kind, int code)
{
    switch (kind) {
    case Kind::Spline:
        return code == 72 ? 40 : code == 73 ? 10 : code == 74 ? 11 : 0;
    case Kind::LwPolyline:
        return code == 90 ? 10 : 0;
    case Kind::Leader:
        return code == 76 ? 10 : 0;
    case Kind::Hatch:
        return code == 95 ? 40 : code == 96 ? 10 : code == 97 ? 11 : 0;
    case Kind::Other:
        break;
    }
    return 0;
}

// Items of code item from here to the end of the entity or the next group of
// code count, stopping once limit are found. starved: the piece ended first.
int itemsAhead(Cursor from, int item, int count, int limit, bool &starved)
{
    int found = 0;
    int code = 0;
    const char *value = nullptr;
    int length = 0;
    while (found < limit && from.next(code, value, length) && code != 0 && code != count) {
        if (code == item)
            ++found;
    }
    starved = found < limit && from.starved();
    return found;
}

// The pairs of the file as the library will read them, held counts and all,
// written out again as plain lines a chunk at a time: the library reads
// them through its own stream reader, which alone fills the state its
// handlers read.
class PairStream : public std::streambuf
{
public:
    explicit PairStream(const QByteArray &bytes)
        : m_cursor(bytes.constData(), bytes.constData() + bytes.size())
    {
        m_chunk.reserve(ChunkSize + 2 * (MaxLineLength + 16));
    }
    // Pieces read off device as they are needed.
    PairStream(QIODevice &device, int pieceSize)
        : m_cursor(nullptr, nullptr, false)
        , m_device(&device)
        , m_pieceSize(std::size_t(std::max(pieceSize, 1)))
    {
        m_chunk.reserve(ChunkSize + 2 * (MaxLineLength + 16));
    }

    int cut() const { return m_cut; }
    bool readFailed() const { return m_readFailed; }

protected:
    // Nearly every pair goes to the library as the file holds it, straight
    // out of the piece; only a pair that would be written otherwise (a
    // count, an entity whose counts start again, a code or value line the
    // library reads differently from its bytes) is written out again.
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        int code = 0;
        const char *text = nullptr;
        int length = 0;
        for (;;) {
            const char *start = m_cursor.at();
            const char *end = plainRun();
            if (end != start) {
                // The library only reads the get area.
                setg(const_cast<char *>(start), const_cast<char *>(start), const_cast<char *>(end));
                return traits_type::to_int_type(*start);
            }
            if (m_cursor.next(code, text, length)) {
                m_chunk.clear();
                pair(code, text, length);
                char *begin = &m_chunk[0];
                setg(begin, begin, begin + m_chunk.size());
                return traits_type::to_int_type(*begin);
            }
            if (!m_cursor.starved() || !readMore())
                return traits_type::eof();
        }
    }

private:
    static constexpr std::size_t ChunkSize = 1 << 16;

    void put(int code, const char *value, std::size_t length)
    {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
        m_chunk.append(digits, std::size_t(end - digits));
        m_chunk += '\n';
        m_chunk.append(value, length);
        m_chunk += '\n';
    }

    // The bytes from the cursor on, and the next piece after them: as many
    // bytes again as are kept, so that an entity longer than a piece is read
    // in a number of steps that grows with the log of its length. False when
    // there is no device.
    bool readMore()
    {
        if (!m_device)
            return false;
        const std::size_t keep = std::size_t(m_pieceEnd - m_cursor.at());
        const std::size_t want = std::max(m_pieceSize, keep);
        if (keep + want > m_capacity) {
            std::unique_ptr<char[]> larger(new char[keep + want]);
            if (keep > 0)
                std::memcpy(larger.get(), m_cursor.at(), keep);
            m_buffer = std::move(larger);
            m_capacity = keep + want;
        } else if (keep > 0 && m_cursor.at() != m_buffer.get()) {
            std::memmove(m_buffer.get(), m_cursor.at(), keep);
        }
        qint64 got = m_device->read(m_buffer.get() + keep, qint64(want));
        if (got < 0) {
            m_readFailed = true;
            got = 0;
        }
        m_pieceEnd = m_buffer.get() + keep + std::size_t(got);
        // A read that gives nothing is the end of the file.
        m_cursor = Cursor(m_buffer.get(), m_pieceEnd, got == 0);
        return true;
    }

    // Takes the pairs from the cursor on that would be written out again as
    // the very bytes they are, up to about a chunk of them; returns where
    // they end.
    const char *plainRun()
    {
        const char *const start = m_cursor.at();
        int code = 0;
        const char *text = nullptr;
        int length = 0;
        while (std::size_t(m_cursor.at() - start) < ChunkSize) {
            const Cursor before = m_cursor;
            if (!m_cursor.next(code, text, length) || !plain(before.at(), code, text, length)) {
                m_cursor = before;
                break;
            }
            if (code == 0)
                m_kind = kindOf(text, length);
        }
        return m_cursor.at();
    }

    // The pair read last, from begin on, is the bytes put() would write for
    // it, and pair() would add nor change anything.
    bool plain(const char *begin, int code, const char *text, int length) const
    {
        char digits[16];
        const auto digitsEnd = std::to_chars(digits, digits + sizeof digits, code).ptr;
        const std::size_t codeLength = std::size_t(digitsEnd - digits);
        if (text != begin + codeLength + 1 || std::memcmp(begin, digits, codeLength) != 0)
            return false;
        // The value line ended by its line break, nothing dropped from it.
        if (text + length + 1 != m_cursor.at() || text[length] != '\n')
            return false;
        if (code == 0) {
            const Kind kind = kindOf(text, length);
            return kind == Kind::Other || kind == Kind::Hatch;
        }
        return itemCode(m_kind, code) == 0;
    }

    void pair(int code, const char *text, int length)
    {
        put(code, text, std::size_t(length));
        if (code == 0) {
            m_kind = kindOf(text, length);
            // The counts of the entity that begins here start at none.
            static const int counts[] = {72, 73, 74, 90, 76};
            for (int c : counts) {
                if (m_kind != Kind::Hatch && itemCode(m_kind, c) != 0)
                    put(c, "0", 1);
            }
            return;
        }
        const int item = itemCode(m_kind, code);
        if (item == 0)
            return;
        const int declared = toInt(text, length);
        if (declared <= 0)
            return;
        // text is not read past here: more of the file may move it.
        bool starved = false;
        int held = itemsAhead(m_cursor, item, code, declared, starved);
        while (starved && readMore())
            held = itemsAhead(m_cursor, item, code, declared, starved);
        if (held >= declared)
            return;
        // Written again with the count the items bear out.
        m_chunk.resize(m_chunk.size() - std::size_t(length) - 1);
        const std::string number = std::to_string(held);
        m_chunk.append(number);
        m_chunk += '\n';
        ++m_cut;
    }

    Cursor m_cursor;
    QIODevice *m_device = nullptr;
    std::size_t m_pieceSize = 0;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    const char *m_pieceEnd = nullptr;
    bool m_readFailed = false;
    Kind m_kind = Kind::Other;
    std::string m_chunk;
    int m_cut = 0;
};

} // namespace

int feed(const QByteArray &bytes, DL_Dxf &reader, DL_CreationInterface &receiver)
{
    PairStream pairs(bytes);
    std::istream stream(&pairs);
    reader.in(stream, &receiver);
    return pairs.cut();
}

bool feedPieces(QIODevice &device, DL_Dxf &reader, DL_CreationInterface &receiver, int pieceSize)
{
    PairStream pairs(device, pieceSize);
    std::istream stream(&pairs);
    reader.in(stream, &receiver);
    return !pairs.readFailed();
}

} // namespace dxfgroups
