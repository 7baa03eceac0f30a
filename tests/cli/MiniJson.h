// A small JSON reader for checking the tool's output: parses the whole text
// strictly (failing on anything that is not JSON) into a tree.
#ifndef LUMBRA_TESTS_CLI_MINI_JSON_H
#define LUMBRA_TESTS_CLI_MINI_JSON_H

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace minijson {

// Reads JSON text into a tree of Value nodes by recursive descent. Parser::value() picks the kind
// from the next character and calls itself for array items and object members. The parser's
// methods share the cursor i_, and each leaves it just behind what it accepted, so the next one
// can carry on from there. A failure returns false all the way up and may leave the tree half
// filled, so check the result of parse() before reading it. In a finished node, kind tells which
// of the other fields holds the data.
struct Value {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    double n = 0;
    std::string s;
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;  // in document order
    // Searches in document order, so the first of two equal keys wins. Gives null for a missing
    // key and for any node that is not an object, as its members are empty. The pointer is into
    // this node and lasts only while members is unchanged.
    const Value* get(const std::string& key) const
    {
        for (const auto& m : members)
            if (m.first == key)
                return &m.second;
        return nullptr;
    }
};

class Parser {
public:
    // Keeps a reference, so the text must outlive the parser.
    explicit Parser(const std::string& t) : t_(t) { }
    bool parse(Value& out)
    {
        if (!value(out))
            return false;
        ws();
        // Anything but white space after the first value is a failure: "1 2" stops at the 2.
        return i_ == t_.size();
    }

private:
    void ws()
    {
        while (i_ < t_.size() && std::isspace((unsigned char)t_[i_]))
            ++i_;
    }
    bool lit(const char* w)
    {
        const std::string s = w;
        // compare() cuts the range at the end of the text, so a shortened "tr" is simply unequal.
        // The cursor stays put on a mismatch, which lets value() try the next word.
        if (t_.compare(i_, s.size(), s) != 0)
            return false;
        i_ += s.size();
        return true;
    }
    bool string(std::string& out)
    {
        if (t_[i_] != '"')
            return false;
        ++i_;
        while (i_ < t_.size() && t_[i_] != '"') {
            char c = t_[i_++];
            // JSON allows control characters in a string only in escaped form.
            if ((unsigned char)c < 0x20)
                return false;
            if (c == '\\') {
                if (i_ >= t_.size())
                    return false;
                const char e = t_[i_++];
                if (e == 'n')
                    c = '\n';
                else if (e == 't')
                    c = '\t';
                else if (e == 'r')
                    c = '\r';
                else if (e == 'u') {
                    if (i_ + 4 > t_.size())
                        return false;
                    c = char(std::strtol(t_.substr(i_, 4).c_str(), nullptr, 16));
                    i_ += 4;
                } else if (e == '"' || e == '\\' || e == '/')
                    c = e;
                else
                    return false;
            }
            out += c;
        }
        // The loop also ends when the text runs out, which means the closing quote never came.
        if (i_ >= t_.size())
            return false;
        ++i_;
        return true;
    }
    bool value(Value& v)
    {
        ws();
        if (i_ >= t_.size())
            return false;
        const char c = t_[i_];
        if (c == '{') {
            v.kind = Value::Object;
            ++i_;
            ws();
            // At the end of the text t_[i_] is the null character, which std::string guarantees,
            // so this test and those like it just fail.
            if (t_[i_] == '}')
                return ++i_, true;
            for (;;) {
                ws();
                std::string key;
                if (!string(key))
                    return false;
                ws();
                if (t_[i_++] != ':')
                    return false;
                Value m;
                if (!value(m))
                    return false;
                v.members.emplace_back(key, std::move(m));
                ws();
                if (t_[i_] == ',') {
                    ++i_;
                    // Going round again demands another key, so a comma before the closing brace
                    // is refused.
                    continue;
                }
                if (t_[i_] == '}')
                    return ++i_, true;
                return false;
            }
        }
        if (c == '[') {
            v.kind = Value::Array;
            ++i_;
            ws();
            if (t_[i_] == ']')
                return ++i_, true;
            for (;;) {
                Value item;
                if (!value(item))
                    return false;
                v.items.push_back(std::move(item));
                ws();
                if (t_[i_] == ',') {
                    ++i_;
                    continue;
                }
                if (t_[i_] == ']')
                    return ++i_, true;
                return false;
            }
        }
        if (c == '"') {
            v.kind = Value::String;
            return string(v.s);
        }
        if (lit("true"))
            return v.kind = Value::Bool, v.b = true, true;
        // b is left at its default of false, which relies on v being a fresh node.
        if (lit("false"))
            return v.kind = Value::Bool, true;
        if (lit("null"))
            return v.kind = Value::Null, true;
        const char* start = t_.c_str() + i_;
        char* end = nullptr;
        v.n = std::strtod(start, &end);
        // strtod() moved nowhere, so no number starts here. A stray character, or the bracket
        // after the comma in "[1,]", ends up here too.
        if (end == start)
            return false;
        v.kind = Value::Number;
        i_ += size_t(end - start);
        return true;
    }
    const std::string& t_;
    size_t i_ = 0;
};

// The temporary Parser is gone when this returns, but out owns its strings and does not depend on
// text.
inline bool parse(const std::string& text, Value& out) { return Parser(text).parse(out); }

}  // namespace minijson

#endif
