// FfmpegLibrary: FFmpeg's libraries (libavformat, libavcodec, libavutil, libswscale,
// libswresample), loaded when a video is first written rather than when the program
// starts: a show that records nothing never maps them, nor the codec libraries they
// bring.
//
//     const FfmpegLibrary* av = FfmpegLibrary::load(error);
//     if (!av) fail(error);                   // "FFmpeg's libavcodec.so.59 is missing ..."
//     AVFrame* frame = av->av_frame_alloc();
//
// The functions keep FFmpeg's names and signatures (the headers declare them); the
// libraries loaded are those of the major versions the program was built with, whose
// structures the program reads. Loaded once a process, never unloaded; load() is safe
// from any thread.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

// Every function the program calls, with the library that has it.
#define KELVANE_FFMPEG_FUNCTIONS(F)                                                                      \
    F(avutil, av_audio_fifo_alloc) F(avutil, av_audio_fifo_free) F(avutil, av_audio_fifo_read)             \
    F(avutil, av_audio_fifo_realloc) F(avutil, av_audio_fifo_size) F(avutil, av_audio_fifo_write)          \
    F(avutil, av_channel_layout_copy) F(avutil, av_channel_layout_default) F(avutil, av_channel_layout_uninit) \
    F(avutil, av_dict_free) F(avutil, av_dict_set) F(avutil, av_frame_alloc) F(avutil, av_frame_free)      \
    F(avutil, av_frame_get_buffer) F(avutil, av_frame_make_writable) F(avutil, av_frame_unref)             \
    F(avutil, av_log_get_level) F(avutil, av_log_set_level) F(avutil, av_samples_set_silence)              \
    F(avutil, av_strerror)                                                                                 \
    F(avcodec, av_packet_alloc) F(avcodec, av_packet_free) F(avcodec, av_packet_rescale_ts)                \
    F(avcodec, avcodec_alloc_context3) F(avcodec, avcodec_find_encoder_by_name) F(avcodec, avcodec_free_context) \
    F(avcodec, avcodec_open2) F(avcodec, avcodec_parameters_from_context) F(avcodec, avcodec_receive_packet) \
    F(avcodec, avcodec_send_frame)                                                                         \
    F(avformat, av_guess_format) F(avformat, av_interleaved_write_frame) F(avformat, av_write_trailer)     \
    F(avformat, avformat_alloc_output_context2) F(avformat, avformat_free_context)                        \
    F(avformat, avformat_new_stream) F(avformat, avformat_write_header) F(avformat, avio_closep)           \
    F(avformat, avio_open) F(avformat, avio_seek)                                                          \
    F(swscale, sws_getContext) F(swscale, sws_getCoefficients) F(swscale, sws_setColorspaceDetails)        \
    F(swscale, sws_scale) F(swscale, sws_freeContext)                                                      \
    F(swresample, swr_alloc_set_opts2) F(swresample, swr_convert) F(swresample, swr_free)                  \
    F(swresample, swr_get_out_samples) F(swresample, swr_init)

struct FfmpegLibrary {
#define KELVANE_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    KELVANE_FFMPEG_FUNCTIONS(KELVANE_FFMPEG_POINTER)
#undef KELVANE_FFMPEG_POINTER

    // The libraries, loaded on the first call; null with `error` saying which library
    // or function is missing (and the Debian package that has it).
    static const FfmpegLibrary* load(std::string& error);
    // The file names loaded ("libavcodec.so.59", ...), in load order.
    static std::string fileNames();
};
