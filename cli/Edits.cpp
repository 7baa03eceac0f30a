/*
 * Carries out command-line edits on a plug-in instance and prints the instance's resulting state.
 * applyEdit checks an edit completely, turning text into a value with parseParamValue or readLook,
 * then notes out-of-range numbers, and only then hands the change to the instance. Refused input
 * gives exit status 2 and leaves the instance as it was; a change the plug-in fails to handle
 * gives 1. dumpInstance only reads the instance.
 */
#include "cli/Edits.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "cli/Json.h"
#include "cli/Looks.h"
#include "cli/Options.h"
#include "cli/Suggest.h"
#include "ofxParam.h"

namespace lumbra::cli {
namespace {

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower((unsigned char)c));
    return s;
}

// The choice parameter a Preset edit sets, so a preset is given by option text or index like any
// other choice.
const char* kPresetParam = "quickPreset";

// Collects the names offered as suggestions for a misspelt one. With buttons true these are the
// push buttons; otherwise they are the other parameters that hold a value, because applyEdit
// refuses to set one without.
std::vector<std::string> paramsOfKind(const host::Instance& inst, bool buttons)
{
    std::vector<std::string> names;
    for (const std::string& n : inst.paramNames())
        if ((inst.paramType(n) == kOfxParamTypePushButton) == buttons && (buttons || inst.value(n)))
            names.push_back(n);
    return names;
}

// A note for each number outside its parameter's range: the host keeps it inside.
void noteClamping(const host::Instance& inst, const std::string& name, const host::ParamValue& v)
{
    // These types have no numeric range to compare with. For the rest, the parameter must exist,
    // as its property set is dereferenced below.
    const std::string type = inst.paramType(name);
    if (type == kOfxParamTypeChoice || type == kOfxParamTypeBoolean || type == kOfxParamTypeString)
        return;
    const host::PropertySet& p = *inst.param(name);
    for (size_t i = 0; i < v.numbers.size(); ++i) {
        // Each component has its own bounds, and a missing bound counts as infinite, so it never
        // causes a note. With a range of 0 to 1, the number 1.5 is reported as clamped to 1.
        const double lo = p.getDouble(kOfxParamPropMin, int(i), -HUGE_VAL),
                     hi = p.getDouble(kOfxParamPropMax, int(i), HUGE_VAL);
        const double x = v.numbers[i];
        if (x < lo || x > hi)
            note(name + (v.numbers.size() > 1 ? "[" + std::to_string(i) + "]" : "") + " " + jsonNumber(x) +
                 " is outside its range " + jsonNumber(lo) + " to " + jsonNumber(hi) + "; clamped to " +
                 jsonNumber(x < lo ? lo : hi));
    }
}

}  // namespace

// On failure out keeps its old value, and on success error is left alone, so the return value must
// be checked before either is used.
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
    // With the options "8", "10" and "12", the text "10" matches an option and gives 1, while "2"
    // matches none and is taken as index 2.
    if (type == kOfxParamTypeChoice) {
        // The option text wins over an index, compared as whole strings.
        for (size_t i = 0; i < options.size(); ++i)
            if (options[i] == text) {
                out = {double(i)};
                return true;
            }
        // The floor test turns away fractions such as 1.5, and the bounds keep the index within
        // the options, so three options allow 0 to 2.
        if (parseFiniteNumber(text, d) && d == std::floor(d) && d >= 0 && d < double(options.size())) {
            out = {d};
            return true;
        }
        error =
            "\"" + text + "\" is neither an option nor an index from 0 to " + std::to_string(int(options.size()) - 1);
        error += didYouMean(text, options) + "\noptions:";
        for (size_t i = 0; i < options.size(); ++i)
            error += "\n  " + std::to_string(i) + "  " + options[i];
        return false;
    }
    // An integer is judged by its value: a fraction such as 2.5 is refused instead of being
    // rounded. Multi-component types such as Double2D do not match here and end in the error at
    // the bottom.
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

int applyEdit(const Edit& e, host::Instance& inst)
{
    OfxStatus s = kOfxStatOK;
    std::string error;
    switch (e.kind) {
    case Edit::Set:
    case Edit::Preset: {
        const std::string name = e.kind == Edit::Set ? e.name : kPresetParam;
        // A Preset edit carries its option text in e.name, where a Set edit carries the
        // parameter's name.
        const std::string text = e.kind == Edit::Set ? e.value : e.name;
        const host::PropertySet* p = inst.param(name);
        const std::string type = inst.paramType(name);
        // A parameter that exists but holds no value is refused like an unknown one, since there
        // is nothing to set.
        if (!p || type.empty() || !inst.value(name)) {
            std::cerr << "lumbra-render: the plug-in has no parameter \"" << name << "\""
                      << didYouMean(name, paramsOfKind(inst, false)) << "\n";
            return 2;
        }
        host::ParamValue v;
        if (!parseParamValue(type, p->getStrings(kOfxParamPropChoiceOption), text, v, error)) {
            std::cerr << "lumbra-render: " << (e.kind == Edit::Preset ? "--preset" : "--set " + name) << ": " << error
                      << "\n";
            return 2;
        }
        // The note must come from the number as typed; v is passed on unclamped.
        noteClamping(inst, name, v);
        s = inst.setValue(name, v);
        break;
    }
    case Edit::Look: {
        // The whole look is read before any of it is applied, so an error in it changes nothing.
        // The values then go to the instance in one setValues call under a single label, rather
        // than one call for each parameter.
        std::vector<std::pair<std::string, host::ParamValue>> values;
        if (!readLook(inst, e.name, values, error)) {
            std::cerr << "lumbra-render: " << error << "\n";
            return 2;
        }
        for (const auto& [name, v] : values)
            noteClamping(inst, name, v);
        s = inst.setValues("Look " + e.name, values);
        break;
    }
    case Edit::Press:
        // This also refuses a parameter that exists but is of another type.
        if (inst.paramType(e.name) != kOfxParamTypePushButton) {
            std::cerr << "lumbra-render: the plug-in has no push button \"" << e.name << "\""
                      << didYouMean(e.name, paramsOfKind(inst, true)) << "\n";
            return 2;
        }
        s = inst.pressButton(e.name);
        break;
    case Edit::Undo:
    case Edit::Redo:
        // An empty history is reported as a mistake in the command, with status 2, before the
        // plug-in is involved.
        if (e.kind == Edit::Undo ? !inst.canUndo() : !inst.canRedo()) {
            std::cerr << "lumbra-render: nothing to " << (e.kind == Edit::Undo ? "undo" : "redo") << "\n";
            return 2;
        }
        s = e.kind == Edit::Undo ? inst.undo() : inst.redo();
        break;
    }
    // Every kind of edit that reached the instance ends here, so a failure is reported in the same
    // way for all of them.
    if (s != kOfxStatOK) {
        std::cerr << "lumbra-render: the plug-in failed to handle the change (status " << s << ")\n";
        return 1;
    }
    return 0;
}

// A value takes one of three forms: absent, numbers, or text when the list of numbers is empty.
// Absent prints as null in JSON and as "-" in text, which keeps it apart from an empty string,
// printed in quotes.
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
                // Even a single number is written as an array, so the shape does not depend on the
                // number of components.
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
                // The option's text is added only when the index lies within the list; otherwise
                // the number stands alone.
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
        // The key is written even without a message, as null, whereas the text form then prints
        // nothing.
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
