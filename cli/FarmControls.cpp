#include "cli/FarmControls.h"

#include <sys/stat.h>

#include <cstdlib>

#include <OpenImageIO/imageio.h>
#include <filesystem>
#include <map>
#include <utility>

#include "cli/FrameNames.h"
#include "cli/Say.h"
#include "host/Host.h"
#include "platform/UsableCpus.h"

namespace fs = std::filesystem;

namespace lumbra::cli {

namespace {

int threadCount(const Options& o) { return o.threads ? *o.threads : int(platform::UsableCpuCount()); }

}  // namespace

void limitReaderThreads(const Options& o)
{
    const int n = threadCount(o);
    // OpenImageIO sizes its pool from the machine's processor count when the pool is first made,
    // starting that many threads for a moment even when told a smaller count right after; its
    // variable is read then.
    ::setenv("OPENIMAGEIO_THREADS", std::to_string(n).c_str(), 1);
    // OpenEXR's pool is made by the first EXR file opened, a header check included, with the
    // machine's processor count unless told before; telling it starts nothing.
    OIIO::attribute("exr_threads", n);
}

int applyThreadLimit(const Options& o)
{
    const int n = threadCount(o);
    limitReaderThreads(o);
    host::setReportedProcessorCount(unsigned(n));
    OIIO::attribute("threads", n);
    detail("rendering with " + std::to_string(n) + (n == 1 ? " thread" : " threads"));
    return n;
}

std::string inputOfFrame(const Options& o, int frame)
{
    return hasFramePattern(o.input) ? frameFileName(o.input, frame) : o.input;
}

std::string outputOfFrame(const Options& o, int frame)
{
    if (!hasFramePattern(o.output))
        return o.output;
    // Fits: frames stay within a billion either way, and so does the start number.
    return frameFileName(o.output, o.startNumber ? frame - 1 + *o.startNumber : frame);
}

bool outputSparesInputs(const Options& o, const std::vector<int>& frames, std::string& error)
{
    if (o.chart)
        return true;
    // Every input file of the run by its identity, and by its name for the ones not there yet.
    std::map<std::pair<dev_t, ino_t>, std::string> inputs;
    std::map<std::string, std::string> inputNames;
    auto addInput = [&](const std::string& name) {
        struct stat st { };
        if (::stat(name.c_str(), &st) == 0)
            inputs.emplace(std::make_pair(st.st_dev, st.st_ino), name);
        std::error_code ec;
        inputNames.emplace(fs::absolute(name, ec).lexically_normal().string(), name);
    };
    if (hasFramePattern(o.input))
        for (int f : frames)
            addInput(frameFileName(o.input, f));
    else
        addInput(o.input);
    for (int f : frames) {
        const std::string out = outputOfFrame(o, f);
        struct stat st { };
        std::string same;
        if (::stat(out.c_str(), &st) == 0) {
            if (auto it = inputs.find({st.st_dev, st.st_ino}); it != inputs.end())
                same = it->second;
        } else {
            std::error_code ec;
            if (auto it = inputNames.find(fs::absolute(out, ec).lexically_normal().string()); it != inputNames.end())
                same = it->second;
        }
        if (!same.empty()) {
            error = "OUTPUT " + out + (same == out ? " is an input file of this run" : " is the input file " + same) +
                    ": writing it would destroy what it is rendered from (choose another OUTPUT)";
            return false;
        }
    }
    return true;
}

std::vector<int> framesToRender(const Options& o, const std::vector<int>& frames)
{
    if (!o.skipExisting)
        return frames;
    std::vector<int> left;
    for (int f : frames) {
        const std::string out = outputOfFrame(o, f);
        std::error_code ec;
        if (fs::exists(out, ec))
            note(out + " exists: left as it is (--skip-existing)");
        else
            left.push_back(f);
    }
    return left;
}

}  // namespace lumbra::cli
