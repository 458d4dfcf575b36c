// The compiled files the scene writes, pinned: the production's scene, the real
// modeller exports and our own fixtures, loaded with the engine's options and with the
// viewer's (stand-ins for bitmaps, UV transforms, sampled camera tracks), must save to
// the very bytes recorded here (a hash and a size per file), or be refused with the
// recorded reason; and a compiled file of ours loads back to a scene that saves the
// same bytes again.
//
// Each scene is loaded from its own folder by its bare name, so that the texture names
// the compiled file holds do not depend on where the checkout lies.
#include "engine/platform/vfs.h"
#include "engine/render/texture.h"
#include "engine/scene/scene.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

using testing_support::ScratchDir;
using testing_support::binaryPath;
using testing_support::readFile;
using testing_support::sharedPath;
using testing_support::sourcePath;

namespace {

uint64_t fnv1a(const std::string& bytes)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

int gStandIns = 0;      // stand-ins given since the last load

std::unique_ptr<Texture> checkerboard(const TextureMiss&)
{
    gStandIns++;
    auto texture = std::make_unique<Texture>();
    texture->createCheckerboard(8, 2, 0xFFFF00FFu, 0xFF000000u);
    return texture;
}

enum class Options { kEngine, kViewer };

// What one load and save gave: "hash size" of the compiled bytes, or "refused: why"
// (the reason without the file's name).
std::string compiledOutcome(const std::string& folder, const std::string& name, Options options)
{
    char previous[4096];
    if (!getcwd(previous, sizeof previous) || chdir(folder.c_str()) != 0)
        return "cannot enter " + folder;
    ScratchDir out;
    std::string outcome;
    {
        vfs_init(nullptr, VFS_PLAIN);
        Scene scene;
        gStandIns = 0;
        if (options == Options::kViewer) {
            scene.setTextureDirectory("textures");
            scene.setUvTransforms(true);
            scene.setCameraSamples(true);
            scene.setTextureMissHandler(checkerboard);
        }
        if (!scene.load(name.c_str())) {
            outcome = "refused: " + scene.lastError().substr(scene.lastError().find(':') + 1);
        } else if (!scene.save(out.file("out.q7x").c_str())) {
            outcome = "not saved";
        } else {
            const std::string bytes = readFile(out.file("out.q7x"));
            char text[64];
            std::snprintf(text, sizeof text, "%016" PRIx64 " %zu", fnv1a(bytes), bytes.size());
            outcome = text;
            // Loaded back and saved again, the same bytes. A stand-in is no file: the
            // compiled scene names the bitmap it stood for, which still does not load.
            Scene again;
            if (gStandIns > 0)
                outcome += " (with stand-ins)";
            else if (!again.load(out.file("out.q7x").c_str()))
                outcome += " (does not load back: " + again.lastError() + ")";
            else if (!again.save(out.file("again.q7x").c_str()) || readFile(out.file("again.q7x")) != bytes)
                outcome += " (loads back to other bytes)";
        }
        vfs_shutdown();
    }
    if (chdir(previous) != 0)
        return "cannot return to " + std::string(previous);
    return outcome;
}

struct Pinned {
    const char* name;
    const char* engine;         // outcome with the engine's options
    const char* viewer;         // with the viewer's
};

void expectPinned(const std::string& folder, const Pinned& pinned)
{
    EXPECT_EQ(compiledOutcome(folder, pinned.name, Options::kEngine), pinned.engine) << pinned.name << ", engine";
    EXPECT_EQ(compiledOutcome(folder, pinned.name, Options::kViewer), pinned.viewer) << pinned.name << ", viewer";
}

}  // namespace

TEST(CompiledBytes, OurFixtures)
{
    const Pinned pinned[] = {
        {"anim.ase", "798e165c8de15033 863", "86ddd68fde23c10e 975"},
        {"render.ase", "e13bb6060936f63f 1603", "e13bb6060936f63f 1603"},
        // Its "[cull:both]" material is kept in the face selection block.
        {"small.ase", "fd9b21049754f8dd 1695", "fd9b21049754f8dd 1695"},
    };
    for (const Pinned& p : pinned)
        expectPinned(sourcePath("tests/fixtures/scene"), p);
}

TEST(CompiledBytes, RealExports)
{
    if (!testing_support::haveAseSamples())
        GTEST_SKIP() << testing_support::aseSamplesMissing();
    const Pinned pinned[] = {
        {"CameraRollAnimWithChildObject.ase", "c91ab47608f022b4 7295", "d7a81bacf0d63905 15935"},
        {"InvalidUVIndex.ase", "refused: 35: *MESH_TFACE 0: texture coordinate 7 out of range (3 declared)",
         "refused: 35: *MESH_TFACE 0: texture coordinate 7 out of range (3 declared)"},
        {"MotionCaptureROM.ase", "5e7659eb9dd4f1c4 616854", "5e7659eb9dd4f1c4 616854"},
        {"TargetCameraAnim.ase", "6bef81e3e891f9b2 1128", "ad32c61889941c13 10968"},
        {"ThreeCubesGreen.ASE", "a03cf21c329a58d3 1202", "a03cf21c329a58d3 1202"},
        {"UVTransform_Normal.ASE",
         "refused: 34: cannot load the bitmap \"..\\..\\3DS\\UVTransformTest\\UVTransformTestImg.png\" "
         "(..\\..\\3DS\\UVTransformTest\\UVTransformTestImg.png: file not found)",
         "84044640b92379bc 2552 (with stand-ins)"},
        {"anim2.ASE", "9e290a26fc552a75 14868", "aa892760179e1b27 24692"},
    };
    for (const Pinned& p : pinned)
        expectPinned(sharedPath("ase-samples"), p);
}

// The production's scene is generated by the build: its bytes are pinned for the text
// they were recorded from (its own hash); a changed text is said, and must still load
// back to the bytes it saved.
TEST(CompiledBytes, ProductionScene)
{
    const std::string folder = binaryPath("data/gfx");
    const std::string text = readFile(folder + "/bola7_copito.ase");
    ASSERT_FALSE(text.empty()) << "the build makes " << folder << "/bola7_copito.ase";
    char textHash[64];
    std::snprintf(textHash, sizeof textHash, "%016" PRIx64 " %zu", fnv1a(text), text.size());
    const std::string kRecordedText = "0b8fb41102f83a57 2568710";
    if (textHash == kRecordedText) {
        expectPinned(folder, {"bola7_copito.ase", "f497d2ccabec571e 631667",
                              "82fa10dfb86125ae 631946 (with stand-ins)"});
        return;
    }
    std::printf("the production's scene is not the text its bytes were recorded from (%s, recorded %s): "
                "its round trip alone is checked\n",
                textHash, kRecordedText.c_str());
    const std::string outcome = compiledOutcome(folder, "bola7_copito.ase", Options::kEngine);
    EXPECT_EQ(outcome.find_first_of(":("), std::string::npos) << outcome;
}
