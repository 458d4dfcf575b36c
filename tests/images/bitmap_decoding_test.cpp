// BMP, TGA and PNG from memory: every kind of file decodes to its own pixels, and a
// file that lies (an offset, a palette, an index, a run, a size) is refused with the
// reason before it can give wrong pixels or a large allocation; nothing is printed.
#include "bitmap_files.h"

#include "engine/platform/image_decoder.h"
#include "engine/platform/vfs.h"
#include "engine/render/texture.h"
#include "support/image_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using image_test::BmpFile;
using image_test::le16;
using image_test::le32;
using image_test::TgaFile;

namespace {

// The test picture, 4 x 2: red, green, blue, white over black, yellow, cyan, magenta.
// Letters name its colours, as 0x00RRGGBB.
const std::map<char, uint32_t> kColours = {
    {'r', 0xFF0000}, {'g', 0x00FF00}, {'b', 0x0000FF}, {'w', 0xFFFFFF},
    {'K', 0x000000}, {'y', 0xFFFF00}, {'c', 0x00FFFF}, {'m', 0xFF00FF},
};
// Pixel (x, y) is letter y * 4 + x, with y counted from the top: the yellow one at (1, 1) is
// letter 5.
const char* const kPicture = "rgbwKycm";
// Its palette: the index of each colour of the picture, top row first, is 1 2 3 4, 0 5 6 7.
const std::vector<uint32_t> kPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFFFF00, 0x00FFFF, 0xFF00FF};

// Pixel words (alpha 0xFF) of a picture named by letters, top row first.
std::vector<uint32_t> words(const std::string& letters)
{
    // Words read 0xAARRGGBB, so 'r' becomes 0xFFFF0000. A letter that is not in kColours makes
    // at() throw.
    std::vector<uint32_t> out;
    for (char c : letters)
        out.push_back(0xFF000000u | kColours.at(c));
    return out;
}

// Bytes of the picture in one layout: each colour through a function, rows bottom
// first (or top first), each padded to four bytes.
std::string rows(const std::function<std::string(uint32_t rgb)>& pixel, bool topFirst = false, int width = 4,
                 const char* picture = kPicture)
{
    std::string out;
    for (int r = 0; r < 2; r++) {
        // With the bottom row first, r = 0 takes y = 1, the lower row of the picture.
        const int y = topFirst ? r : 1 - r;
        std::string row;
        for (int x = 0; x < width; x++)
            row += pixel(kColours.at(picture[y * width + x]));
        // Rounds the row up to a multiple of four bytes: 5 bytes would become 8, while the 12 of
        // four 24-bit pixels stay 12.
        row.resize((row.size() + 3) / 4 * 4, '\0');
        out += row;
    }
    return out;
}

std::string bgr(uint32_t c)
{
    // The braces build a string of exactly three characters, zeros included: red gives 00 00 FF. A
    // C string would end at the first zero.
    return std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8 & 0xFF), static_cast<char>(c >> 16)};
}

// 16-bit words of the picture's colours in a layout of red, green and blue bits.
std::string packed16(uint32_t c, int redBits, int greenBits)
{
    // Keeps the top bits of each 8-bit channel. Blue has five bits at the bottom, green sits above
    // it and red above green. Full green is 31 << 5 = 0x03E0 in 5-5-5 and 63 << 5 = 0x07E0 in
    // 5-6-5; full red is 0x7C00 and 0xF800.
    const auto scale = [](uint32_t v, int bits) { return (v & 0xFF) >> (8 - bits); };
    const unsigned word = scale(c >> 16, redBits) << (greenBits + 5) | scale(c >> 8, greenBits) << 5 | scale(c, 5);
    return le16(word);
}

// What one decoding left behind. The sizes and the allocation count are set only when the decoder
// asks for its buffer, so zero allocations shows a refusal that came before that.
struct Decoded {
    bool ok = false;
    std::string why;
    int width = 0, height = 0;
    int allocations = 0;
    std::vector<uint32_t> pixels;
};

// Decodes from memory into a buffer handed out by the callback, and turns the result into words
// that compare directly with those of words().
Decoded decode(const std::string& bytes)
{
    Decoded d;
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());      // exactly the file: nothing beyond it
    d.ok = decodeImage(copy.data(), copy.size(), 8192, [&](int w, int h) {
        d.allocations++;
        d.width = w;
        d.height = h;
        // Filled with 0xAB rather than zero, so a pixel the decoder never writes shows up as a
        // wrong colour instead of passing for transparent black.
        buffer.assign(static_cast<size_t>(w) * h * 4, 0xAB);
        return buffer.data();
    }, d.why);
    // The decoder writes blue, green, red, alpha; put together lowest byte first they give
    // 0xAARRGGBB. After a refusal the list stays empty, whatever the buffer holds.
    for (size_t i = 0; d.ok && i + 3 < buffer.size(); i += 4)
        d.pixels.push_back(uint32_t(buffer[i]) | uint32_t(buffer[i + 1]) << 8 | uint32_t(buffer[i + 2]) << 16 |
                           uint32_t(buffer[i + 3]) << 24);
    return d;
}

// Runs f with stderr going to a file, and answers what was written there.
std::string stderrOf(const std::function<void()>& f)
{
    // Text still buffered from before must go to the real stderr, or it would be counted as
    // printed by f.
    std::fflush(stderr);
    char path[] = "/tmp/kelvane-stderr-XXXXXX";
    const int file = mkstemp(path);
    // The swap is made on the descriptor, not on the stream, so output from libraries such as
    // libpng is caught too. The copy in saved is what brings the real stderr back.
    const int saved = dup(2);
    dup2(file, 2);
    f();
    // Flushed before the descriptor is put back, or buffered text would miss the file and f would
    // seem silent.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(file);
    const std::string text = testing_support::readFile(path);
    std::remove(path);
    return text;
}

// A file that must decode, with the pixels expected of it, top row first however the file stores
// them.
struct GoodCase {
    const char* what;
    std::string bytes;
    std::vector<uint32_t> pixels;
};

// A failed ASSERT leaves only this function, so the caller's loop goes on to the remaining cases.
void expectDecodes(const GoodCase& c)
{
    SCOPED_TRACE(c.what);
    const Decoded d = decode(c.bytes);
    ASSERT_TRUE(d.ok) << d.why;
    EXPECT_EQ(d.width * d.height, static_cast<int>(c.pixels.size()));
    // Equal lengths are a condition for the loop below, which indexes both lists with one counter.
    ASSERT_EQ(d.pixels.size(), c.pixels.size());
    for (size_t i = 0; i < c.pixels.size(); i++)
        EXPECT_EQ(d.pixels[i], c.pixels[i]) << std::hex << "pixel " << i;
}

struct BadCase {
    const char* what;
    std::string bytes;
    const char* reason;     // part of why
};

// Checks three things at once: the decoding fails, its reason contains the expected words, and
// nothing reaches stderr. The decoding has to run inside stderrOf for the last of these to mean
// anything.
void expectRefused(const BadCase& c)
{
    SCOPED_TRACE(c.what);
    Decoded d;
    const std::string printed = stderrOf([&] { d = decode(c.bytes); });
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.why.find(c.reason), std::string::npos) << d.why;
    EXPECT_EQ(printed, "");
}

// Sets the shared palette at every depth, so tests that use this for 16, 24 or 32 bits clear it
// afterwards.
BmpFile indexed(int bits, std::string pixels)
{
    BmpFile f;
    f.bits = bits;
    f.palette = kPalette;
    f.pixels = std::move(pixels);
    return f;
}

BmpFile runLength(int bits, std::string data)
{
    BmpFile f = indexed(bits, std::move(data));
    // BMP numbers its compressions 1 for RLE8 and 2 for RLE4, so the depth settles which one
    // applies.
    f.compression = bits == 8 ? 1 : 2;
    return f;
}

}  // namespace

TEST(BmpDecoding, EveryKindGivesItsOwnPixels)
{
    // One bit a pixel, highest bit first, bottom row first, each row padded to four bytes: 0x50
    // starts 0101 and gives KwKw below, 0xA0 starts 1010 and gives wKwK above. The explicit length
    // keeps the zero bytes in the string.
    BmpFile oneBit = indexed(1, std::string("\x50\0\0\0\xA0\0\0\0", 8));
    oneBit.palette = {0x000000, 0xFFFFFF};
    BmpFile fiveFiveFive = indexed(16, rows([](uint32_t c) { return packed16(c, 5, 5); }));
    fiveFiveFive.palette.clear();
    BmpFile fiveSixFive = fiveFiveFive;
    fiveSixFive.pixels = rows([](uint32_t c) { return packed16(c, 5, 6); });
    // Compression 3 means that the masks say where each colour lies; here green has six bits,
    // 0x07E0.
    fiveSixFive.compression = 3;
    fiveSixFive.masks = {0xF800, 0x07E0, 0x001F};
    BmpFile topFirst = indexed(24, rows(bgr, true));
    topFirst.palette.clear();
    // In a BMP a negative height means that the rows are stored top first.
    topFirst.height = -2;
    // 32 bits with bit fields for alpha in a version 4 header: the red pixel half transparent.
    BmpFile alpha = indexed(32, rows([](uint32_t c) { return le32((c == 0xFF0000 ? 0x80000000u : 0xFF000000u) | c); }));
    alpha.palette.clear();
    alpha.headerSize = 108;
    alpha.compression = 3;
    alpha.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    std::vector<uint32_t> alphaPixels = words(kPicture);
    // Only the alpha changes: the red stays at FF, so the decoder must not scale colours by alpha.
    alphaPixels[0] = 0x80FF0000;
    // The fourth byte of every pixel is zero. Taken as alpha it would make the whole picture
    // invisible, so the expected words are opaque.
    BmpFile noAlpha = indexed(32, rows([](uint32_t c) { return le32(c); }));
    noAlpha.palette.clear();
    BmpFile os2 = indexed(8, std::string("\x00\x05\x06\x07\x01\x02\x03\x04", 8));
    // The 12-byte OS/2 header goes with palette entries of three bytes instead of four.
    os2.headerSize = 12;
    // Skipped pixels take the palette's first colour: a run of black, a jump to the
    // top row's third pixel, two blue, the end.
    const std::string jump("\x01\x00\x00\x02\x01\x01\x02\x03\x00\x01", 10);
    // In the run-length data a nonzero count repeats the next byte, and zero opens an escape: 0
    // ends a row, 1 the image, 2 jumps, and 3 or more is a literal of that many pixels. A literal
    // is padded to an even length, hence the zero after 05 06 07. In the jump case one black pixel
    // leads to x = 1; moving by (1, 1) gives x = 2 in the top row, where two blue pixels follow.
    // An RLE4 run alternates two indices, so 02 12 gives 1 and 2.
    const GoodCase cases[] = {
        {"1 bit", oneBit.bytes(), words("wKwKKwKw")},
        {"4 bits", indexed(4, std::string("\x05\x67\0\0\x12\x34\0\0", 8)).bytes(), words(kPicture)},
        {"8 bits", indexed(8, std::string("\x00\x05\x06\x07\x01\x02\x03\x04", 8)).bytes(), words(kPicture)},
        {"8 bits, OS/2 header and palette", os2.bytes(), words(kPicture)},
        {"RLE8: a run, a literal, ends of row and image",
         runLength(8, std::string("\x01\x00\x00\x03\x05\x06\x07\x00\x00\x00\x00\x04\x01\x02\x03\x04\x00\x01", 18)).bytes(),
         words(kPicture)},
        {"RLE8 with a jump", runLength(8, jump).bytes(), words("KKbbKKKK")},
        {"RLE4: literals and a run", runLength(4, std::string("\x00\x04\x05\x67\x00\x00\x02\x12\x02\x34\x00\x01", 12)).bytes(),
         words(kPicture)},
        {"16 bits, 5-5-5", fiveFiveFive.bytes(), words(kPicture)},
        {"16 bits, 5-6-5 bit fields", fiveSixFive.bytes(), words(kPicture)},
        {"24 bits, rows top first", topFirst.bytes(), words(kPicture)},
        {"32 bits, alpha bit field", alpha.bytes(), alphaPixels},
        {"32 bits, alpha zero throughout: opaque", noAlpha.bytes(), words(kPicture)},
    };
    for (const GoodCase& c : cases)
        expectDecodes(c);
}

TEST(BmpDecoding, FilesThatLieAreRefusedWithTheReason)
{
    // A good set of indices, bottom row first. Most files below take it whole, so that the one
    // field changed afterwards is the reason for the refusal.
    const std::string eight("\x00\x05\x06\x07\x01\x02\x03\x04", 8);
    BmpFile zeroOffset = indexed(8, eight);
    zeroOffset.pixelOffset = 0;
    BmpFile offsetInHeader = indexed(8, eight);
    offsetInHeader.pixelOffset = 30;
    BmpFile offsetPastEnd = indexed(8, eight);
    offsetPastEnd.pixelOffset = 5000;
    BmpFile noPalette = indexed(8, eight);
    noPalette.palette.clear();
    BmpFile noPaletteDeclared = noPalette;
    // Declaring 256 colours puts none into the file, so the reason must be the same as without the
    // declaration.
    noPaletteDeclared.declaredColours = 256;
    BmpFile shortPalette = indexed(8, eight);
    // Leaves the indices 0 to 4. The bottom row comes first and reads 0, 5, so 5 is the index the
    // reason names.
    shortPalette.palette.resize(5);
    // The first row is whole and the second has two of its four bytes.
    BmpFile cut = indexed(8, eight.substr(0, 6));
    BmpFile topFirstRuns = runLength(8, std::string("\x00\x01", 2));
    topFirstRuns.height = -2;
    BmpFile scattered = indexed(16, std::string(16, '\0'));
    scattered.palette.clear();
    scattered.compression = 3;
    // The red mask 0xF0F0 has a gap between its two groups of bits. The sixteen bytes of pixels
    // are all there (4 x 2 pixels of two bytes), so the masks alone are at issue.
    scattered.masks = {0xF0F0, 0x0F00, 0x000F};
    BmpFile jpeg = indexed(24, std::string(24, '\0'));
    jpeg.compression = 4;
    // The picture is 4 x 2, which sets the limits here. A run of 5 is too long by itself, and 3 +
    // 2 is too long together, though each part would fit. Two row ends use up both rows, so the
    // run after them has no row left. The jumps go 5 to the right or 3 rows on. Index 9 lies
    // beyond the eight colours of kPalette.
    const BadCase cases[] = {
        {"zero pixel offset", zeroOffset.bytes(), "the BMP gives no pixel data offset (0)"},
        {"pixel offset inside the headers", offsetInHeader.bytes(), "pixel data offset (30) lies inside its headers"},
        {"pixel offset past the end", offsetPastEnd.bytes(), "pixel data offset (5000) lies past the end of the file"},
        {"8 bits without a palette", noPalette.bytes(), "an indexed BMP (8 bits a pixel) without a palette"},
        {"256 colours declared, none there", noPaletteDeclared.bytes(), "an indexed BMP (8 bits a pixel) without a palette"},
        {"an index past the palette there is", shortPalette.bytes(), "colour index 5 past its palette of 5 colours"},
        {"rows cut short", cut.bytes(), "the BMP ends before its pixels do"},
        {"RLE8 run past its row", runLength(8, std::string("\x05\x01\x00\x01", 4)).bytes(), "run past the end of its row"},
        {"RLE8 run wrapping into the next row", runLength(8, std::string("\x03\x01\x02\x01\x00\x01", 6)).bytes(),
         "run past the end of its row"},
        {"RLE8 literal past its row", runLength(8, std::string("\x00\x05\x01\x01\x01\x01\x01\x00", 8)).bytes(),
         "run past the end of its row"},
        {"RLE8 run past the image", runLength(8, std::string("\x00\x00\x00\x00\x01\x01", 6)).bytes(), "run past the image"},
        {"RLE8 jump past the image", runLength(8, std::string("\x00\x02\x05\x00\x00\x01", 6)).bytes(), "jump past the image"},
        {"RLE8 jump below the image", runLength(8, std::string("\x00\x02\x00\x03\x00\x01", 6)).bytes(), "jump past the image"},
        {"RLE4 run past its row", runLength(4, std::string("\x05\x12\x00\x01", 4)).bytes(), "run past the end of its row"},
        {"RLE index past the palette", runLength(8, std::string("\x01\x09\x00\x01", 4)).bytes(), "colour index 9 past its palette"},
        {"RLE data ending before the image", runLength(8, std::string("\x04\x01\x00\x00", 4)).bytes(),
         "run-length data end before its image does"},
        {"RLE stored top first", topFirstRuns.bytes(), "a run-length BMP stored top row first"},
        {"bit fields in pieces", scattered.bytes(), "not one run of bits each"},
        {"JPEG compression", jpeg.bytes(), "unsupported BMP compression (4)"},
    };
    for (const BadCase& c : cases)
        expectRefused(c);
}

namespace {

// Type and depth stay as TgaFile sets them; tests for grey, 16-bit, 32-bit or run-length files
// change them afterwards.
TgaFile trueColour(std::string pixels, unsigned descriptor = 0)
{
    TgaFile f;
    f.pixels = std::move(pixels);
    f.descriptor = descriptor;
    return f;
}

// The argument first is the index that the map's first entry answers to: with 16, the eight
// colours have the indices 16 to 23, and a pixel of 16 is black.
TgaFile mapped(std::string indices, unsigned first = 0)
{
    TgaFile f;
    f.type = 1;
    f.depth = 8;
    f.map = kPalette;
    f.mapFirst = first;
    f.pixels = std::move(indices);
    return f;
}

// TGA rows are not padded.
std::string tgaRows(const std::function<std::string(uint32_t)>& pixel, bool topFirst, bool rightToLeft = false)
{
    // Right to left reverses each row in the file only: the top row is stored as white, blue,
    // green, red and must still decode as rgbw.
    std::string out;
    for (int r = 0; r < 2; r++) {
        const int y = topFirst ? r : 1 - r;
        for (int i = 0; i < 4; i++)
            out += pixel(kColours.at(kPicture[y * 4 + (rightToLeft ? 3 - i : i)]));
    }
    return out;
}

}  // namespace

TEST(TgaDecoding, EveryKindGivesItsOwnPixels)
{
    const std::string indices("\x00\x05\x06\x07\x01\x02\x03\x04", 8);
    // Each index moves up by 16, to match a map that starts there; the decoded picture must not
    // change.
    std::string shifted = indices;
    for (char& c : shifted)
        c = static_cast<char>(c + 16);
    // Uses the green byte as the grey value, so yellow gives 0xFF and red gives 0.
    TgaFile grey = trueColour(tgaRows([](uint32_t c) { return std::string(1, static_cast<char>(c >> 8)); }, false));
    grey.type = 3;
    grey.depth = 8;
    TgaFile greyAlpha = grey;
    greyAlpha.depth = 16;
    greyAlpha.pixels = tgaRows([](uint32_t c) { return std::string{static_cast<char>(c >> 8), '\x40'}; }, false);
    // 16 bits with one alpha bit: the black pixel (bottom left) transparent.
    TgaFile oneBitAlpha = trueColour(tgaRows([](uint32_t c) {
        // Takes the top five bits of each channel and sets bit 15 for every colour but black: red
        // becomes 0x8000 | 31 << 10 = 0xFC00.
        return le16((c ? 0x8000u : 0u) | ((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31));
    }, false), 1);
    oneBitAlpha.depth = 16;
    std::vector<uint32_t> oneBitPixels = words(kPicture);
    oneBitPixels[4] = 0x00000000;
    // The descriptor says that there are no alpha bits and the fourth byte is zero throughout, so
    // the picture must come out opaque.
    TgaFile noAlpha = trueColour(tgaRows([](uint32_t c) { return bgr(c) + '\0'; }, false));
    noAlpha.depth = 32;
    // The high bit of a packet byte marks a run and the other seven hold the count less one: 0x83
    // is four pixels of index 0, 0x81 two of index 1, and 0x01 two literal pixels. Rows come
    // bottom first, so the black one is the lower.
    TgaFile runs = mapped(std::string("\x83\x00\x81\x01\x01\x03\x04", 7));     // black x4 / red, red, blue, white
    runs.type = 9;
    std::vector<uint32_t> greyPixels, greyAlphaPixels;
    for (char c : std::string(kPicture)) {
        // The expected grey comes from the same green byte that the files store, repeated in all
        // three channels.
        const uint32_t g = (kColours.at(c) >> 8) & 0xFF;
        greyPixels.push_back(0xFF000000u | g << 16 | g << 8 | g);
        greyAlphaPixels.push_back(0x40000000u | g << 16 | g << 8 | g);
    }
    // In the descriptor 0x30, bit 5 stands for top row first and bit 4 for right to left, so both
    // flips are tested together.
    const GoodCase cases[] = {
        {"24 bits, rows bottom first", trueColour(tgaRows(bgr, false)).bytes(), words(kPicture)},
        {"24 bits, top first, right to left", trueColour(tgaRows(bgr, true, true), 0x30).bytes(), words(kPicture)},
        {"colour map", mapped(indices).bytes(), words(kPicture)},
        {"colour map whose first entry is 16", mapped(shifted, 16).bytes(), words(kPicture)},
        {"run-length colour map", runs.bytes(), words("rrbwKKKK")},
        {"grey", grey.bytes(), greyPixels},
        {"grey with alpha", greyAlpha.bytes(), greyAlphaPixels},
        {"16 bits with an alpha bit", oneBitAlpha.bytes(), oneBitPixels},
        {"32 bits without alpha bits, alpha zero throughout: opaque", noAlpha.bytes(), words(kPicture)},
    };
    for (const GoodCase& c : cases)
        expectDecodes(c);
}

TEST(TgaDecoding, FilesThatLieAreRefusedWithTheReason)
{
    const std::string raw = tgaRows(bgr, false);
    // The packets add up to 6 + 2 = 8 pixels, just what the image holds, so a check of the total
    // alone would let this file through.
    TgaFile pastRow = trueColour("\x85" + bgr(0xFF0000) + "\x81" + bgr(0));       // 6 pixels in a row of 4
    pastRow.type = 10;
    TgaFile intoNextRow = trueColour("\x82" + bgr(0xFF0000) + "\x81" + bgr(0) + "\x83" + bgr(0));   // 3 + 2 + 4
    intoNextRow.type = 10;
    // The first packet fills the bottom row; the second announces four more pixels and the file
    // ends before their colour.
    TgaFile runsCut = trueColour("\x83" + bgr(0) + "\x83");
    runsCut.type = 10;
    const std::string mapBytes = mapped(std::string(8, '\0')).bytes();
    // The last case keeps the 18 bytes of the TGA header and 10 of the map, too few for its eight
    // colours. The raw data lack a single byte, the smallest cut there is.
    const BadCase cases[] = {
        {"run-length packet past its row", pastRow.bytes(), "a TGA run-length packet past the end of its row"},
        {"run-length packet into the next row", intoNextRow.bytes(), "a TGA run-length packet past the end of its row"},
        {"run-length data cut", runsCut.bytes(), "the TGA ends before its pixels do"},
        {"raw data cut", trueColour(raw.substr(0, raw.size() - 1)).bytes(), "the TGA ends before its pixels do"},
        {"an index past the map", mapped(std::string("\x00\x01\x02\x03\x04\x05\x06\x08", 8)).bytes(),
         "TGA colour index 8 outside its colour map (entries 0 to 7)"},
        {"an index below the map's first entry", mapped(std::string(8, '\x03'), 16).bytes(),
         "TGA colour index 3 outside its colour map (entries 16 to 23)"},
        {"cut inside the colour map", mapBytes.substr(0, 18 + 10), "the TGA ends inside its colour map"},
    };
    for (const BadCase& c : cases)
        expectRefused(c);
}

// The sizes a header claims are checked against what its file could hold before
// anything is allocated.
TEST(ImageDecoding, HeadersClaimingMoreThanTheirFileHoldsAllocateNothing)
{
    std::string png = testing_support::encodePng(16, 16, [](int, int) { return testing_support::Rgba{1, 2, 3, 255}; });
    // The width starts at byte 16, after the signature (8 bytes), the chunk length (4) and the
    // chunk type (4). PNG numbers are big-endian, so 00 00 20 00 is 8192. The rest of the file
    // still holds only 16 x 16 pixels.
    png.replace(16, 8, std::string("\x00\x00\x20\x00\x00\x00\x20\x00", 8));    // IHDR: 8192 x 8192
    BmpFile bmp = indexed(24, std::string(24, '\0'));
    bmp.palette.clear();
    // At three bytes a pixel this size needs 201326592 bytes, and the file brings 24.
    bmp.width = 8192;
    bmp.height = 8192;
    TgaFile tga = trueColour(std::string(300, '\0'));
    tga.width = tga.height = 8192;
    // Runs may be much smaller than their picture, so the raw size is no measure here. But a
    // packet covers at most 128 pixels, and 8192 x 8192 would take 524288 of them; 300 bytes
    // cannot hold that many.
    TgaFile tgaRuns = tga;
    tgaRuns.type = 10;
    const BadCase cases[] = {
        {"PNG of 8192 x 8192 in a few bytes", png, "broken PNG header: it claims 8192x8192 pixels, more than a file of"},
        {"BMP of 8192 x 8192 in a few bytes", bmp.bytes(), "the BMP ends before its pixels do"},
        {"TGA of 8192 x 8192 in a few bytes", tga.bytes(), "the TGA ends before its pixels do"},
        {"run-length TGA of 8192 x 8192 in a few bytes", tgaRuns.bytes(), "the TGA ends before its pixels do"},
    };
    for (const BadCase& c : cases) {
        expectRefused(c);
        // Decodes once more, because expectRefused keeps its result to itself. The count is of
        // calls to the callback, so it must be zero whatever size was claimed.
        EXPECT_EQ(decode(c.bytes).allocations, 0) << c.what;
    }
}

// libpng's warnings and errors become the result: a damaged chunk that does not
// matter is passed over in silence, a broken file fails with libpng's words.
TEST(ImageDecoding, PngProblemsAreReportedNotPrinted)
{
    const std::string png = testing_support::encodePng(4, 2, [](int x, int y) {
        const uint32_t c = kColours.at(kPicture[y * 4 + x]);
        // The encoder takes red first, while the decoder gives blue first; decode() puts the bytes
        // back into the order of words().
        return testing_support::Rgba{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                     static_cast<uint8_t>(c), 255};
    });
    // A text chunk with a wrong checksum, after the header chunk (8 + 25 bytes).
    std::string badText = png;
    // Sixteen bytes: the length 4, the type tEXt, the data "ab", zero, "c", and four bytes of
    // checksum. The small first letter of the type marks a chunk that a decoder may do without, so
    // the picture must still decode whole.
    badText.insert(33, std::string("\x00\x00\x00\x04tEXtab\0c\xDE\xAD\xBE\xEF", 16));
    Decoded d;
    EXPECT_EQ(stderrOf([&] { d = decode(badText); }), "");
    EXPECT_TRUE(d.ok) << d.why;
    EXPECT_EQ(d.pixels, words(kPicture));
    // The closing chunk takes 12 bytes, so cutting 20 reaches into the data chunk before it.
    expectRefused({"PNG cut in its data", png.substr(0, png.size() - 20), "cannot decode the PNG: "});
}

// The texture names the file it was loading; its reason says what was wrong.
TEST(ImageDecoding, ATextureThatDoesNotDecodeKeepsItsPathAndTheReason)
{
    testing_support::ScratchDir scratch;
    // The file system is set up once for the whole process, so the shutdown at the end has to
    // match this call.
    ASSERT_TRUE(vfs_init(scratch.path().c_str(), VFS_PLAIN));
    BmpFile noPalette = indexed(8, std::string(8, '\0'));
    noPalette.palette.clear();
    scratch.write("maps/wall.bmp", noPalette.bytes());
    Texture texture;
    // The path is given with a backslash for a file written as maps/wall.bmp. It must be found all
    // the same, and fileName() must keep the spelling it was given.
    EXPECT_FALSE(texture.load("maps\\wall.bmp"));
    EXPECT_STREQ(texture.fileName(), "maps\\wall.bmp");
    EXPECT_STREQ(texture.loadError(), "an indexed BMP (8 bits a pixel) without a palette");
    // The load failed although the file was there; this is what tells a picture that does not
    // decode from one that is missing.
    EXPECT_TRUE(texture.loadFoundFile());
    vfs_shutdown();
}
