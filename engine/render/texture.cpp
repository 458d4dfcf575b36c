#include "engine/render/texture.h"

#include "engine/platform/gl_check.h"
#include "engine/platform/image_decoder.h"
#include "engine/platform/vfs.h"
#include "engine/render/jpeg_vfs_source.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Start of image, then an APP0 marker with segment length 0x0010 (16 bytes). The match is exact,
// so a header segment of another length is caught by kJpegStart instead.
const unsigned char kJfifSignature[6] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
const unsigned char kJpegStart[3] = {0xFF, 0xD8, 0xFF};
// No image file a texture needs comes near this; a larger one is not read into memory.
constexpr long kMaxImageFileSize = 256L << 20;

// The header must promise an image this file can hold before anything is allocated
// for it. A Huffman-coded scan spends at least one bit on every 8x8 block of every
// component, so no JPEG holds more than 512 pixels for each of its bytes; with room
// to spare, a header claiming more than kMaxJpegPixelsPerByte is a lie (an 8192 x 8192
// frame in a file of a few hundred bytes), refused rather than decoded into 256 MiB
// of pixels the decoder makes up. Small images pass whatever the file's size.
constexpr uint64_t kMaxJpegPixelsPerByte = 1024;
constexpr uint64_t kJpegPixelsAlwaysAllowed = 1u << 20;
// No encoder writes more than a few dozen scans; each scan walks the whole image.
constexpr int kMaxJpegScans = 256;

void printWarning(const char* path, const char* warning)
{
    std::fprintf(stderr, "%s: %s\n", path, warning);
}

Texture::WarningHandler warningHandler = printWarning;

}  // namespace

void Texture::setWarningHandler(WarningHandler handler)
{
    warningHandler = handler ? handler : printWarning;
}

Texture::~Texture()
{
    freeImage();
}

void Texture::setFileName(const char* path)
{
    // strncpy writes no terminator when path has kMaxFileName characters or more, hence the
    // explicit one at the last index. A longer path is stored cut, and null becomes the empty
    // name.
    std::strncpy(fileName_, path ? path : "", kMaxFileName);
    fileName_[kMaxFileName] = '\0';
}

void Texture::setMissing(const char* path)
{
    freeImage();
    width_ = height_ = 0;
    fileFound_ = false;
    loadWarning_.clear();
    setFileName(path);
    bitsPerPixel_ = 32;
    loadError_ = !path || std::strlen(path) > static_cast<size_t>(kMaxFileName) ? "path too long" : "file not found";
}

bool Texture::load(const char* path)
{
    freeImage();
    width_ = height_ = 0;
    loadError_.clear();
    loadWarning_.clear();
    fileFound_ = false;
    setFileName(path);
    bitsPerPixel_ = 32;
    if (!path || std::strlen(path) > static_cast<size_t>(kMaxFileName)) {
        loadError_ = "path too long";
        return false;
    }
    VFILE* file = vfs_fopen(path, "rb");
    if (!file) {
        loadError_ = vfs_lastErrorText();
        return false;
    }
    fileFound_ = true;
    unsigned char signature[6];
    const size_t n = vfs_fread(signature, 1, sizeof signature, file);
    if (vfs_fseek(file, 0, SEEK_SET) != 0) {
        vfs_fclose(file);
        loadError_ = "cannot read the file";
        return false;
    }
    bool decoded;
    if (n == sizeof signature && std::memcmp(signature, kJfifSignature, sizeof signature) == 0) {
        long size = -1;
        if (vfs_fseek(file, 0, SEEK_END) == 0)
            size = vfs_ftell(file);
        if (size < 0 || vfs_fseek(file, 0, SEEK_SET) != 0) {
            vfs_fclose(file);
            loadError_ = "cannot read the file";
            return false;
        }
        decoded = decodeJpeg(file, size);     // opaque already
    } else if (n >= sizeof kJpegStart && std::memcmp(signature, kJpegStart, sizeof kJpegStart) == 0) {
        loadError_ = "a JPEG without JFIF header";       // Exif and other variants
        decoded = false;
    } else {
        decoded = decodeOther(file);
    }
    vfs_fclose(file);
    if (!decoded) {
        freeImage();
        loadWarning_.clear();
    } else if (!loadWarning_.empty()) {
        warningHandler(path, loadWarning_.c_str());
    }
    return decoded;
}

// PNG, BMP and TGA: the whole file is read through the archive API into memory and
// handed to the platform's decoder, which writes straight into the pixel buffer.
bool Texture::decodeOther(VFILE* file)
{
    // size stays -1 when the seek to the end fails, so one test below covers both a failed seek
    // and a failed vfs_ftell().
    long size = -1;
    if (vfs_fseek(file, 0, SEEK_END) == 0)
        size = vfs_ftell(file);
    if (size < 0 || vfs_fseek(file, 0, SEEK_SET) != 0) {
        loadError_ = "cannot read the file";
        return false;
    }
    if (size > kMaxImageFileSize) {
        loadError_ = "file too large for an image";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (vfs_fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        loadError_ = "cannot read the file";
        return false;
    }
    if (detectImageFormat(bytes.data(), bytes.size()) == ImageFormat::kUnknown) {
        loadError_ = "not a JPEG (JFIF), PNG, BMP or TGA image";
        return false;
    }
    std::string why;
    // Lets the decoder ask for its buffer by size; null means that create() refused. Because
    // create() clears the buffer, pixels the decoder leaves alone are opaque black. The local name
    // hides Texture::allocate().
    const auto allocate = [this](int width, int height) -> uint8_t* {
        return create(width, height, 32) ? pixels_.get() : nullptr;
    };
    if (!decodeImage(bytes.data(), bytes.size(), kMaxDimension, allocate, why)) {
        loadError_ = why;
        return false;
    }
    return true;
}

bool Texture::acceptJpegHeader(const jpeg_decompress_struct& info, long fileSize)
{
    if (info.num_components != 1 && info.num_components != 3) {
        loadError_ = "unsupported number of colour components";
        return false;
    }
    const JDIMENSION limit = static_cast<JDIMENSION>(kMaxDimension);
    const std::string size = std::to_string(info.image_width) + "x" + std::to_string(info.image_height);
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > limit || info.image_height > limit) {
        loadError_ = "image too large (the JPEG header claims " + size + " pixels)";
        return false;
    }
    const uint64_t pixels = uint64_t(info.image_width) * info.image_height;
    if (pixels > kJpegPixelsAlwaysAllowed && pixels / kMaxJpegPixelsPerByte > uint64_t(fileSize)) {
        loadError_ = "broken JPEG header: it claims " + size + " pixels, more than a file of " +
                     std::to_string(fileSize) + " bytes can hold";
        return false;
    }
    return true;
}

// What a JPEG that decoded without error still lacks: the data may have run out
// before the last rows, scans or components (the decoder then makes them up), or a
// warning may have been given that leaves the pixels right. Empty when it is whole.
std::string Texture::jpegShortfall(const JpegShape& shape, const JpegErrorTrap& trap)
{
    const bool rowsCut = trap.dataMissing && trap.rowsAtEnd < shape.iMcuRows;
    if (shape.singleScan && rowsCut) {
        // The rows of the MCUs decoded whole; with chroma subsampled vertically, the
        // smoothing of the colour planes reaches one row further up.
        int first = static_cast<int>(trap.rowsAtEnd) * shape.iMcuHeight;
        if (shape.iMcuHeight > DCTSIZE && first > 0)
            first--;
        return "the JPEG ends early: rows " + std::to_string(first) + " to " + std::to_string(height_ - 1) +
               " of " + std::to_string(height_) + " are missing (the decoder fills them in)";
    }
    if (rowsCut || shape.coefficientsMissing || !shape.allComponentsScanned)
        return "the JPEG ends early: scans are missing (the picture is coarse, or made up in places)";
    if (trap.note[0])
        return std::string("JPEG warning, the picture is whole: ") + trap.note;
    return std::string();
}

// Nothing with a destructor may live in this frame: libjpeg's fatal errors jump
// back to the setjmp below.
bool Texture::decodeJpeg(VFILE* file, long fileSize)
{
    jpeg_decompress_struct info;
    JpegErrorTrap trap;
    JpegShape shape;
    info.err = jpegTrapErrors(&trap);
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&info);
        loadError_ = trap.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpegWatchScans(&info, &trap, kMaxJpegScans);
    jpeg_vfs_src(&info, file);
    jpeg_read_header(&info, TRUE);
    if (!acceptJpegHeader(info, fileSize)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    shape.singleScan = !info.progressive_mode && info.comps_in_scan == info.num_components;
    // The decoder writes every byte of the image, so it is not filled first.
    if (!allocate(static_cast<int>(info.image_width), static_cast<int>(info.image_height), 32)) {
        jpeg_destroy_decompress(&info);
        loadError_ = "out of memory";
        return false;
    }
    // Colour comes out as the pixel words lie in memory (blue, green, red, alpha
    // 0xFF), straight into the image; grey is spread over the three channels.
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    if (!readJpegRows(info)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    shape.iMcuRows = info.total_iMCU_rows;
    shape.iMcuHeight = info.max_v_samp_factor * DCTSIZE;
    shape.allComponentsScanned = trap.scannedComponents == (1u << info.num_components) - 1;
    if (info.progressive_mode && info.coef_bits) {
        for (int c = 0; c < info.num_components; c++)
            for (int k = 0; k < DCTSIZE2; k++)
                shape.coefficientsMissing |= info.coef_bits[c][k] != 0;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    loadWarning_ = jpegShortfall(shape, trap);
    return true;
}

// After jpeg_start_decompress: every row into the pixel buffer, top first.
bool Texture::readJpegRows(jpeg_decompress_struct& info)
{
    const int components = info.output_components;
    if (components != (info.num_components == 1 ? 1 : 4) || info.output_width != info.image_width ||
        info.output_height != info.image_height) {
        loadError_ = "unexpected decoder output";
        return false;
    }
    JSAMPARRAY grey = nullptr;
    if (components == 1)
        grey = info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, info.output_width, 1);
    const size_t stride = static_cast<size_t>(info.output_width) * 4;
    while (info.output_scanline < info.output_height) {
        uint8_t* out = pixels_.get() + stride * info.output_scanline;
        JSAMPROW target = grey ? grey[0] : out;
        if (jpeg_read_scanlines(&info, &target, 1) != 1) {
            // Cannot happen with this source (it never suspends); the rest of the
            // image would be unwritten.
            loadError_ = "short image data";
            return false;
        }
        if (grey) {
            for (JDIMENSION x = 0; x < info.output_width; x++, out += 4) {
                out[0] = out[1] = out[2] = grey[0][x];
                out[3] = 0xFF;
            }
        }
    }
    return true;
}

bool Texture::create(int width, int height, int bitsPerPixel)
{
    if (!allocate(width, height, bitsPerPixel))
        return false;
    const size_t bytesPerPixel = static_cast<size_t>(bitsPerPixel / 8);
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::memset(pixels_.get(), 0, pixelCount * bytesPerPixel);
    // kOpaqueBlack >> 24 is 0xFF, stored in the fourth byte of each pixel. Lower depths have no
    // alpha byte and stay all zero.
    if (bytesPerPixel == 4)
        for (size_t i = 0; i < pixelCount; i++)
            pixels_[i * 4 + 3] = static_cast<uint8_t>(kOpaqueBlack >> 24);
    return true;
}

bool Texture::allocate(int width, int height, int bitsPerPixel)
{
    freeImage();
    width_ = height_ = 0;
    bitsPerPixel_ = bitsPerPixel;
    // Tested before the casts to size_t, where a negative size would become huge. A depth of 24
    // passes as 3 bytes; 15 and 40 do not.
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0 || bitsPerPixel % 8 != 0 || bitsPerPixel > 32)
        return false;
    const size_t bytesPerPixel = static_cast<size_t>(bitsPerPixel / 8);
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (pixelCount > static_cast<size_t>(kMaxDimension) * kMaxDimension * 4)
        return false;
    // The nothrow form gives null instead of an exception, which decodeJpeg() reports as out of
    // memory. The size is stored only after success, so a refusal leaves 0 x 0.
    pixels_.reset(new (std::nothrow) uint8_t[pixelCount * bytesPerPixel]);
    if (!pixels_)
        return false;
    width_ = width;
    height_ = height;
    return true;
}

bool Texture::createCheckerboard(int size, int squareSize, uint32_t first, uint32_t second)
{
    // squareSize is tested first: it is a divisor below, and a bad value returns before create()
    // drops the old image.
    if (squareSize <= 0 || !create(size, size, 32))
        return false;
    for (int y = 0; y < size; y++) {
        // An odd sum of square column and row picks second. With squares of 8, pixel (9, 0) gives
        // 1 + 0 and is second; (9, 8) gives 1 + 1 and is first.
        for (int x = 0; x < size; x++)
            setPixel(x, y, ((x / squareSize + y / squareSize) & 1) ? second : first);
    }
    return true;
}

uint32_t Texture::pixel(int x, int y) const
{
    if (!pixels_ || bitsPerPixel_ != 32 || x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    // Built byte by byte, so the word does not depend on the host's byte order: bytes 10 20 30 FF
    // (hex) give 0xFF302010.
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void Texture::setPixel(int x, int y, uint32_t word)
{
    if (!pixels_ || bitsPerPixel_ != 32 || x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    p[0] = static_cast<uint8_t>(word);
    p[1] = static_cast<uint8_t>(word >> 8);
    p[2] = static_cast<uint8_t>(word >> 16);
    p[3] = static_cast<uint8_t>(word >> 24);
}

bool Texture::upload()
{
    if (glName_ != kNoGlName)
        return true;
    if (!pixels_ || bitsPerPixel_ != 32)
        return false;
    if (!glContextCurrent())
        return false;
    glCheck("the calls before this upload", __FILE__, __LINE__);      // not this upload's errors
    GLuint name = 0;
    glGenTextures(1, &name);
    glName_ = name;
    glBindTexture(GL_TEXTURE_2D, name);
    bool uploaded = GL_CHECKED(gluBuild2DMipmaps(GL_TEXTURE_2D, 4, width_, height_, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                                                 pixels_.get()));
    if (minificationFilter_)
        uploaded = GL_CHECKED(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minificationFilter_)) && uploaded;
    return uploaded;
}

void Texture::setMinificationFilter(int filter)
{
    minificationFilter_ = filter;
    // A filter of 0 is only remembered; an existing object keeps the one it has. Otherwise the
    // texture is left bound to GL_TEXTURE_2D.
    if (glName_ != kNoGlName && filter) {
        glBindTexture(GL_TEXTURE_2D, glName_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    }
}

// gluBuild2DMipmaps crashes on a thread without a current context, where every plain
// GL query answers nothing.
bool Texture::glContextCurrent()
{
    return glGetString(GL_VERSION) != nullptr;
}

bool Texture::bind()
{
    if (glName_ == kNoGlName && !upload())
        return false;
    if (glName_ == kNoGlName)
        return false;
    glBindTexture(GL_TEXTURE_2D, glName_);
    return true;
}

void Texture::releaseGL()
{
    // Without a GL object no GL call is made, so a texture that was never uploaded can be
    // destroyed where no context is current.
    if (glName_ != kNoGlName) {
        const GLuint name = glName_;
        glDeleteTextures(1, &name);
    }
    glName_ = kNoGlName;
}

void Texture::freeImage()
{
    // width_ and height_ are not touched here, so hasImage(), not the size, tells whether there
    // are pixels.
    releaseGL();
    pixels_.reset();
}
