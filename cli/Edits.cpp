#include "cli/Edits.h"

#include <cmath>
#include <cstdlib>

#include "cli/Json.h"
#include "cli/Options.h"
#include "ofxParam.h"

namespace lumbra::cli {
namespace {

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower((unsigned char)c));
    return s;
}

}  // namespace

bool parseParamValue(const std::string& type, const std::vector<std::string>& options, const std::string& text,
                     host::ParamValue& out, std::string& error)
{
    double d = 0;
    if (type == kOfxParamTypeBoolean) {
        const std::string t = lower(text);
        if (t == "1" || t == "on" || t == "true") {
            out = {1.0};
        } else if (t == "0" || t == "off" || t == "false") {
            out = {0.0};
        } else {
            error = "\"" + text + "\" is not a boolean (0/1/on/off/true/false)";
            return false;
        }
        return true;
    }
    if (type == kOfxParamTypeChoice) {
        // The option text wins over an index, compared as whole strings.
        for (size_t i = 0; i < options.size(); ++i)
            if (options[i] == text) {
                out = {double(i)};
                return true;
            }
        if (parseFiniteNumber(text, d) && d == std::floor(d) && d >= 0 && d < double(options.size())) {
            out = {d};
            return true;
        }
        error =
            "\"" + text + "\" is neither an option nor an index from 0 to " + std::to_string(int(options.size()) - 1);
        return false;
    }
    if (type == kOfxParamTypeDouble || type == kOfxParamTypeInteger) {
        if (!parseFiniteNumber(text, d) || (type == kOfxParamTypeInteger && d != std::floor(d))) {
            error = "\"" + text + "\" is not " + (type == kOfxParamTypeInteger ? "an integer" : "a number");
            return false;
        }
        out = {d};
        return true;
    }
    if (type == kOfxParamTypeString) {
        out = host::ParamValue::ofText(text);
        return true;
    }
    error = "parameters of type " + type + " cannot be set from the command line";
    return false;
}

void dumpInstance(std::ostream& out, const host::Instance& inst, bool json)
{
    const auto message = inst.persistentMessage();
    if (json)
        out << "{\"params\": [";
    bool first = true;
    for (const std::string& name : inst.paramNames()) {
        const host::PropertySet* p = inst.param(name);
        const auto v = inst.value(name);
        const int secret = p->getInt(kOfxParamPropSecret);
        if (json) {
            out << (first ? "" : ", ") << "{\"name\": " << jsonString(name)
                << ", \"type\": " << jsonString(inst.paramType(name)) << ", \"value\": ";
            if (!v) {
                out << "null";
            } else if (!v->numbers.empty()) {
                out << "[";
                for (size_t i = 0; i < v->numbers.size(); ++i)
                    out << (i ? ", " : "") << jsonNumber(v->numbers[i]);
                out << "]";
            } else {
                out << jsonString(v->text);
            }
            out << ", \"secret\": " << (secret ? "true" : "false") << "}";
        } else {
            out << name << " = ";
            if (!v) {
                out << "-";
            } else if (!v->numbers.empty()) {
                for (size_t i = 0; i < v->numbers.size(); ++i)
                    out << (i ? " " : "") << jsonNumber(v->numbers[i]);
                const auto opts = p->getStrings(kOfxParamPropChoiceOption);
                if (inst.paramType(name) == kOfxParamTypeChoice && v->numbers[0] >= 0 && v->numbers[0] < opts.size())
                    out << " (" << opts[size_t(v->numbers[0])] << ")";
            } else {
                out << jsonString(v->text);
            }
            out << (secret ? "  [secret]" : "") << "\n";
        }
        first = false;
    }
    if (json) {
        out << "], \"persistentMessage\": ";
        if (message)
            out << "{\"type\": " << jsonString(message->type) << ", \"text\": " << jsonString(message->text) << "}";
        else
            out << "null";
        out << "}\n";
    } else if (message) {
        out << "persistent message (" << message->type << "): " << message->text << "\n";
    }
}

}  // namespace lumbra::cli
