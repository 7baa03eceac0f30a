/*
 * Answers --list from the plug-in's description of its filter context. printList() finds the kind
 * in kKinds and runs its function, which first has the context described and then reads the
 * parameters' properties. Four kinds share printChoice() and differ only in the parameter they
 * name, while "params" walks through the value parameters. A failure is found before anything is
 * printed, comes back in `error` and ends as status 1; an unknown kind gives 2.
 */
#include "cli/Lists.h"

#include <iostream>

#include "cli/Json.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"

namespace lumbra::cli {
namespace {

std::optional<host::Descriptor> filterDescriptor(host::Plugin& plugin, std::string& error)
{
    // The OFX success status is 0, so any other value enters the branch.
    if (OfxStatus s = plugin.describeInContext(kOfxImageEffectContextFilter)) {
        error = "describing the filter context failed (status " + std::to_string(s) + ")";
        return std::nullopt;
    }
    return plugin.descriptor(kOfxImageEffectContextFilter);
}

// The options of one choice parameter, "INDEX  TEXT" a line, the default marked.
bool printChoice(std::ostream& out, host::Plugin& plugin, const char* param, std::string& error)
{
    const auto d = filterDescriptor(plugin, error);
    if (!d)
        return false;
    const host::PropertySet* p = d->param(param);
    // The type is checked as well as the presence, since only a choice parameter carries the
    // option texts read below.
    if (!p || d->paramType(param) != kOfxParamTypeChoice) {
        error = std::string("the plug-in has no choice parameter \"") + param + "\"";
        return false;
    }
    const auto options = p->getStrings(kOfxParamPropChoiceOption);
    const int def = p->getInt(kOfxParamPropDefault);
    // One-digit indexes get a leading space, so that the texts line up in lists of up to 100
    // options.
    for (size_t i = 0; i < options.size(); ++i)
        out << (i < 10 ? " " : "") << i << "  " << options[i] << (int(i) == def ? "  (default)" : "") << "\n";
    return true;
}

// Joins all components of a property with spaces, so 0.5 and 1 give "0.5 1"; a missing property
// gives an empty text. With `integral`, values stored as doubles are printed without a fraction,
// 3.0 as "3".
std::string numbersText(const host::PropertySet& p, const char* prop, bool integral)
{
    const host::Property* v = p.find(prop);
    if (!v)
        return "";
    std::string s;
    for (int i = 0; i < v->size(); ++i) {
        s += i ? " " : "";
        s += v->type == host::PropType::Int ? std::to_string(v->ints[i])
             : integral                     ? std::to_string((long long)v->doubles[i])
                                            : jsonNumber(v->doubles[i]);
    }
    return s;
}

// Every value parameter: name, kind, default and range; a choice's options below it.
bool printParams(std::ostream& out, host::Plugin& plugin, std::string& error)
{
    const auto d = filterDescriptor(plugin, error);
    if (!d)
        return false;
    const std::string prefix = "OfxParamType";
    for (const std::string& name : d->paramNames()) {
        const std::string type = d->paramType(name);
        // Groups, pages and push buttons hold no value to list.
        if (type == kOfxParamTypeGroup || type == kOfxParamTypePage || type == kOfxParamTypePushButton)
            continue;
        const host::PropertySet& p = *d->param(name);
        // "OfxParamTypeDouble" is shown as "Double"; a type without the prefix is shown whole.
        const std::string kind = type.rfind(prefix, 0) == 0 ? type.substr(prefix.size()) : type;
        out << name << "  " << kind;
        if (type == kOfxParamTypeString) {
            // Quoted and escaped, so that a default with line breaks still takes one line.
            out << "  default " << jsonString(p.getString(kOfxParamPropDefault)) << "\n";
            continue;
        }
        out << "  default " << numbersText(p, kOfxParamPropDefault, type != kOfxParamTypeDouble);
        // Choices and booleans have no useful range, and other parameters show one only when a
        // minimum is declared.
        if (type != kOfxParamTypeChoice && type != kOfxParamTypeBoolean && p.find(kOfxParamPropMin))
            out << "  range " << numbersText(p, kOfxParamPropMin, false) << " to "
                << numbersText(p, kOfxParamPropMax, false);
        out << "\n";
        if (type == kOfxParamTypeChoice) {
            const auto options = p.getStrings(kOfxParamPropChoiceOption);
            for (size_t i = 0; i < options.size(); ++i)
                out << "    " << i << "  " << options[i] << "\n";
        }
    }
    return true;
}

// The row order is also the order of the names in the help text. The lambdas must capture nothing,
// or they would not convert to the plain function pointer in ListKind.
const std::vector<ListKind> kKinds = {
    {"presets", [](std::ostream& o, host::Plugin& p, std::string& e) { return printChoice(o, p, "quickPreset", e); }},
    {"stocks", [](std::ostream& o, host::Plugin& p, std::string& e) { return printChoice(o, p, "filmStockLut", e); }},
    {"prints", [](std::ostream& o, host::Plugin& p, std::string& e) { return printChoice(o, p, "printLut", e); }},
    {"inputs", [](std::ostream& o, host::Plugin& p, std::string& e) { return printChoice(o, p, "inputSpace", e); }},
    {"params", printParams},
};

}  // namespace

const std::vector<ListKind>& listKinds() { return kKinds; }

std::vector<std::string> listKindNames()
{
    std::vector<std::string> names;
    for (const ListKind& k : kKinds)
        names.push_back(k.name);
    return names;
}

int printList(std::ostream& out, host::Plugin& plugin, const std::string& kind)
{
    for (const ListKind& k : kKinds)
        if (kind == k.name) {
            std::string error;
            if (!k.print(out, plugin, error)) {
                std::cerr << "lumbra-render: --list " << kind << ": " << error << "\n";
                return 1;
            }
            return 0;
        }
    std::cerr << "lumbra-render: no list of " << kind << "\n";
    return 2;
}

}  // namespace lumbra::cli
