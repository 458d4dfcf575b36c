#include "engine/platform/video_encoder.h"

#include "engine/platform/ffmpeg_library.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// [SECTION] Containers and helpers

const VideoEncoder::Container kContainers[] = {
    {".mp4", "mp4", "libx264", "aac", "MP4, H.264 + AAC"},
    {".mov", "mov", "libx264", "aac", "QuickTime, H.264 + AAC"},
    {".mkv", "matroska", "libx264", "libopus", "Matroska, H.264 + Opus"},
    {".webm", "webm", "libvpx-vp9", "libopus", "WebM, VP9 + Opus"},
};

std::string avError(const FfmpegLibrary& av, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av.av_strerror(code, text, sizeof text);
    return text;
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// FFmpeg's own log lines would interleave with the program's progress line; only its
// errors are worth a user's attention, and those we report ourselves.
void quietLibraries(const FfmpegLibrary& av)
{
    static bool done = false;
    if (!done && av.av_log_get_level() > AV_LOG_ERROR)
        av.av_log_set_level(AV_LOG_ERROR);
    done = true;
}

// A fresh file beside the final one, created exclusively so that nothing existing is
// overwritten; the permissions follow the umask as for any new file.
bool createTemporary(const std::string& path, std::string& temporary, std::string& why)
{
    for (int attempt = 0; attempt < 100; attempt++) {
        temporary = path + ".partial-" + std::to_string(getpid()) + (attempt ? "-" + std::to_string(attempt) : "");
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (errno != EEXIST) {
            why = std::strerror(errno);
            temporary.clear();
            return false;
        }
    }
    why = "no free temporary name";
    temporary.clear();
    return false;
}

// The calling thread (and the threads it makes from now on) runs at that nice value,
// below the drawing thread and the renderer's; on Linux a nice value is a thread's own.
void yieldToDrawing(int niceness)
{
    if (niceness > 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), niceness);
}

// x264's presets, fastest first.
const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                "medium",    "slow",      "slower",   "veryslow"};

}  // namespace

const VideoEncoder::Container* VideoEncoder::containerFor(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return nullptr;
    std::string extension = path.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Container& container : kContainers)
        if (extension == container.extension)
            return &container;
    return nullptr;
}

bool VideoEncoder::isPreset(const std::string& name)
{
    for (const char* preset : kPresets)
        if (name == preset)
            return true;
    return false;
}

std::string VideoEncoder::presetNames()
{
    std::string list;
    for (const char* preset : kPresets)
        list += (list.empty() ? "" : ", ") + std::string(preset);
    return list;
}

bool VideoEncoder::checkQuality(const std::string& path, const std::string& preset, int quality, std::string& error)
{
    const Container* container = containerFor(path);
    if (!container)
        return true;                        // open() names the fault
    const bool h264 = std::strcmp(container->videoCodec, "libx264") == 0;
    if (!preset.empty() && (!h264 || !isPreset(preset))) {
        error = h264 ? "unknown preset '" + preset + "' (" + presetNames() + ")"
                     : "a preset is H.264's: '" + path + "' is " + container->description;
        return false;
    }
    const int most = h264 ? kMaxH264Quality : kMaxQuality;
    if (quality > most) {
        error = "a constant quality of " + std::to_string(quality) + " is out of range for " + container->description +
                " (0 to " + std::to_string(most) + ")";
        return false;
    }
    return true;
}

std::string VideoEncoder::knownExtensions()
{
    std::string list;
    for (const Container& container : kContainers)
        list += (list.empty() ? "" : ", ") + std::string(container.extension);
    return list;
}

VideoEncoder::VideoEncoder() = default;

VideoEncoder::~VideoEncoder()
{
    if (!finished_)
        abort();
}

// [SECTION] Opening

bool VideoEncoder::fail(const std::string& why)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        if (error_.empty())
            error_ = why;
    }
    closeAll();
    if (!temporaryPath_.empty())
        std::remove(temporaryPath_.c_str());
    temporaryPath_.clear();
    return false;
}

bool VideoEncoder::open(const std::string& path, const Settings& settings)
{
    abort();
    settings_ = settings;
    path_ = path;
    failed_ = finished_ = false;
    error_.clear();
    stats_ = Stats();
    nextPicture_ = nextSample_ = 0;

    container_ = containerFor(path);
    if (!container_)
        return fail("unknown kind of video file '" + path + "' (the name must end in " + knownExtensions() + ")");
    if (settings.width < kMinSize || settings.height < kMinSize || settings.width > kMaxSize ||
        settings.height > kMaxSize || settings.width % 2 || settings.height % 2)
        return fail("a video picture must have an even width and height between " + std::to_string(kMinSize) +
                    " and " + std::to_string(kMaxSize) + " (not " + std::to_string(settings.width) + "x" +
                    std::to_string(settings.height) + ")");
    if (settings.fps < 1 || settings.fps > 1000)
        return fail("a frame rate of " + std::to_string(settings.fps) + " is out of range");
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return fail("'" + path + "' is a folder");
    std::string why;
    if (!checkQuality(path, settings.preset, settings.quality, why))
        return fail(why);
    if (!av_ && !(av_ = FfmpegLibrary::load(why)))
        return fail(why);
    quietLibraries(*av_);

    const AVOutputFormat* muxer = av_->av_guess_format(container_->muxer, nullptr, nullptr);
    if (!muxer)
        return fail(std::string("this FFmpeg has no ") + container_->muxer + " writer");
    if (!createTemporary(path, temporaryPath_, why))
        return fail("cannot write '" + path + "': " + why);
    if (av_->avformat_alloc_output_context2(&format_, muxer, nullptr, temporaryPath_.c_str()) < 0 || !format_)
        return fail("cannot set up the " + std::string(container_->muxer) + " writer");
    format_->flags |= AVFMT_FLAG_BITEXACT;      // the same pictures give the same bytes

    if (!openVideo(*container_) || (settings.sound && !openAudio(*container_)))
        return false;

    int code = av_->avio_open(&format_->pb, temporaryPath_.c_str(), AVIO_FLAG_WRITE);
    if (code < 0)
        return fail("cannot write '" + path + "': " + avError(*av_, code));
    AVDictionary* options = nullptr;
    if (std::strcmp(container_->muxer, "mp4") == 0 || std::strcmp(container_->muxer, "mov") == 0)
        av_->av_dict_set(&options, "movflags", "+faststart", 0);     // index first: plays while it downloads
    code = av_->avformat_write_header(format_, &options);
    av_->av_dict_free(&options);
    if (code < 0)
        return fail("cannot start '" + path + "': " + avError(*av_, code));
    fileOpen_ = true;

    packet_ = av_->av_packet_alloc();
    if (!packet_)
        return fail("out of memory");
    pictures_.assign(kQueuedFrames, std::vector<uint8_t>(static_cast<size_t>(settings.width) * settings.height * 4));
    freePictures_.clear();
    for (int i = kQueuedFrames - 1; i >= 0; i--)
        freePictures_.push_back(i);
    current_ = -1;
    worker_ = std::thread([this] {
        yieldToDrawing(settings_.niceness);
        run();
    });
    return true;
}

bool VideoEncoder::openVideo(const Container& container)
{
    const AVCodec* codec = av_->avcodec_find_encoder_by_name(container.videoCodec);
    if (!codec)
        return fail(std::string("this FFmpeg has no ") + container.videoCodec + " encoder");
    video_ = av_->avcodec_alloc_context3(codec);
    if (!video_)
        return fail("out of memory");
    video_->width = settings_.width;
    video_->height = settings_.height;
    video_->time_base = AVRational{1, settings_.fps};
    video_->framerate = AVRational{settings_.fps, 1};
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    video_->gop_size = settings_.fps * 2;          // a key picture every two seconds: quick seeking
    video_->thread_count = settings_.threads;
    // Rec. 709, video range: what players assume for HD, and said so in the file.
    video_->colorspace = AVCOL_SPC_BT709;
    video_->color_primaries = AVCOL_PRI_BT709;
    video_->color_trc = AVCOL_TRC_BT709;
    video_->color_range = AVCOL_RANGE_MPEG;
    video_->flags |= AV_CODEC_FLAG_BITEXACT;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* options = nullptr;
    if (std::strcmp(container.videoCodec, "libx264") == 0) {
        // The default preset is fast enough to keep up with the software renderer; a
        // constant quality of 16 keeps the falling snow's fine points and the
        // lightmapped surfaces close to the drawn pictures (about 30 dB or better
        // against them, colour halved).
        const std::string preset = settings_.preset.empty() ? kDefaultPreset : settings_.preset;
        av_->av_dict_set(&options, "preset", preset.c_str(), 0);
        av_->av_dict_set(&options, "crf", std::to_string(settings_.quality >= 0 ? settings_.quality : kH264Quality).c_str(), 0);
    } else if (std::strcmp(container.videoCodec, "libvpx-vp9") == 0) {
        av_->av_dict_set(&options, "deadline", "realtime", 0);
        av_->av_dict_set(&options, "cpu-used", "8", 0);
        av_->av_dict_set(&options, "row-mt", "1", 0);
        av_->av_dict_set(&options, "crf", std::to_string(settings_.quality >= 0 ? settings_.quality : kVp9Quality).c_str(), 0);
        av_->av_dict_set(&options, "b", "0", 0);
    }
    // The encoder's own threads are made as it opens: opened on a thread of the
    // settings' niceness, they have it too.
    int code = 0;
    std::thread opener([&] {
        yieldToDrawing(settings_.niceness);
        code = av_->avcodec_open2(video_, codec, &options);
    });
    opener.join();
    av_->av_dict_free(&options);
    if (code < 0)
        return fail(std::string("cannot start the ") + container.videoCodec + " encoder: " + avError(*av_, code));

    videoStream_ = av_->avformat_new_stream(format_, nullptr);
    if (!videoStream_ || av_->avcodec_parameters_from_context(videoStream_->codecpar, video_) < 0)
        return fail("cannot add the picture track");
    videoStream_->time_base = video_->time_base;
    videoStream_->avg_frame_rate = video_->framerate;

    picture_ = av_->av_frame_alloc();
    if (!picture_)
        return fail("out of memory");
    picture_->format = video_->pix_fmt;
    picture_->width = video_->width;
    picture_->height = video_->height;
    picture_->colorspace = video_->colorspace;
    picture_->color_range = video_->color_range;
    if (av_->av_frame_get_buffer(picture_, 0) < 0)
        return fail("out of memory");

    scaler_ = av_->sws_getContext(settings_.width, settings_.height, AV_PIX_FMT_RGBA, settings_.width, settings_.height,
                             AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_)
        return fail("cannot set up the colour conversion");
    // Full-range RGB in, Rec. 709 video range out.
    const int* rgb = av_->sws_getCoefficients(SWS_CS_ITU709);
    av_->sws_setColorspaceDetails(scaler_, rgb, 1, rgb, 0, 0, 1 << 16, 1 << 16);
    return true;
}

bool VideoEncoder::openAudio(const Container& container)
{
    const AVCodec* codec = av_->avcodec_find_encoder_by_name(container.audioCodec);
    if (!codec)
        return fail(std::string("this FFmpeg has no ") + container.audioCodec + " encoder");
    audio_ = av_->avcodec_alloc_context3(codec);
    if (!audio_)
        return fail("out of memory");

    // The codec's own sample format and rate where it cannot take ours (AAC wants
    // planar floats, Opus 48 kHz).
    audio_->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    if (codec->sample_fmts)
        for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; f++)
            if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT) {
                audio_->sample_fmt = *f;
                break;
            }
    int rate = kSampleRate;
    if (codec->supported_samplerates) {
        rate = codec->supported_samplerates[0];
        for (const int* r = codec->supported_samplerates; *r; r++)
            if (*r == kSampleRate)
                rate = kSampleRate;
    }
    audio_->sample_rate = rate;
    av_->av_channel_layout_default(&audio_->ch_layout, kChannels);
    audio_->bit_rate = std::strcmp(container.audioCodec, "aac") == 0 ? 192000 : 160000;
    audio_->time_base = AVRational{1, rate};
    audio_->flags |= AV_CODEC_FLAG_BITEXACT;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = av_->avcodec_open2(audio_, codec, nullptr);
    if (code < 0)
        return fail(std::string("cannot start the ") + container.audioCodec + " encoder: " + avError(*av_, code));

    audioStream_ = av_->avformat_new_stream(format_, nullptr);
    if (!audioStream_ || av_->avcodec_parameters_from_context(audioStream_->codecpar, audio_) < 0)
        return fail("cannot add the sound track");
    audioStream_->time_base = audio_->time_base;

    AVChannelLayout stereo;
    av_->av_channel_layout_default(&stereo, kChannels);
    code = av_->swr_alloc_set_opts2(&resampler_, &audio_->ch_layout, audio_->sample_fmt, audio_->sample_rate, &stereo,
                               AV_SAMPLE_FMT_FLT, kSampleRate, 0, nullptr);
    av_->av_channel_layout_uninit(&stereo);
    if (code < 0 || !resampler_ || av_->swr_init(resampler_) < 0)
        return fail("cannot set up the sound conversion");
    fifo_ = av_->av_audio_fifo_alloc(audio_->sample_fmt, kChannels, 4096);
    soundFrame_ = av_->av_frame_alloc();
    if (!fifo_ || !soundFrame_)
        return fail("out of memory");
    return true;
}

// [SECTION] The caller's side

uint8_t* VideoEncoder::beginFrame()
{
    if (!isOpen())
        return nullptr;
    if (current_ >= 0)
        return pictures_[static_cast<size_t>(current_)].data();
    const double start = now();
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [this] { return failed_ || !freePictures_.empty(); });
    stats_.waitSeconds += now() - start;
    if (failed_)
        return nullptr;
    current_ = freePictures_.back();
    freePictures_.pop_back();
    return pictures_[static_cast<size_t>(current_)].data();
}

void VideoEncoder::endFrame()
{
    if (current_ < 0)
        return;
    Job job;
    job.kind = Job::kPicture;
    job.buffer = current_;
    current_ = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stats_.frames++;
    }
    push(std::move(job));
}

void VideoEncoder::writeAudio(const float* interleaved, size_t frames)
{
    if (!isOpen() || !audio_ || !interleaved || frames == 0)
        return;
    Job job;
    job.kind = Job::kSound;
    job.samples.assign(interleaved, interleaved + frames * kChannels);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stats_.samples += static_cast<int64_t>(frames);
    }
    push(std::move(job));
}

void VideoEncoder::push(Job job)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failed_) {
            if (job.kind == Job::kPicture)
                freePictures_.push_back(job.buffer);
            return;
        }
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

bool VideoEncoder::finish()
{
    if (finished_)
        return !failed();
    if (!isOpen()) {
        finished_ = true;
        return fail(error_.empty() ? "no video file is open" : error_);
    }
    if (current_ >= 0)
        endFrame();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Job end;
        end.kind = Job::kEnd;
        jobs_.push_back(std::move(end));
    }
    wake_.notify_one();
    worker_.join();
    finished_ = true;
    if (failed())
        return fail(error());
    closeAll();
    if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0)
        return fail("cannot rename '" + temporaryPath_ + "' to '" + path_ + "': " + std::strerror(errno));
    temporaryPath_.clear();
    return true;
}

void VideoEncoder::abort()
{
    if (worker_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            failed_ = true;
            if (error_.empty())
                error_ = "stopped";
            jobs_.clear();
            Job end;
            end.kind = Job::kEnd;
            jobs_.push_back(std::move(end));
        }
        wake_.notify_one();
        freed_.notify_all();
        worker_.join();
    }
    closeAll();
    if (!temporaryPath_.empty())
        std::remove(temporaryPath_.c_str());
    temporaryPath_.clear();
    current_ = -1;
}

bool VideoEncoder::failed() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}

std::string VideoEncoder::error() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

VideoEncoder::Stats VideoEncoder::stats() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

std::string VideoEncoder::description() const
{
    if (!container_)
        return std::string();
    std::string text = container_->description;
    text += ", " + std::to_string(settings_.width) + "x" + std::to_string(settings_.height) + " at " +
            std::to_string(settings_.fps) + " fps";
    return text;
}

// [SECTION] The worker

void VideoEncoder::failOnWorker(const std::string& why)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        if (error_.empty())
            error_ = why;
        jobs_.clear();
    }
    freed_.notify_all();
}

void VideoEncoder::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (job.kind == Job::kEnd) {
            if (!failed() && !completeFile())
                failOnWorker(error_.empty() ? "cannot complete the file" : error_);
            return;
        }
        if (!failed()) {
            if (job.kind == Job::kPicture)
                encodePicture(job.buffer);
            else
                encodeSound(job.samples);
        }
        if (job.kind == Job::kPicture) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                freePictures_.push_back(job.buffer);
            }
            freed_.notify_one();
        }
    }
}

bool VideoEncoder::encodePicture(int buffer)
{
    double start = now();
    if (av_->av_frame_make_writable(picture_) < 0) {
        failOnWorker("out of memory");
        return false;
    }
    // GL hands the rows bottom first: start at the last row and step backwards.
    const int stride = settings_.width * 4;
    const uint8_t* bottom = pictures_[static_cast<size_t>(buffer)].data() + static_cast<size_t>(stride) * (settings_.height - 1);
    const uint8_t* source[4] = {bottom, nullptr, nullptr, nullptr};
    const int sourceStride[4] = {-stride, 0, 0, 0};
    av_->sws_scale(scaler_, source, sourceStride, 0, settings_.height, picture_->data, picture_->linesize);
    picture_->pts = nextPicture_++;
    const double converted = now();
    double seconds = 0.0;
    const bool ok = sendFrame(video_, videoStream_, picture_, seconds);
    std::lock_guard<std::mutex> lock(mutex_);
    stats_.conversionSeconds += converted - start;
    stats_.videoSeconds += now() - converted - seconds;
    stats_.writeSeconds += seconds;
    return ok;
}

bool VideoEncoder::encodeSound(const std::vector<float>& samples)
{
    const double start = now();
    const int inFrames = static_cast<int>(samples.size() / kChannels);
    const int room = av_->swr_get_out_samples(resampler_, inFrames);
    if (room < 0 || av_->av_audio_fifo_realloc(fifo_, av_->av_audio_fifo_size(fifo_) + room) < 0) {
        failOnWorker("out of memory");
        return false;
    }
    // Convert straight into a frame-sized scratch frame, then queue it.
    soundFrame_->nb_samples = room;
    soundFrame_->format = audio_->sample_fmt;
    if (av_->av_channel_layout_copy(&soundFrame_->ch_layout, &audio_->ch_layout) < 0 || av_->av_frame_get_buffer(soundFrame_, 0) < 0) {
        failOnWorker("out of memory");
        return false;
    }
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples.data())};
    const int converted = av_->swr_convert(resampler_, soundFrame_->data, room, in, inFrames);
    if (converted < 0) {
        av_->av_frame_unref(soundFrame_);
        failOnWorker("the sound conversion failed");
        return false;
    }
    av_->av_audio_fifo_write(fifo_, reinterpret_cast<void**>(soundFrame_->data), converted);
    av_->av_frame_unref(soundFrame_);
    const bool ok = drainAudioFifo(false);
    std::lock_guard<std::mutex> lock(mutex_);
    stats_.audioSeconds += now() - start;
    return ok;
}

// Hands whole codec frames from the queue to the encoder; with final set, also the
// rest (a shorter last frame where the codec allows it, else padded with silence).
bool VideoEncoder::drainAudioFifo(bool final)
{
    const int frameSize = audio_->frame_size > 0 ? audio_->frame_size : 1024;
    while (av_->av_audio_fifo_size(fifo_) >= frameSize || (final && av_->av_audio_fifo_size(fifo_) > 0)) {
        const int available = av_->av_audio_fifo_size(fifo_);
        const bool smallLast = (audio_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0 ||
                               (audio_->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
        const int take = std::min(available, frameSize);
        soundFrame_->nb_samples = take < frameSize && !smallLast ? frameSize : take;
        soundFrame_->format = audio_->sample_fmt;
        soundFrame_->sample_rate = audio_->sample_rate;
        if (av_->av_channel_layout_copy(&soundFrame_->ch_layout, &audio_->ch_layout) < 0 ||
            av_->av_frame_get_buffer(soundFrame_, 0) < 0) {
            failOnWorker("out of memory");
            return false;
        }
        if (soundFrame_->nb_samples > take)
            av_->av_samples_set_silence(soundFrame_->data, 0, soundFrame_->nb_samples, kChannels, audio_->sample_fmt);
        av_->av_audio_fifo_read(fifo_, reinterpret_cast<void**>(soundFrame_->data), take);
        soundFrame_->pts = nextSample_;
        nextSample_ += soundFrame_->nb_samples;
        double seconds = 0.0;
        const bool ok = sendFrame(audio_, audioStream_, soundFrame_, seconds);
        av_->av_frame_unref(soundFrame_);
        if (!ok)
            return false;
    }
    return true;
}

// Sends one frame (null: flush) and writes every packet the encoder gives back;
// `seconds` receives the time spent writing.
bool VideoEncoder::sendFrame(AVCodecContext* codec, AVStream* stream, AVFrame* frame, double& seconds)
{
    int code = av_->avcodec_send_frame(codec, frame);
    if (code < 0 && !(frame == nullptr && code == AVERROR_EOF)) {
        failOnWorker(std::string("the ") + codec->codec->name + " encoder failed: " + avError(*av_, code));
        return false;
    }
    for (;;) {
        code = av_->avcodec_receive_packet(codec, packet_);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0) {
            failOnWorker(std::string("the ") + codec->codec->name + " encoder failed: " + avError(*av_, code));
            return false;
        }
        av_->av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        const double start = now();
        code = av_->av_interleaved_write_frame(format_, packet_);
        seconds += now() - start;
        if (code >= 0 && format_->pb && format_->pb->error < 0)
            code = format_->pb->error;
        if (code < 0) {
            failOnWorker("cannot write '" + path_ + "': " + avError(*av_, code));
            return false;
        }
        const int64_t bytes = av_->avio_seek(format_->pb, 0, SEEK_CUR);
        std::lock_guard<std::mutex> lock(mutex_);
        stats_.bytes = bytes;
    }
}

bool VideoEncoder::completeFile()
{
    double seconds = 0.0;
    if (audio_) {
        // What the resampler still holds, then the last short frame.
        const int rest = av_->swr_get_out_samples(resampler_, 0);
        if (rest > 0) {
            soundFrame_->nb_samples = rest;
            soundFrame_->format = audio_->sample_fmt;
            if (av_->av_channel_layout_copy(&soundFrame_->ch_layout, &audio_->ch_layout) < 0 ||
                av_->av_frame_get_buffer(soundFrame_, 0) < 0) {
                failOnWorker("out of memory");
                return false;
            }
            const int got = av_->swr_convert(resampler_, soundFrame_->data, rest, nullptr, 0);
            if (got > 0 && av_->av_audio_fifo_realloc(fifo_, av_->av_audio_fifo_size(fifo_) + got) >= 0)
                av_->av_audio_fifo_write(fifo_, reinterpret_cast<void**>(soundFrame_->data), got);
            av_->av_frame_unref(soundFrame_);
        }
        if (!drainAudioFifo(true) || !sendFrame(audio_, audioStream_, nullptr, seconds))
            return false;
    }
    if (!sendFrame(video_, videoStream_, nullptr, seconds))
        return false;
    int code = av_->av_write_trailer(format_);
    fileOpen_ = false;
    if (code >= 0 && format_->pb->error < 0)
        code = format_->pb->error;
    if (code < 0) {
        failOnWorker("cannot complete '" + path_ + "': " + avError(*av_, code));
        return false;
    }
    code = av_->avio_closep(&format_->pb);
    if (code < 0) {
        failOnWorker("cannot complete '" + path_ + "': " + avError(*av_, code));
        return false;
    }
    return true;
}

void VideoEncoder::closeAll()
{
    if (!av_)
        return;
    if (format_) {
        if (format_->pb)
            av_->avio_closep(&format_->pb);
        av_->avformat_free_context(format_);
        format_ = nullptr;
    }
    fileOpen_ = false;
    av_->avcodec_free_context(&video_);
    av_->avcodec_free_context(&audio_);
    videoStream_ = audioStream_ = nullptr;
    av_->av_frame_free(&picture_);
    av_->av_frame_free(&soundFrame_);
    av_->av_packet_free(&packet_);
    av_->sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_->swr_free(&resampler_);
    if (fifo_)
        av_->av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
}
