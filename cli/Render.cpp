#include "cli/Render.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>

#include "cli/Chart.h"
#include "cli/CubeExport.h"
#include "cli/DataWindow.h"
#include "cli/Edits.h"
#include "cli/Encoding.h"
#include "cli/FarmControls.h"
#include "cli/FrameMemory.h"
#include "cli/FrameNames.h"
#include "cli/Gpu.h"
#include "cli/ImageFiles.h"
#include "cli/InputTags.h"
#include "cli/Looks.h"
#include "cli/OcioInput.h"
#include "cli/OutputSpec.h"
#include "cli/Progress.h"
#include "cli/Say.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"

namespace lumbra::cli {
namespace {

// The effect's camera input choice; its first option takes LogC3/AWG3 as it is.
constexpr const char* kInputSpaceParam = "inputSpace";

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

// Until standard input ends or the user interrupts or terminates the tool; either way the
// instance and the bundle are then closed in order, which also closes any window they opened.
void waitForEndOfInput()
{
    static volatile sig_atomic_t stop = 0;
    struct sigaction quit { };
    quit.sa_handler = [](int) { stop = 1; };  // no SA_RESTART: the read below returns
    sigemptyset(&quit.sa_mask);
    sigaction(SIGINT, &quit, nullptr);
    sigaction(SIGTERM, &quit, nullptr);
    char buffer[4096];
    while (!stop) {
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR))
            break;
    }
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

// The images of the frame's size the run holds at once: more when frames overlap.
int imagesHeld(const Options& o) { return o.frames && o.frames->size() > 1 ? kSequenceImages : kFrameImages; }

// The effect's camera input choice, as its option text; empty for an effect without one.
std::string inputChoice(const host::Instance& inst)
{
    const auto v = inst.value(kInputSpaceParam);
    const auto options = inst.param(kInputSpaceParam)
                             ? inst.param(kInputSpaceParam)->getStrings(kOfxParamPropChoiceOption)
                             : std::vector<std::string>{};
    if (!v || v->numbers.empty() || v->numbers[0] < 0 || v->numbers[0] >= double(options.size()))
        return "";
    return options[size_t(v->numbers[0])];
}

bool inputIsPassthrough(const host::Instance& inst)
{
    const auto v = inst.value(kInputSpaceParam);
    return v && !v->numbers.empty() && v->numbers[0] == 0;
}

// The source arrives converted to LogC3/AWG3: the effect takes it as it is. Set after the edits,
// whose looks and presets may carry another input choice; that one is named.
int takeInputAsConverted(host::Instance& inst)
{
    if (!inst.param(kInputSpaceParam))
        return 0;  // an effect without a camera input choice takes its source as it is
    const std::string before = inputChoice(inst);
    if (int status = applyEdit({Edit::Set, kInputSpaceParam, "0"}, inst))
        return status;
    if (!before.empty() && before != inputChoice(inst))
        note("--ocio-in converts the input to ARRI LogC3 (EI800): inputSpace \"" + before + "\" is replaced by \"" +
             inputChoice(inst) + "\"");
    return 0;
}

// Nothing of the input is left out without a word: channels the effect does not render and parts
// after the first, which an EXR output keeps (PassThrough.h) and other formats cannot, are named
// once, with the first frame.
void noteWhatIsLeftOut(const std::string& in, const ImageInfo& info, const std::string& output)
{
    // A DPX file has one user-data block, which the output's look takes.
    if (info.dpxUserData > 0 && lowerExtension(output) == ".dpx")
        note(in + ": its DPX user data (" + std::to_string(info.dpxUserData) +
             " bytes) is left out: the output's user-data block holds the look");
    if (holdsPassThrough(lowerExtension(output))) {
        if (info.deepParts > 0)
            note(in + ": " + std::to_string(info.deepParts) + " deep part" + (info.deepParts == 1 ? "" : "s") +
                 " left out (the output keeps its other parts)");
        return;
    }
    if (!info.unusedChannels.empty())
        note(in + ": channel" + (info.unusedChannels.size() == 1 ? " " : "s ") + listNames(info.unusedChannels) +
             " left out of " + output + ", which holds the rendered image alone (an EXR output keeps them)");
    if (info.parts > 1)
        note(in + " has " + std::to_string(info.parts) + " parts: only the first is rendered and written to " + output +
             " (an EXR output keeps the others)");
}

// Checks the inputs of `frames` before anything is written: each frame readable, a movie long enough.
int checkInputs(const Options& o, const std::vector<int>& frames, bool& movie)
{
    movie = false;
    if (o.chart) {
        if (!frameFits(o.chartWidth, o.chartHeight, imagesHeld(o))) {
            std::cerr << "lumbra-render: " << notEnoughMemory(o.chartWidth, o.chartHeight, imagesHeld(o)) << "\n";
            return 1;
        }
        return 0;
    }
    const bool sequence = o.frames.has_value();
    const int first = frames.front(), last = frames.back();
    const bool numbered = hasFramePattern(o.input);
    for (int f : frames) {
        std::string error;
        ImageInfo info;
        const std::string in = inputOfFrame(o, f);
        if (const ReadStatus s = canReadImage(in, imagesHeld(o), info, error, o.channels); s != ReadStatus::Ok) {
            std::cerr << "lumbra-render: " << error << "\n";
            return s == ReadStatus::NoMemory ? 1 : 2;
        }
        if (f == first)
            noteWhatIsLeftOut(in, info, o.output);
        if (numbered)
            continue;
        movie = info.movie;
        if (movie && sequence && (first < 1 || last > info.frames)) {
            std::cerr << "lumbra-render: " << in << " has frames 1 to " << info.frames << "; --frames reaches "
                      << (first < 1 ? first : last) << ", outside them\n";
            return 2;
        }
        // A movie cut short is refused before anything is written.
        if (const int wanted = movie ? (sequence ? last : 1) : 0; wanted > info.wholeFrames) {
            std::cerr << "lumbra-render: cannot read frame " << std::max(sequence ? first : 1, info.wholeFrames + 1)
                      << " of " << in << ": the file ends before it\n";
            return 2;
        }
        if (movie && !sequence && info.frames > 1)
            note(in + " is a movie of " + std::to_string(info.frames) +
                 " frames: rendering its first; give --frames A-B for more");
        if (!movie && sequence && frames.size() > 1)
            note(in + " is a single image: it is rendered again for each of the " + std::to_string(frames.size()) +
                 " frames");
        break;
    }
    return 0;
}

int memoryFailed(Progress& progress, int width, int height, int images)
{
    progress.interrupt();
    std::cerr << "lumbra-render: " << notEnoughMemory(width, height, images) << "\n";
    return 1;
}

// What stays the same for every frame of a run.
struct FrameJob {
    const Options& o;
    host::Instance& inst;
    host::Image* chart;  // the source when rendering the chart
    // Whether frames render in place, the output over the source (see inPlaceEffect).
    bool inPlace;
    bool movie;
    std::string look;  // the non-default parameters, for the output's header
    Progress& progress;
    int gpu;                // the OpenCL device to render on, or -1 for the CPU
    int images;             // what the run holds at once, in images of the frame's size (imagesHeld)
    const OcioInput* ocio;  // --ocio-in's conversion, or null
};

// One frame's input, read ahead of its render on a thread of its own.
struct ReadResult {
    ReadStatus status = ReadStatus::Ok;
    std::string error;
    host::Image source;
    OIIO::ImageSpec header;
    ChannelChoice choice;  // which of the file's channels were read
    std::string path;      // the file read
};

ReadResult readFrame(const FrameJob& job, int frame, const std::string& in)
{
    ReadResult r;
    r.path = in;
    if (!job.chart) {
        try {
            r.status = readImage(in, job.movie && job.o.frames.has_value() ? frame - 1 : 0, job.images, r.source,
                                 &r.header, r.error, job.o.channels, &r.choice);
            if (r.status == ReadStatus::Ok && job.ocio && !applyOcioInput(*job.ocio, r.source, r.error))
                r.status = ReadStatus::Unreadable;
            if (r.status == ReadStatus::Ok)
                placeDataWindow(r.header, r.source);
        } catch (const std::bad_alloc&) {
            r.status = ReadStatus::NoMemory;
        }
    }
    return r;
}

// One frame's output, written behind the render of the next on a thread of its own.
struct WriteResult {
    WriteStatus status = WriteStatus::Ok;
    std::string error;
    std::string message;  // what was written, for the detail line
    int width = 0, height = 0;
};

// Frames are encoded side by side but their files are placed one after the other in frame order,
// so that a frame is only ever placed after every earlier one, and none after one that failed.
class PlacingOrder {
public:
    // Frames are counted in the order of the run: 0 is its first, whatever its number.
    // Waits for the turn of frame `index`, which comes when every earlier frame is done; false
    // when one of them failed.
    bool wait(int index)
    {
        std::unique_lock<std::mutex> lock(m_);
        turn_.wait(lock, [&] { return next_ >= index; });
        return !failed_;
    }
    void done(int index, bool ok)
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            failed_ = failed_ || !ok;
            next_ = index + 1;
        }
        turn_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable turn_;
    int next_ = 0;
    bool failed_ = false;
};

// Starts a frame's read or write on a thread of its own. When no thread can start, the task runs on
// the calling thread once its result is wanted: a crowded machine slows the run instead of ending it.
// The task is shared rather than moved into std::async, which may forward its arguments a second
// time when it falls back itself.
template <class Task>
auto overlapped(Task task) -> std::future<decltype(task())>
{
    auto shared = std::make_shared<Task>(std::move(task));
    auto run = [shared] { return (*shared)(); };
    try {
        return std::async(std::launch::async, run);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, run);
    }
}

WriteResult writeFrame(host::Image output, const OIIO::ImageSpec& spec, const PassThrough& pass, const std::string& out,
                       std::chrono::steady_clock::time_point started, PlacingOrder& order, int index)
{
    WriteResult w;
    w.width = output.width(), w.height = output.height();
    bool waited = false;
    try {
        w.status = writeImage(
            out, output, spec, w.error,
            [&] {
                waited = true;
                return order.wait(index);
            },
            pass);
    } catch (const std::bad_alloc&) {
        w.status = WriteStatus::NoMemory;
    }
    if (!waited)
        order.wait(index);  // a frame that failed to encode is done in its turn too
    order.done(index, w.status == WriteStatus::Ok);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    // A 10- or 12-bit file is held as 16-bit integers on the way, which is not what it is.
    const int bits = spec.get_int_attribute("oiio:BitsPerSample", 0);
    const std::string depth = spec.format == OIIO::TypeDesc::UINT16 && bits > 0 && bits < 16
                                  ? "uint" + std::to_string(bits)
                                  : std::string(spec.format.c_str());
    w.message = "wrote " + out + " (" + std::to_string(spec.nchannels) + " channels, " + depth + ", " +
                std::string(spec.get_string_attribute("oiio:ColorSpace", "untagged")) + ") in " +
                std::to_string(int(ms)) + " ms";
    return w;
}

// The exit status of a finished write (0 to go on), its failure reported.
int writeFinished(const FrameJob& job, const WriteResult& w)
{
    switch (w.status) {
    case WriteStatus::Ok:
        if (verbosity() == Verbosity::Verbose)
            job.progress.interrupt();  // the detail line goes below the progress line
        detail(w.message);
        return 0;
    case WriteStatus::NoMemory: return memoryFailed(job.progress, w.width, w.height, job.images);
    case WriteStatus::UnknownFormat:
        job.progress.interrupt();
        std::cerr << "lumbra-render: " << w.error << "\n";
        return 2;
    case WriteStatus::Failed: break;
    }
    job.progress.interrupt();
    std::cerr << "lumbra-render: " << w.error << "\n";
    return 3;
}

// A rendered frame waiting for its write.
struct Rendered {
    host::Image output;
    OIIO::ImageSpec spec;
    PassThrough pass;
    std::chrono::steady_clock::time_point started;
};

// Our own effect writes each output pixel only from the source pixel at the same place, after
// reading it, so its frames are rendered over their sources: one frame-sized image less. Any
// other effect gets an output of its own.
bool inPlaceEffect(const host::Plugin& plugin) { return plugin.identifier() == kPluginId; }

// Renders one frame whose input has been read; returns an exit status (0 to go on). Nothing is
// written unless the frame rendered completely. The run's last frame may take the chart itself.
// finishPrevious makes room among the writes in flight and reports those it waited for (0 when
// they went well); it is called once, as soon as this frame's render is over or cannot start, and
// before anything of this frame is reported, so that what is said keeps the order of the frames.
int renderFrame(const FrameJob& job, int frame, double time, bool last, ReadResult& input, const std::string& out,
                Rendered& rendered, const std::function<int(bool)>& finishPrevious)
{
    const Options& o = job.o;
    const bool sequence = o.frames.has_value();
    int width = o.chartWidth, height = o.chartHeight;
    bool finished = false;
    auto previous = [&](bool failing) {
        finished = true;
        return finishPrevious(failing);
    };
    try {
        if (input.status != ReadStatus::Ok) {
            if (int status = previous(true))
                return status;
            job.progress.interrupt();
            std::cerr << "lumbra-render: "
                      << (input.error.empty() ? notEnoughMemory(width, height, job.images) : input.error) << "\n";
            return input.status == ReadStatus::NoMemory ? 1 : 2;
        }
        // A chart rendered in place is rendered over a copy, but for the last frame, which needs
        // the chart no more.
        if (job.chart && job.inPlace)
            input.source = last ? std::move(*job.chart) : *job.chart;
        const host::Image& source = job.chart && !job.inPlace ? *job.chart : input.source;
        width = source.width(), height = source.height();
        host::Image output;
        if (!job.inPlace) {
            output = host::Image::make(width, height);
            output.x1 = source.x1, output.y1 = source.y1, output.x2 = source.x2, output.y2 = source.y2;
        }
        if (sequence)
            job.inst.setTime(time);
        host::RenderRequest request;
        request.time = time;
        request.openCL = job.gpu >= 0;
        request.openCLDevice = job.gpu;
        if (!job.chart) {
            const double par = input.header.get_float_attribute("PixelAspectRatio", 1.0f);
            request.pixelAspect = par > 0.0 && std::isfinite(par) ? par : 1.0;
            setProjectFormat(input.header, request);
        }
        const auto started = std::chrono::steady_clock::now();
        const host::RenderResult r = job.inst.render(source, job.inPlace ? input.source : output, request);
        if (int status = previous(r.status != kOfxStatOK))
            return status;
        if (r.status == kOfxStatErrMemory)
            return memoryFailed(job.progress, width, height, job.images);
        if (r.status == kOfxStatErrUnsupported && host::hostProfile() == host::HostProfile::Minimal &&
            request.pixelAspect != 1.0) {
            job.progress.interrupt();
            std::cerr << "lumbra-render: the minimal host profile cannot tell the effect a pixel aspect ratio, and "
                      << "the input's is " << request.pixelAspect << "\n";
            return 2;
        }
        if (r.status != kOfxStatOK) {
            job.progress.interrupt();
            printMessages(&job.inst);
            printRejected();
            return renderFailed(job.inst, sequence ? "frame " + std::to_string(frame) : std::string("the image"),
                                r.status);
        }
        OIIO::ImageSpec spec;
        std::string error;
        // A plate converted on the way in is LogC3/AWG3, whatever its file said.
        RenderedEncoding encoding = renderedEncoding(job.inst);
        if (job.ocio && encoding.kind == RenderedEncoding::Source)
            encoding.kind = RenderedEncoding::LogC3Awg3;
        if (!buildOutputSpec(out, width, height, job.chart ? nullptr : &input.header, encoding, job.look,
                             {o.depth, o.compression, o.channels}, spec, error)) {
            if (int status = finishPrevious(true))
                return status;
            job.progress.interrupt();
            std::cerr << "lumbra-render: " << error << "\n";
            return 2;
        }
        // What the effect says of its output's pixels, where the format has a place for it.
        if (const double par = job.inst.clipPreferences().outputPixelAspect; par != 1.0)
            spec.attribute("PixelAspectRatio", float(par));
        // What the effect does not render goes beside it where the format holds it; a movie's
        // frames are never EXR parts.
        PassThrough pass;
        if (!job.chart && !job.movie) {
            // The channels are those the frame was read with: choosing them again from the same
            // header and --channels could only repeat that choice, and never fail where it passed.
            if (!planPassThrough(input.path, input.header, input.choice, lowerExtension(out), spec, pass, error)) {
                if (int status = finishPrevious(true))
                    return status;
                job.progress.interrupt();
                std::cerr << "lumbra-render: " << error << "\n";
                return 2;
            }
        }
        if (job.inPlace)
            output = std::move(input.source);
        input.source = host::Image();  // the encoder's buffers may need the room
        rendered = Rendered{std::move(output), std::move(spec), std::move(pass), started};
        return 0;
    } catch (const std::bad_alloc&) {
        if (!finished)
            if (int status = previous(true))
                return status;
        return memoryFailed(job.progress, width, height, job.images);
    }
}

}  // namespace

int run(const Options& o, Session& session)
{
    // Every file this run writes (frames, a saved look, an exported LUT) goes through a temporary.
    removePartialFilesOnSignal();
    // Check everything that can be checked before anything is written.
    const bool sequence = o.frames.has_value();
    const bool images = !o.output.empty();
    const OutputRequest request{o.depth, o.compression, o.channels};
    bool movie = false;
    std::vector<int> frames = sequence ? *o.frames : std::vector<int>{0};
    limitReaderThreads(o);
    if (images) {
        if (sequence && !hasFramePattern(o.output)) {
            std::cerr << "lumbra-render: --frames needs a numbered OUTPUT such as shot.%04d.exr or shot.####.exr\n";
            return 2;
        }
        if (!sequence && (hasFramePattern(o.output) || (!o.chart && hasFramePattern(o.input)))) {
            std::cerr << "lumbra-render: a numbered file name needs --frames A-B\n";
            return 2;
        }
        if (std::string error; !outputSparesInputs(o, frames, error)) {
            std::cerr << "lumbra-render: " << error << "\n";
            return 2;
        }
        OIIO::ImageSpec probe;
        std::string error;
        if (!buildOutputSpec(o.output, 1, 1, nullptr, {}, "", request, probe, error)) {
            std::cerr << "lumbra-render: " << error << "\n";
            return 2;
        }
        frames = framesToRender(o, frames);
        if (!frames.empty())
            if (int status = checkInputs(o, frames, movie))
                return status;
    }
    std::shared_ptr<const OcioInput> ocio;
    if (images && !o.ocioIn.empty()) {
        std::string error;
        ocio = openOcioInput(o.ocioIn, o.ocioConfig, error);
        if (!ocio) {
            std::cerr << "lumbra-render: " << error << "\n";
            return 2;
        }
        detail("converting the input from " + describeOcioInput(*ocio));
    }
    // After the checks: the image libraries' pools start their threads here, and a frame that does
    // not fit has been refused before any of them takes its share of the address space.
    applyThreadLimit(o);

    int gpu = -1;
    if (o.gpu) {
        std::string error;
        gpu = chooseGpu(o, error);
        if (gpu < 0) {
            std::cerr << "lumbra-render: " << error << "\n";
            return 2;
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
    const double startTime = sequence ? double(o.frames->front()) : o.time;
    inst->setTime(startTime);
    for (const Edit& e : o.edits)
        if (int status = applyEdit(e, *inst)) {
            printMessages(inst.get());
            printRejected();
            return status;
        }
    if (ocio)
        if (int status = takeInputAsConverted(*inst))
            return status;
    printMessages(inst.get());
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
    if (o.dumpInstance)
        dumpInstance(std::cout, *inst, o.json);
    if (o.stayLoaded) {
        waitForEndOfInput();
        printRejected();
        return 0;
    }

    if (images && !frames.empty()) {
        const int count = int(frames.size());
        Progress progress(count, ::isatty(2) != 0);
        std::optional<host::Image> chart;
        int status = 0;
        try {
            if (o.chart)
                chart = makeChart(o.chartWidth, o.chartHeight);
        } catch (const std::bad_alloc&) {
            return memoryFailed(progress, o.chartWidth, o.chartHeight, imagesHeld(o));
        }
        const FrameJob job{o,
                           *inst,
                           chart ? &*chart : nullptr,
                           inPlaceEffect(*session.plugin),
                           movie,
                           lookJson(*inst, true, true),
                           progress,
                           gpu,
                           imagesHeld(o),
                           ocio.get()};
        const std::string chosenInput = ocio ? std::string() : inputChoice(*inst);
        removePartialFilesOnSignal();
        // Frames overlap: the next one is read while one renders, and up to kWritesInFlight
        // rendered frames are encoded at once (a frame's encoding is the slowest step), so memory
        // stays bounded by that many outputs and one input beyond a single frame's (FrameMemory.h).
        // Files are placed and results reported in frame order; nothing is placed after a failed
        // frame.
        auto readAhead = [&](int f) {
            return overlapped(
                [&job, f, in = o.chart ? std::string() : inputOfFrame(o, f)] { return readFrame(job, f, in); });
        };
        std::future<ReadResult> reading = readAhead(frames[0]);
        std::deque<std::future<WriteResult>> writing;
        PlacingOrder order;
        int written = 0;  // the frames whose write was confirmed
        // Waits for the oldest write in flight and reports it (0 when it went well).
        auto finishOldest = [&]() -> int {
            const int w = writeFinished(job, writing.front().get());
            writing.pop_front();
            if (w == 0 && sequence) {
                progress.frameDone(frames[written], written + 1);
                ++written;
            }
            return w;
        };
        for (int i = 0; i < count && status == 0; ++i) {
            const int f = frames[i];
            ReadResult input = reading.get();
            if (i == 0 && !chosenInput.empty() && input.status == ReadStatus::Ok)
                if (const auto what = tagsContradicting(input.header, inputIsPassthrough(*inst)))
                    note(contradictionNote(inputOfFrame(o, f), *what, chosenInput));
            if (i + 1 < count)
                reading = readAhead(frames[i + 1]);
            const std::string out = outputOfFrame(o, f);
            Rendered rendered;
            // Before a failure of this frame is reported, every earlier frame's write is.
            auto finishPrevious = [&](bool failing) -> int {
                while (!writing.empty() && (failing || writing.size() >= std::size_t(kWritesInFlight)))
                    if (int w = finishOldest())
                        return w;
                return 0;
            };
            status = renderFrame(job, f, sequence ? double(f) : o.time, i + 1 == count, input, out, rendered,
                                 finishPrevious);
            if (status == 0)
                writing.push_back(
                    overlapped([output = std::move(rendered.output), spec = std::move(rendered.spec),
                                pass = std::move(rendered.pass), out, started = rendered.started, &order, i]() mutable {
                        return writeFrame(std::move(output), spec, pass, out, started, order, i);
                    }));
            // Once the last frame has rendered, the effect is asked nothing more (unless a LUT is
            // still to be exported from it): its instance and the plug-in go while the last frames
            // are encoded, and with them the scratch images and worker threads the plug-in keeps
            // for a next frame, which would otherwise sit beside the encoders' buffers. Nothing of
            // the job's chart or instance is used after this.
            if (status == 0 && i + 1 == count && o.exportCube.empty()) {
                chart.reset();
                printMessages(inst.get());
                inst.reset();
                session.plugin->unload();
            }
        }
        while (status == 0 && !writing.empty())
            status = finishOldest();
        // Left in flight only after a failure: frames after it, which the order keeps from being
        // placed once it is told.
        order.done(count, status == 0);
        writing.clear();
        if (reading.valid())
            reading.wait();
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
