// The 24 exported card functions.
#include "mccdll.h"
#include "simcall.h"
#include "simcommand.h"
#include "simcortable.h"
#include "simhc.h"
#include "simtext.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace mccsim;

namespace {

// Simulates the client side of a motion card inside the calling process. Exported functions check
// their pointers first, then hand callCard a lambda that works on the shared World and one Card
// and returns 0 or a negative code. A card has to go through mcc_config and then mcc_open, since
// mcc_open refuses one that is not configured. Calls feed each other through the Card: the history
// kept by mcc_get_response is what mcc_file_upload writes out, and files stored by
// mcc_file_download serve mcc_gm_load_corfile. Fault settings on the Card can replace the normal
// result of a call.
std::string baseName(const std::string &path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool dottedQuad(const char *ip)
{
    if (!ip || std::strlen(ip) > 19)
        return false;
    int parts = 0;
    const char *p = ip;
    while (true) {
        int digits = 0, value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            ++digits;
            ++p;
            // Stopping at the fourth digit keeps value at 9999 or less, so a long run of digits
            // cannot overflow the int.
            if (digits > 3)
                return false;
        }
        // No digits means an empty part, as in "10..0.7" or after a trailing dot.
        if (digits == 0 || value > 255)
            return false;
        ++parts;
        if (*p == 0)
            return parts == 4;
        // A dot after the fourth part is refused here, before a fifth part is read.
        if (*p != '.' || parts == 4)
            return false;
        ++p;
    }
}

// Shared body of the word reads: output picks the card's out array over its in array, and w picks
// the word in it. The index and pointer are checked inside the lambda, so a bad one still passes
// through callCard and gives -2 there.
int readWord(const char *fn, int card, int index, unsigned int *word, bool output, int w)
{
    return callCard(fn, card, std::to_string(index), fn, MCCSIM_CLASS_Q, NeedLink::Yes,
                    [=](World &, Card &c) {
                        if (index != 1 || !word)
                            return -2;
                        *word = output ? c.out[w] : c.in[w];
                        return 0;
                    });
}

// Shared body of the word writes. The whole word is replaced, so a caller who wants to change one
// bit has to read the word first and send the other bits back.
int writeWord(const char *fn, int card, int index, unsigned int value, int w)
{
    return callCard(fn, card, std::to_string(index) + "," + std::to_string(value), fn, MCCSIM_CLASS_O,
                    NeedLink::Yes, [=](World &world, Card &c) {
                        if (index != 1)
                            return -2;
                        // The change goes through World::writeOutput and not straight into c.out,
                        // so World sees each write made here.
                        world.writeOutput(c, w, value, "write");
                        return 0;
                    });
}

// Copies a reply into the caller's buffer, cut to size - 1 bytes.
bool copyReply(const std::string &reply, char *out, int size)
{
    // size must be at least 1, which the callers check; with size 1 nothing is copied and only the
    // NUL is written. "ABCDEF" into 4 bytes becomes "ABC".
    const size_t n = std::min(reply.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, reply.data(), n);
    out[n] = 0;
    // True means the text was cut. A reply of exactly size - 1 bytes still fits and gives false.
    return n < reply.size();
}

// Finds the first fault in list order whose pattern matches the command, and uses up one of its
// turns. A positive times counts down to 0, after which the entry is passed over; a negative one
// never runs out. With times at 2, the first two matching commands get the fault and the third
// does not.
const ReplyFault *takeReplyFault(Card &c, const std::string &text)
{
    for (ReplyFault &f : c.faults.replies)
        if (f.times != 0 && matchesPattern(f.pattern, text)) {
            if (f.times > 0)
                --f.times;
            // Spent entries stay in the list and are not erased here, so the pointer stays good
            // for the use that has just taken the last turn.
            return &f;
        }
    return nullptr;
}

} // namespace

extern "C" {

// Stores the connection settings without opening anything. A card number out of range returns -1
// at once, as there is no Card to work on, while a bad address on a valid card still goes through
// callCard with "bad address" as its argument text.
int mcc_config(int card, int mode, int timeout_ms, const char *ip)
{
    if (card < 1 || card > kCards || !dottedQuad(ip))
        return card < 1 || card > kCards ? -1
                                         : (callCard("mcc_config", card, "bad address", "", 0, NeedLink::No,
                                                     [](World &, Card &) { return -1; }));
    // The address is copied because the lambda captures by value, and capturing ip would copy only
    // the pointer.
    const std::string addr = ip;
    return callCard("mcc_config", card, std::to_string(mode) + "," + std::to_string(timeout_ms) + "," + addr,
                    "", 0, NeedLink::No, [=](World &, Card &c) {
                        c.mode = mode;
                        c.timeoutMs = timeout_ms;
                        c.ip = addr;
                        c.configured = true;
                        return 0;
                    });
}

// Needs a card that is present, configured and not dropped for good; these tests come first, so a
// call failing on them uses up no openFails turn. Success also clears an earlier drop.
int mcc_open(int card)
{
    if (card < 1 || card > kCards)
        return -1;
    return callCard("mcc_open", card, "", "", 0, NeedLink::No, [](World &, Card &c) {
        if (!c.present || !c.configured || c.faults.droppedForever)
            return -1;
        // A positive openFails counts down: at 2, two calls fail and the third opens. A negative
        // value makes the open fail each time until it is changed.
        if (c.faults.openFails != 0) {
            if (c.faults.openFails > 0)
                --c.faults.openFails;
            return -1;
        }
        c.open = true;
        c.faults.dropped = false;
        return 0;
    });
}

// Asks for no link, so it can also be called on a card that is not open. The open flag is already
// false when linkLost runs.
int mcc_close(int card)
{
    return callCard("mcc_close", card, "", "", 0, NeedLink::No, [](World &w, Card &c) {
        c.open = false;
        w.linkLost(c);
        return 0;
    });
}

// Runs one command and returns its reply. The order matters: a fault of kind 0 stops the command
// before it has any effect, whereas kinds 1 and 2 let it run and change only what the caller gets
// back. A call that ends in -1 reaches neither the command history nor the command record.
int mcc_get_response(int card, const char *cmd, char *reply, int reply_size)
{
    if (!cmd || !reply || reply_size < 1)
        return -2;
    const std::string text = trimmed(cmd);
    const int cls = classify(text, card);
    return callCard("mcc_get_response", card, std::to_string(reply_size), text, cls, NeedLink::Yes,
                    [&](World &w, Card &c) {
                        // Taken once per command, ahead of everything else, so a matching fault
                        // loses a turn even when the command later fails.
                        const ReplyFault *fault = takeReplyFault(c, text);
                        if (fault && fault->kind == 0)
                            return -1;
                        const int estopCard = w.options.estopCard;
                        // w.card is tested before the input word is indexed, so an estopCard that
                        // names no card turns the check off. A command refused under the stop is
                        // noted as an anomaly but still carried out.
                        if (w.card(estopCard) && ((w.cards[estopCard].in[0] >> w.options.estopBit) & 1u) &&
                            refusedUnderStop(text, cls))
                            w.anomaly(c, MCCSIM_AN_INTERLOCK, "\"" + text + "\" under the emergency stop");
                        const long long before = World::wallUs();
                        std::string answer;
                        // On card 2, commands that begin with ^PRT_ go to the height controller
                        // and not to the interpreter. When the controller gives no answer, the
                        // caller sees -1, the same as a lost link.
                        if (card == 2 && startsWithNoCase(text, "^PRT_")) {
                            if (!heightControllerCommand(w, c, text, answer))
                                return -1;
                        } else {
                            answer = interpret(w, c, text);
                        }
                        bool cut = false;
                        // The real answer is replaced only after the command has run, so the
                        // machine state has moved on even though the caller reads the fault's
                        // text.
                        if (fault && fault->kind == 1) {
                            answer = fault->reply;
                        }
                        if (fault && fault->kind == 2) {
                            // The whole buffer filled, no terminating NUL.
                            std::memset(reply, 'X', static_cast<size_t>(reply_size));
                            // The copy may use all reply_size bytes, with none kept for a NUL.
                            // "OK" in a 4-byte buffer leaves "OKXX".
                            std::memcpy(reply, answer.data(), std::min(answer.size(), size_t(reply_size)));
                            cut = true;
                        } else {
                            cut = copyReply(answer, reply, reply_size);
                        }
                        c.lastCmds.push_back(text);
                        // Keeps the last 1000 commands, oldest first, which is the list
                        // mcc_file_upload writes in mode 7.
                        if (c.lastCmds.size() > 1000)
                            c.lastCmds.pop_front();
                        // The full answer is kept here and in the record, even if the caller's
                        // buffer held only part of it; result 1 in the record marks such a cut.
                        c.lastReply = answer;
                        Record &r = w.record(c, MCCSIM_REC_CMD);
                        r.text = text;
                        r.detail = answer;
                        r.code = cls;
                        r.result = cut ? 1 : 0;
                        r.v[0] = double(World::wallUs() - before);
                        return 0;
                    });
}

// Queues a line without returning any reply text. A stop violation is noted as an anomaly, as in
// mcc_get_response, and the line is still handed on.
int mcc_send_line(int card, const char *line)
{
    if (!line)
        return -2;
    const std::string text = trimmed(line);
    return callCard("mcc_send_line", card, "", text, MCCSIM_CLASS_P, NeedLink::Yes, [&](World &w, Card &c) {
        const int estopCard = w.options.estopCard;
        if (w.card(estopCard) && ((w.cards[estopCard].in[0] >> w.options.estopBit) & 1u) &&
            refusedUnderStop(text, MCCSIM_CLASS_P))
            w.anomaly(c, MCCSIM_AN_INTERLOCK, "\"" + text + "\" under the emergency stop");
        int status = 0;
        // Lines that start with $ take the packet path, where the reply "[CNC]" is the sign of
        // success and any other reply becomes -3. Other lines return the code of queueLine
        // unchanged.
        if (!text.empty() && text[0] == '$') {
            const std::string reply = queuePacketOrCompound(w, c, text, 0, &status);
            return reply == "[CNC]" ? 0 : -3;
        }
        return w.queueLine(c, text, 0, nullptr);
    });
}

// Stores a motion program sent as text: "open prog N", the body lines, then "close". Nothing is
// stored until the whole text has passed, so a refused download leaves an earlier program N as it
// was.
int mcc_data_download(int card, const char *data, int len, int r1, int r2)
{
    if (!data || len < 0)
        return -2;
    // Built from data and len, not up to the first NUL, so that a NUL inside the text is kept and
    // can be found below.
    const std::string text(data, static_cast<size_t>(len));
    return callCard(
        "mcc_data_download", card, std::to_string(len) + "," + std::to_string(r1) + "," + std::to_string(r2),
        "download", MCCSIM_CLASS_P, NeedLink::Yes, [&](World &w, Card &c) {
            // A forced result comes back before the text is looked at, so neither a program nor an
            // anomaly is recorded.
            if (c.forceDownload)
                return c.downloadFault;
            if (text.find('\0') != std::string::npos) {
                w.anomaly(c, MCCSIM_AN_MALFORMED, "NUL inside a download");
                return -3;
            }
            std::istringstream in(text);
            std::string line;
            int number = -1;
            std::vector<std::string> body;
            bool closed = false;
            while (std::getline(in, line)) {
                line = trimmed(line);
                if (line.empty())
                    continue;
                // A negative number means the header has not been seen yet. The first line that is
                // not blank must be the header; any other ends the loop and leads to -3.
                if (number < 0) {
                    if (!startsWithNoCase(line, "open prog "))
                        break;
                    // Skips the 10 characters of "open prog ", so "open prog 12" gives 12. Text
                    // that is not a number gives 0, as atoi does.
                    number = std::atoi(line.c_str() + 10);
                    continue;
                }
                // Reading ends at the first "close"; lines after it are ignored.
                if (equalsNoCase(line, "close")) {
                    closed = true;
                    break;
                }
                body.push_back(line);
            }
            if (number < 0 || !closed) {
                w.anomaly(c, MCCSIM_AN_MALFORMED, "download without \"open prog N\" ... \"close\"");
                return -3;
            }
            std::string joined;
            for (const std::string &b : body)
                joined += b + "\n";
            // Replaces any program already held under this number. A body without lines is
            // accepted and stored as an empty text.
            c.programs[number] = joined;
            Record &r = w.record(c, MCCSIM_REC_LINE);
            r.text = "program " + std::to_string(number);
            r.code = 3;
            r.result = 1;
            // The record holds the program number, the count of body lines without blanks, header
            // and "close", and the byte length as sent.
            r.v[0] = number;
            r.v[1] = double(body.size());
            r.v[2] = len;
            return 0;
        });
}

// Hands out a pointer to the gathered samples. The card owns the buffer, so the caller must not
// free it and must copy what it needs before the next upload on this card. Only kind 4 is served.
int mcc_data_upload(int card, const char **data, int *len, int kind, int r1, int r2)
{
    if (!data || !len)
        return -2;
    return callCard("mcc_data_upload", card,
                    std::to_string(kind) + "," + std::to_string(r1) + "," + std::to_string(r2), "upload",
                    MCCSIM_CLASS_Q, NeedLink::Yes, [&](World &w, Card &c) {
                        if (kind != 4)
                            return -4;
                        if (c.uploadFault == MCCSIM_UPLOAD_FAIL)
                            return -1;
                        // Brings the gathering up to the present simulated time, so the samples
                        // due by now are included.
                        w.gatherUpTo(c, w.now);
                        if (c.uploadFault == MCCSIM_UPLOAD_POISON && c.upload) {
                            // A host that kept the old pointer now reads garbage.
                            std::fill(c.upload->begin(), c.upload->end(), char(0xDD));
                            // The overwritten buffer is moved aside and not freed, so a read
                            // through the old pointer finds the 0xDD bytes. Just one such buffer
                            // is kept; the next poisoned upload releases it.
                            c.uploadOld = std::move(c.upload);
                        }
                        const std::string &samples = c.gather.data;
                        c.upload = std::make_unique<std::vector<char>>(samples.begin(), samples.end());
                        if (c.uploadFault == MCCSIM_UPLOAD_EMPTY)
                            c.upload->clear();
                        // Added after the possible clear, so the data always ends in a NUL and an
                        // empty upload still gives a valid pointer. The NUL is not counted: 5
                        // bytes of samples make a buffer of 6 and a len of 5.
                        c.upload->push_back(0);
                        *data = c.upload->data();
                        *len = static_cast<int>(c.upload->size() - 1);
                        return 0;
                    });
}

// A version text too long for buf is cut, and the call still returns 0.
int mcc_get_version(int card, char *buf, int size)
{
    if (!buf || size < 1)
        return -2;
    return callCard("mcc_get_version", card, "", "VER", MCCSIM_CLASS_Q, NeedLink::Yes, [&](World &, Card &c) {
        copyReply(c.verText, buf, size);
        return 0;
    });
}

// Only buffers 1 and 2 exist for the caller; any other number gives -2 from inside callCard.
int mcc_buffer_open(int card, int buffer)
{
    return callCard("mcc_buffer_open", card, std::to_string(buffer), "", MCCSIM_CLASS_C, NeedLink::Yes,
                    [&](World &w, Card &c) {
                        if (buffer != 1 && buffer != 2)
                            return -2;
                        w.openBuffer(c, buffer);
                        return 0;
                    });
}

int mcc_buffer_close(int card, int buffer)
{
    return callCard("mcc_buffer_close", card, std::to_string(buffer), "", MCCSIM_CLASS_S, NeedLink::Yes,
                    [&](World &w, Card &c) {
                        if (buffer != 1 && buffer != 2)
                            return -2;
                        w.closeBuffer(c, buffer);
                        return 0;
                    });
}

// A prStuck of 0 or more is reported in place of the real count, so 0 can pose as an empty queue
// while lines still wait; a negative value lets the real count through.
int mcc_buffer_getcmdcnt(int card, int buffer, int *count)
{
    if (!count)
        return -2;
    return callCard("mcc_buffer_getcmdcnt", card, std::to_string(buffer), "", MCCSIM_CLASS_Q, NeedLink::Yes,
                    [&](World &w, Card &c) {
                        *count = c.faults.prStuck >= 0 ? c.faults.prStuck : w.countedPending(c);
                        return 0;
                    });
}

int mcc_gpin_read(int card, int index, unsigned int *word)
{
    return readWord("mcc_gpin_read", card, index, word, false, MCCSIM_WORD_GP);
}

int mcc_gpout_read(int card, int index, unsigned int *word)
{
    return readWord("mcc_gpout_read", card, index, word, true, MCCSIM_WORD_GP);
}

// The parameter is 16 bits wide, so the upper half of the word is written as 0.
int mcc_gpout_write(int card, int index, unsigned short value)
{
    return writeWord("mcc_gpout_write", card, index, value, MCCSIM_WORD_GP);
}

int mcc_l32exin_read(int card, int index, unsigned int *word)
{
    return readWord("mcc_l32exin_read", card, index, word, false, MCCSIM_WORD_L32);
}

int mcc_l32exout_read(int card, int index, unsigned int *word)
{
    return readWord("mcc_l32exout_read", card, index, word, true, MCCSIM_WORD_L32);
}

// The value is passed on with all its 32 bits, with no mask applied here.
int mcc_l32exout_write(int card, int index, unsigned int value)
{
    return writeWord("mcc_l32exout_write", card, index, value, MCCSIM_WORD_L32);
}

int mcc_h24exin_read(int card, int index, unsigned int *word)
{
    return readWord("mcc_h24exin_read", card, index, word, false, MCCSIM_WORD_H24);
}

int mcc_h24exout_read(int card, int index, unsigned int *word)
{
    return readWord("mcc_h24exout_read", card, index, word, true, MCCSIM_WORD_H24);
}

int mcc_h24exout_write(int card, int index, unsigned int value)
{
    return writeWord("mcc_h24exout_write", card, index, value, MCCSIM_WORD_H24);
}

// Keeps a copy of a host file on the card under its bare name, so "/a/x.txt" and "/b/x.txt" share
// one entry and the later one wins.
int mcc_file_download(int card, const char *path, int r1, int r2)
{
    if (!path)
        return -2;
    const std::string p = path;
    return callCard("mcc_file_download", card, hex(p) + "," + std::to_string(r1) + "," + std::to_string(r2),
                    p, MCCSIM_CLASS_C, NeedLink::Yes, [&](World &w, Card &c) {
                        std::ifstream in(p, std::ios::binary);
                        if (!in)
                            return -5;
                        std::ostringstream content;
                        content << in.rdbuf();
                        const std::string name = baseName(p);
                        c.files[name] = content.str();
                        CorTable table;
                        std::string error;
                        // The table is parsed only as a check and then dropped;
                        // mcc_gm_load_corfile is the call that fills a correction table. The name
                        // must match in case, and the file stays stored even when the check gives
                        // -3.
                        if (name == "CorTable.txt" && !parseCorTable(c.files[name], table, error)) {
                            w.anomaly(c, MCCSIM_AN_MALFORMED, "CorTable.txt: " + error);
                            return -3;
                        }
                        return 0;
                    });
}

// Writes card state to a host file: variables in mode 1, recent lines in mode 5, anomalies in mode
// 6, recent commands in mode 7.
int mcc_file_upload(int card, const char *path, int mode, int r1, int r2)
{
    if (!path)
        return -2;
    const std::string p = path;
    return callCard("mcc_file_upload", card,
                    hex(p) + "," + std::to_string(mode) + "," + std::to_string(r1) + "," + std::to_string(r2),
                    p, MCCSIM_CLASS_Q, NeedLink::Yes, [&](World &, Card &c) {
                        // The content is built before the file is opened, so an unsupported mode
                        // returns -4 without emptying an existing file.
                        std::string content;
                        if (mode == 1) {
                            for (const auto &v : c.vars)
                                content += v.first + "=" + shortest(v.second) + "\n";
                        } else if (mode == 5 || mode == 7) {
                            for (const std::string &l : mode == 5 ? c.lastLines : c.lastCmds)
                                content += l + "\n";
                        } else if (mode == 6) {
                            for (const Record &r : c.records)
                                if (r.kind == MCCSIM_REC_ANOMALY)
                                    content += r.text + "\n";
                        } else {
                            return -4;
                        }
                        std::ofstream out(p, std::ios::binary | std::ios::trunc);
                        if (!out)
                            return -5;
                        out << content;
                        return out ? 0 : -5;
                    });
}

// Not supported by this card: the arguments still go through callCard, and the lambda answers -4.
int mcc_do_cpwm(int card, int channel, double freq_hz, double duty)
{
    return callCard("mcc_do_cpwm", card,
                    std::to_string(channel) + "," + shortest(freq_hz) + "," + shortest(duty), "", 0,
                    NeedLink::Yes, [](World &, Card &) { return -4; });
}

// Loads correction table 1 or 2. A forced result is returned before any file is read, but only
// once the table number has passed.
int mcc_gm_load_corfile(int card, const char *path, int table, int r1, int r2)
{
    if (!path)
        return -2;
    const std::string p = path;
    return callCard("mcc_gm_load_corfile", card,
                    hex(p) + "," + std::to_string(table) + "," + std::to_string(r1) + "," +
                        std::to_string(r2),
                    p, MCCSIM_CLASS_C, NeedLink::Yes, [&](World &w, Card &c) {
                        if (table != 1 && table != 2)
                            return -2;
                        if (c.forceCorfile)
                            return c.corfileFault;
                        std::ifstream in(p, std::ios::binary);
                        std::string content;
                        // A host file that can be opened wins; otherwise the copy stored by
                        // mcc_file_download under the same bare name is used. With neither, the
                        // result is -5.
                        if (in) {
                            std::ostringstream s;
                            s << in.rdbuf();
                            content = s.str();
                        } else if (c.files.count(baseName(p))) {
                            content = c.files[baseName(p)];
                        } else {
                            return -5;
                        }
                        std::string error;
                        if (!parseCorTable(content, c.corTables[table], error)) {
                            w.anomaly(c, MCCSIM_AN_MALFORMED, "correction table: " + error);
                            return -3;
                        }
                        return 0;
                    });
}

} // extern "C"
