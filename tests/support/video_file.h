// Reading video files back in the tests (FFmpeg's libraries): what a file holds, its
// pictures as RGBA images and its sound as 44100 Hz stereo, as a player would see them.
#pragma once

#include "engine/platform/png_image.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct VideoInfo {
    std::string container;              // FFmpeg's demuxer name: "mov,mp4,m4a,3gp,3g2,mj2"
    std::string videoCodec, audioCodec; // "h264", "aac"; empty when the track is missing
    int width = 0, height = 0;
    double fps = 0.0;                   // the picture track's frame rate
    int64_t frames = 0;                 // pictures decoded
    double videoSeconds = 0.0;          // frames / fps
    int sampleRate = 0, channels = 0;   // of the sound track as stored
    double audioSeconds = 0.0;          // sound decoded (44100 Hz frames / 44100)
};

// Decodes the whole file. False with `error` set when it cannot be read.
bool probeVideo(const std::string& path, VideoInfo& info, std::string& error);

// Decodes every picture in order and hands it over (top row first); the visitor
// returns false to stop early.
bool readPictures(const std::string& path, const std::function<bool(int64_t index, const RgbaImage&)>& visit,
                  std::string& error);
// Picture `index` (counting from 0) of the file.
bool readPicture(const std::string& path, int64_t index, RgbaImage& picture, std::string& error);

// The whole sound track as 44100 Hz interleaved stereo float.
bool readSound(const std::string& path, std::vector<float>& samples, std::string& error);

// Peak signal-to-noise ratio of two pictures of one size over R, G and B, in dB
// (99 when they are the same).
double psnr(const RgbaImage& a, const RgbaImage& b);

}  // namespace testing_support
