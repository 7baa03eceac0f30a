#include "cli/Render.h"

#include "cli/Edits.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <new>

#include "cli/Chart.h"
#include "cli/FrameMemory.h"
#include "cli/FrameNames.h"
#include "cli/ImageFiles.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"

namespace lumbra::cli {
namespace {

const char* kPresetParam = "quickPreset";

void printRejected()
{
    for (const host::RejectedCall& c : host::rejectedCalls())
        std::cerr << "lumbra-render: warning: the host refused " << host::describe(c) << "\n";
}

// Messages the plug-in posted (not the persistent one), as a host would show them; each once.
void printMessages(const host::Instance* inst)
{
    static size_t shownHost = 0, shownInstance = 0;
    auto show = [](const host::Message& m) {
        std::string type = m.type;
        if (type.rfind("OfxMessage", 0) == 0)
            type = type.substr(10);
        std::cerr << "lumbra-render: plug-in " << type << ": " << m.text << "\n";
    };
    const auto hostOnes = host::hostMessages();
    for (; shownHost < hostOnes.size(); ++shownHost)
        show(hostOnes[shownHost]);
    if (inst)
        for (; shownInstance < inst->messages().size(); ++shownInstance)
            show(inst->messages()[shownInstance]);
}

// Applies one edit as a user action; returns an exit status (0 to go on).
int applyEdit(const Edit& e, host::Instance& inst)
{
    OfxStatus s = kOfxStatOK;
    std::string error;
    switch (e.kind) {
    case Edit::Set:
    case Edit::Preset: {
        const std::string name = e.kind == Edit::Set ? e.name : kPresetParam;
        const std::string text = e.kind == Edit::Set ? e.value : e.name;
        const host::PropertySet* p = inst.param(name);
        const std::string type = inst.paramType(name);
        if (!p || type.empty()) {
            std::cerr << "lumbra-render: the plug-in has no parameter \"" << name << "\"\n";
            return 2;
        }
        host::ParamValue v;
        if (!parseParamValue(type, p->getStrings(kOfxParamPropChoiceOption), text, v, error)) {
            std::cerr << "lumbra-render: " << (e.kind == Edit::Preset ? "--preset" : "--set " + name) << ": " << error
                      << "\n";
            return 2;
        }
        s = inst.setValue(name, v);
        break;
    }
    case Edit::Press:
        if (inst.paramType(e.name) != kOfxParamTypePushButton) {
            std::cerr << "lumbra-render: the plug-in has no push button \"" << e.name << "\"\n";
            return 2;
        }
        s = inst.pressButton(e.name);
        break;
    case Edit::Undo:
    case Edit::Redo:
        if (e.kind == Edit::Undo ? !inst.canUndo() : !inst.canRedo()) {
            std::cerr << "lumbra-render: nothing to " << (e.kind == Edit::Undo ? "undo" : "redo") << "\n";
            return 2;
        }
        s = e.kind == Edit::Undo ? inst.undo() : inst.redo();
        break;
    }
    if (s != kOfxStatOK) {
        std::cerr << "lumbra-render: the plug-in failed to handle the change (status " << s << ")\n";
        return 1;
    }
    return 0;
}

int renderFailed(const host::Instance& inst, const std::string& what, OfxStatus status)
{
    const auto m = inst.persistentMessage();
    if (m && !m->text.empty())
        std::cerr << m->text << "\n";
    else
        std::cerr << "lumbra-render: rendering " << what << " failed (status " << status << ")\n";
    return 1;
}

// Standard error for a message that ends a run, below the progress line of a sequence.
std::ostream& failureLine(const Options& o)
{
    if (o.frames)
        std::cerr << "\n";
    return std::cerr;
}

int memoryFailed(const Options& o, int width, int height)
{
    failureLine(o) << "lumbra-render: " << notEnoughMemory(width, height) << "\n";
    return 1;
}

// Reads, renders and writes one frame; returns an exit status (0 to go on). Nothing is written
// unless the frame rendered completely.
int renderFrame(const Options& o, host::Instance& inst, double time, const std::string& in, const std::string& out)
{
    int width = o.chartWidth, height = o.chartHeight;
    try {
        host::Image source;
        std::string error;
        if (o.chart) {
            source = makeChart(o.chartWidth, o.chartHeight);
        } else if (const ReadStatus s = readImage(in, source, error); s != ReadStatus::Ok) {
            failureLine(o) << "lumbra-render: " << error << "\n";
            return s == ReadStatus::NoMemory ? 1 : 2;
        }
        width = source.width(), height = source.height();
        host::Image output = host::Image::make(width, height);
        if (o.frames)
            inst.setTime(time);
        host::RenderRequest request;
        request.time = time;
        const host::RenderResult r = inst.render(source, output, request);
        if (r.status == kOfxStatErrMemory)
            return memoryFailed(o, width, height);
        if (r.status != kOfxStatOK) {
            failureLine(o);
            printMessages(&inst);
            printRejected();
            return renderFailed(inst, o.frames ? "frame " + std::to_string(int(time)) : std::string("the image"),
                                r.status);
        }
        source = host::Image();  // the encoder's buffers may need the room
        switch (writeImage(out, output, error)) {
        case WriteStatus::Ok: return 0;
        case WriteStatus::NoMemory: return memoryFailed(o, width, height);
        case WriteStatus::UnknownFormat: failureLine(o) << "lumbra-render: " << error << "\n"; return 2;
        case WriteStatus::Failed: failureLine(o) << "lumbra-render: " << error << "\n"; return 3;
        }
        return 3;
    } catch (const std::bad_alloc&) {
        return memoryFailed(o, width, height);
    }
}

}  // namespace

int run(const Options& o, Session& session)
{
    // Check everything that can be checked before anything is written.
    const bool sequence = o.frames.has_value();
    if (!o.dumpInstance) {
        if (sequence && !hasFramePattern(o.output)) {
            std::cerr << "lumbra-render: --frames needs a numbered OUTPUT such as shot.%04d.exr\n";
            return 2;
        }
        if (!sequence && (hasFramePattern(o.output) || (!o.chart && hasFramePattern(o.input)))) {
            std::cerr << "lumbra-render: a numbered file name needs --frames A-B\n";
            return 2;
        }
        if (!o.chart) {
            const int first = sequence ? o.frames->first : 0, last = sequence ? o.frames->second : 0;
            for (int f = first; f <= last; ++f) {
                std::string error;
                const std::string in = sequence ? frameFileName(o.input, f) : o.input;
                if (const ReadStatus s = canReadImage(in, error); s != ReadStatus::Ok) {
                    std::cerr << "lumbra-render: " << error << "\n";
                    return s == ReadStatus::NoMemory ? 1 : 2;
                }
            }
        } else if (!frameFits(o.chartWidth, o.chartHeight)) {
            std::cerr << "lumbra-render: " << notEnoughMemory(o.chartWidth, o.chartHeight) << "\n";
            return 1;
        }
    }

    OfxStatus s = kOfxStatOK;
    auto inst = session.plugin->createInstance(kOfxImageEffectContextFilter, &s);
    if (!inst) {
        std::cerr << "lumbra-render: the plug-in refused to create an instance (status " << s << ")\n";
        printMessages(nullptr);
        printRejected();
        return 1;
    }
    const double startTime = sequence ? double(o.frames->first) : o.time;
    inst->setTime(startTime);
    for (const Edit& e : o.edits)
        if (int status = applyEdit(e, *inst)) {
            printMessages(inst.get());
            printRejected();
            return status;
        }
    printMessages(inst.get());
    if (o.dumpInstance) {
        dumpInstance(std::cout, *inst, o.json);
        printRejected();
        return 0;
    }

    const int first = sequence ? o.frames->first : 0, last = sequence ? o.frames->second : 0;
    const int total = last - first + 1;
    removePartialFilesOnSignal();
    for (int f = first; f <= last; ++f) {
        const std::string in = sequence && !o.chart ? frameFileName(o.input, f) : o.input;
        const std::string out = sequence ? frameFileName(o.output, f) : o.output;
        if (int status = renderFrame(o, *inst, sequence ? double(f) : o.time, in, out))
            return status;
        if (sequence) {
            const int done = f - first + 1;
            std::cerr << "\rlumbra-render: frame " << f << " (" << done << "/" << total << ", " << (100 * done / total)
                      << "%)" << (done == total ? "\n" : "") << std::flush;
        }
    }
    printMessages(inst.get());
    printRejected();
    return 0;
}

}  // namespace lumbra::cli
