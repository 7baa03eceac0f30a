// A small JSON reader for look files: values keep the line they start on,
// so that errors can name it.
#ifndef LUMBRA_CLI_JSON_READ_H
#define LUMBRA_CLI_JSON_READ_H

#include <string>
#include <utility>
#include <vector>

namespace lumbra::cli {

struct JsonValue {
    // Declared, so that clang with libstdc++ in C++20 does not need the member pair complete
    // inside this definition (it refuses members.size() otherwise).
    JsonValue() = default;
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    double n = 0;
    std::string s;
    std::vector<JsonValue> items;                            // Array
    std::vector<std::pair<std::string, JsonValue>> members;  // Object, in file order
    int line = 1;
    const JsonValue* get(const std::string& key) const;
};

// Parses the whole of `text`; false with "line L: what" in `error`.
bool parseJson(const std::string& text, JsonValue& out, std::string& error);

}  // namespace lumbra::cli

#endif
