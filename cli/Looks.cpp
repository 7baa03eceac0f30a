/*
 * Turns the parameter values of a plug-in instance into the JSON text of a look, and reads such a
 * file back into name and value pairs. Both directions take their parameters from lookNames, so
 * what is written and what is accepted follow the same filter. valueJson and valueFromJson are the
 * two halves of one mapping, branching on the parameter's type, and have to change together.
 * Reading goes from file checks through parsing and the version check to the single parameters,
 * and stops at the first error. The instance is const throughout: the caller gets the pairs and
 * has to apply them.
 */
#include "cli/Looks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli/Json.h"
#include "cli/JsonRead.h"
#include "cli/Suggest.h"
#include "ofxParam.h"

namespace lumbra::cli {
namespace {

const char* kPresetParam = "quickPreset";

// The has_value() test is what lets lookJson and valueFromJson dereference inst.value(name)
// unchecked, so names must pass through here before they reach those two.
bool inLook(const host::Instance& inst, const std::string& name)
{
    const std::string type = inst.paramType(name);
    return name != "uiTab" && type != kOfxParamTypeGroup && type != kOfxParamTypePage &&
           type != kOfxParamTypePushButton && !type.empty() && inst.value(name).has_value();
}

std::vector<std::string> lookNames(const host::Instance& inst)
{
    std::vector<std::string> names;
    for (const std::string& n : inst.paramNames())
        if (inLook(inst, n))
            names.push_back(n);
    return names;
}

// The name must exist, since the result of param() is dereferenced at once. Int defaults are
// widened to double to be comparable with current values; a parameter without a default property
// gives an empty list of numbers.
host::ParamValue defaultValue(const host::Instance& inst, const std::string& name)
{
    const host::PropertySet& p = *inst.param(name);
    if (inst.paramType(name) == kOfxParamTypeString)
        return host::ParamValue::ofText(p.getString(kOfxParamPropDefault));
    std::vector<double> numbers;
    if (const host::Property* d = p.find(kOfxParamPropDefault))
        for (int i = 0; i < d->size(); ++i)
            numbers.push_back(d->type == host::PropType::Int ? double(d->ints[i]) : d->doubles[i]);
    return host::ParamValue(numbers);
}

std::string valueJson(const host::Instance& inst, const std::string& name, const host::ParamValue& v)
{
    const std::string type = inst.paramType(name);
    if (type == kOfxParamTypeString)
        return jsonString(v.text);
    if (type == kOfxParamTypeBoolean)
        return v.numbers[0] != 0 ? "true" : "false";
    if (type == kOfxParamTypeChoice) {
        const auto options = inst.param(name)->getStrings(kOfxParamPropChoiceOption);
        const double i = v.numbers[0];
        // With three options, index 1 is written as the second option's text, while index 3 has no
        // text and is written as the plain number.
        return i >= 0 && i < double(options.size()) ? jsonString(options[size_t(i)]) : jsonNumber(i);
    }
    if (v.numbers.size() == 1)
        return jsonNumber(v.numbers[0]);
    std::string s = "[";
    for (size_t i = 0; i < v.numbers.size(); ++i)
        s += (i ? ", " : "") + jsonNumber(v.numbers[i]);
    return s + "]";
}

// One value of the file for parameter `name`; false with the reason.
bool valueFromJson(const host::Instance& inst, const std::string& name, const JsonValue& j, host::ParamValue& out,
                   std::string& error)
{
    const std::string type = inst.paramType(name);
    // The current value tells how many numbers the parameter takes; readLook has already checked
    // the name against lookNames, so there is a value to look at.
    const size_t dim = inst.value(name)->numbers.size();
    if (type == kOfxParamTypeString) {
        // The comma expression stores the reason and then yields false; the successful returns
        // below use the same form with true.
        if (j.kind != JsonValue::String)
            return error = "a text is expected", false;
        out = host::ParamValue::ofText(j.s);
        return true;
    }
    if (type == kOfxParamTypeBoolean) {
        if (j.kind == JsonValue::Bool)
            return out = {j.b ? 1.0 : 0.0}, true;
        // 0 and 1 pass as well as false and true; 2 or 0.5 is refused.
        if (j.kind == JsonValue::Number && (j.n == 0 || j.n == 1))
            return out = {j.n}, true;
        return error = "true or false is expected", false;
    }
    if (type == kOfxParamTypeChoice) {
        const auto options = inst.param(name)->getStrings(kOfxParamPropChoiceOption);
        if (j.kind == JsonValue::String) {
            // The match is exact, including case, and the first of two equal option texts wins.
            for (size_t i = 0; i < options.size(); ++i)
                if (options[i] == j.s)
                    return out = {double(i)}, true;
            std::string list;
            for (size_t i = 0; i < options.size(); ++i)
                list += (i ? ", " : "") + jsonString(options[i]);
            return error = jsonString(j.s) + " is not one of its options (" + list + ")" + didYouMean(j.s, options),
                   false;
        }
        // An index is taken too: with three options 0, 1 and 2 pass, 3 and 1.5 do not.
        if (j.kind == JsonValue::Number && j.n == std::floor(j.n) && j.n >= 0 && j.n < double(options.size()))
            return out = {j.n}, true;
        return error = "an option text is expected", false;
    }
    std::vector<double> numbers;
    // A single number may stand bare or as a one-element array, so 5 and [5] are the same; two or
    // more need an array of exactly that length.
    if (j.kind == JsonValue::Number && dim == 1) {
        numbers.push_back(j.n);
    } else if (j.kind == JsonValue::Array && j.items.size() == dim) {
        for (const JsonValue& item : j.items) {
            if (item.kind != JsonValue::Number)
                return error = "numbers are expected", false;
            numbers.push_back(item.n);
        }
    } else {
        return error = dim == 1 ? "a number is expected" : std::to_string(dim) + " numbers are expected", false;
    }
    // JSON numbers arrive as doubles, so wholeness is tested by value: 2.0 passes, 2.5 does not.
    if (type == kOfxParamTypeInteger || type == kOfxParamTypeInteger2D || type == kOfxParamTypeInteger3D)
        for (double d : numbers)
            if (d != std::floor(d))
                return error = "a whole number is expected", false;
    out = host::ParamValue(numbers);
    return true;
}

}  // namespace

std::string lookJson(const host::Instance& inst, bool changedOnly, bool oneLine)
{
    const std::string nl = oneLine ? "" : "\n", indent = oneLine ? "" : "  ", sp = oneLine ? " " : "";
    std::string s = "{" + nl + indent + "\"version\": " + std::to_string(kLookVersion) + "," + (oneLine ? " " : nl) +
                    indent + "\"params\": {";
    bool first = true;
    for (const std::string& name : lookNames(inst)) {
        const host::ParamValue v = *inst.value(name);
        if (changedOnly && v == defaultValue(inst, name))
            continue;
        // No comma precedes the first value. On one line the result reads like {"version": 1,
        // "params": {"a": 1, "b": 2}}; otherwise each value starts a new line, indented twice.
        s += (first ? "" : ",") + (oneLine ? (first ? "" : sp) : nl + indent + indent) + jsonString(name) + ": " +
             valueJson(inst, name, v);
        first = false;
    }
    // With no value written, the inner brace closes directly, giving an empty {}.
    return s + (first ? "" : nl + indent) + "}" + nl + "}" + nl;
}

bool readLook(const host::Instance& inst, const std::string& path,
              std::vector<std::pair<std::string, host::ParamValue>>& values, std::string& error)
{
    // Only a regular file is opened: a FIFO would block the open itself.
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0) {
        // errno is saved first because building the message may change it.
        const int err = errno;
        error = "cannot read the look " + path + ": " +
                (err == ENOENT  ? "no such file"
                 : err == ELOOP ? "symlink loop"
                                : std::strerror(err));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "cannot read the look " + path + ": not a regular file";
        return false;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot read the look " + path;
        return false;
    }
    std::stringstream text;
    text << f.rdbuf();
    JsonValue root;
    std::string why;
    if (!parseJson(text.str(), root, why)) {
        error = path + " " + why;
        return false;
    }
    // Returns false so that callers can return its result directly; an empty key leaves the key
    // part out of the message.
    auto fail = [&](int line, const std::string& key, const std::string& what) {
        error = path + " line " + std::to_string(line) + (key.empty() ? "" : ": key " + jsonString(key)) + ": " + what;
        return false;
    };
    if (root.kind != JsonValue::Object)
        return fail(root.line, "", "a look is one JSON object");
    const JsonValue* version = root.get("version");
    if (!version)
        return fail(root.line, "version", "missing: this is no look file");
    if (version->kind != JsonValue::Number || version->n != std::floor(version->n) || version->n < 1)
        return fail(version->line, "version", "a whole number from 1 is expected");
    // Tested before the unknown keys, so a look from a later version is reported as such even if
    // it holds keys this one does not know.
    if (version->n > kLookVersion)
        return fail(version->line, "version",
                    "the look was saved by a later version (" + jsonNumber(version->n) + ") than this one reads (" +
                        std::to_string(kLookVersion) + ")");
    for (const auto& [key, v] : root.members)
        if (key != "version" && key != "params")
            return fail(v.line, key, "unknown key; a look holds \"version\" and \"params\"");
    const JsonValue* params = root.get("params");
    if (!params)
        return fail(root.line, "params", "missing");
    if (params->kind != JsonValue::Object)
        return fail(params->line, "params", "an object of name: value is expected");
    const std::vector<std::string> names = lookNames(inst);
    // Failures before this point leave the caller's list untouched; later ones leave the pairs
    // read so far, so it is only complete when true is returned.
    values.clear();
    for (const auto& [key, v] : params->members) {
        if (std::find(names.begin(), names.end(), key) == names.end())
            return fail(v.line, key, "the plug-in has no such parameter" + didYouMean(key, names));
        for (const auto& earlier : values)
            if (earlier.first == key)
                return fail(v.line, key, "given twice");
        host::ParamValue pv;
        if (!valueFromJson(inst, key, v, pv, why))
            return fail(v.line, key, why);
        // File order a, quickPreset, b becomes quickPreset, a, b.
        if (key == kPresetParam)
            values.insert(values.begin(), {key, pv});
        else
            values.emplace_back(key, pv);
    }
    return true;
}

}  // namespace lumbra::cli
