/*
 * Prints what a plug-in declares about itself, for the plug-in as a whole and then for each
 * requested context with its clips and parameters, as JSON or as indented text. writeDescription
 * drives both forms; valueText renders single values for both, while pageOrder arranges parameters
 * for the text form alone. Both forms mark the properties the plug-in left at the host's value.
 */
#include "cli/Describe.h"

#include <algorithm>
#include <set>

#include "cli/Json.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"

namespace lumbra::cli {
namespace {

const std::string kContextPrefix = "OfxImageEffectContext";

// The json flag changes only how pointers are shown; strings are passed through jsonString in both
// forms. The index must lie within the property's size.
std::string valueText(const host::Property& p, int i, bool json)
{
    switch (p.type) {
    case host::PropType::Int: return std::to_string(p.ints[i]);
    case host::PropType::Double: return jsonNumber(p.doubles[i]);
    case host::PropType::String: return jsonString(p.strings[i]);
    case host::PropType::Pointer:
        // Addresses mean nothing outside this process: show whether one is set.
        return p.pointers[i] ? (json ? "1" : "(set)") : (json ? "0" : "(null)");
    }
    return "";
}

// Values the effect did not set are the host's, marked so that the descriptor read is the effect's own.
void writePropsText(std::ostream& out, const host::PropertySet& props, const std::string& indent)
{
    for (const host::Property& p : props.all()) {
        out << indent << p.name << ":";
        for (int i = 0; i < p.size(); ++i)
            out << (i ? ", " : " ") << valueText(p, i, false);
        out << (p.setByPlugin ? "" : "  (host default)") << "\n";
    }
}

// `"properties": {...}, "hostDefaulted": [...]`: every property, then the names of those the
// effect did not set.
std::string propertiesAndDefaultsJson(const host::PropertySet& props)
{
    // A fragment without outer braces, so that the caller can put it in an object beside keys such
    // as "name" and "type".
    std::string s = "\"properties\": " + propertiesJson(props) + ", \"hostDefaulted\": [";
    bool first = true;
    for (const host::Property& p : props.all()) {
        if (p.setByPlugin)
            continue;
        s += (first ? "" : ", ") + jsonString(p.name);
        first = false;
    }
    return s + "]";
}

// Parameters in page order: each page with its children, then whatever no page lists.
std::vector<std::string> pageOrder(const host::Descriptor& d)
{
    // Pages named in the page order property come first, in that order; pages it leaves out follow
    // as declared. With pages A and B declared and only B in the property, the result is B, A.
    std::vector<std::string> pages = d.properties().getStrings(kOfxPluginPropParamPageOrder);
    for (const std::string& n : d.paramNames())
        if (d.paramType(n) == kOfxParamTypePage && std::find(pages.begin(), pages.end(), n) == pages.end())
            pages.push_back(n);
    std::vector<std::string> order;
    std::set<std::string> seen;
    for (const std::string& page : pages) {
        const host::PropertySet* pp = d.param(page);
        // Skips a name that is no parameter, and a page already placed. The null test comes first
        // so that an unknown name never enters seen.
        if (!pp || !seen.insert(page).second)
            continue;
        order.push_back(page);
        // A child listed on two pages appears under the first one only.
        for (const std::string& child : pp->getStrings(kOfxParamPropPageChild))
            if (d.param(child) && seen.insert(child).second)
                order.push_back(child);
    }
    // The shared set lets this pass add just what the pages did not reach, so each name comes out
    // once.
    for (const std::string& n : d.paramNames())
        if (seen.insert(n).second)
            order.push_back(n);
    return order;
}

}  // namespace

std::string shortContextName(const std::string& c)
{
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. "OfxImageEffectContextFilter" becomes "filter"; a name without the prefix is
    // lower-cased whole.
    std::string s = c.rfind(kContextPrefix, 0) == 0 ? c.substr(kContextPrefix.size()) : c;
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
    // which it does not accept.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    return s;
}

std::string ofxContextName(const std::string& shortName)
{
    std::string s = shortName;
    // Only the first letter is raised, so this reverses shortContextName for prefixed names whose
    // remainder has a single capital, at its start. An empty name gives the bare prefix.
    if (!s.empty())
        s[0] = char(std::toupper((unsigned char)s[0]));
    return kContextPrefix + s;
}

std::string propertiesJson(const host::PropertySet& props)
{
    std::string s = "{";
    bool first = true;
    for (const host::Property& p : props.all()) {
        // Values are put in an array even when there is just one, so a reader handles every
        // property alike; a property without values gives [].
        s += (first ? "" : ", ") + jsonString(p.name) + ": [";
        for (int i = 0; i < p.size(); ++i)
            s += (i ? ", " : "") + valueText(p, i, true);
        s += "]";
        first = false;
    }
    return s + "}";
}

void writeDescription(std::ostream& out, const host::Plugin& plugin, const std::vector<std::string>& contexts,
                      bool json)
{
    if (json) {
        out << "{\"plugin\": {\"identifier\": " << jsonString(plugin.identifier())
            << ", \"version\": {\"major\": " << plugin.versionMajor() << ", \"minor\": " << plugin.versionMinor()
            << "}, " << propertiesAndDefaultsJson(plugin.properties()) << "}, \"contexts\": {";
        bool firstContext = true;
        for (const std::string& c : contexts) {
            const auto d = plugin.descriptor(c);
            // A context without a descriptor is left out. The separator flag is cleared only after
            // this test, so a skipped first context leaves no stray comma.
            if (!d)
                continue;
            out << (firstContext ? "" : ", ") << jsonString(shortContextName(c)) << ": {\"clips\": [";
            firstContext = false;
            bool first = true;
            for (const std::string& clip : d->clipNames()) {
                out << (first ? "" : ", ") << "{\"name\": " << jsonString(clip) << ", "
                    << propertiesAndDefaultsJson(*d->clip(clip)) << "}";
                first = false;
            }
            out << "], \"params\": [";
            first = true;
            // Parameters keep their declared order here, unlike in the text form.
            for (const std::string& p : d->paramNames()) {
                out << (first ? "" : ", ") << "{\"name\": " << jsonString(p)
                    << ", \"type\": " << jsonString(d->paramType(p)) << ", " << propertiesAndDefaultsJson(*d->param(p))
                    << "}";
                first = false;
            }
            out << "]}";
        }
        out << "}}\n";
        // The JSON form ends here, as one object on a single line, so none of the text below is
        // mixed into it.
        return;
    }
    out << "Plug-in " << plugin.identifier() << " " << plugin.versionMajor() << "." << plugin.versionMinor() << "\n";
    writePropsText(out, plugin.properties(), "  ");
    for (const std::string& c : contexts) {
        const auto d = plugin.descriptor(c);
        if (!d)
            continue;
        out << "\nContext " << shortContextName(c) << "\n";
        for (const std::string& clip : d->clipNames()) {
            out << "  Clip " << clip << "\n";
            writePropsText(out, *d->clip(clip), "    ");
        }
        // The names come from the descriptor itself, which is why the lookup below is dereferenced
        // without a test.
        for (const std::string& p : pageOrder(*d)) {
            out << "  Param " << p << " (" << d->paramType(p) << ")\n";
            writePropsText(out, *d->param(p), "    ");
        }
    }
}

}  // namespace lumbra::cli
