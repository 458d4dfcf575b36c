#include "engine/platform/png_image.h"

#include "engine/platform/gl_check.h"

#include <GL/gl.h>
#include <png.h>

#include <cstring>

bool writePng(const std::string& path, const RgbaImage& image)
{
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
        return false;
    png_image out;
    std::memset(&out, 0, sizeof out);
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(image.width);
    out.height = static_cast<png_uint_32>(image.height);
    out.format = PNG_FORMAT_RGBA;
    const bool ok = png_image_write_to_file(&out, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
    png_image_free(&out);
    return ok;
}

bool readPng(const std::string& path, RgbaImage& image)
{
    png_image in;
    std::memset(&in, 0, sizeof in);
    in.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&in, path.c_str()))
        return false;
    in.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(in.width);
    image.height = static_cast<int>(in.height);
    image.pixels.assign(PNG_IMAGE_SIZE(in), 0);
    const bool ok = png_image_finish_read(&in, nullptr, image.pixels.data(), 0, nullptr) != 0;
    png_image_free(&in);
    return ok;
}

bool readPng(const uint8_t* data, size_t size, RgbaImage& image)
{
    if (!data || size == 0)
        return false;
    png_image in;
    std::memset(&in, 0, sizeof in);
    in.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&in, data, size))
        return false;
    if (in.width == 0 || in.height == 0 || in.width > kMaxPngSide || in.height > kMaxPngSide) {
        png_image_free(&in);
        return false;
    }
    in.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(in.width);
    image.height = static_cast<int>(in.height);
    image.pixels.assign(PNG_IMAGE_SIZE(in), 0);
    const bool ok = png_image_finish_read(&in, nullptr, image.pixels.data(), 0, nullptr) != 0;
    png_image_free(&in);
    return ok;
}

RgbaImage readFramebuffer(int width, int height)
{
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GL_CALL(glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data()));
    // Flip to top row first.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> swap(row);
    for (int y = 0; y < height / 2; y++) {
        uint8_t* a = &image.pixels[y * row];
        uint8_t* b = &image.pixels[(height - 1 - y) * row];
        std::memcpy(swap.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, swap.data(), row);
    }
    return image;
}
