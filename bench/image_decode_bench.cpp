// Decoding a 1024 x 1024 image from memory into the textures' BGRA pixels: the
// engine's decoders (decodeImage) against SDL2_image with a conversion to BGRA, which
// is what the engine used before, for BMP (24 bits, run-length 8 bits), TGA (32 bits,
// run-length 24 bits) and PNG; and a JPEG texture loaded from a file (Texture::load).
#include "bench_options.h"

#include "engine/platform/image_decoder.h"
#include "engine/platform/jpeg_image.h"
#include "engine/platform/vfs.h"
#include "engine/render/texture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 1024;

void put16(std::string& out, unsigned v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}

void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A picture with bands wide enough for run-length coding to matter.
uint32_t colourAt(int x, int y)
{
    const unsigned band = static_cast<unsigned>((x / 64 + y / 64) % 8);
    return (band * 32u) << 16 | ((7 - band) * 32u) << 8 | static_cast<unsigned>(x ^ y) % 7 * 36u;
}

std::string bmpHeader(int bits, uint32_t compression, uint32_t dataSize, int colours)
{
    std::string out = "BM";
    put32(out, 14 + 40 + 4 * colours + dataSize);
    put32(out, 0);
    put32(out, 14 + 40 + 4 * colours);
    put32(out, 40);
    put32(out, kSide);
    put32(out, kSide);
    put16(out, 1);
    put16(out, static_cast<unsigned>(bits));
    put32(out, compression);
    put32(out, dataSize);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, static_cast<uint32_t>(colours));
    put32(out, 0);
    for (int i = 0; i < colours; i++)
        put32(out, static_cast<uint32_t>(i) * 0x010101u);
    return out;
}

std::string bmp24()
{
    std::string pixels;
    for (int y = kSide - 1; y >= 0; y--)
        for (int x = 0; x < kSide; x++) {
            const uint32_t c = colourAt(x, y);
            pixels += static_cast<char>(c & 0xFF);
            pixels += static_cast<char>(c >> 8 & 0xFF);
            pixels += static_cast<char>(c >> 16);
        }
    return bmpHeader(24, 0, static_cast<uint32_t>(pixels.size()), 0) + pixels;
}

std::string bmpRle8()
{
    std::string data;
    for (int y = kSide - 1; y >= 0; y--) {
        for (int x = 0; x < kSide; x += 64) {
            data += static_cast<char>(64);
            data += static_cast<char>((x / 64 + y / 64) % 8 * 32);
        }
        data += std::string("\0\0", 2);
    }
    data += std::string("\0\1", 2);
    return bmpHeader(8, 1, static_cast<uint32_t>(data.size()), 256) + data;
}

std::string tgaHeader(int type, int depth)
{
    std::string out(3, '\0');
    out[2] = static_cast<char>(type);
    out.append(9, '\0');
    put16(out, kSide);
    put16(out, kSide);
    out += static_cast<char>(depth);
    out += static_cast<char>(depth == 32 ? 8 : 0);
    return out;
}

std::string tga32()
{
    std::string out = tgaHeader(2, 32);
    for (int y = kSide - 1; y >= 0; y--)
        for (int x = 0; x < kSide; x++) {
            put32(out, 0xFF000000u | colourAt(x, y));
        }
    return out;
}

std::string tgaRle24()
{
    std::string out = tgaHeader(10, 24);
    for (int y = kSide - 1; y >= 0; y--)
        for (int x = 0; x < kSide; x += 64) {
            out += static_cast<char>(0x80 | 63);
            const uint32_t c = colourAt(x, y) & 0xFFFFF8u;
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8 & 0xFF);
            out += static_cast<char>(c >> 16);
        }
    return out;
}

std::string png()
{
    std::vector<uint8_t> rgba(static_cast<size_t>(kSide) * kSide * 4);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const uint32_t c = colourAt(x, y);
            uint8_t* p = &rgba[(static_cast<size_t>(y) * kSide + x) * 4];
            p[0] = static_cast<uint8_t>(c >> 16), p[1] = static_cast<uint8_t>(c >> 8), p[2] = static_cast<uint8_t>(c);
            p[3] = 255;
        }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, &out[0], &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

const std::string& sample(int kind)
{
    static const std::string samples[] = {bmp24(), bmpRle8(), tga32(), tgaRle24(), png()};
    return samples[kind];
}

const char* const kNames[] = {"BMP 24 bits", "BMP RLE8", "TGA 32 bits", "TGA RLE 24 bits", "PNG RGBA"};

void engineDecoders(benchmark::State& state)
{
    const std::string& bytes = sample(static_cast<int>(state.range(0)));
    std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4);
    std::string why;
    for (auto _ : state) {
        const bool ok = decodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 8192,
                                    [&](int, int) { return pixels.data(); }, why);
        if (!ok)
            state.SkipWithError(why.c_str());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetLabel(kNames[state.range(0)]);
}

void sdlImage(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const std::string& bytes = sample(kind);
    std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4);
    for (auto _ : state) {
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        SDL_Surface* decoded = kind < 2 ? IMG_LoadBMP_RW(rw) : kind < 4 ? IMG_LoadTGA_RW(rw) : IMG_LoadPNG_RW(rw);
        SDL_RWclose(rw);
        SDL_Surface* bgra = decoded ? SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_BGRA32, 0) : nullptr;
        if (!bgra) {
            state.SkipWithError("SDL2_image did not decode it");
            SDL_FreeSurface(decoded);
            break;
        }
        for (int y = 0; y < kSide; y++)
            std::memcpy(&pixels[static_cast<size_t>(y) * kSide * 4],
                        static_cast<const uint8_t*>(bgra->pixels) + static_cast<size_t>(bgra->pitch) * y, kSide * 4);
        SDL_FreeSurface(bgra);
        SDL_FreeSurface(decoded);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetLabel(kNames[kind]);
}

// A 1024 x 1024 JPEG texture, colour 4:2:0 at quality 90, read from a plain file.
void jpegTexture(benchmark::State& state)
{
    char folder[] = "/tmp/kelvane-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    RgbaImage image;
    image.width = image.height = kSide;
    image.pixels.resize(static_cast<size_t>(kSide) * kSide * 4);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const uint32_t c = colourAt(x, y);
            uint8_t* p = &image.pixels[(static_cast<size_t>(y) * kSide + x) * 4];
            p[0] = static_cast<uint8_t>(c >> 16), p[1] = static_cast<uint8_t>(c >> 8), p[2] = static_cast<uint8_t>(c);
            p[3] = 255;
        }
    const std::string file = std::string(folder) + "/t.jpg";
    writeJpeg(file, image);
    vfs_init(folder, VFS_PLAIN);
    Texture texture;
    for (auto _ : state) {
        if (!texture.load("t.jpg"))
            state.SkipWithError(texture.loadError());
    }
    vfs_shutdown();
    std::remove(file.c_str());
    rmdir(folder);
}

}  // namespace

BENCHMARK(engineDecoders)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(sdlImage)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(jpegTexture)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv, {});
}
