/*
 * Works out a render's encoding from four parameter values alone, without rendering; if any of
 * them is missing, the kind stays Unknown.
 */
#include "cli/Encoding.h"

namespace lumbra::cli {
namespace {

std::optional<double> number(const host::Instance& inst, const char* name)
{
    const auto v = inst.value(name);
    if (!v || v->numbers.empty())
        return std::nullopt;
    return v->numbers[0];
}

}  // namespace

RenderedEncoding renderedEncoding(const host::Instance& inst)
{
    const auto bypass = number(inst, "bypass"), print = number(inst, "enablePrintOdt");
    const auto strength = number(inst, "printStrength"), mix = number(inst, "masterMix");
    RenderedEncoding e;
    if (!bypass || !print || !strength || !mix)
        return e;  // not the film plug-in: nothing is known about its output
    // This comes first because with bypass on or a mix of 0 the print switch has no effect on the
    // result.
    if (*bypass != 0 || *mix <= 0) {
        e.kind = RenderedEncoding::Source;
        return e;
    }
    e.kind = *print != 0 ? RenderedEncoding::Display709 : RenderedEncoding::LogC3Awg3;
    // Print strength counts only while print is on: with print off, strength 0.5 and mix 1,
    // nothing is blended.
    e.blended = *mix < 1 || (*print != 0 && *strength < 1);
    return e;
}

}  // namespace lumbra::cli
