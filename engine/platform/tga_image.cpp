/*
 * Decodes a TGA held in memory into 32-bit pixels in a buffer obtained from the caller's
 * allocator. The header is turned into a Layout and checked first; then the colour map is
 * converted, the data size is tested against the least the image needs, and the buffer is
 * allocated. The raw and run-length decoders walk the file's pixels in order and hand them to a
 * PixelSink, which alone knows where each one lands. A final pass may make the picture opaque.
 * Failures return false with a reason in why.
 */
#include "engine/platform/tga_image.h"

#include "engine/platform/image_bytes.h"

#include <vector>

using image_bytes::bgra;
using image_bytes::le16;
using image_bytes::store;

namespace {

constexpr size_t kHeaderSize = 18;

// The values are those of the header's image type once the run-length bit is taken off: type 10 is
// kTrueColour with run lengths.
enum ImageKind { kMapped = 1, kTrueColour = 2, kGrey = 3 };
constexpr int kRunLengthBit = 8;        // image types 9, 10, 11

// The header in decoded form. Both offsets count from the start of the file, and the decoders rely
// on readLayout having checked the combination of kind, depth and map.
struct Layout {
    int width = 0;
    int height = 0;
    ImageKind kind = kTrueColour;
    bool runLength = false;
    int depth = 0;                      // bits a pixel
    size_t pixelBytes = 0;
    bool topDown = false;
    bool rightToLeft = false;
    int alphaBits = 0;                  // as the header gives them
    unsigned mapFirst = 0;              // the number of the map's first entry
    unsigned mapLength = 0;
    int mapBits = 0;
    size_t mapOffset = 0;
    size_t dataOffset = 0;
};

std::string number(uint64_t value)
{
    return std::to_string(value);
}

// Returns false so that a caller can set the reason and leave in one statement.
bool fail(std::string& why, std::string text)
{
    why = std::move(text);
    return false;
}

// Scales 0..31 to 0..255, rounding to nearest: 31 gives 255 and 16 gives 132. The mask drops
// higher bits, so callers shift the field down without masking it.
unsigned fiveBits(unsigned value)
{
    return ((value & 31) * 255 + 15) / 31;
}

// A pixel or map entry of `bits` bits as a pixel word.
inline uint32_t colour(const uint8_t* p, int bits, bool grey, int alphaBits)
{
    if (grey)
        return bits == 8 ? bgra(p[0], p[0], p[0], 255) : bgra(p[0], p[0], p[0], p[1]);
    switch (bits) {
    case 15:
    case 16: {
        // Two little-endian bytes, with blue in the lowest five bits, then green, then red: 0x7C00
        // is pure red. The top bit counts as alpha only for 16 bits with exactly one alpha bit in
        // the header; otherwise the pixel is opaque.
        const unsigned v = le16(p);
        const unsigned a = (bits == 16 && alphaBits == 1) ? ((v >> 15) ? 255 : 0) : 255;
        return bgra(fiveBits(v >> 10), fiveBits(v >> 5), fiveBits(v), a);
    }
    case 24:
        return bgra(p[2], p[1], p[0], 255);
    // Only 32 bits can arrive here, because readLayout refuses other pixel depths and map entry
    // sizes.
    default:
        return bgra(p[2], p[1], p[0], p[3]);
    }
}

bool readLayout(const uint8_t* h, size_t size, Layout& l, std::string& why)
{
    if (size < kHeaderSize)
        return fail(why, "the TGA ends inside its header");
    const unsigned mapType = h[1], type = h[2], descriptor = h[17];
    l.kind = static_cast<ImageKind>(type & 7);
    l.runLength = (type & kRunLengthBit) != 0;
    l.mapFirst = le16(h + 3);
    l.mapLength = le16(h + 5);
    l.mapBits = h[7];
    l.width = static_cast<int>(le16(h + 12));
    l.height = static_cast<int>(le16(h + 14));
    l.depth = h[16];
    l.alphaBits = static_cast<int>(descriptor & 15);
    l.rightToLeft = (descriptor & 0x10) != 0;
    l.topDown = (descriptor & 0x20) != 0;
    // Tests the whole type byte apart from the run-length bit, since kind kept just the low three
    // bits. Type 18 would otherwise pass as kTrueColour, as 18 & 7 is 2.
    const bool kindKnown = (type & ~kRunLengthBit) >= kMapped && (type & ~kRunLengthBit) <= kGrey;
    const bool depthKnown = l.kind == kMapped       ? l.depth == 8
                            : l.kind == kGrey       ? (l.depth == 8 || l.depth == 16)
                                                    : (l.depth == 15 || l.depth == 16 || l.depth == 24 || l.depth == 32);
    // The entry size matters only when a map is present; without one the field is ignored.
    const bool mapKnown = mapType == 0 || l.mapBits == 15 || l.mapBits == 16 || l.mapBits == 24 || l.mapBits == 32;
    if (!kindKnown || !depthKnown || mapType > 1 || !mapKnown || (descriptor & 0xC0) || l.width <= 0 || l.height <= 0)
        return fail(why, "broken TGA header");
    if (l.kind == kMapped && (mapType != 1 || l.mapLength == 0))
        return fail(why, "a colour-mapped TGA without a colour map");
    // Rounds up to whole bytes, so 15-bit pixels take 2.
    l.pixelBytes = (static_cast<size_t>(l.depth) + 7) / 8;
    l.mapOffset = kHeaderSize + h[0];
    // A map is skipped even when the image is not colour-mapped. With a 10-byte image id and 256
    // entries of 24 bits, the pixels start at 18 + 10 + 768 = 796.
    l.dataOffset = l.mapOffset + (mapType ? l.mapLength * ((static_cast<size_t>(l.mapBits) + 7) / 8) : 0);
    // decodeTga depends on this check twice: its map reads stay inside the file, and size -
    // dataOffset cannot wrap.
    if (l.dataOffset > size)
        return fail(why, "the TGA ends inside its " + std::string(mapType ? "colour map" : "image id"));
    return true;
}

// Writes pixels in the order the file holds them, wherever the header's origin puts them.
class PixelSink {
public:
    // Keeps references to the layout and the map, so both must outlive the sink. The buffer must
    // have room for width * height pixels of 4 bytes.
    PixelSink(const Layout& l, const std::vector<uint32_t>& map, uint8_t* out)
        : l_(l), map_(map), out_(out), width_(static_cast<size_t>(l.width)), row_(rowStart(0))
    {
    }

    // The word a pixel's bytes stand for; false for an index outside the map.
    bool word(const uint8_t* p, uint32_t& word, std::string& why) const
    {
        if (l_.kind != kMapped) {
            word = colour(p, l_.depth, l_.kind == kGrey, l_.alphaBits);
            return true;
        }
        // The first test keeps the subtraction from wrapping below zero. With first entry 16 and
        // length 4, indices 16 to 19 map to slots 0 to 3, and 20 is refused.
        if (p[0] < l_.mapFirst || p[0] - l_.mapFirst >= l_.mapLength)
            return fail(why, "TGA colour index " + number(p[0]) + " outside its colour map (entries " +
                                 number(l_.mapFirst) + " to " + number(l_.mapFirst + l_.mapLength - 1) + ")");
        word = map_[p[0] - l_.mapFirst];
        return true;
    }

    void put(uint32_t word)
    {
        // The column counts in file order; for a right-to-left image 4 pixels wide, the first
        // pixel goes to x = 3.
        const size_t x = l_.rightToLeft ? width_ - 1 - column_ : column_;
        store(row_ + 4 * x, word);
        if (++column_ == width_) {
            column_ = 0;
            // After the last row the pointer stays put, because rowStart has no valid answer for n
            // equal to the height. No further put may follow.
            if (++rowsDone_ < static_cast<size_t>(l_.height))
                row_ = rowStart(rowsDone_);
        }
    }

    size_t done() const { return rowsDone_ * width_ + column_; }
    size_t leftInRow() const { return width_ - column_; }

private:
    // Where the row that comes n-th in the file lies in the picture.
    uint8_t* rowStart(size_t n) const
    {
        // In a bottom-up image of 3 rows, the first row in the file lands at y = 2.
        const size_t y = l_.topDown ? n : static_cast<size_t>(l_.height) - 1 - n;
        return out_ + 4 * y * width_;
    }

    // The order of these members matters: row_ is initialised through rowStart, which reads l_,
    // out_ and width_, so they must be declared before it.
    const Layout& l_;
    const std::vector<uint32_t>& map_;
    uint8_t* out_;
    size_t width_;
    uint8_t* row_;              // of the pixels being written
    size_t rowsDone_ = 0;
    size_t column_ = 0;         // in file order
};

// Raw pixels of one depth, with the conversion chosen once for the whole image.
template <int Bits, bool Grey>
void decodeRawOf(const uint8_t* data, size_t total, const Layout& l, PixelSink& sink)
{
    constexpr size_t kBytes = (Bits + 7) / 8;
    for (size_t i = 0; i < total; i++)
        sink.put(colour(data + i * kBytes, Bits, Grey, l.alphaBits));
}

bool decodeRaw(const uint8_t* data, size_t size, size_t total, const Layout& l, PixelSink& sink, std::string& why)
{
    // Dividing the size avoids a product that could overflow, and it covers the reads of the loops
    // below, which do no bounds checks of their own.
    if (total > size / l.pixelBytes)
        return fail(why, "the TGA ends before its pixels do");
    if (l.kind == kGrey) {
        if (l.depth == 8)
            decodeRawOf<8, true>(data, total, l, sink);
        else
            decodeRawOf<16, true>(data, total, l, sink);
        return true;
    }
    // Colour-mapped images become case 0 and fall through to the loop below, which goes through
    // sink.word because each index has to be checked against the map.
    switch (l.kind == kTrueColour ? l.depth : 0) {
    case 15: decodeRawOf<15, false>(data, total, l, sink); return true;
    case 16: decodeRawOf<16, false>(data, total, l, sink); return true;
    case 24: decodeRawOf<24, false>(data, total, l, sink); return true;
    case 32: decodeRawOf<32, false>(data, total, l, sink); return true;
    default: break;
    }
    uint32_t word = 0;
    for (size_t i = 0; i < total; i++) {
        if (!sink.word(data + i * l.pixelBytes, word, why))
            return false;
        sink.put(word);
    }
    return true;
}

// Packets of one repeated pixel or of literal ones, each inside one row.
bool decodeRunLength(const uint8_t* data, size_t size, size_t total, const Layout& l, PixelSink& sink,
                     std::string& why)
{
    size_t at = 0;
    uint32_t word = 0;
    // Stops at the last pixel, so bytes after it, such as a footer, are ignored.
    while (sink.done() < total) {
        if (at >= size)
            return fail(why, "the TGA ends before its pixels do");
        const uint8_t packet = data[at++];
        // The low seven bits hold the count less one: 0x83 is one pixel repeated 4 times, 0x03 is
        // 4 literal pixels.
        const size_t count = (packet & 0x7Fu) + 1;
        const bool repeat = (packet & 0x80) != 0;
        // Besides refusing a packet that crosses rows, this keeps the sink from being given more
        // than total pixels, since a packet can at most finish the current row.
        if (count > sink.leftInRow())
            return fail(why, "a TGA run-length packet past the end of its row");
        const size_t bytes = (repeat ? 1 : count) * l.pixelBytes;
        if (bytes > size - at)
            return fail(why, "the TGA ends before its pixels do");
        for (size_t i = 0; i < count; i++) {
            // A repeated pixel is converted once, at i = 0, and word keeps it for the rest of the
            // run; literal pixels are converted one by one.
            if ((i == 0 || !repeat) && !sink.word(data + at + (repeat ? 0 : i * l.pixelBytes), word, why))
                return false;
            sink.put(word);
        }
        at += bytes;
    }
    return true;
}

}  // namespace

bool decodeTga(const uint8_t* bytes, size_t size, const ImageAllocator& allocate, std::string& why)
{
    Layout layout;
    if (!readLayout(bytes, size, layout, why))
        return false;
    std::vector<uint32_t> map;
    // Entries are converted to pixel words once, so that each pixel later costs just a lookup.
    // Slot 0 holds entry number mapFirst.
    if (layout.kind == kMapped) {
        const size_t entryBytes = (static_cast<size_t>(layout.mapBits) + 7) / 8;
        for (unsigned i = 0; i < layout.mapLength; i++)
            map.push_back(colour(bytes + layout.mapOffset + i * entryBytes, layout.mapBits, false, layout.alphaBits));
    }
    // What the pixels need at the least, before anything is allocated for them: all
    // their bytes, or one packet byte for every 128 of them.
    const size_t total = static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height);
    const uint8_t* data = bytes + layout.dataOffset;
    const size_t dataSize = size - layout.dataOffset;
    // For 100 by 100 pixels in run lengths the least is 79 bytes. This is a lower bound;
    // decodeRunLength still checks each packet against the data.
    if ((layout.runLength ? (total + 127) / 128 : total * layout.pixelBytes) > dataSize)
        return fail(why, "the TGA ends before its pixels do");
    // The buffer is not released here, even when decoding fails later and leaves it partly
    // written.
    uint8_t* out = allocate(layout.width, layout.height);
    if (!out)
        return fail(why, "out of memory");
    PixelSink sink(layout, map, out);
    if (!(layout.runLength ? decodeRunLength(data, dataSize, total, layout, sink, why)
                           : decodeRaw(data, dataSize, total, layout, sink, why)))
        return false;
    // Alpha bytes that are zero throughout, where the header gives no alpha bits, are
    // the unused fourth byte of plain colour.
    const bool alphaFromData = layout.depth == 32 || (layout.kind == kGrey && layout.depth == 16) ||
                               (layout.kind == kMapped && layout.mapBits == 32);
    if (alphaFromData && layout.alphaBits == 0) {
        bool anyAlpha = false;
        for (size_t i = 0; i < total && !anyAlpha; i++)
            anyAlpha = out[4 * i + 3] != 0;
        // Runs only when the scan above found no alpha at all, as anyAlpha is part of the
        // condition; a single non-zero alpha byte leaves the picture as decoded.
        for (size_t i = 0; i < total && !anyAlpha; i++)
            out[4 * i + 3] = 255;
    }
    return true;
}
