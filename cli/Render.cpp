#include "cli/Render.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <new>

#include "cli/Chart.h"
#include "cli/CubeExport.h"
#include "cli/Edits.h"
#include "cli/Encoding.h"
#include "cli/FrameMemory.h"
#include "cli/FrameNames.h"
#include "cli/ImageFiles.h"
#include "cli/Looks.h"
#include "cli/OutputSpec.h"
#include "cli/Progress.h"
#include "cli/Say.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"

namespace lumbra::cli {
namespace {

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

int renderFailed(const host::Instance& inst, const std::string& what, OfxStatus status)
{
    const auto m = inst.persistentMessage();
    if (m && !m->text.empty())
        std::cerr << m->text << "\n";
    else
        std::cerr << "lumbra-render: rendering " << what << " failed (status " << status << ")\n";
    return 1;
}

// Checks the inputs before anything is written: each frame readable, a movie long enough.
int checkInputs(const Options& o, bool sequence, bool& movie)
{
    movie = false;
    if (o.chart) {
        if (!frameFits(o.chartWidth, o.chartHeight)) {
            std::cerr << "lumbra-render: " << notEnoughMemory(o.chartWidth, o.chartHeight) << "\n";
            return 1;
        }
        return 0;
    }
    const int first = sequence ? o.frames->first : 0, last = sequence ? o.frames->second : 0;
    const bool numbered = hasFramePattern(o.input);
    for (int f = first; f <= last; ++f) {
        std::string error;
        ImageInfo info;
        const std::string in = numbered ? frameFileName(o.input, f) : o.input;
        if (const ReadStatus s = canReadImage(in, info, error); s != ReadStatus::Ok) {
            std::cerr << "lumbra-render: " << error << "\n";
            return s == ReadStatus::NoMemory ? 1 : 2;
        }
        if (numbered)
            continue;
        movie = info.movie;
        if (movie && sequence && (first < 1 || last > info.frames)) {
            std::cerr << "lumbra-render: " << in << " has frames 1 to " << info.frames << "; --frames " << first << "-"
                      << last << " reaches outside them\n";
            return 2;
        }
        if (movie && !sequence && info.frames > 1)
            note(in + " is a movie of " + std::to_string(info.frames) +
                 " frames: rendering its first; give --frames A-B for more");
        if (!movie && sequence && last > first)
            note(in + " is a single image: it is rendered again for each of the " + std::to_string(last - first + 1) +
                 " frames");
        break;
    }
    return 0;
}

int memoryFailed(Progress& progress, int width, int height)
{
    progress.interrupt();
    std::cerr << "lumbra-render: " << notEnoughMemory(width, height) << "\n";
    return 1;
}

// What stays the same for every frame of a run.
struct FrameJob {
    const Options& o;
    host::Instance& inst;
    const host::Image* chart;  // the source when rendering the chart
    bool movie;
    std::string look;  // the non-default parameters, for the output's header
    Progress& progress;
};

// Reads, renders and writes one frame; returns an exit status (0 to go on). Nothing is written
// unless the frame rendered completely.
int renderFrame(const FrameJob& job, int frame, double time, const std::string& in, const std::string& out)
{
    const Options& o = job.o;
    const bool sequence = o.frames.has_value();
    int width = o.chartWidth, height = o.chartHeight;
    try {
        host::Image source;
        OIIO::ImageSpec header;
        std::string error;
        if (job.chart) {
            source = *job.chart;
        } else if (const ReadStatus s = readImage(in, job.movie && sequence ? frame - 1 : 0, source, &header, error);
                   s != ReadStatus::Ok) {
            job.progress.interrupt();
            std::cerr << "lumbra-render: " << error << "\n";
            return s == ReadStatus::NoMemory ? 1 : 2;
        }
        width = source.width(), height = source.height();
        host::Image output = host::Image::make(width, height);
        if (sequence)
            job.inst.setTime(time);
        host::RenderRequest request;
        request.time = time;
        const auto started = std::chrono::steady_clock::now();
        const host::RenderResult r = job.inst.render(source, output, request);
        if (r.status == kOfxStatErrMemory)
            return memoryFailed(job.progress, width, height);
        if (r.status != kOfxStatOK) {
            job.progress.interrupt();
            printMessages(&job.inst);
            printRejected();
            return renderFailed(job.inst, sequence ? "frame " + std::to_string(frame) : std::string("the image"),
                                r.status);
        }
        source = host::Image();  // the encoder's buffers may need the room
        OIIO::ImageSpec spec;
        if (!buildOutputSpec(out, width, height, job.chart ? nullptr : &header, renderedEncoding(job.inst), job.look,
                             {o.depth, o.compression}, spec, error)) {
            job.progress.interrupt();
            std::cerr << "lumbra-render: " << error << "\n";
            return 2;
        }
        switch (writeImage(out, output, spec, error)) {
        case WriteStatus::Ok: break;
        case WriteStatus::NoMemory: return memoryFailed(job.progress, width, height);
        case WriteStatus::UnknownFormat:
            job.progress.interrupt();
            std::cerr << "lumbra-render: " << error << "\n";
            return 2;
        case WriteStatus::Failed:
            job.progress.interrupt();
            std::cerr << "lumbra-render: " << error << "\n";
            return 3;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        job.progress.interrupt();
        detail("wrote " + out + " (" + std::to_string(spec.nchannels) + " channels, " + spec.format.c_str() + ", " +
               std::string(spec.get_string_attribute("oiio:ColorSpace", "untagged")) + ") in " +
               std::to_string(int(ms)) + " ms");
        return 0;
    } catch (const std::bad_alloc&) {
        return memoryFailed(job.progress, width, height);
    }
}

}  // namespace

int run(const Options& o, Session& session)
{
    // Check everything that can be checked before anything is written.
    const bool sequence = o.frames.has_value();
    const bool images = !o.output.empty();
    const OutputRequest request{o.depth, o.compression};
    bool movie = false;
    if (images) {
        if (sequence && !hasFramePattern(o.output)) {
            std::cerr << "lumbra-render: --frames needs a numbered OUTPUT such as shot.%04d.exr or shot.####.exr\n";
            return 2;
        }
        if (!sequence && (hasFramePattern(o.output) || (!o.chart && hasFramePattern(o.input)))) {
            std::cerr << "lumbra-render: a numbered file name needs --frames A-B\n";
            return 2;
        }
        OIIO::ImageSpec probe;
        std::string error;
        if (!buildOutputSpec(o.output, 1, 1, nullptr, {}, "", request, probe, error)) {
            std::cerr << "lumbra-render: " << error << "\n";
            return 2;
        }
        if (int status = checkInputs(o, sequence, movie))
            return status;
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
    if (!o.saveLook.empty()) {
        std::string error;
        if (const WriteStatus w = writeFileAtomically(o.saveLook, lookJson(*inst, false, false), error);
            w != WriteStatus::Ok) {
            std::cerr << "lumbra-render: "
                      << (w == WriteStatus::NoMemory ? "not enough memory for " + o.saveLook : error) << "\n";
            return w == WriteStatus::NoMemory ? 1 : 3;
        }
        detail("saved the look in " + o.saveLook);
    }

    if (images) {
        const int first = sequence ? o.frames->first : 0, last = sequence ? o.frames->second : 0;
        const bool numbered = !o.chart && hasFramePattern(o.input);
        Progress progress(first, last, ::isatty(2) != 0);
        std::optional<host::Image> chart;
        int status = 0;
        try {
            if (o.chart)
                chart = makeChart(o.chartWidth, o.chartHeight);
        } catch (const std::bad_alloc&) {
            return memoryFailed(progress, o.chartWidth, o.chartHeight);
        }
        const FrameJob job{o, *inst, chart ? &*chart : nullptr, movie, lookJson(*inst, true, true), progress};
        removePartialFilesOnSignal();
        for (int f = first; f <= last && status == 0; ++f) {
            const std::string in = numbered ? frameFileName(o.input, f) : o.input;
            const std::string out = sequence ? frameFileName(o.output, f) : o.output;
            status = renderFrame(job, f, sequence ? double(f) : o.time, in, out);
            if (status == 0 && sequence)
                progress.frameDone(f);
        }
        if (status)
            return status;
    }
    printMessages(inst.get());
    printRejected();
    if (!o.exportCube.empty())
        return exportCube(*inst, startTime, o.cubeSize, o.exportCube);
    return 0;
}

}  // namespace lumbra::cli
