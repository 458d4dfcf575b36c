// Texture: a 32-bit image in memory and the OpenGL texture object made from it.
//
// Pixels are 4 bytes each in the order blue, green, red, alpha (GL_BGRA_EXT with
// GL_UNSIGNED_BYTE), rows top first, so t = 0 addresses the top of the picture.
// Images come from files read through the vfs_ API (load: JFIF JPEGs through
// libjpeg, PNG, BMP and TGA through the platform's image decoder), or are made
// blank and filled by the caller (create, pixels, createCheckerboard). upload() builds the mipmapped GL
// texture; it needs the GL context's thread and refuses (false) without a current
// context. Materials share textures through TextureCache; lightmaps and generated
// images own theirs.
#pragma once

#include "engine/core/list_object.h"

#include <cstdint>
#include <memory>
#include <string>

struct VFILE;
struct JpegErrorTrap;
struct jpeg_decompress_struct;

class Texture : public CListObject {
public:
    static constexpr unsigned kNoGlName = 0xFFFFFFFFu;     // no GL object exists
    static constexpr int kMaxFileName = 511;                // characters of the stored path
    static constexpr int kMaxDimension = 8192;              // larger images do not load
    static constexpr uint32_t kOpaqueBlack = 0xFF000000u;   // pixel word of create()

    Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture() override;        // freeImage()

    // Frees the old image and GL object, remembers path, decodes the file into 32-bit
    // pixels: a JFIF JPEG (1 or 3 components, opaque), or a PNG, BMP or TGA (with its
    // alpha, opaque without). False, without image, on any failure: missing file,
    // unknown format (a JPEG without JFIF header too), corrupt data, a header that
    // claims more pixels than the file can hold; loadError() says why and
    // loadFoundFile() whether the file was there. Does not upload.
    // A JPEG that ends early still loads, full size, the decoder making up the part
    // that is missing; loadWarning() then says which, as it says a warning that left
    // the pixels right, and the warning handler is told.
    bool load(const char* path);
    // Where load() reports a warning, with the path: a line on stderr unless set (null
    // sets that back). For the process; called on the loading thread.
    using WarningHandler = void (*)(const char* path, const char* warning);
    static void setWarningHandler(WarningHandler handler);
    // What load() leaves when the file is not there, without looking for it (for a
    // caller that knows already).
    void setMissing(const char* path);
    // Frees the old image and GL object; width x height pixels of bitsPerPixel / 8
    // bytes, all opaque black. False for a non-positive size, a depth that is not a
    // whole number of bytes, or a failed allocation.
    bool create(int width, int height, int bitsPerPixel = 32);
    // create(size, size) filled with squares of squareSize pixels, first at the top
    // left, alternating between the two pixel words.
    bool createCheckerboard(int size, int squareSize, uint32_t first, uint32_t second);
    // Creates the GL texture with gluBuild2DMipmaps (4 components, BGRA) unless one
    // exists (then true at once, no GL call). False on a GL error (the name is kept),
    // without image, without 32-bit pixels, or with no GL context current.
    bool upload();
    // The GL_TEXTURE_MIN_FILTER the GL object gets (0, the default: OpenGL's own,
    // GL_NEAREST_MIPMAP_LINEAR); set on the next upload, or at once on one that exists.
    void setMinificationFilter(int filter);
    // True when this thread has a current GL context, so that upload() can work.
    static bool glContextCurrent();
    // glBindTexture(GL_TEXTURE_2D) of the GL object, uploading first when there is
    // none yet (an image loaded away from the GL thread); false, binding nothing,
    // when no GL object can be made.
    bool bind();
    void releaseGL();           // deletes the GL object, if any
    void freeImage();           // releaseGL(), then drops the pixels

    bool hasImage() const { return pixels_ != nullptr; }
    const char* fileName() const { return fileName_[0] ? fileName_ : "no file"; }
    const char* path() const { return fileName_; }          // "" when none
    const char* loadError() const { return loadError_.c_str(); }   // "" after success
    const char* loadWarning() const { return loadWarning_.c_str(); } // "" after a clean load or a failure
    bool loadFoundFile() const { return fileFound_; }               // the last load opened its file
    // Names a made image after the file it stands for (fileName() and path() report it).
    void setFileName(const char* path);
    unsigned glName() const { return glName_; }
    bool isUploaded() const { return glName_ != kNoGlName; }
    int width() const { return width_; }
    int height() const { return height_; }
    int bitsPerPixel() const { return bitsPerPixel_; }
    uint8_t* pixels() { return pixels_.get(); }             // null without image
    const uint8_t* pixels() const { return pixels_.get(); }
    // The 32-bit little-endian word of one pixel: alpha << 24 | red << 16 | green << 8 | blue.
    uint32_t pixel(int x, int y) const;
    void setPixel(int x, int y, uint32_t word);

    // Holders obtained through TextureCache::acquire; 0 outside the cache.
    int referenceCount() const { return referenceCount_; }

private:
    friend class TextureCache;

    // As create(), but the pixels are left unwritten, for a decoder that writes them all.
    bool allocate(int width, int height, int bitsPerPixel);
    // How a decoded JPEG was laid out, to tell what a premature end cost.
    struct JpegShape {
        bool singleScan = false;            // sequential, every component in one scan
        unsigned iMcuRows = 0;              // rows of MCUs
        int iMcuHeight = 0;                 // pixel rows of one
        bool allComponentsScanned = true;
        bool coefficientsMissing = false;   // progressive: some scans never came
    };
    bool decodeJpeg(VFILE* file, long fileSize);
    bool acceptJpegHeader(const jpeg_decompress_struct& info, long fileSize);
    bool readJpegRows(jpeg_decompress_struct& info);
    std::string jpegShortfall(const JpegShape& shape, const JpegErrorTrap& trap);
    bool decodeOther(VFILE* file);

    int referenceCount_ = 0;
    char fileName_[kMaxFileName + 1] = {};
    unsigned glName_ = kNoGlName;
    int minificationFilter_ = 0;
    int bitsPerPixel_ = 0;
    int height_ = 0;
    int width_ = 0;
    std::unique_ptr<uint8_t[]> pixels_;
    std::string loadError_;
    std::string loadWarning_;
    bool fileFound_ = false;
};
