#include "cli/MovieReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libavutil/timecode.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "cli/FrameMemory.h"
#include "cli/ImageFiles.h"

namespace lumbra::cli {
namespace {

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// An open movie: its demuxer, decoder and converter, where its frames lie in time, and where the
// decoder stands, so that the frames of a sequence are decoded one after the other.
struct Movie {
    std::string path;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int width = 0, height = 0;
    bool alpha = false;
    AVRational rate{0, 1};
    std::string timecode;        // the start timecode the file carries, or ""
    int frames = 0;              // as the file's index (or a count of its packets) says
    int whole = 0;               // frames from the first whose data lie inside the file
    std::vector<int64_t> times;  // presentation time of each frame, in order; empty: count them
    int next = 0;                // the frame the decoder gives next when decoding on, or -1
    bool draining = false;

    ~Movie() { release(); }
    // Closes the file and frees the libraries' state; what is known of the frames stays.
    void release()
    {
        sws_freeContext(sws);
        sws = nullptr;
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

bool fail(std::string& error, const std::string& reason)
{
    error = reason;
    return false;
}

// Where each frame lies in presentation order, from the demuxer's index without reading the
// frames: evenly spaced times stay a grid from the stream's start (B-frames reorder within it);
// uneven ones are the frames' own times when the codec does not reorder. Otherwise, or without an
// index, `times` stays empty and frames are counted from the start as the decoder gives them.
void indexFrames(Movie& m)
{
    AVStream* st = m.format->streams[m.stream];
    const int entries = avformat_index_get_entries_count(st);
    const int64_t fileSize = m.format->pb ? avio_size(m.format->pb) : -1;
    // Only an index of every frame will do, which the header's frame count confirms (Matroska's
    // lists only keyframes). Without one the packets themselves are counted, once; the first frame
    // read opens the file anew.
    if (entries <= 0 || st->nb_frames != entries) {
        int count = 0;
        while (av_read_frame(m.format, m.packet) >= 0) {
            count += m.packet->stream_index == m.stream;
            av_packet_unref(m.packet);
        }
        m.frames = m.whole = count;
        return;
    }
    std::vector<int64_t> dts;
    dts.reserve(size_t(entries));
    m.whole = -1;
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (!e)
            break;
        // Frames an edit list cuts away are decoded but never shown: they are no frames of the movie.
        if (e->flags & AVINDEX_DISCARD_FRAME)
            continue;
        if (fileSize >= 0 && e->pos + e->size > fileSize && m.whole < 0)
            m.whole = int(dts.size());
        dts.push_back(e->timestamp);
    }
    m.frames = int(dts.size());
    if (m.whole < 0)
        m.whole = m.frames;
    std::sort(dts.begin(), dts.end());
    bool even = dts.size() >= 2;
    for (size_t i = 2; i < dts.size() && even; ++i)
        even = dts[i] - dts[i - 1] == dts[1] - dts[0];
    if (even) {
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : dts.front();
        for (size_t i = 0; i < dts.size(); ++i)
            m.times.push_back(start + int64_t(i) * (dts[1] - dts[0]));
    } else if (st->codecpar->video_delay == 0) {
        m.times = dts;
    }
}

// The timecode of the video stream, else of any stream (QuickTime keeps it on a track of its own),
// else of the file.
std::string findTimecode(const AVFormatContext* f, int stream)
{
    if (const AVDictionaryEntry* e = av_dict_get(f->streams[stream]->metadata, "timecode", nullptr, 0))
        return e->value;
    for (unsigned i = 0; i < f->nb_streams; ++i)
        if (const AVDictionaryEntry* e = av_dict_get(f->streams[i]->metadata, "timecode", nullptr, 0))
            return e->value;
    if (const AVDictionaryEntry* e = av_dict_get(f->metadata, "timecode", nullptr, 0))
        return e->value;
    return {};
}

bool openMovie(Movie& m, const std::string& path, std::string& error)
{
    m.path = path;
    const std::string prefix = "cannot read " + path + ": ";
    if (int r = avformat_open_input(&m.format, path.c_str(), nullptr, nullptr); r < 0)
        return fail(error, prefix + avError(r));
    if (int r = avformat_find_stream_info(m.format, nullptr); r < 0)
        return fail(error, prefix + avError(r));
    const AVCodec* decoder = nullptr;
    m.stream = av_find_best_stream(m.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m.stream < 0)
        return fail(error, prefix + (m.stream == AVERROR_DECODER_NOT_FOUND ? "no decoder for its video" : "no video"));
    AVStream* st = m.format->streams[m.stream];
    m.codec = avcodec_alloc_context3(decoder);
    m.packet = av_packet_alloc();
    m.frame = av_frame_alloc();
    if (!m.codec || !m.packet || !m.frame)
        throw std::bad_alloc();
    if (int r = avcodec_parameters_to_context(m.codec, st->codecpar); r < 0)
        return fail(error, prefix + avError(r));
    // One decoding thread: the render beside it has the processors, and a decoder that cannot
    // start its threads would fail here rather than name the frame.
    m.codec->thread_count = 1;
    if (int r = avcodec_open2(m.codec, decoder, nullptr); r < 0)
        return fail(error, prefix + "the " + decoder->name + " decoder does not start: " + avError(r));
    m.width = st->codecpar->width, m.height = st->codecpar->height;
    if (m.width <= 0 || m.height <= 0)
        return fail(error, prefix + "unusable image size");
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(st->codecpar->format));
    m.alpha = d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
    m.rate = av_guess_frame_rate(m.format, st, nullptr);
    m.timecode = findTimecode(m.format, m.stream);
    return true;
}

// The movie last read, kept open for the next frame of a sequence.
std::mutex g_movieMutex;
std::unique_ptr<Movie> g_movie;

Movie* movieFor(const std::string& path, std::string& error)
{
    if (g_movie && g_movie->path == path)
        return g_movie.get();
    g_movie.reset();
    auto m = std::make_unique<Movie>();
    if (!openMovie(*m, path, error))
        return nullptr;
    indexFrames(*m);
    m->next = -1;  // where the demuxer stands is not known after the index: the first read opens anew
    g_movie = std::move(m);
    return g_movie.get();
}

// Back to the start of the file for decoding frames in the order the decoder gives them: the
// file opened anew, which every demuxer can (a seek to the start is not as dependable where an
// edit list or negative timestamps lead the file).
bool rewind(Movie& m, std::string& error)
{
    m.release();
    if (!openMovie(m, m.path, error))
        return false;
    m.draining = false;
    m.next = 0;
    return true;
}

// The decoder's next frame into m.frame: 1, 0 at the end of the stream, or an error.
int decodeNext(Movie& m)
{
    for (;;) {
        const int r = avcodec_receive_frame(m.codec, m.frame);
        if (r >= 0)
            return 1;
        if (r == AVERROR_EOF)
            return 0;
        if (r != AVERROR(EAGAIN))
            return r;
        if (m.draining)
            return 0;
        const int read = av_read_frame(m.format, m.packet);
        if (read == AVERROR_EOF) {
            m.draining = true;
            if (int s = avcodec_send_packet(m.codec, nullptr); s < 0 && s != AVERROR_EOF)
                return s;
            continue;
        }
        if (read < 0)
            return read;
        if (m.packet->stream_index == m.stream) {
            const int s = avcodec_send_packet(m.codec, m.packet);
            av_packet_unref(m.packet);
            if (s < 0 && s != AVERROR(EAGAIN))
                return s;
        } else {
            av_packet_unref(m.packet);
        }
    }
}

// Decodes until m.frame holds frame `n`; false with the reason. Times known: the frame whose
// presentation time is the nth (after a seek when the decoder is not just before it); unknown:
// the nth frame the decoder gives from the start.
bool decodeTo(Movie& m, int n, std::string& reason)
{
    const bool timed = !m.times.empty();
    const bool onTheWay = m.next >= 0 && m.next <= n && n - m.next < 64;
    if (!onTheWay) {
        if (!rewind(m, reason))
            return false;
        if (timed && n > 0) {
            if (av_seek_frame(m.format, m.stream, m.times[size_t(n)], AVSEEK_FLAG_BACKWARD) >= 0)
                avcodec_flush_buffers(m.codec);
            else if (!rewind(m, reason))
                return false;
        }
    }
    for (;;) {
        const int r = decodeNext(m);
        if (r < 0)
            return fail(reason, "the decoder failed: " + avError(r));
        if (r == 0) {
            m.next = -1;
            return fail(reason, "the movie ends before it");
        }
        if (!timed) {
            if (m.next++ == n)
                return true;
            continue;
        }
        const int64_t t = m.frame->best_effort_timestamp;
        if (t == m.times[size_t(n)]) {
            m.next = n + 1;
            return true;
        }
        const auto at = std::lower_bound(m.times.begin(), m.times.end(), t);
        if (t == AV_NOPTS_VALUE || t > m.times[size_t(n)] || at == m.times.end() || *at != t) {
            // The frame was passed (a seek landed after it) or the decoder's times are not the
            // index's: from now on frames are counted from the start, as the decoder gives them.
            m.times.clear();
            m.next = -1;
            return decodeTo(m, n, reason);
        }
        m.next = int(at - m.times.begin()) + 1;
    }
}

// SMPTE 12M time and flags, as EXR and DPX store a timecode, of "HH:MM:SS:FF" (';' before the
// frames when drop-frame).
unsigned packTimecode(const char* text)
{
    int hh = 0, mm = 0, ss = 0, ff = 0;
    char sep = ':';
    if (std::sscanf(text, "%d:%d:%d%c%d", &hh, &mm, &ss, &sep, &ff) != 5)
        return 0;
    auto bcd = [](int v) { return unsigned(v % 10) | unsigned(v / 10 % 10) << 4; };
    return bcd(ff) | (sep == ';' || sep == '.' ? 1u << 6 : 0u) | bcd(ss) << 8 | bcd(mm) << 16 | bcd(hh) << 24;
}

void fillHeader(const Movie& m, int n, OIIO::ImageSpec& spec)
{
    spec = OIIO::ImageSpec(m.width, m.height, m.alpha ? 4 : 3, OIIO::TypeDesc::FLOAT);
    if (m.rate.num > 0 && m.rate.den > 0) {
        const int rate[2] = {m.rate.num, m.rate.den};
        spec.attribute("FramesPerSecond", OIIO::TypeRational, rate);
    }
    AVTimecode tc{};
    if (!m.timecode.empty() && m.rate.num > 0 &&
        av_timecode_init_from_string(&tc, m.rate, m.timecode.c_str(), nullptr) == 0) {
        char text[AV_TIMECODE_STR_SIZE] = {};
        av_timecode_make_string(&tc, text, n);
        const unsigned code[2] = {packTimecode(text), 0};
        spec.attribute("smpte:TimeCode", OIIO::TypeTimeCode, code);
    }
}

// The frame in m.frame as float RGBA, bottom row first, through libswscale with the stream's
// matrix and range (BT.601 where it is not tagged).
bool convertFrame(Movie& m, host::Image& out, std::string& reason)
{
    AVFrame* f = m.frame;
    if (f->width != m.width || f->height != m.height)
        return fail(reason, "its size " + std::to_string(f->width) + "x" + std::to_string(f->height) +
                                " differs from the movie's " + std::to_string(m.width) + "x" +
                                std::to_string(m.height));
    AVPixelFormat format = AVPixelFormat(f->format);
    bool full = f->color_range == AVCOL_RANGE_JPEG;
    // The JPEG variants are the full-range forms of the others; libswscale wants the range apart.
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: format = AV_PIX_FMT_YUV420P, full = true; break;
    case AV_PIX_FMT_YUVJ422P: format = AV_PIX_FMT_YUV422P, full = true; break;
    case AV_PIX_FMT_YUVJ444P: format = AV_PIX_FMT_YUV444P, full = true; break;
    case AV_PIX_FMT_YUVJ440P: format = AV_PIX_FMT_YUV440P, full = true; break;
    default: break;
    }
    if (!sws_isSupportedInput(format)) {
        const char* name = av_get_pix_fmt_name(format);
        return fail(reason,
                    std::string("its pixel format ") + (name ? name : "(unknown)") + " cannot be converted to RGB");
    }
    m.sws = sws_getCachedContext(m.sws, m.width, m.height, format, m.width, m.height, AV_PIX_FMT_RGBA64LE,
                                 SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr,
                                 nullptr, nullptr);
    if (!m.sws)
        return fail(reason, "the colour converter does not start");
    int space = SWS_CS_ITU601;
    switch (f->colorspace) {
    case AVCOL_SPC_BT709: space = SWS_CS_ITU709; break;
    case AVCOL_SPC_FCC: space = SWS_CS_FCC; break;
    case AVCOL_SPC_SMPTE240M: space = SWS_CS_SMPTE240M; break;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: space = SWS_CS_BT2020; break;
    default: break;
    }
    if (sws_setColorspaceDetails(m.sws, sws_getCoefficients(space), full ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT),
                                 1, 0, 1 << 16, 1 << 16) < 0 &&
        (format != AV_PIX_FMT_RGB24 && !(av_pix_fmt_desc_get(format)->flags & AV_PIX_FMT_FLAG_RGB)))
        return fail(reason, "the colour converter does not take the stream's matrix");
    std::vector<std::uint16_t> rgba(size_t(m.width) * size_t(m.height) * 4);
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(rgba.data()), nullptr, nullptr, nullptr};
    const int dstStride[4] = {m.width * 8, 0, 0, 0};
    if (sws_scale(m.sws, f->data, f->linesize, 0, m.height, dst, dstStride) != m.height)
        return fail(reason, "the colour conversion failed");
    out = host::Image::make(m.width, m.height, 1.0f);
    for (int row = 0; row < m.height; ++row) {
        const std::uint16_t* src = rgba.data() + size_t(row) * size_t(m.width) * 4;
        float* px = out.at(0, m.height - 1 - row);
        for (int x = 0; x < m.width * 4; ++x)
            px[x] = float(src[x]) / 65535.0f;
    }
    return true;
}

// The movie at path, open, with a frame that fits in memory `images` times; under g_movieMutex.
ReadStatus openFitting(const std::string& path, int images, Movie*& m, std::string& error)
{
    // The libraries' own lines would only repeat, less clearly, what the errors here say.
    av_log_set_level(AV_LOG_QUIET);
    m = movieFor(path, error);
    if (!m)
        return ReadStatus::Unreadable;
    if (!frameFits(m->width, m->height, images)) {
        error = notEnoughMemory(m->width, m->height, images);
        return ReadStatus::NoMemory;
    }
    return ReadStatus::Ok;
}

}  // namespace

bool isMovieFile(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* e : {".mov", ".mp4", ".m4v", ".mkv", ".webm", ".avi", ".mxf", ".mpg", ".mpeg", ".mts", ".m2ts",
                          ".ts", ".wmv", ".flv", ".ogv", ".3gp", ".dv", ".y4m", ".nut"})
        if (ext == e)
            return true;
    return false;
}

ReadStatus probeMovie(const std::string& path, int images, ImageInfo& info, std::string& error)
{
    std::lock_guard<std::mutex> lock(g_movieMutex);
    Movie* m = nullptr;
    if (const ReadStatus s = openFitting(path, images, m, error); s != ReadStatus::Ok)
        return s;
    info.movie = true;
    info.frames = std::max(1, m->frames);
    info.wholeFrames = m->whole;
    return ReadStatus::Ok;
}

ReadStatus readMovieFrame(const std::string& path, int frame, int images, host::Image& out, OIIO::ImageSpec* header,
                          std::string& error)
{
    std::lock_guard<std::mutex> lock(g_movieMutex);
    Movie* m = nullptr;
    if (const ReadStatus s = openFitting(path, images, m, error); s != ReadStatus::Ok)
        return s;
    const std::string prefix = "cannot read frame " + std::to_string(frame + 1) + " of " + path + ": ";
    std::string reason;
    if (frame < 0 || frame >= std::max(1, m->frames))
        reason = "the movie has frames 1 to " + std::to_string(m->frames);
    else if (frame >= m->whole)
        reason = "the file ends before it";
    if (reason.empty() && decodeTo(*m, frame, reason) && convertFrame(*m, out, reason)) {
        if (header)
            fillHeader(*m, frame, *header);
        return ReadStatus::Ok;
    }
    error = prefix + reason;
    out = host::Image();
    // A decoder left in an unknown state is not reused.
    g_movie.reset();
    return ReadStatus::Unreadable;
}

}  // namespace lumbra::cli
