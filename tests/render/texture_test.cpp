#include "engine/platform/jpeg_image.h"
#include "engine/platform/vfs.h"
#include "engine/render/texture.h"
#include "render_fixtures.h"
#include "support/headless_gl.h"
#include "support/image_files.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using render_test::encodeJpeg;
using render_test::JpegOptions;
using render_test::PlainFiles;
using render_test::Rgb;
using render_test::solidJpeg;

namespace {

// Four quadrants: red top left, green top right, blue bottom left, white bottom right.
Rgb quadrant(int x, int y, int size)
{
    const bool right = x >= size / 2, bottom = y >= size / 2;
    if (!bottom)
        return right ? Rgb{0, 255, 0} : Rgb{255, 0, 0};
    return right ? Rgb{255, 255, 255} : Rgb{0, 0, 255};
}

std::string quadrantJpeg(int size = 32)
{
    return encodeJpeg(size, size, [size](int x, int y) { return quadrant(x, y, size); });
}

// Blue, green, red, alpha of one pixel of the texture.
void expectBgra(const Texture& texture, int x, int y, int r, int g, int b, int tolerance = 8)
{
    const uint32_t word = texture.pixel(x, y);
    EXPECT_NEAR(static_cast<int>(word & 0xFF), b, tolerance) << "blue at " << x << "," << y;
    EXPECT_NEAR(static_cast<int>(word >> 8 & 0xFF), g, tolerance) << "green at " << x << "," << y;
    EXPECT_NEAR(static_cast<int>(word >> 16 & 0xFF), r, tolerance) << "red at " << x << "," << y;
    EXPECT_EQ(word >> 24, 255u) << "alpha at " << x << "," << y;
}

class TextureFiles : public ::testing::Test {
protected:
    PlainFiles files;
};

}  // namespace

TEST_F(TextureFiles, DecodesAColourJpegTopRowFirstInBgraOrder)
{
    const std::string path = files.write("quad.jpeg", quadrantJpeg());
    Texture texture;
    ASSERT_TRUE(texture.load(path.c_str())) << texture.loadError();
    EXPECT_TRUE(texture.hasImage());
    EXPECT_EQ(texture.width(), 32);
    EXPECT_EQ(texture.height(), 32);
    EXPECT_EQ(texture.bitsPerPixel(), 32);
    EXPECT_STREQ(texture.fileName(), path.c_str());
    EXPECT_STREQ(texture.loadError(), "");
    EXPECT_FALSE(texture.isUploaded());     // load does not upload
    expectBgra(texture, 4, 4, 255, 0, 0);
    expectBgra(texture, 28, 4, 0, 255, 0);
    expectBgra(texture, 4, 28, 0, 0, 255);
    expectBgra(texture, 28, 28, 255, 255, 255);
    // The raw bytes are blue, green, red, alpha.
    const uint8_t* topLeft = texture.pixels() + (4 * 32 + 4) * 4;
    EXPECT_LT(topLeft[0], 16);
    EXPECT_GT(topLeft[2], 240);
    EXPECT_EQ(topLeft[3], 255);
}

TEST_F(TextureFiles, GreyscaleJpegBecomesOpaqueGrey)
{
    JpegOptions grey;
    grey.components = 1;
    const std::string path = files.write(
        "grey.jpeg", encodeJpeg(16, 8, [](int x, int) { return Rgb{static_cast<uint8_t>(x * 16), 0, 0}; }, grey));
    Texture texture;
    ASSERT_TRUE(texture.load(path.c_str())) << texture.loadError();
    EXPECT_EQ(texture.width(), 16);
    EXPECT_EQ(texture.height(), 8);
    for (int x = 0; x < 16; x++) {
        const uint32_t word = texture.pixel(x, 3);
        const uint32_t b = word & 0xFF, g = word >> 8 & 0xFF, r = word >> 16 & 0xFF;
        EXPECT_EQ(b, g);
        EXPECT_EQ(g, r);
        EXPECT_NEAR(static_cast<int>(r), x * 16, 8);
        EXPECT_EQ(word >> 24, 255u);
    }
}

TEST_F(TextureFiles, FileEndingMidScanStillGivesAFullSizeImage)
{
    // A premature end is a warning: the decoder supplies an end-of-image marker and
    // the rows that were read keep their colours.
    const std::string whole = encodeJpeg(64, 64, [](int, int y) { return y < 16 ? Rgb{255, 0, 0} : Rgb{0, 0, 255}; });
    const size_t scan = whole.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    const std::string path = files.write("cut.jpeg", whole.substr(0, scan + (whole.size() - scan) / 2));
    Texture texture;
    ASSERT_TRUE(texture.load(path.c_str())) << texture.loadError();
    EXPECT_EQ(texture.width(), 64);
    EXPECT_EQ(texture.height(), 64);
    expectBgra(texture, 10, 4, 255, 0, 0);
    for (int y = 0; y < 64; y += 9)
        EXPECT_EQ(texture.pixel(63, y) >> 24, 255u);    // every row written and opaque
}

TEST_F(TextureFiles, BrokenFilesFailCleanly)
{
    const std::string good = quadrantJpeg(48);
    // Start of scan: the first FF DA marker.
    const size_t scan = good.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    // Start of frame: FF C0, then length (2), precision (1), height (2), width (2).
    const size_t frame = good.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    std::string huge = good;
    huge[frame + 5] = static_cast<char>(0xFF);      // height 65280 and more
    huge[frame + 7] = static_cast<char>(0xFF);
    std::string zeroWidth = good;
    zeroWidth[frame + 7] = 0;
    zeroWidth[frame + 8] = 0;
    std::string garbage = good.substr(0, 6);
    for (int i = 0; i < 4000; i++)
        garbage.push_back(static_cast<char>((i * 7919 + 13) % 251));
    JpegOptions cmyk;
    cmyk.components = 4;
    JpegOptions exif;
    exif.jfif = false;

    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"five bytes", good.substr(0, 5)},
        {"signature only", good.substr(0, 6)},
        {"header cut before the frame", good.substr(0, frame)},
        {"header cut inside the frame", good.substr(0, frame + 6)},
        {"header cut before the scan", good.substr(0, scan)},
        {"garbage after the signature", garbage},
        {"garbage without signature", std::string(200, 'x')},
        {"frame larger than any texture", huge},
        {"frame of width zero", zeroWidth},
        {"four components (CMYK)", encodeJpeg(8, 8, [](int, int) { return Rgb{1, 2, 3}; }, cmyk)},
        {"no JFIF header", encodeJpeg(8, 8, [](int, int) { return Rgb{1, 2, 3}; }, exif)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = files.write("broken.jpeg", c.bytes);
        Texture texture;
        ASSERT_TRUE(texture.create(4, 4));          // an old image that the load drops
        EXPECT_FALSE(texture.load(path.c_str()));
        EXPECT_FALSE(texture.hasImage());
        EXPECT_STRNE(texture.loadError(), "");
        EXPECT_STREQ(texture.fileName(), path.c_str());
    }
}

TEST_F(TextureFiles, MissingFileFails)
{
    Texture texture;
    EXPECT_FALSE(texture.load(files.path("nowhere.jpeg").c_str()));
    EXPECT_FALSE(texture.hasImage());
    EXPECT_FALSE(texture.load(nullptr));
    EXPECT_FALSE(texture.load(std::string(600, 'a').c_str()));     // longer than any archive path
}

TEST_F(TextureFiles, ReloadReplacesTheImage)
{
    const std::string a = files.write("a.jpeg", solidJpeg(8, 8, {255, 0, 0}));
    const std::string b = files.write("b.jpeg", solidJpeg(16, 4, {0, 0, 255}));
    Texture texture;
    ASSERT_TRUE(texture.load(a.c_str()));
    ASSERT_TRUE(texture.load(b.c_str()));
    EXPECT_EQ(texture.width(), 16);
    EXPECT_EQ(texture.height(), 4);
    expectBgra(texture, 1, 1, 0, 0, 255);
    EXPECT_STREQ(texture.fileName(), b.c_str());
}

TEST(Texture, CreateMakesOpaqueBlackWithoutFile)
{
    Texture texture;
    EXPECT_STREQ(texture.fileName(), "no file");
    EXPECT_STREQ(texture.path(), "");
    EXPECT_FALSE(texture.hasImage());
    EXPECT_EQ(texture.glName(), Texture::kNoGlName);
    EXPECT_EQ(texture.referenceCount(), 0);
    ASSERT_TRUE(texture.create(3, 2, 32));
    EXPECT_EQ(texture.width(), 3);
    EXPECT_EQ(texture.height(), 2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(texture.pixel(x, y), 0xFF000000u);
    EXPECT_STREQ(texture.fileName(), "no file");
    texture.setPixel(2, 1, 0x80FFFFFFu);
    EXPECT_EQ(texture.pixels()[(1 * 3 + 2) * 4 + 3], 0x80);
    EXPECT_EQ(texture.pixel(2, 1), 0x80FFFFFFu);
    EXPECT_EQ(texture.pixel(3, 0), 0u);         // outside
    texture.setPixel(-1, 0, 1);                 // ignored
    texture.freeImage();
    EXPECT_FALSE(texture.hasImage());
}

TEST(Texture, CreateRefusesImpossibleSizes)
{
    const int sizes[][3] = {{0, 4, 32}, {4, 0, 32}, {-1, 4, 32}, {4, 4, 0}, {4, 4, 12}, {4, 4, 64},
                            {1 << 20, 1 << 20, 32}};
    for (const auto& s : sizes) {
        Texture texture;
        EXPECT_FALSE(texture.create(s[0], s[1], s[2])) << s[0] << "x" << s[1] << "x" << s[2];
        EXPECT_FALSE(texture.hasImage());
    }
}

TEST(TextureGl, UploadBuildsOneMipmappedTextureObject)
{
    testing_support::HeadlessGl gl(16, 16);
    ASSERT_TRUE(gl.ok());
    Texture texture;
    EXPECT_FALSE(texture.upload());             // no image
    ASSERT_TRUE(texture.create(8, 4));
    ASSERT_TRUE(texture.upload());
    const unsigned name = texture.glName();
    EXPECT_NE(name, Texture::kNoGlName);
    EXPECT_TRUE(glIsTexture(name));
    GLint width = 0, level2 = 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &level2);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(level2, 2);                       // mipmaps exist

    // A second upload touches no GL state: the binding stays where it was put.
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_TRUE(texture.upload());
    EXPECT_EQ(texture.glName(), name);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);

    EXPECT_TRUE(texture.hasImage());            // the image stays after upload
    texture.releaseGL();
    EXPECT_EQ(texture.glName(), Texture::kNoGlName);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_TRUE(texture.hasImage());
}

TEST(TextureGl, UploadOnAThreadWithoutContextRefusesInsteadOfCrashing)
{
    testing_support::HeadlessGl gl(16, 16);
    ASSERT_TRUE(gl.ok());
    Texture texture;
    ASSERT_TRUE(texture.create(4, 4));
    bool uploaded = true;
    std::thread worker([&] { uploaded = texture.upload(); });
    worker.join();
    EXPECT_FALSE(uploaded);
    EXPECT_FALSE(texture.isUploaded());
    EXPECT_TRUE(texture.upload());              // on the context's thread it works
}

TEST(TextureGl, BindUploadsAnImageMadeAwayFromTheContext)
{
    testing_support::HeadlessGl gl(16, 16);
    ASSERT_TRUE(gl.ok());
    Texture texture;
    EXPECT_FALSE(texture.bind());               // nothing to bind
    ASSERT_TRUE(texture.create(4, 4));
    ASSERT_TRUE(texture.bind());
    EXPECT_TRUE(texture.isUploaded());
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<unsigned>(bound), texture.glName());
}

// The content tools' writer: what it writes reads back through the engine's decoder
// with the same colours, the same pixels give the same bytes, and a file that
// cannot be written is a failure, not a crash.
TEST_F(TextureFiles, WrittenJpegReadsBackAndIsReproducible)
{
    RgbaImage image;
    image.width = image.height = 32;
    image.pixels.resize(32 * 32 * 4);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            const Rgb c = quadrant(x, y, 32);
            uint8_t* p = &image.pixels[(y * 32 + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
        }
    JpegWriteOptions options;
    options.quality = 95;
    options.fullChroma = true;
    const std::string first = files.path("written.jpeg"), second = files.path("again.jpeg");
    ASSERT_TRUE(writeJpeg(first, image, options));
    ASSERT_TRUE(writeJpeg(second, image, options));
    Texture texture;
    ASSERT_TRUE(texture.load(first.c_str())) << texture.loadError();
    expectBgra(texture, 4, 4, 255, 0, 0);
    expectBgra(texture, 28, 4, 0, 255, 0);
    expectBgra(texture, 4, 28, 0, 0, 255);
    expectBgra(texture, 28, 28, 255, 255, 255);

    auto bytes = [](const std::string& path) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string all;
        char buffer[4096];
        for (size_t n; f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            all.append(buffer, n);
        if (f)
            std::fclose(f);
        return all;
    };
    EXPECT_EQ(bytes(first), bytes(second));

    EXPECT_FALSE(writeJpeg(files.path("no/such/folder/x.jpeg"), image));
    RgbaImage empty;
    EXPECT_FALSE(writeJpeg(files.path("empty.jpeg"), empty));
}

// PNG, BMP and TGA: each decodes with its colours, whatever the file is called (TGA
// has no signature and is known by its header), rows top first in BGRA order.
TEST_F(TextureFiles, DecodesPngBmpAndTgaWithTheirColours)
{
    using testing_support::Rgba;
    const auto quadrants = [](int x, int y) { return testing_support::quadrantColour(x, y, 8, 8); };
    // The same quadrants with a half-transparent top row.
    const auto translucentTop = [&](int x, int y) {
        Rgba c = quadrants(x, y);
        c.a = y == 0 ? 128 : 255;
        return c;
    };
    testing_support::TgaOptions topDown32;
    topDown32.bits = 32;
    topDown32.topDown = true;
    testing_support::TgaOptions runLength;
    runLength.runLength = true;
    struct Case {
        const char* what;
        std::string bytes;
        bool alpha;         // the top row is half transparent
    };
    const Case cases[] = {
        {"PNG", testing_support::encodePng(8, 8, quadrants), false},
        {"PNG with alpha", testing_support::encodePng(8, 8, translucentTop), true},
        {"BMP, 24 bits", testing_support::encodeBmp(8, 8, quadrants), false},
        {"BMP, 24 bits, padded rows", testing_support::encodeBmp(6, 6, [](int x, int y) {
             return testing_support::quadrantColour(x * 8 / 6, y * 8 / 6, 8, 8);
         }), false},
        {"TGA, 24 bits bottom up", testing_support::encodeTga(8, 8, quadrants), false},
        {"TGA, 32 bits top down", testing_support::encodeTga(8, 8, translucentTop, topDown32), true},
        {"TGA, run-length", testing_support::encodeTga(8, 8, quadrants, runLength), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = files.write("image.bin", c.bytes);
        Texture texture;
        ASSERT_TRUE(texture.load(path.c_str())) << texture.loadError();
        EXPECT_STREQ(texture.loadError(), "");
        const int size = texture.width();
        ASSERT_EQ(texture.height(), size);
        const int near = 1, far = size - 2;
        expectBgra(texture, near, far, 0, 0, 255, 0);
        expectBgra(texture, far, far, 255, 255, 0, 0);
        expectBgra(texture, far, near, 0, 255, 0, 0);
        if (c.alpha) {
            EXPECT_EQ(texture.pixel(near, 0) >> 24, 128u);
            EXPECT_EQ(texture.pixel(near, 0) & 0xFFFFFF, 0xFF0000u);    // red under the alpha
        } else {
            expectBgra(texture, near, 0, 255, 0, 0, 0);
        }
    }
}

TEST_F(TextureFiles, BrokenImagesFailCleanlyAndSayWhy)
{
    const auto quadrants = [](int x, int y) { return testing_support::quadrantColour(x, y, 16, 16); };
    const std::string png = testing_support::encodePng(16, 16, quadrants);
    const std::string bmp = testing_support::encodeBmp(16, 16, quadrants);
    const std::string tga = testing_support::encodeTga(16, 16, quadrants);
    testing_support::TgaOptions runLength;
    runLength.runLength = true;
    const std::string rle = testing_support::encodeTga(16, 16, quadrants, runLength);
    std::string widePng = png;
    widePng[16] = 0x01;                         // width 2^24 + 16 in the IHDR chunk
    std::string wideBmp = bmp;
    wideBmp[20] = 0x01;                         // width 65536 + 16
    std::string wideTga = tga;
    wideTga[12] = wideTga[13] = static_cast<char>(0xFF);    // 65535 wide
    JpegOptions exif;
    exif.jfif = false;
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;     // part of loadError()
    };
    const Case cases[] = {
        {"PNG signature only", png.substr(0, 8), "PNG"},
        {"PNG cut in its data", png.substr(0, png.size() / 2), "PNG"},
        {"PNG wider than any texture", widePng, "too large"},
        {"BMP header only", bmp.substr(0, 54), "BMP"},
        {"BMP wider than any texture", wideBmp, "too large"},
        {"BMP cut in its data", bmp.substr(0, bmp.size() - 20), "BMP"},
        {"TGA header only", tga.substr(0, 18), "TGA"},
        {"TGA cut in its data", tga.substr(0, tga.size() - 20), "TGA"},
        {"run-length TGA cut in its data", rle.substr(0, rle.size() - 2), "TGA"},
        {"TGA wider than any texture", wideTga, "too large"},
        {"JPEG with an Exif header", encodeJpeg(8, 8, [](int, int) { return Rgb{1, 2, 3}; }, exif), "JFIF"},
        {"text", "*3DSMAX_ASCIIEXPORT 200\n", "not a JPEG (JFIF), PNG, BMP or TGA image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = files.write("broken.png", c.bytes);
        Texture texture;
        ASSERT_TRUE(texture.create(4, 4));          // an old image that the load drops
        EXPECT_FALSE(texture.load(path.c_str()));
        EXPECT_FALSE(texture.hasImage());
        EXPECT_TRUE(texture.loadFoundFile());
        EXPECT_NE(std::string(texture.loadError()).find(c.reason), std::string::npos) << texture.loadError();
    }
    Texture missing;
    EXPECT_FALSE(missing.load(files.path("nowhere.png").c_str()));
    EXPECT_FALSE(missing.loadFoundFile());
    EXPECT_STREQ(missing.loadError(), "file not found");
}

TEST(Texture, CheckerboardAlternatesFromTheTopLeft)
{
    Texture texture;
    ASSERT_TRUE(texture.createCheckerboard(8, 2, 0xFFFF00FFu, 0xFF303030u));
    EXPECT_EQ(texture.width(), 8);
    EXPECT_EQ(texture.height(), 8);
    const int cells[][3] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {0, 3, 1}, {2, 2, 0}, {7, 0, 1}, {7, 7, 0}};
    for (const auto& cell : cells)
        EXPECT_EQ(texture.pixel(cell[0], cell[1]), cell[2] ? 0xFF303030u : 0xFFFF00FFu) << cell[0] << "," << cell[1];
    EXPECT_FALSE(texture.createCheckerboard(8, 0, 0, 0));
    EXPECT_FALSE(texture.createCheckerboard(0, 2, 0, 0));
}
