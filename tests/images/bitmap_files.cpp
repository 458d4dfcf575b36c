/*
 * Writes the field structs out as file bytes, header before colours before pixels, without
 * checking that the fields agree, so contradictions reach the decoder as set. Both writers build
 * on le16 and le32, which put the low byte first. The BMP writer assembles header and palette
 * before its file header, which states their summed sizes.
 */
#include "bitmap_files.h"

namespace image_test {

std::string le16(unsigned value)
{
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
}

std::string le32(uint32_t value)
{
    return le16(value & 0xFFFF) + le16(value >> 16);
}

std::string BmpFile::bytes() const
{
    std::string header;
    if (headerSize == 12) {
        header = le32(12) + le16(static_cast<unsigned>(width)) + le16(static_cast<unsigned>(height)) + le16(1) +
                 le16(static_cast<unsigned>(bits));
    } else {
        header = le32(headerSize) + le32(static_cast<uint32_t>(width)) + le32(static_cast<uint32_t>(height)) + le16(1) +
                 le16(static_cast<unsigned>(bits)) + le32(compression) + le32(static_cast<uint32_t>(pixels.size())) +
                 le32(2835) + le32(2835) + le32(declaredColours) + le32(0);
        std::string fields;
        for (uint32_t mask : masks)
            fields += le32(mask);
        // Masks lie inside a larger header, zero-padded or cut to fit: three masks are 12 bytes,
        // padded to 68 for a 108-byte header.
        if (headerSize > 40) {
            fields.resize(headerSize - 40, '\0');
            header += fields;
        } else {
            header += fields;       // after the header
        }
    }
    std::string colours;
    for (uint32_t c : palette) {
        colours += static_cast<char>(c & 0xFF);
        colours += static_cast<char>(c >> 8 & 0xFF);
        colours += static_cast<char>(c >> 16 & 0xFF);
        // Palette entries take three bytes after a 12-byte header, four otherwise.
        if (headerSize != 12)
            colours += '\0';
    }
    // 14 is the file header: 256 colours after a 40-byte header give 14 + 40 + 1024 = 1078. A
    // chosen pixelOffset changes only the stated offset, not where the pixels go.
    const size_t natural = 14 + header.size() + colours.size();
    const uint32_t offset = pixelOffset < 0 ? static_cast<uint32_t>(natural) : static_cast<uint32_t>(pixelOffset);
    std::string out = "BM" + le32(static_cast<uint32_t>(natural + pixels.size())) + le32(0) + le32(offset);
    return out + header + colours + pixels;
}

std::string TgaFile::bytes() const
{
    const bool mapped = !map.empty();
    std::string out;
    out += static_cast<char>(id.size());
    out += static_cast<char>(mapped ? 1 : 0);
    out += static_cast<char>(type);
    out += le16(mapFirst) + le16(static_cast<unsigned>(map.size()));
    out += static_cast<char>(mapped ? 24 : 0);
    out += le16(0) + le16(0) + le16(static_cast<unsigned>(width)) + le16(static_cast<unsigned>(height));
    out += static_cast<char>(depth);
    out += static_cast<char>(descriptor);
    out += id;
    for (uint32_t c : map) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8 & 0xFF);
        out += static_cast<char>(c >> 16 & 0xFF);
    }
    return out + pixels;
}

}  // namespace image_test
