/*
 * Parses JSON text into a tree of JsonValue by recursive descent. parseJson skips a byte-order
 * mark, checks the rest as UTF-8, runs one Parser over it and refuses trailing text. The parser's
 * methods share the position `i` and the line count, and on success leave `i` just past what they
 * took. False means that fail has recorded a message, and callers hand it up unchanged; in
 * `literal` and `digits` it means just that nothing matched. JsonValue::get looks up members in
 * the finished tree.
 */
#include "cli/JsonRead.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/Json.h"

namespace lumbra::cli {
namespace {

// Nesting deeper than this is no look file; stopping keeps the stack bounded.
constexpr int kMaxDepth = 64;

// The length of the well-formed UTF-8 sequence at text[i], or 0: no overlong forms, no encoded
// surrogates, nothing above U+10FFFF (the table of well-formed sequences of Unicode 3.9).
size_t utf8Length(const std::string& text, size_t i)
{
    // Past the end it yields 0, which no continuation range includes, so a sequence cut off by the
    // end of the text is refused.
    auto byte = [&](size_t k) { return i + k < text.size() ? (unsigned char)text[i + k] : 0u; };
    auto cont = [&](size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) { return byte(k) >= lo && byte(k) <= hi; };
    const unsigned b = byte(0);
    if (b < 0x80)
        return 1;
    // C0 and C1 are left out because they could only encode characters that fit in one byte.
    if (b >= 0xC2 && b <= 0xDF)
        return cont(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
        // encode a surrogate, D800 to DFFF.
        const unsigned lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        return cont(1, lo, hi) && cont(2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
        // U+10FFFF.
        const unsigned lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

// The offset of the first byte that is not part of well-formed UTF-8, or npos.
size_t firstInvalidUtf8(const std::string& text, size_t from)
{
    for (size_t i = from; i < text.size();) {
        const size_t n = utf8Length(text, i);
        if (n == 0)
            return i;
        i += n;
    }
    return std::string::npos;
}

// A character of the file as a message shows it: printable ones as they are (the file is known to
// be UTF-8 by then), control characters as escapes, so that every message stays valid UTF-8 text.
std::string charText(const std::string& text, size_t i)
{
    const unsigned char c = (unsigned char)text[i];
    if (c < 0x20 || c == 0x7F) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        return buf;
    }
    // Takes the whole sequence, so a message is not cut in the middle of a character.
    return text.substr(i, std::max<size_t>(utf8Length(text, i), 1));
}

struct Parser {
    // A reference: the text has to outlive the parser, as it does within parseJson.
    const std::string& t;
    size_t i = 0;
    int line = 1;
    std::string error;

    bool fail(const std::string& what)
    {
        // The first message stays, so an outer level cannot replace the precise cause with a
        // vaguer one.
        if (error.empty())
            error = "line " + std::to_string(line) + ": " + what;
        return false;
    }
    void skipSpace()
    {
        while (i < t.size() && std::strchr(" \t\r\n", t[i])) {
            // The one place where lines are counted. That is enough, because a raw newline inside
            // a string is refused.
            if (t[i] == '\n')
                ++line;
            ++i;
        }
    }
    bool literal(const char* word)
    {
        const size_t n = std::strlen(word);
        // Does not look at what follows the word: in `truex` it takes `true`, and whoever reads
        // next refuses the x.
        if (t.compare(i, n, word) != 0)
            return false;
        i += n;
        return true;
    }
    static void appendUtf8(std::string& s, unsigned cp)
    {
        // Expects a code point up to 10FFFF that is no surrogate, which string ensures. U+00E9
        // becomes C3 A9: C0 | 3, then 80 | 29.
        if (cp < 0x80) {
            s += char(cp);
        } else if (cp < 0x800) {
            s += char(0xC0 | (cp >> 6)), s += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += char(0xE0 | (cp >> 12)), s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
        } else {
            s += char(0xF0 | (cp >> 18)), s += char(0x80 | ((cp >> 12) & 0x3F));
            s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
        }
    }
    bool hex4(unsigned& cp)
    {
        if (i + 4 > t.size())
            return fail("a \\u escape needs four hex digits");
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = t[i++];
            const int v = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (v < 0)
                return fail("a \\u escape needs four hex digits");
            cp = cp * 16 + unsigned(v);
        }
        return true;
    }
    bool string(std::string& out)
    {
        // Called with `i` on the quote. Decoded text is appended to `out`, which is not cleared
        // first.
        ++i;  // the opening quote
        while (i < t.size() && t[i] != '"') {
            const unsigned char c = (unsigned char)t[i];
            if (c < 0x20)
                return fail("a control character inside a string");
            // Bytes of longer UTF-8 sequences are copied one at a time; parseJson has already
            // checked that they are well formed.
            if (c != '\\') {
                out += char(c);
                ++i;
                continue;
            }
            // A backslash as the last byte leaves the loop and ends in the "not closed" error.
            if (++i >= t.size())
                break;
            const char e = t[i++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp = 0;
                if (!hex4(cp))
                    return false;
                // A surrogate stands only as the first of a pair: alone it is no character, and
                // a pair's second half must follow as the very next escape.
                if (cp >= 0xDC00 && cp < 0xE000)
                    return fail(lonelySurrogate(cp));
                if (cp >= 0xD800 && cp < 0xDC00) {
                    unsigned low = 0;
                    if (t.compare(i, 2, "\\u") != 0)
                        return fail(lonelySurrogate(cp));
                    i += 2;
                    if (!hex4(low))
                        return false;
                    if (low < 0xDC00 || low >= 0xE000)
                        return fail(lonelySurrogate(cp));
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, cp);
                break;
            }
            // `i` is already past the escape letter, hence i - 1.
            default: return fail("unknown escape \\" + charText(t, i - 1) + " in a string");
            }
        }
        if (i >= t.size())
            return fail("a string is not closed");
        ++i;
        return true;
    }
    static std::string lonelySurrogate(unsigned cp)
    {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u%04X", cp);
        return std::string("a lone surrogate ") + buf + " in a string";
    }
    bool digits(size_t& k) const
    {
        // Moves `k` over the digits; false means there was not one.
        const size_t from = k;
        while (k < t.size() && t[k] >= '0' && t[k] <= '9')
            ++k;
        return k > from;
    }
    // JSON's grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, read as strtod reads it
    // (subnormals included); a value beyond the doubles' range is refused.
    bool number(double& out)
    {
        const size_t start = i;
        // First takes the whole run of characters a number may contain, so that an error quotes
        // all of it; the grammar is then walked with `k`, which must end exactly at `i`.
        while (i < t.size() && std::strchr("0123456789.eE+-", t[i]))
            ++i;
        const std::string text = t.substr(start, i - start);
        size_t k = start;
        if (k < i && t[k] == '-')
            ++k;
        // After a leading 0 no further digit is taken, so `01` leaves `k` short of `i` and is
        // refused. A lone `-` fails because nothing follows it.
        bool ok = k < i && (t[k] == '0' ? (++k, true) : digits(k));
        if (ok && k < i && t[k] == '.')
            ok = digits(++k);
        if (ok && k < i && (t[k] == 'e' || t[k] == 'E')) {
            ++k;
            if (k < i && (t[k] == '+' || t[k] == '-'))
                ++k;
            ok = digits(k);
        }
        if (!ok || k != i)
            return fail("\"" + text + "\" is not a number");
        out = std::strtod(text.c_str(), nullptr);
        // `1e999` fits the grammar but overflows to infinity, and is refused here.
        if (!std::isfinite(out))
            return fail("\"" + text + "\" is not a number");
        return true;
    }
    // Expects a fresh `v`: it adds to members, items and the string without clearing them. Each
    // nested object or array calls it again with depth + 1.
    bool value(JsonValue& v, int depth)
    {
        skipSpace();
        // Taken after the spaces, so it is the line on which the value itself begins.
        v.line = line;
        if (i >= t.size())
            return fail("the file ends where a value should be");
        // The outermost value has depth 0, so depth 64 is still parsed and 65 is refused.
        if (depth > kMaxDepth)
            return fail("values nested too deep");
        const char c = t[i];
        if (c == '{') {
            v.kind = JsonValue::Object;
            ++i;
            skipSpace();
            // The empty object is settled before the loop, so inside it a comma must be followed
            // by a key: `{"a":1,}` fails with "expected a quoted key".
            if (i < t.size() && t[i] == '}')
                return ++i, true;
            for (;;) {
                skipSpace();
                if (i >= t.size() || t[i] != '"')
                    return fail("expected a quoted key");
                std::string key;
                if (!string(key))
                    return false;
                skipSpace();
                if (i >= t.size() || t[i] != ':')
                    return fail("expected ':' after " + jsonString(key));
                ++i;
                for (const auto& earlier : v.members)
                    if (earlier.first == key)
                        return fail("key " + jsonString(key) + ": given twice");
                JsonValue member;
                if (!value(member, depth + 1))
                    return false;
                v.members.emplace_back(std::move(key), std::move(member));
                skipSpace();
                if (i < t.size() && t[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < t.size() && t[i] == '}')
                    return ++i, true;
                return fail("expected ',' or '}'");
            }
        }
        if (c == '[') {
            v.kind = JsonValue::Array;
            ++i;
            skipSpace();
            // As with objects, handling `[]` here makes `[1,]` an error: after the comma, value
            // meets the bracket and refuses it.
            if (i < t.size() && t[i] == ']')
                return ++i, true;
            for (;;) {
                JsonValue item;
                if (!value(item, depth + 1))
                    return false;
                v.items.push_back(std::move(item));
                skipSpace();
                if (i < t.size() && t[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < t.size() && t[i] == ']')
                    return ++i, true;
                return fail("expected ',' or ']'");
            }
        }
        if (c == '"') {
            v.kind = JsonValue::String;
            return string(v.s);
        }
        if (literal("true")) {
            v.kind = JsonValue::Bool, v.b = true;
            return true;
        }
        if (literal("false")) {
            v.kind = JsonValue::Bool, v.b = false;
            return true;
        }
        // No kind is set: null is what a freshly constructed JsonValue already stands for.
        if (literal("null"))
            return true;
        if (c == '-' || (c >= '0' && c <= '9')) {
            v.kind = JsonValue::Number;
            return number(v.n);
        }
        return fail("unexpected '" + charText(t, i) + "'");
    }
};

}  // namespace

const JsonValue* JsonValue::get(const std::string& key) const
{
    // The pointer refers into `members`, so it lasts only as long as this value stays alive and
    // unchanged. The parser refuses repeated keys, so in a parsed tree the first match is the only
    // one.
    for (const auto& m : members)
        if (m.first == key)
            return &m.second;
    return nullptr;
}

bool parseJson(const std::string& text, JsonValue& out, std::string& error)
{
    Parser p{text, 0, 1, {}};
    // Clears what an earlier parse left, since value only adds. After a failure `out` may hold
    // part of the tree, so the return value decides whether to use it.
    out = JsonValue();
    // A byte-order mark is no part of the JSON text; editors on some systems write one.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        p.i = 3;
    // Has to run before parsing: string copies bytes on trust in this check, and charText cuts
    // messages at character boundaries. The parser has not counted lines yet, so the line comes
    // from the newlines before the bad byte.
    if (const size_t bad = firstInvalidUtf8(text, p.i); bad != std::string::npos) {
        const size_t lines = size_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(bad), '\n'));
        error = "line " + std::to_string(lines + 1) + ": invalid UTF-8 at byte offset " + std::to_string(bad);
        return false;
    }
    if (!p.value(out, 0)) {
        error = p.error;
        return false;
    }
    // Space after the value is allowed, but a second value, as in `{} {}`, is not.
    p.skipSpace();
    if (p.i != text.size()) {
        p.fail("text after the end of the value");
        error = p.error;
        return false;
    }
    return true;
}

}  // namespace lumbra::cli
