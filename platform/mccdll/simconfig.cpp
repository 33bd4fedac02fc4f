// The machine description for manual runs: a JSON file named by
// MCCSIM_CONFIG (read on the first card call) or given to mccsim_load_config.
//
// {
//   "clock": {"mode": "real" | "step" | "fast", "scale": 1},
//   "options": {"buffer_capacity": 100000, ...},
//   "height_controller": {"s0": 20, "ax": 0, "ay": 0},
//   "cards": [{"card": 1, "present": true, "inputs": [gp, l32, h24], "gantry": [2, 4],
//              "ver": "...", "guest_info": "...",
//              "motors": [{"motor": 1, "true_scale": 1000, "pos_switch": 1e9, "neg_switch": -1e9,
//                          "home_lo": -50, "home_hi": 50, "bus": 0, "power_on_offset": 0, "max_speed": 0}],
//              "io_rules": [{"out_word": 0, "out_bit": 12, "out_level": 1,
//                            "in_word": 0, "in_bit": 14, "in_level": 1, "delay_ms": 300}]}]
// }
#include "simconfig.h"
#include "mccsim.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace mccsim {

namespace {

// Parses a JSON machine description into a tree of Json nodes and pushes its values into the
// simulator through the mccsim_* calls. Reader builds the whole tree first, so a syntax error
// changes no setting. Applier then walks the tree and applies each part as it reaches it, so a bad
// value further on leaves the earlier settings in place. loadConfig joins the two steps and turns
// failures into a code and a text. The exported function and the one-time environment load both go
// through it and print that text to stderr.
struct Json
{
    // A JSON null leaves the node as it was built, so Null doubles as the default. The other
    // fields mean something only for the matching kind.
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    double n = 0;
    std::string s;
    std::vector<Json> items;
    // A vector keeps the members in text order, which is also the order in which the options are
    // applied.
    std::vector<std::pair<std::string, Json>> members;

    // Returns null when the key is absent, and for nodes that are not objects, since their members
    // stay empty. With a duplicate key the first one wins. The pointer is valid as long as this
    // node lives unchanged.
    const Json *get(const std::string &key) const
    {
        for (const auto &m : members)
            if (m.first == key)
                return &m.second;
        return nullptr;
    }
};

class Reader
{
public:
    // Only a reference to the text is kept, so the string must outlive the reader.
    explicit Reader(const std::string &text)
        : m_t(text)
    { }

    // One value must fill the text: blanks after it are skipped, and anything else left over makes
    // the parse fail. An empty text fails too, because value() finds nothing to read.
    bool document(Json &out) { return value(out) && (blank(), m_p == m_t.size()); }
    size_t where() const { return m_p; }

private:
    // The cast is needed because isspace is undefined for negative char values, which bytes above
    // 127 can give.
    void blank()
    {
        while (m_p < m_t.size() && std::isspace(static_cast<unsigned char>(m_t[m_p])))
            ++m_p;
    }
    // Moves on only after a full match, so a failed try leaves the position free for the next
    // alternative in value().
    bool literal(const char *word)
    {
        const size_t n = std::char_traits<char>::length(word);
        if (m_t.compare(m_p, n, word) != 0)
            return false;
        m_p += n;
        return true;
    }
    // Expects the opening quote at the current position and leaves the position just past the
    // closing one. Text that ends before the closing quote fails.
    bool string(std::string &out)
    {
        if (m_p >= m_t.size() || m_t[m_p] != '"')
            return false;
        for (++m_p; m_p < m_t.size(); ++m_p) {
            const char c = m_t[m_p];
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c == '\\') {
                if (++m_p >= m_t.size())
                    return false;
                const char e = m_t[m_p];
                out += e == 'n' ? '\n' : e == 't' ? '\t' : e; // \" \\ \/ and the simple ones
            } else {
                out += c;
            }
        }
        return false;
    }
    // Reads one value of any kind, calling itself for nested members and items. On failure the
    // position stays near the trouble for where(), and out may be half filled.
    bool value(Json &out)
    {
        blank();
        if (m_p >= m_t.size())
            return false;
        const char c = m_t[m_p];
        if (c == '{') {
            out.kind = Json::Object;
            ++m_p;
            blank();
            if (m_p < m_t.size() && m_t[m_p] == '}')
                return ++m_p, true;
            while (true) {
                blank();
                std::pair<std::string, Json> member;
                if (!string(member.first))
                    return false;
                blank();
                // The increment steps over the colon before value() runs; the left-to-right &&
                // guarantees that order.
                if (m_p >= m_t.size() || m_t[m_p++] != ':' || !value(member.second))
                    return false;
                out.members.push_back(std::move(member));
                blank();
                if (m_p < m_t.size() && m_t[m_p] == ',') {
                    ++m_p;
                    continue;
                }
                // Without a comma only the closing brace is accepted. After a comma the loop
                // demands another key, so {"a":1,} is refused.
                return m_p < m_t.size() && m_t[m_p++] == '}';
            }
        }
        if (c == '[') {
            out.kind = Json::Array;
            ++m_p;
            blank();
            if (m_p < m_t.size() && m_t[m_p] == ']')
                return ++m_p, true;
            while (true) {
                Json item;
                if (!value(item))
                    return false;
                out.items.push_back(std::move(item));
                blank();
                if (m_p < m_t.size() && m_t[m_p] == ',') {
                    ++m_p;
                    continue;
                }
                return m_p < m_t.size() && m_t[m_p++] == ']';
            }
        }
        if (c == '"') {
            out.kind = Json::String;
            return string(out.s);
        }
        if (literal("true") || literal("false")) {
            out.kind = Json::Bool;
            // literal() has already moved past the word, so the test looks back at its last two
            // letters: "ue" ends true, "se" ends false.
            out.b = m_t[m_p - 1] == 'e' && m_t[m_p - 2] == 'u';
            return true;
        }
        if (literal("null"))
            return true;
        // Numbers through strtod in the classic locale's form only.
        size_t q = m_p;
        while (q < m_t.size() &&
               (std::isdigit(static_cast<unsigned char>(m_t[q])) || std::strchr("+-.eE", m_t[q])))
            ++q;
        if (q == m_p)
            return false;
        // The scan above only gathers characters that may occur in a number; the stream decides
        // whether they form one. The eof test refuses leftovers, so 1-2 does not pass as 1. The
        // classic locale keeps the point as decimal separator whatever the program's global locale
        // is.
        std::istringstream in(m_t.substr(m_p, q - m_p));
        in.imbue(std::locale::classic());
        in >> out.n;
        if (!in || !in.eof())
            return false;
        out.kind = Json::Number;
        // Advances only after a good conversion, so an error position points at the start of the
        // number.
        m_p = q;
        return true;
    }

    const std::string &m_t;
    size_t m_p = 0;
};

// Checks and applies in one pass. Each method returns false at the first problem, which stops the
// whole walk with the reason in error.
struct Applier
{
    std::string error;

    // Keeps the first message, which comes from the innermost check. For "motor": "x" the text
    // stays "motor must be a number", though the caller then calls fail() again with a more
    // general one.
    bool fail(const std::string &why)
    {
        if (error.empty())
            error = why;
        return false;
    }
    // Leaves out untouched on failure.
    bool number(const Json &j, const char *field, double &out)
    {
        if (j.kind != Json::Number)
            return fail(std::string(field) + " must be a number");
        out = j.n;
        return true;
    }
    // Refuses unlisted keys, so a misspelt field is reported instead of being silently ignored. It
    // does not demand that the listed keys are present; callers check the required ones.
    bool known(const Json &object, const std::string &where, std::initializer_list<const char *> keys)
    {
        if (object.kind != Json::Object)
            return fail(where + " must be an object");
        for (const auto &m : object.members) {
            bool ok = false;
            for (const char *k : keys)
                ok = ok || m.first == k;
            if (!ok)
                return fail(where + " has no field \"" + m.first + "\"");
        }
        return true;
    }

    bool motor(int card, const Json &m)
    {
        if (!known(m, "motor",
                   {"motor", "true_scale", "pos_switch", "neg_switch", "home_lo", "home_hi", "bus",
                    "power_on_offset", "max_speed"}))
            return false;
        // Filled by position, so the values depend on the order of the fields in mccsim_motor_cfg.
        // A field that the description leaves out keeps its value from here.
        mccsim_motor_cfg cfg {0, 1e9, -1e9, 1, -1, 0, 0, 0};
        double number_ = 0, bus = 0;
        const Json *n = m.get("motor");
        if (!n || !number(*n, "motor", number_))
            return fail("a motor needs its number");
        // Ties each optional key to the variable it fills. The bus goes through a local double
        // because number() writes doubles, and is converted after the loop.
        struct Field
        {
            const char *name;
            double *target;
        } fields[] = {{"true_scale", &cfg.true_scale},
                      {"pos_switch", &cfg.pos_switch},
                      {"neg_switch", &cfg.neg_switch},
                      {"home_lo", &cfg.home_lo},
                      {"home_hi", &cfg.home_hi},
                      {"bus", &bus},
                      {"power_on_offset", &cfg.power_on_offset},
                      {"max_speed", &cfg.max_speed}};
        for (const Field &f : fields)
            if (const Json *v = m.get(f.name))
                if (!number(*v, f.name, *f.target))
                    return false;
        cfg.bus = static_cast<int>(bus);
        // The range of the motor number is judged by this call; a non-zero result becomes the
        // error.
        if (mccsim_set_motor(card, static_cast<int>(number_), &cfg) != 0)
            return fail("motor " + std::to_string(int(number_)) + " is out of range");
        return true;
    }

    bool card(const Json &c)
    {
        if (!known(c, "card",
                   {"card", "present", "inputs", "gantry", "ver", "guest_info", "motors", "io_rules"}))
            return false;
        double n = 0;
        const Json *num = c.get("card");
        // Compared as a double before the cast, so 1.5 is refused rather than cut down to card 1.
        if (!num || !number(*num, "card", n) || (n != 1 && n != 2))
            return fail("card must be 1 or 2");
        const int card = static_cast<int>(n);
        // Only a JSON true counts as present; any other value, even 1, passes false. Without the
        // key no call is made.
        if (const Json *p = c.get("present"))
            mccsim_set_card_present(card, p->kind == Json::Bool && p->b);
        if (const Json *in = c.get("inputs")) {
            if (in->kind != Json::Array || in->items.size() > 3)
                return fail("inputs must be up to three words");
            // The position in the list is the word index. A shorter list makes no call for the
            // remaining words.
            for (size_t w = 0; w < in->items.size(); ++w) {
                double v = 0;
                if (!number(in->items[w], "inputs", v))
                    return false;
                mccsim_set_input(card, static_cast<int>(w), static_cast<unsigned int>(v));
            }
        }
        if (const Json *g = c.get("gantry")) {
            if (g->kind != Json::Array || g->items.size() != 2 || g->items[0].kind != Json::Number ||
                g->items[1].kind != Json::Number)
                return fail("gantry must be [master, slave]");
            mccsim_set_gantry(card, static_cast<int>(g->items[0].n), static_cast<int>(g->items[1].n));
        }
        // Pairs the JSON key with the name under which mccsim_set_text takes the text.
        for (const auto &[key, which] :
             {std::pair<const char *, const char *> {"ver", "VER"}, {"guest_info", "GuestInfo"}})
            if (const Json *t = c.get(key)) {
                if (t->kind != Json::String)
                    return fail(std::string(key) + " must be a text");
                mccsim_set_text(card, which, t->s.c_str());
            }
        if (const Json *motors = c.get("motors")) {
            if (motors->kind != Json::Array)
                return fail("motors must be a list");
            for (const Json &m : motors->items)
                if (!motor(card, m))
                    return false;
        }
        if (const Json *rules = c.get("io_rules")) {
            if (rules->kind != Json::Array)
                return fail("io_rules must be a list");
            for (const Json &r : rules->items) {
                // The order here must match the parameters of mccsim_io_rule, since v is filled by
                // the same index. The rule in the sample at the top gives v = {0, 12, 1, 0, 14, 1,
                // 300}.
                static const char *names[] = {"out_word", "out_bit",  "out_level", "in_word",
                                              "in_bit",   "in_level", "delay_ms"};
                if (!known(r, "io rule",
                           {names[0], names[1], names[2], names[3], names[4], names[5], names[6]}))
                    return false;
                int v[7];
                // All seven fields are required; there are no defaults for a rule.
                for (int i = 0; i < 7; ++i) {
                    const Json *f = r.get(names[i]);
                    double d = 0;
                    if (!f || !number(*f, names[i], d))
                        return fail(std::string("io rule needs ") + names[i]);
                    v[i] = static_cast<int>(d);
                }
                if (mccsim_io_rule(card, v[0], v[1], v[2], v[3], v[4], v[5], v[6]) != 0)
                    return fail("io rule out of range");
            }
        }
        return true;
    }

    // The parts are applied in this fixed order, clock, options, height controller, then cards,
    // whatever their order in the text.
    bool document(const Json &d)
    {
        if (!known(d, "the description", {"clock", "options", "height_controller", "cards"}))
            return false;
        if (const Json *clock = d.get("clock")) {
            if (!known(*clock, "clock", {"mode", "scale"}))
                return false;
            const Json *mode = clock->get("mode");
            double scale = 1;
            if (const Json *s = clock->get("scale"))
                if (!number(*s, "scale", scale))
                    return false;
            // A missing mode, or one that is not a text, means real, so {"scale": 2} alone is real
            // mode with scale 2. An unknown word gives -1 and is refused before the clock call.
            const std::string m = mode && mode->kind == Json::String ? mode->s : "real";
            const int code = m == "real" ? MCCSIM_CLOCK_REAL
                : m == "step"            ? MCCSIM_CLOCK_STEP
                : m == "fast"            ? MCCSIM_CLOCK_FAST
                                         : -1;
            if (code < 0 || mccsim_clock_mode(code, scale) != 0)
                return fail("clock mode must be real, step or fast with a scale above 0");
        }
        if (const Json *options = d.get("options")) {
            if (options->kind != Json::Object)
                return fail("options must be an object");
            // The option names are not listed here; mccsim_set_option decides which exist, so a
            // new option needs no change in this loop.
            for (const auto &m : options->members) {
                double v = 0;
                if (!number(m.second, m.first.c_str(), v))
                    return false;
                if (mccsim_set_option(m.first.c_str(), v) != 0)
                    return fail("no option \"" + m.first + "\"");
            }
        }
        if (const Json *hc = d.get("height_controller")) {
            if (!known(*hc, "height_controller", {"s0", "ax", "ay"}))
                return false;
            // Defaults for the fields left out. An empty height_controller object still sets the
            // surface to these values, while a missing one makes no call.
            double v[3] = {20, 0, 0};
            const char *names[] = {"s0", "ax", "ay"};
            for (int i = 0; i < 3; ++i)
                if (const Json *f = hc->get(names[i]))
                    if (!number(*f, names[i], v[i]))
                        return false;
            mccsim_hc_set_surface(v[0], v[1], v[2]);
        }
        if (const Json *cards = d.get("cards")) {
            if (cards->kind != Json::Array)
                return fail("cards must be a list");
            for (const Json &c : cards->items)
                if (!card(c))
                    return false;
        }
        return true;
    }
};

} // namespace

// Returns 0 when all was applied, -5 when the file cannot be opened, and -3 for bad JSON or a
// refused value. The error text is written only on failure. A null path is opened as an empty name
// and reported as (null).
int loadConfig(const char *path, std::string &error)
{
    // Binary mode avoids newline translation, so the reported byte offset matches the file on
    // disk.
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!in) {
        error = std::string("cannot read ") + (path ? path : "(null)");
        return -5;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    Json doc;
    Reader reader(content);
    if (!reader.document(doc)) {
        error = "not JSON near byte " + std::to_string(reader.where());
        return -3;
    }
    Applier apply;
    if (!apply.document(doc)) {
        error = apply.error;
        return -3;
    }
    return 0;
}

// May be called any number of times and from several threads: call_once runs the load once and
// makes concurrent callers wait for it. A failed load is printed and not tried again, and without
// the variable nothing is loaded.
void loadConfigFromEnvironmentOnce()
{
    static std::once_flag once;
    std::call_once(once, []() {
        const char *path = std::getenv("MCCSIM_CONFIG");
        if (!path)
            return;
        std::string error;
        if (loadConfig(path, error) != 0)
            std::fprintf(stderr, "mccsim: %s: %s\n", path, error.c_str());
    });
}

} // namespace mccsim

// Unlike the environment load, this reads the file on each call and hands the result code back to
// the caller as well as printing the reason.
extern "C" int mccsim_load_config(const char *path)
{
    std::string error;
    const int rc = mccsim::loadConfig(path, error);
    if (rc != 0)
        std::fprintf(stderr, "mccsim: %s: %s\n", path ? path : "(null)", error.c_str());
    return rc;
}
