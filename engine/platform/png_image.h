// PNG files for screenshots, the scene viewer and test pictures.
//
// Pixels are 8-bit RGBA, rows top to bottom (OpenGL reads bottom to top: see
// readFramebuffer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;    // width * height * 4, top row first

    const uint8_t* at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

bool writePng(const std::string& path, const RgbaImage& image);
bool readPng(const std::string& path, RgbaImage& image);
// A PNG file held in memory (read through the archive, for example); false when it is
// not a PNG or is larger than kMaxPngSide on a side.
constexpr int kMaxPngSide = 16384;
bool readPng(const uint8_t* data, size_t size, RgbaImage& image);

// Reads the current GL read buffer (after glFinish) into a top-row-first image.
RgbaImage readFramebuffer(int width, int height);
