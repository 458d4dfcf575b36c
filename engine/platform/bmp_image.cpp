#include "engine/platform/bmp_image.h"

#include "engine/platform/image_bytes.h"

#include <algorithm>
#include <climits>
#include <vector>

using image_bytes::bgra;
using image_bytes::le16;
using image_bytes::le32;
using image_bytes::store;

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kOs2Header = 12;         // bytes; 16-bit sizes, 3-byte palette entries
constexpr uint32_t kOs2Header2 = 64;        // its compression codes 3 and 4 mean other schemes
constexpr uint32_t kInfoHeader = 40;        // bit fields follow it; later headers hold them
constexpr uint32_t kHeaderWithAlphaMask = 56;

enum Compression : uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kAlphaBitFields = 6,
};

// One colour channel of a 16- or 32-bit pixel.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;       // mask >> shift; 0: no such channel
};

struct Layout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bits = 0;
    uint32_t compression = kRgb;
    size_t paletteOffset = 0;           // just past the headers (and bit fields)
    size_t paletteEntry = 4;            // bytes
    uint32_t declaredColours = 0;       // 0: as many as the bits can index
    size_t pixelOffset = 0;
    Channel red, green, blue, alpha;    // 16 and 32 bits
};

std::string number(uint64_t value)
{
    return std::to_string(value);
}

bool fail(std::string& why, std::string text)
{
    why = std::move(text);
    return false;
}

bool makeChannel(uint32_t mask, Channel& channel)
{
    channel = Channel();
    if (!mask)
        return true;
    channel.mask = mask;
    while (!(mask & 1)) {
        mask >>= 1;
        channel.shift++;
    }
    channel.max = mask;
    return (mask & (mask + 1)) == 0;        // one run of ones
}

unsigned channelValue(const Channel& channel, uint32_t pixel, unsigned absent)
{
    if (!channel.max)
        return absent;
    const uint32_t value = (pixel & channel.mask) >> channel.shift;
    return static_cast<unsigned>((uint64_t(value) * 255 + channel.max / 2) / channel.max);
}

// The default layouts of 16 and 32 bits, or the bit fields the file gives.
bool readChannels(const uint8_t* b, size_t size, uint32_t headerSize, Layout& l, std::string& why)
{
    uint32_t masks[4] = {0x7C00, 0x03E0, 0x001F, 0};
    if (l.bits == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
        masks[3] = 0xFF000000;
    }
    if (l.compression == kBitFields || l.compression == kAlphaBitFields) {
        if (l.bits != 16 && l.bits != 32)
            return fail(why, "BMP bit fields on " + number(l.bits) + "-bit pixels");
        const bool withAlpha = l.compression == kAlphaBitFields || headerSize >= kHeaderWithAlphaMask;
        size_t at = kFileHeaderSize + kInfoHeader;
        if (headerSize == kInfoHeader) {
            l.paletteOffset += withAlpha ? 16 : 12;    // the fields follow the header
            if (l.paletteOffset > size)
                return fail(why, "the BMP ends inside its bit fields");
        } else if (headerSize < kInfoHeader + 12) {
            return fail(why, "BMP bit fields without room for them in the header");
        }
        for (int i = 0; i < 4; i++)
            masks[i] = (i < 3 || withAlpha) ? le32(b + at + 4 * i) : 0;
        if (!(masks[0] | masks[1] | masks[2]))
            return fail(why, "BMP bit fields that select no colour");
    }
    if (l.bits == 16 && ((masks[0] | masks[1] | masks[2] | masks[3]) >> 16))
        return fail(why, "BMP bit fields wider than its 16-bit pixels");
    if (!makeChannel(masks[0], l.red) || !makeChannel(masks[1], l.green) || !makeChannel(masks[2], l.blue) ||
        !makeChannel(masks[3], l.alpha))
        return fail(why, "BMP bit fields that are not one run of bits each");
    return true;
}

bool checkKind(const Layout& l, uint32_t headerSize, std::string& why)
{
    const int b = l.bits;
    const bool known = b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32;
    if (!known)
        return fail(why, "unsupported BMP depth (" + number(b) + " bits a pixel)");
    if ((headerSize == kOs2Header2 && l.compression > kRle4) ||
        (l.compression != kRgb && l.compression != kRle8 && l.compression != kRle4 && l.compression != kBitFields &&
         l.compression != kAlphaBitFields))
        return fail(why, "unsupported BMP compression (" + number(l.compression) + ")");
    if ((l.compression == kRle8 && b != 8) || (l.compression == kRle4 && b != 4))
        return fail(why, "a run-length BMP of " + number(b) + " bits a pixel");
    if ((l.compression == kRle8 || l.compression == kRle4) && l.topDown)
        return fail(why, "a run-length BMP stored top row first");
    return true;
}

bool readLayout(const uint8_t* b, size_t size, Layout& l, std::string& why)
{
    const uint32_t headerSize = le32(b + 14);
    if (headerSize > size - kFileHeaderSize)
        return fail(why, "the BMP ends inside its header");
    if (headerSize == kOs2Header) {
        l.width = static_cast<int>(le16(b + 18));
        l.height = static_cast<int>(le16(b + 20));
        l.bits = static_cast<int>(le16(b + 24));
        l.paletteEntry = 3;
    } else {
        const int32_t height = static_cast<int32_t>(le32(b + 22));
        if (height == INT32_MIN)
            return fail(why, "broken BMP header");
        l.width = static_cast<int32_t>(le32(b + 18));
        l.topDown = height < 0;
        l.height = height < 0 ? -height : height;
        l.bits = static_cast<int>(le16(b + 28));
        l.compression = le32(b + 30);
        l.declaredColours = le32(b + 46);
    }
    if (l.width <= 0 || l.height <= 0)
        return fail(why, "broken BMP header");
    l.paletteOffset = kFileHeaderSize + headerSize;
    if (!checkKind(l, headerSize, why) || !readChannels(b, size, headerSize, l, why))
        return false;
    l.pixelOffset = le32(b + 10);
    if (l.pixelOffset == 0)
        return fail(why, "the BMP gives no pixel data offset (0)");
    if (l.pixelOffset < l.paletteOffset)
        return fail(why, "the BMP's pixel data offset (" + number(l.pixelOffset) + ") lies inside its headers");
    if (l.pixelOffset >= size)
        return fail(why, "the BMP's pixel data offset (" + number(l.pixelOffset) + ") lies past the end of the file (" +
                             number(size) + " bytes)");
    return true;
}

// The colours an indexed image may use: as many as it declares (or its bits can
// index) of those that lie between the headers and the pixels.
bool readPalette(const uint8_t* b, const Layout& l, std::vector<uint32_t>& palette, std::string& why)
{
    if (l.bits > 8)
        return true;
    const uint32_t most = 1u << l.bits;
    const uint32_t wanted = (l.declaredColours == 0 || l.declaredColours > most) ? most : l.declaredColours;
    const size_t room = (l.pixelOffset - l.paletteOffset) / l.paletteEntry;
    const size_t count = std::min<size_t>(wanted, room);
    if (count == 0)
        return fail(why, "an indexed BMP (" + number(l.bits) + " bits a pixel) without a palette");
    palette.resize(count);
    for (size_t i = 0; i < count; i++) {
        const uint8_t* p = b + l.paletteOffset + i * l.paletteEntry;
        palette[i] = bgra(p[2], p[1], p[0], 255);
    }
    return true;
}

bool paletteColour(const std::vector<uint32_t>& palette, unsigned index, uint32_t& word, std::string& why)
{
    if (index >= palette.size())
        return fail(why, "BMP colour index " + number(index) + " past its palette of " + number(palette.size()) +
                             " colours");
    word = palette[index];
    return true;
}

// One pixel of an uncompressed row of Bits bits a pixel; sawAlpha is set by a
// non-zero alpha.
template <int Bits>
bool rowPixel(const uint8_t* row, int x, const Layout& l, const std::vector<uint32_t>& palette, uint32_t& word,
              bool& sawAlpha, std::string& why)
{
    switch (Bits) {
    case 1:
        return paletteColour(palette, row[x / 8] >> (7 - x % 8) & 1, word, why);
    case 4:
        return paletteColour(palette, row[x / 2] >> (x % 2 ? 0 : 4) & 15, word, why);
    case 8:
        return paletteColour(palette, row[x], word, why);
    case 24: {
        const uint8_t* p = row + 3 * x;
        word = bgra(p[2], p[1], p[0], 255);
        return true;
    }
    default: {
        const uint32_t pixel = Bits == 16 ? le16(row + 2 * x) : le32(row + 4 * x);
        const unsigned a = channelValue(l.alpha, pixel, 255);
        sawAlpha = sawAlpha || (l.alpha.max && a != 0);
        word = bgra(channelValue(l.red, pixel, 0), channelValue(l.green, pixel, 0), channelValue(l.blue, pixel, 0), a);
        return true;
    }
    }
}

uint64_t rowStride(const Layout& l)
{
    return (uint64_t(l.width) * static_cast<unsigned>(l.bits) + 31) / 32 * 4;
}

// Uncompressed rows must all be in the file (the last one's padding may be left out).
bool rowsFit(size_t size, const Layout& l, std::string& why)
{
    const uint64_t lastRow = (uint64_t(l.width) * static_cast<unsigned>(l.bits) + 7) / 8;
    if (rowStride(l) * (uint64_t(l.height) - 1) + lastRow > size - l.pixelOffset)
        return fail(why, "the BMP ends before its pixels do");
    return true;
}

template <int Bits>
bool decodeRowsOf(const uint8_t* b, const Layout& l, const std::vector<uint32_t>& palette, uint8_t* out,
                  bool& sawAlpha, std::string& why)
{
    const uint64_t stride = rowStride(l);
    const size_t outStride = static_cast<size_t>(l.width) * 4;
    for (int r = 0; r < l.height; r++) {
        const uint8_t* row = b + l.pixelOffset + stride * static_cast<uint64_t>(r);
        uint8_t* target = out + outStride * static_cast<size_t>(l.topDown ? r : l.height - 1 - r);
        for (int x = 0; x < l.width; x++) {
            uint32_t word = 0;
            if (!rowPixel<Bits>(row, x, l, palette, word, sawAlpha, why))
                return false;
            store(target + 4 * static_cast<size_t>(x), word);
        }
    }
    return true;
}

bool decodeRows(const uint8_t* b, const Layout& l, const std::vector<uint32_t>& palette, uint8_t* out,
                std::string& why)
{
    bool sawAlpha = false;
    bool decoded = false;
    switch (l.bits) {
    case 1: decoded = decodeRowsOf<1>(b, l, palette, out, sawAlpha, why); break;
    case 4: decoded = decodeRowsOf<4>(b, l, palette, out, sawAlpha, why); break;
    case 8: decoded = decodeRowsOf<8>(b, l, palette, out, sawAlpha, why); break;
    case 16: decoded = decodeRowsOf<16>(b, l, palette, out, sawAlpha, why); break;
    case 24: decoded = decodeRowsOf<24>(b, l, palette, out, sawAlpha, why); break;
    default: decoded = decodeRowsOf<32>(b, l, palette, out, sawAlpha, why); break;
    }
    // An alpha channel that is zero throughout is a plain RGB file's unused byte.
    if (decoded && l.alpha.max && !sawAlpha) {
        const size_t bytes = static_cast<size_t>(l.width) * 4 * static_cast<size_t>(l.height);
        for (size_t i = 3; i < bytes; i += 4)
            out[i] = 255;
    }
    return decoded;
}

// Run-length data, rows bottom first: runs of one index (two alternating ones in
// RLE4), literal groups, end of row, end of image and jumps ahead.
class RleWalk {
public:
    RleWalk(const uint8_t* data, size_t size, const Layout& l, const std::vector<uint32_t>& palette, uint8_t* out)
        : data_(data), size_(size), l_(l), palette_(palette), out_(out)
    {
    }

    bool run(std::string& why)
    {
        fillSkipped();
        for (;;) {
            if (at_ + 2 > size_)
                return y_ >= l_.height || fail(why, "the BMP's run-length data end before its image does");
            const unsigned count = data_[at_], value = data_[at_ + 1];
            at_ += 2;
            if (count > 0) {
                if (!put(count, value, why))
                    return false;
                continue;
            }
            if (value == 1)
                return true;            // end of image
            if (!escape(value, why))
                return false;
        }
    }

private:
    void fillSkipped()
    {
        const size_t total = static_cast<size_t>(l_.width) * static_cast<size_t>(l_.height);
        for (size_t i = 0; i < total; i++)
            store(out_ + 4 * i, palette_[0]);
    }

    bool escape(unsigned code, std::string& why)
    {
        if (code == 0) {                // end of row
            x_ = 0;
            y_++;
            return true;
        }
        if (code == 2) {                // jump right and up
            if (at_ + 2 > size_)
                return fail(why, "the BMP's run-length data end before its image does");
            x_ += data_[at_];
            y_ += data_[at_ + 1];
            at_ += 2;
            if (x_ > l_.width || y_ > l_.height || (y_ == l_.height && x_ > 0))
                return fail(why, "a BMP run-length jump past the image");
            return true;
        }
        const size_t bytes = l_.bits == 8 ? code : (code + 1) / 2;
        const size_t padded = (bytes + 1) & ~size_t(1);
        if (bytes > size_ - at_)
            return fail(why, "the BMP's run-length data end before its image does");
        if (!literal(code, why))
            return false;
        at_ += std::min(padded, size_ - at_);
        return true;
    }

    bool fits(unsigned count, std::string& why)
    {
        if (y_ >= l_.height)
            return fail(why, "a BMP run-length run past the image");
        if (static_cast<unsigned>(l_.width - x_) < count)
            return fail(why, "a BMP run-length run past the end of its row");
        return true;
    }

    bool write(unsigned index, std::string& why)
    {
        uint32_t word = 0;
        if (!paletteColour(palette_, index, word, why))
            return false;
        const size_t row = static_cast<size_t>(l_.height - 1 - y_);
        store(out_ + 4 * (row * static_cast<size_t>(l_.width) + static_cast<size_t>(x_)), word);
        x_++;
        return true;
    }

    // A run: one index (RLE8) or two taking turns (RLE4).
    bool put(unsigned count, unsigned value, std::string& why)
    {
        uint32_t words[2] = {0, 0};
        if (!fits(count, why) || !paletteColour(palette_, l_.bits == 8 ? value : value >> 4, words[0], why) ||
            !(count < 2 || paletteColour(palette_, l_.bits == 8 ? value : value & 15, words[1], why)))
            return false;
        uint8_t* row = out_ + 4 * static_cast<size_t>(l_.height - 1 - y_) * static_cast<size_t>(l_.width);
        for (unsigned i = 0; i < count; i++, x_++)
            store(row + 4 * static_cast<size_t>(x_), words[i % 2]);
        return true;
    }

    bool literal(unsigned count, std::string& why)
    {
        if (!fits(count, why))
            return false;
        for (unsigned i = 0; i < count; i++) {
            const uint8_t byte = data_[at_ + (l_.bits == 8 ? i : i / 2)];
            const unsigned index = l_.bits == 8 ? byte : (i % 2 ? byte & 15 : byte >> 4);
            if (!write(index, why))
                return false;
        }
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    const Layout& l_;
    const std::vector<uint32_t>& palette_;
    uint8_t* out_;
    size_t at_ = 0;
    int x_ = 0;
    int y_ = 0;             // rows from the bottom
};

}  // namespace

bool decodeBmp(const uint8_t* bytes, size_t size, const ImageAllocator& allocate, std::string& why)
{
    Layout layout;
    std::vector<uint32_t> palette;
    if (size < kFileHeaderSize + 4 || bytes[0] != 'B' || bytes[1] != 'M')
        return fail(why, "not a BMP image");
    if (!readLayout(bytes, size, layout, why) || !readPalette(bytes, layout, palette, why))
        return false;
    const bool runLength = layout.compression == kRle8 || layout.compression == kRle4;
    if (!runLength && !rowsFit(size, layout, why))
        return false;
    uint8_t* out = allocate(layout.width, layout.height);
    if (!out)
        return fail(why, "out of memory");
    if (runLength) {
        RleWalk walk(bytes + layout.pixelOffset, size - layout.pixelOffset, layout, palette, out);
        return walk.run(why);
    }
    return decodeRows(bytes, layout, palette, out, why);
}
