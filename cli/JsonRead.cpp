/*
 * Turns JSON text into a tree of JsonValue by recursive descent. parseJson() sets a Parser on the
 * text and calls value(), which picks string(), number(), literal() or a nested value() by the
 * next character. They share the position `i` and the line count, and each leaves `i` just past
 * what it accepted. The first failure stores its message and false travels up through every
 * caller, so the output may hold part of a tree when parsing fails.
 */
#include "cli/JsonRead.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace lumbra::cli {
namespace {

// Nesting deeper than this is no look file; stopping keeps the stack bounded.
constexpr int kMaxDepth = 64;

struct Parser {
    // Only a reference, so the text must outlive the parser.
    const std::string& t;
    size_t i = 0;
    // Counted in skipSpace() alone, which is enough: a raw newline inside a string is refused, and
    // no other token can contain one.
    int line = 1;
    std::string error;

    // Keeps the first message, the one nearest the cause, and returns false so that callers can
    // fail in one statement.
    bool fail(const std::string& what)
    {
        if (error.empty())
            error = "line " + std::to_string(line) + ": " + what;
        return false;
    }
    void skipSpace()
    {
        while (i < t.size() && std::strchr(" \t\r\n", t[i])) {
            if (t[i] == '\n')
                ++line;
            ++i;
        }
    }
    // Moves on only after a full match, so value() can try one word after another from the same
    // position.
    bool literal(const char* word)
    {
        const size_t n = std::strlen(word);
        if (t.compare(i, n, word) != 0)
            return false;
        i += n;
        return true;
    }
    // Writes one code point as one to four bytes, the lead byte giving the length: 0x20AC becomes
    // E2 82 AC.
    static void appendUtf8(std::string& s, unsigned cp)
    {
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
    // Expects `i` on the opening quote and leaves it after the closing one.
    bool string(std::string& out)
    {
        ++i;  // the opening quote
        while (i < t.size() && t[i] != '"') {
            // Unsigned, because the bytes of non-ASCII UTF-8 text could be negative as plain char
            // and would then fail the control character test.
            const unsigned char c = (unsigned char)t[i];
            if (c < 0x20)
                return fail("a control character inside a string");
            if (c != '\\') {
                out += char(c);
                ++i;
                continue;
            }
            // A backslash as the very last byte leaves the loop and is reported below as an
            // unclosed string.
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
                // Characters above 0xFFFF are escaped as two surrogates that make one code point:
                // D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                if (cp >= 0xD800 && cp < 0xDC00 && t.compare(i, 2, "\\u") == 0) {
                    i += 2;
                    unsigned low = 0;
                    if (!hex4(low))
                        return false;
                    if (low >= 0xDC00 && low < 0xE000)
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, cp);
                break;
            }
            default: return fail(std::string("unknown escape \\") + e + " in a string");
            }
        }
        if (i >= t.size())
            return fail("a string is not closed");
        ++i;
        return true;
    }
    // Takes the longest run of number characters and lets strtod judge it. The whole run must be
    // used, so "1-2" fails, and the result must be finite, so "1e999" fails too.
    bool number(double& out)
    {
        const size_t start = i;
        if (t[i] == '-')
            ++i;
        while (i < t.size() && std::strchr("0123456789.eE+-", t[i]))
            ++i;
        const std::string text = t.substr(start, i - start);
        char* end = nullptr;
        out = std::strtod(text.c_str(), &end);
        if (text.empty() || *end || !std::isfinite(out))
            return fail("\"" + text + "\" is not a number");
        return true;
    }
    bool value(JsonValue& v, int depth)
    {
        skipSpace();
        // Set after the white space, so that it names the line of the value itself and not that of
        // the key or comma before it.
        v.line = line;
        if (i >= t.size())
            return fail("the file ends where a value should be");
        // The outermost value has depth 0, so depth 64 is still read and 65 is refused.
        if (depth > kMaxDepth)
            return fail("values nested too deep");
        const char c = t[i];
        if (c == '{') {
            v.kind = JsonValue::Object;
            ++i;
            skipSpace();
            if (i < t.size() && t[i] == '}')
                return ++i, true;
            // Each round needs a key, so the empty object is handled before the loop and a comma
            // before '}' fails with "expected a quoted key".
            for (;;) {
                skipSpace();
                if (i >= t.size() || t[i] != '"')
                    return fail("expected a quoted key");
                std::string key;
                if (!string(key))
                    return false;
                skipSpace();
                if (i >= t.size() || t[i] != ':')
                    return fail("expected ':' after \"" + key + "\"");
                ++i;
                JsonValue member;
                if (!value(member, depth + 1))
                    return false;
                // A repeated key is kept as a second member; callers that forbid repeats must look
                // for them.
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
            if (i < t.size() && t[i] == ']')
                return ++i, true;
            // After a comma another value must follow, so "[1,]" fails on the ']'.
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
        // Nothing to set: `v` arrives fresh and its kind is already Null.
        if (literal("null"))
            return true;
        if (c == '-' || (c >= '0' && c <= '9')) {
            v.kind = JsonValue::Number;
            return number(v.n);
        }
        return fail(std::string("unexpected '") + c + "'");
    }
};

}  // namespace

// Returns the first member of that name, or null when there is none or the value is no object. The
// pointer is good only while `members` stays unchanged.
const JsonValue* JsonValue::get(const std::string& key) const
{
    for (const auto& m : members)
        if (m.first == key)
            return &m.second;
    return nullptr;
}

bool parseJson(const std::string& text, JsonValue& out, std::string& error)
{
    Parser p{text, 0, 1, {}};
    out = JsonValue();
    if (!p.value(out, 0)) {
        error = p.error;
        return false;
    }
    p.skipSpace();
    // Only white space may follow the value, so "{} x" is refused.
    if (p.i != text.size()) {
        p.fail("text after the end of the value");
        error = p.error;
        return false;
    }
    return true;
}

}  // namespace lumbra::cli
