// Damaged JPEG textures: a file that ends early loads full size and says which part
// is grey; damaged image data fails the load with libjpeg's reason; a header may not
// claim more pixels than its file can hold, nor a file carry endless scans; warnings
// that leave the pixels right are said and the texture loads.
#include "jpeg_files.h"

#include "engine/platform/vfs.h"
#include "engine/render/texture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using image_test::encodeJpeg;
using image_test::JpegShape;
using image_test::jpegScans;
using image_test::jpegSegments;
using image_test::Rgb;

namespace {

struct Reported {
    std::string path, warning;
};
std::vector<Reported> gReported;

void collect(const char* path, const char* warning)
{
    gReported.push_back({path, warning});
}

class JpegFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vfs_init(scratch_.path().c_str(), VFS_PLAIN));
        gReported.clear();
        Texture::setWarningHandler(collect);
    }
    void TearDown() override
    {
        Texture::setWarningHandler(nullptr);
        vfs_shutdown();
    }
    // Loads bytes as a texture file; the texture says how it went.
    bool load(Texture& texture, const std::string& bytes, const char* name = "tex.jpg")
    {
        scratch_.write(name, bytes);
        return texture.load(name);
    }

    testing_support::ScratchDir scratch_;
};

const Rgb kBrick{200, 60, 40};

Rgb brick(int, int) { return kBrick; }

// Detail in every block, for scans that carry data.
Rgb grain(int x, int y)
{
    return Rgb{static_cast<uint8_t>(x * 37 % 251), static_cast<uint8_t>(y * 53 % 241), static_cast<uint8_t>((x ^ y) * 9)};
}

int channel(uint32_t word, int shift) { return static_cast<int>(word >> shift & 0xFF); }

bool near(uint32_t word, Rgb c, int tolerance = 12)
{
    return std::abs(channel(word, 16) - c.r) <= tolerance && std::abs(channel(word, 8) - c.g) <= tolerance &&
           std::abs(channel(word, 0) - c.b) <= tolerance && word >> 24 == 255;
}

// The first row named by "rows R to ... are missing", or -1.
int firstMissingRow(const std::string& warning)
{
    const size_t at = warning.find("rows ");
    return at == std::string::npos ? -1 : std::atoi(warning.c_str() + at + 5);
}

}  // namespace

// The rows the file still holds keep their colours, the warning says from which row
// on the decoder made the picture up, and the handler hears it with the path.
TEST_F(JpegFaults, AJpegThatEndsEarlyLoadsFullSizeAndSaysWhichRowsAreMissing)
{
    const std::string whole = encodeJpeg(48, 128, brick);
    const image_test::JpegSegment scan = jpegScans(whole).at(0);
    for (const double kept : {0.1, 0.5, 0.9}) {
        SCOPED_TRACE(kept);
        gReported.clear();
        const size_t cut = scan.offset + 12 + static_cast<size_t>(static_cast<double>(scan.size - 12) * kept);
        Texture texture;
        ASSERT_TRUE(load(texture, whole.substr(0, cut))) << texture.loadError();
        ASSERT_EQ(texture.width(), 48);
        ASSERT_EQ(texture.height(), 128);
        const std::string warning = texture.loadWarning();
        const int missing = firstMissingRow(warning);
        EXPECT_NE(warning.find("the JPEG ends early"), std::string::npos) << warning;
        EXPECT_NE(warning.find("to 127 of 128 are missing"), std::string::npos) << warning;
        // The image is one colour, so its data run evenly through the file.
        EXPECT_GE(missing, static_cast<int>(128 * kept) - 24) << warning;
        EXPECT_LE(missing, static_cast<int>(128 * kept) + 1) << warning;
        for (int y = 0; y < missing; y++)
            EXPECT_TRUE(near(texture.pixel(47, y), kBrick)) << "row " << y << " is in the file";
        ASSERT_EQ(gReported.size(), 1u);
        EXPECT_EQ(gReported[0].path, "tex.jpg");
        EXPECT_EQ(gReported[0].warning, warning);
    }
}

TEST_F(JpegFaults, OnlyTheMissingEndMarkerLeavesAWholePicture)
{
    JpegShape progressive;
    progressive.progressive = true;
    JpegShape grey;
    grey.components = 1;
    for (const JpegShape& shape : {JpegShape(), progressive, grey}) {
        SCOPED_TRACE(shape.progressive ? "progressive" : shape.components == 1 ? "grey" : "sequential");
        const std::string whole = encodeJpeg(40, 40, brick, shape);
        Texture texture;
        ASSERT_TRUE(load(texture, whole.substr(0, whole.size() - 2))) << texture.loadError();
        EXPECT_STREQ(texture.loadWarning(), "");
        EXPECT_TRUE(gReported.empty());
        EXPECT_TRUE(near(texture.pixel(39, 39), shape.components == 1 ? Rgb{kBrick.r, kBrick.r, kBrick.r} : kBrick, 40));
    }
}

// A progressive file has its later scans missing when it ends early, be it inside a
// scan or between two; a sequential one in separate scans per component loses colours.
TEST_F(JpegFaults, AProgressiveJpegWithoutItsLastScansSaysSo)
{
    JpegShape progressive;
    progressive.progressive = true;
    const std::string whole = encodeJpeg(64, 64, grain, progressive);
    const std::vector<image_test::JpegSegment> scans = jpegScans(whole);
    ASSERT_GE(scans.size(), 4u);
    ASSERT_GT(scans[1].size, 40u) << "a scan with data to cut";
    const size_t cuts[] = {scans[1].offset + scans[1].size / 2, scans[2].offset, scans.back().offset};
    for (const size_t cut : cuts) {
        SCOPED_TRACE(cut);
        Texture texture;
        ASSERT_TRUE(load(texture, whole.substr(0, cut))) << texture.loadError();
        EXPECT_EQ(texture.width(), 64);
        EXPECT_NE(std::string(texture.loadWarning()).find("scans are missing"), std::string::npos)
            << texture.loadWarning();
    }
}

// Damaged image data would come out as wrong pixels: the load fails with the reason.
TEST_F(JpegFaults, DamagedImageDataFailsTheLoadWithTheReason)
{
    const std::string whole = encodeJpeg(64, 64, brick);
    const image_test::JpegSegment scan = jpegScans(whole).at(0);
    const size_t middle = scan.offset + scan.size / 2;
    // All-ones bits are no Huffman code; stuffed FF bytes give them.
    std::string badCode = whole;
    for (size_t i = middle; i < middle + 16; i += 2)
        badCode.replace(i, 2, "\xFF\x00", 2);
    // Half a scan, then the end-of-image marker: a segment cut short inside the file.
    const std::string cutThenEnded = whole.substr(0, middle) + "\xFF\xD9";
    // With restart markers, one taken out.
    JpegShape restarts;
    restarts.restartRows = 1;
    std::string lostRestart = encodeJpeg(64, 64, brick, restarts);
    const size_t rst = lostRestart.find("\xFF\xD2");
    ASSERT_NE(rst, std::string::npos);
    lostRestart.erase(rst, 2);
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"bad Huffman code", badCode, "Corrupt JPEG data"},
        {"a scan cut short before the end marker", cutThenEnded, "premature end of data segment"},
        {"a restart marker lost", lostRestart, "Corrupt JPEG data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Texture texture;
        EXPECT_FALSE(load(texture, c.bytes));
        EXPECT_FALSE(texture.hasImage());
        EXPECT_TRUE(texture.loadFoundFile());
        EXPECT_NE(std::string(texture.loadError()).find(c.reason), std::string::npos) << texture.loadError();
        EXPECT_STREQ(texture.loadWarning(), "");
    }
    EXPECT_TRUE(gReported.empty());
    Texture texture;
    EXPECT_TRUE(load(texture, encodeJpeg(64, 64, brick, restarts))) << "restarts as written decode";
}

// A warning that leaves the pixels right is said, and the texture loads.
TEST_F(JpegFaults, AWarningThatLeavesThePixelsRightIsSaid)
{
    std::string padded = encodeJpeg(32, 32, brick);
    padded.insert(jpegSegments(padded).at(2).offset, "pad");      // before the first table
    Texture texture;
    ASSERT_TRUE(load(texture, padded)) << texture.loadError();
    EXPECT_TRUE(near(texture.pixel(31, 31), kBrick));
    EXPECT_NE(std::string(texture.loadWarning()).find("the picture is whole"), std::string::npos)
        << texture.loadWarning();
    EXPECT_NE(std::string(texture.loadWarning()).find("3 extraneous bytes"), std::string::npos)
        << texture.loadWarning();
    EXPECT_EQ(gReported.size(), 1u);
}

// The frame header's size is checked against the file before any pixel is allocated.
TEST_F(JpegFaults, AHeaderMayNotClaimMorePixelsThanItsFileCanHold)
{
    const std::string small = encodeJpeg(16, 16, brick);
    const size_t frame = small.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    const auto claiming = [&](int width, int height) {
        std::string bytes = small;
        bytes[frame + 5] = static_cast<char>(height >> 8);
        bytes[frame + 6] = static_cast<char>(height & 0xFF);
        bytes[frame + 7] = static_cast<char>(width >> 8);
        bytes[frame + 8] = static_cast<char>(width & 0xFF);
        return bytes;
    };
    const std::string size = std::to_string(small.size());
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"8192 x 8192 in a small file", claiming(8192, 8192),
         "claims 8192x8192 pixels, more than a file of "},
        {"8192 x 129 in a small file", claiming(8192, 129), "claims 8192x129 pixels"},
        {"wider than any texture", claiming(8193, 16), "image too large (the JPEG header claims 8193x16 pixels)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Texture texture;
        EXPECT_FALSE(load(texture, c.bytes));
        EXPECT_NE(std::string(texture.loadError()).find(c.reason), std::string::npos) << texture.loadError();
    }
    // A claim a file could hold: the data of 16 x 16 pixels end with the end marker,
    // long before those of 1024 x 1024 would, and without the marker, the file ends early.
    Texture texture;
    EXPECT_FALSE(load(texture, claiming(1024, 1024)));
    EXPECT_STREQ(texture.loadError(), "Corrupt JPEG data: premature end of data segment");
    const std::string cut = claiming(1024, 1024).substr(0, small.size() - 2);
    ASSERT_TRUE(load(texture, cut)) << texture.loadError();
    EXPECT_EQ(texture.width(), 1024);
    EXPECT_EQ(firstMissingRow(texture.loadWarning()), 0) << texture.loadWarning();
}

// Every scan walks the whole image: a file of hundreds is refused, not decoded for minutes.
TEST_F(JpegFaults, EndlessScansAreRefused)
{
    JpegShape twoScans;
    twoScans.twoScans = true;
    twoScans.components = 1;
    const std::string whole = encodeJpeg(64, 64, brick, twoScans);
    const std::vector<image_test::JpegSegment> scans = jpegScans(whole);
    ASSERT_EQ(scans.size(), 2u);
    const std::string ac = whole.substr(scans[1].offset, scans[1].size);
    const auto repeated = [&](int times) {
        std::string bytes = whole.substr(0, scans[1].offset);
        for (int i = 0; i < times; i++)
            bytes += ac;
        return bytes + "\xFF\xD9";
    };
    Texture texture;
    ASSERT_TRUE(load(texture, repeated(200))) << texture.loadError();     // a full-precision scan again is no fault
    EXPECT_STREQ(texture.loadWarning(), "");
    EXPECT_FALSE(load(texture, repeated(300)));
    EXPECT_STREQ(texture.loadError(), "more than 256 scans");
}
