// libFuzzer target for look files: arbitrary bytes must give either a list of values the
// instance can take, or one message that names the file; never a crash, a leak or undefined
// behaviour. Whatever the JSON reader accepts must read back as the same tree once written out
// again, so that a saved look and the look it came from cannot differ.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/Json.h"
#include "cli/JsonRead.h"
#include "cli/Looks.h"
#include "host/Host.h"
#include "ofxImageEffect.h"

using namespace lumbra;
using namespace lumbra::cli;

namespace {

void require(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// Kept for the life of the process and never destroyed: the host's per-thread state is gone by the
// time static objects are, and an instance's destruction calls into the plug-in through it.
host::Bundle* g_bundle = nullptr;
host::Instance* g_instance = nullptr;
std::vector<std::string> g_paramNames;
int g_file = -1;  // the look file each input is written into
std::string g_path;

std::string writeJson(const JsonValue& v)
{
    switch (v.kind) {
    case JsonValue::Null: return "null";
    case JsonValue::Bool: return v.b ? "true" : "false";
    case JsonValue::Number: return jsonNumber(v.n);
    case JsonValue::String: return jsonString(v.s);
    case JsonValue::Array: {
        std::string s = "[";
        for (size_t i = 0; i < v.items.size(); ++i)
            s += (i ? "," : "") + writeJson(v.items[i]);
        return s + "]";
    }
    case JsonValue::Object: {
        std::string s = "{";
        for (size_t i = 0; i < v.members.size(); ++i)
            s += (i ? "," : "") + jsonString(v.members[i].first) + ":" + writeJson(v.members[i].second);
        return s + "}";
    }
    }
    return {};
}

// The same tree; lines are where the text put the values and need not agree.
bool sameTree(const JsonValue& a, const JsonValue& b)
{
    if (a.kind != b.kind || a.b != b.b || a.n != b.n || a.s != b.s || a.items.size() != b.items.size() ||
        a.members.size() != b.members.size())
        return false;
    for (size_t i = 0; i < a.items.size(); ++i)
        if (!sameTree(a.items[i], b.items[i]))
            return false;
    for (size_t i = 0; i < a.members.size(); ++i)
        if (a.members[i].first != b.members[i].first || !sameTree(a.members[i].second, b.members[i].second))
            return false;
    return true;
}

void checkJson(const std::string& text)
{
    JsonValue tree;
    std::string error;
    if (!parseJson(text, tree, error)) {
        require(error.rfind("line ", 0) == 0);
        return;
    }
    JsonValue again;
    std::string againError;
    require(parseJson(writeJson(tree), again, againError));
    require(sameTree(tree, again));
}

bool writeLookFile(const uint8_t* data, size_t size)
{
    if (ftruncate(g_file, 0) != 0 || lseek(g_file, 0, SEEK_SET) != 0)
        return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(g_file, data + done, size - done);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void checkLook(const uint8_t* data, size_t size)
{
    require(writeLookFile(data, size));
    std::vector<std::pair<std::string, host::ParamValue>> values;
    std::string error;
    if (!readLook(*g_instance, g_path, values, error)) {
        require(error.find(g_path) != std::string::npos);
        return;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string& name = values[i].first;
        require(std::find(g_paramNames.begin(), g_paramNames.end(), name) != g_paramNames.end());
        for (size_t j = 0; j < i; ++j)
            require(values[j].first != name);
        // The preset goes first, so that the look's other values land on top of it.
        require(name != "quickPreset" || i == 0);
        const std::optional<host::ParamValue> current = g_instance->value(name);
        require(current && current->numbers.size() == values[i].second.numbers.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string error;
    g_bundle = host::Bundle::open(LUMBRA_FUZZ_BUNDLE, error).release();
    if (!g_bundle || g_bundle->plugins().empty()) {
        std::fprintf(stderr, "cannot open the bundle %s: %s\n", LUMBRA_FUZZ_BUNDLE, error.c_str());
        std::abort();
    }
    host::Plugin& plugin = *g_bundle->plugins().front();
    if (plugin.describe() != kOfxStatOK || plugin.describeInContext(kOfxImageEffectContextFilter) != kOfxStatOK)
        std::abort();
    g_instance = plugin.createInstance(kOfxImageEffectContextFilter).release();
    if (!g_instance)
        std::abort();
    g_paramNames = g_instance->paramNames();
    g_file = memfd_create("look.json", MFD_CLOEXEC);
    if (g_file < 0)
        std::abort();
    g_path = "/proc/self/fd/" + std::to_string(g_file);

    // The instance's own look must read back, or every input would fail for the wrong reason.
    const std::string saved = lookJson(*g_instance, false, false);
    std::vector<std::pair<std::string, host::ParamValue>> values;
    if (!writeLookFile(reinterpret_cast<const uint8_t*>(saved.data()), saved.size()) ||
        !readLook(*g_instance, g_path, values, error) || values.empty()) {
        std::fprintf(stderr, "the instance's own look does not read back: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkJson(std::string(reinterpret_cast<const char*>(data), size));
    checkLook(data, size);
    return 0;
}
