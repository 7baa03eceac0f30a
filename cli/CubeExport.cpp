/*
 * Turns a look into .cube text by having the plug-in render a synthetic image whose pixels are the
 * lattice points. exportCube drives the steps in order: check that the plug-in has the spatial
 * switches, turn them off, render the lattice, describe the result in comment lines, write the
 * text. latticeImage and cubeText share one pixel layout, column r and row g + n * b, so a change
 * to one must be made in the other. exportCube does not turn the spatial stages on again.
 */
#include "cli/CubeExport.h"

#include <cstdio>
#include <iostream>

#include "cli/AtomicWrite.h"
#include "cli/Encoding.h"
#include "cli/Say.h"
#include "ofxParam.h"

namespace lumbra::cli {

std::vector<std::pair<std::string, host::ParamValue>> spatialStagesOff()
{
    return {{"enableHalation", {0.0}},    {"enableFilmGrain", {0.0}}, {"stockSharpen", {0.0}},
            {"stockMtf", {0.0}},          {"showWbIndicator", {0.0}}, {"showSkinIndicator", {0.0}},
            {"showContrastCurve", {0.0}}, {"showWaveform", {0.0}}};
}

// n must be at least 2, since the step between points is 1 / (n - 1). With n = 33 the step is
// 1/32, so r = 16 gives 0.5, and the point r = 1, g = 2, b = 3 sits at column 1, row 2 + 33 * 3 =
// 101. Only the first three channels are written here.
host::Image latticeImage(int n)
{
    host::Image img = host::Image::make(n, n * n, 1.0f);
    const float scale = 1.0f / float(n - 1);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                float* p = img.at(r, g + n * b);
                p[0] = float(r) * scale, p[1] = float(g) * scale, p[2] = float(b) * scale;
            }
    return img;
}

std::string cubeText(const host::Image& rendered, int n, const std::string& title,
                     const std::vector<std::string>& comments)
{
    std::string s = "TITLE \"" + title + "\"\n";
    // Each comment must be a single line, because the "# " goes only before its first character.
    for (const std::string& c : comments)
        s += "# " + c + "\n";
    s += "LUT_3D_SIZE " + std::to_string(n) + "\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n";
    // A float printed with %.7g takes at most 13 characters, as in -1.234567e-38, so three of them
    // with separators and the terminator stay well below 96.
    char line[96];
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const float* p = rendered.at(r, g + n * b);
                std::snprintf(line, sizeof line, "%.7g %.7g %.7g\n", double(p[0]), double(p[1]), double(p[2]));
                s += line;
            }
    return s;
}

namespace {

std::string optionText(const host::Instance& inst, const char* name)
{
    const auto v = inst.value(name);
    const auto options =
        inst.param(name) ? inst.param(name)->getStrings(kOfxParamPropChoiceOption) : std::vector<std::string>{};
    // The range is tested on the double before the cast below, as casting a negative number to
    // size_t is undefined. An absent parameter has no options and also ends here, with an empty
    // name.
    if (!v || v->numbers.empty() || v->numbers[0] < 0 || v->numbers[0] >= double(options.size()))
        return "";
    return options[size_t(v->numbers[0])];
}

}  // namespace

int exportCube(host::Instance& inst, double time, int n, const std::string& path)
{
    const auto off = spatialStagesOff();
    // Every name is looked up before any is set, so a plug-in without these switches is refused
    // with its values unchanged.
    for (const auto& [name, v] : off)
        if (!inst.value(name)) {
            std::cerr << "lumbra-render: --export-cube needs the film plug-in; this one has no parameter \"" << name
                      << "\"\n";
            return 2;
        }
    note("the LUT holds the per-pixel stages only: halation, grain, stock detail and overlays are spatial and "
         "left out of " +
         path);
    if (OfxStatus s = inst.setValues("Spatial stages off", off)) {
        std::cerr << "lumbra-render: the plug-in failed to handle the change (status " << s << ")\n";
        return 1;
    }
    const host::Image lattice = latticeImage(n);
    host::Image out = host::Image::make(lattice.width(), lattice.height());
    host::RenderRequest request;
    request.time = time;
    inst.setTime(time);
    const host::RenderResult r = inst.render(lattice, out, request);
    if (r.status != kOfxStatOK) {
        // The plug-in's own message is preferred; the bare status is printed only when it left
        // none or an empty one.
        const auto m = inst.persistentMessage();
        std::cerr << (m && !m->text.empty()
                          ? m->text
                          : "lumbra-render: rendering the LUT failed (status " + std::to_string(r.status) + ")")
                  << "\n";
        return 1;
    }
    const RenderedEncoding e = renderedEncoding(inst);
    const char* output = e.kind == RenderedEncoding::Display709  ? "Rec.709 display"
                         : e.kind == RenderedEncoding::LogC3Awg3 ? "ARRI LogC3 (EI 800) / AWG3"
                                                                 : "the input encoding (bypassed)";
    std::vector<std::string> comments = {"Lumbra PRO+ look, per-pixel stages",
                                         "input: " + optionText(inst, "inputSpace"), std::string("output: ") + output};
    if (e.blended)
        comments.push_back("blended with the input (print strength or mix below 1)");
    std::string error;
    if (const WriteStatus w = writeFileAtomically(path, cubeText(out, n, "Lumbra PRO+ look", comments), error);
        w != WriteStatus::Ok) {
        std::cerr << "lumbra-render: " << (w == WriteStatus::NoMemory ? "not enough memory for " + path : error)
                  << "\n";
        // Running out of memory gives 1, like a failed render; other write failures give 3.
        return w == WriteStatus::NoMemory ? 1 : 3;
    }
    detail("wrote " + path + " (" + std::to_string(n) + "^3)");
    return 0;
}

}  // namespace lumbra::cli
