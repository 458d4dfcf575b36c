#include "support/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <memory>

namespace testing_support {

namespace {

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// One open file with a decoder for each of its first picture and sound tracks.
struct Reader {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1, audioIndex = -1;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;

    ~Reader()
    {
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
    }

    bool open(const std::string& path, std::string& error)
    {
        av_log_set_level(AV_LOG_ERROR);
        int code = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
        if (code < 0) {
            error = path + ": " + avError(code);
            return false;
        }
        if ((code = avformat_find_stream_info(format, nullptr)) < 0) {
            error = path + ": " + avError(code);
            return false;
        }
        videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        return openDecoder(videoIndex, video, error) && openDecoder(audioIndex, audio, error);
    }

    bool openDecoder(int index, AVCodecContext*& context, std::string& error)
    {
        if (index < 0)
            return true;
        const AVCodecParameters* parameters = format->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec) {
            error = "no decoder for " + std::string(avcodec_get_name(parameters->codec_id));
            return false;
        }
        context = avcodec_alloc_context3(codec);
        context->thread_count = 1;
        if (avcodec_parameters_to_context(context, parameters) < 0 || avcodec_open2(context, codec, nullptr) < 0) {
            error = "cannot open the " + std::string(codec->name) + " decoder";
            return false;
        }
        context->pkt_timebase = format->streams[index]->time_base;
        return true;
    }

    RgbaImage toRgba(const AVFrame* picture)
    {
        RgbaImage image;
        image.width = picture->width;
        image.height = picture->height;
        image.pixels.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
        scaler = sws_getCachedContext(scaler, picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
                                      picture->width, picture->height, AV_PIX_FMT_RGBA, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT,
                                      nullptr, nullptr, nullptr);
        // As the file says: the colour matrix and range it was tagged with.
        const int space = picture->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
        const int* table = sws_getCoefficients(space);
        sws_setColorspaceDetails(scaler, table, picture->color_range == AVCOL_RANGE_JPEG, table, 1, 0, 1 << 16, 1 << 16);
        uint8_t* out[4] = {image.pixels.data(), nullptr, nullptr, nullptr};
        const int outStride[4] = {image.width * 4, 0, 0, 0};
        sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, out, outStride);
        return image;
    }

    void appendSound(const AVFrame* sound, std::vector<float>& samples)
    {
        if (!resampler) {
            AVChannelLayout stereo;
            av_channel_layout_default(&stereo, 2);
            swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_FLT, 44100, const_cast<AVChannelLayout*>(&sound->ch_layout),
                                static_cast<AVSampleFormat>(sound->format), sound->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&stereo);
            swr_init(resampler);
        }
        const int room = swr_get_out_samples(resampler, sound ? sound->nb_samples : 0);
        if (room <= 0)
            return;
        const size_t at = samples.size();
        samples.resize(at + static_cast<size_t>(room) * 2);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data() + at)};
        const int got = sound ? swr_convert(resampler, out, room, const_cast<const uint8_t**>(sound->extended_data),
                                            sound->nb_samples)
                              : swr_convert(resampler, out, room, nullptr, 0);
        samples.resize(at + static_cast<size_t>(std::max(got, 0)) * 2);
    }

    // Runs every packet through its decoder; `picture` and `sound` get each frame.
    bool decodeAll(const std::function<bool(const AVFrame*)>& picture, std::vector<float>* sound, std::string& error)
    {
        bool stop = false;
        auto drain = [&](AVCodecContext* context, bool isVideo) {
            while (!stop && avcodec_receive_frame(context, frame) >= 0) {
                if (isVideo)
                    stop = !picture(frame);
                else
                    appendSound(frame, *sound);
                av_frame_unref(frame);
            }
        };
        while (!stop && av_read_frame(format, packet) >= 0) {
            AVCodecContext* context = nullptr;
            if (packet->stream_index == videoIndex && picture)
                context = video;
            else if (packet->stream_index == audioIndex && sound)
                context = audio;
            if (context) {
                const int code = avcodec_send_packet(context, packet);
                if (code < 0 && code != AVERROR(EAGAIN)) {
                    error = "decoding failed: " + avError(code);
                    av_packet_unref(packet);
                    return false;
                }
                drain(context, context == video);
            }
            av_packet_unref(packet);
        }
        if (!stop && picture && video) {
            avcodec_send_packet(video, nullptr);
            drain(video, true);
        }
        if (sound && audio) {
            avcodec_send_packet(audio, nullptr);
            drain(audio, false);
            if (resampler)
                appendSound(nullptr, *sound);
        }
        return true;
    }
};

}  // namespace

bool probeVideo(const std::string& path, VideoInfo& info, std::string& error)
{
    Reader reader;
    if (!reader.open(path, error))
        return false;
    info = VideoInfo();
    info.container = reader.format->iformat->name;
    if (reader.video) {
        info.videoCodec = reader.video->codec->name;
        info.width = reader.video->width;
        info.height = reader.video->height;
        const AVRational rate = reader.format->streams[reader.videoIndex]->avg_frame_rate;
        info.fps = rate.den ? av_q2d(rate) : 0.0;
    }
    if (reader.audio) {
        info.audioCodec = avcodec_get_name(reader.audio->codec_id);
        info.sampleRate = reader.audio->sample_rate;
        info.channels = reader.audio->ch_layout.nb_channels;
    }
    std::vector<float> sound;
    int64_t frames = 0;
    if (!reader.decodeAll(
            [&](const AVFrame*) {
                frames++;
                return true;
            },
            reader.audio ? &sound : nullptr, error))
        return false;
    info.frames = frames;
    info.videoSeconds = info.fps > 0.0 ? static_cast<double>(frames) / info.fps : 0.0;
    info.audioSeconds = static_cast<double>(sound.size() / 2) / 44100.0;
    return true;
}

bool readPictures(const std::string& path, const std::function<bool(int64_t, const RgbaImage&)>& visit,
                  std::string& error)
{
    Reader reader;
    if (!reader.open(path, error))
        return false;
    if (!reader.video) {
        error = path + ": no picture track";
        return false;
    }
    int64_t index = 0;
    return reader.decodeAll([&](const AVFrame* frame) { return visit(index++, reader.toRgba(frame)); }, nullptr, error);
}

bool readPicture(const std::string& path, int64_t index, RgbaImage& picture, std::string& error)
{
    bool found = false;
    const bool ok = readPictures(
        path,
        [&](int64_t at, const RgbaImage& image) {
            if (at != index)
                return true;
            picture = image;
            found = true;
            return false;
        },
        error);
    if (ok && !found)
        error = path + ": no picture " + std::to_string(index);
    return ok && found;
}

bool readSound(const std::string& path, std::vector<float>& samples, std::string& error)
{
    Reader reader;
    if (!reader.open(path, error))
        return false;
    samples.clear();
    if (!reader.audio) {
        error = path + ": no sound track";
        return false;
    }
    return reader.decodeAll(nullptr, &samples, error);
}

double psnr(const RgbaImage& a, const RgbaImage& b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.empty())
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.pixels.size(); i++) {
        if (i % 4 == 3)
            continue;
        const double d = static_cast<double>(a.pixels[i]) - static_cast<double>(b.pixels[i]);
        sum += d * d;
    }
    const double mse = sum / (static_cast<double>(a.pixels.size()) * 0.75);
    return mse <= 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace testing_support
