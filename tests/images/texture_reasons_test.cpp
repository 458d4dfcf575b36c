// A scene whose bitmap does not load fails naming the bitmap, the path it was looked
// for at and why: missing, a folder, a FIFO (at once, without blocking), a file that
// does not decode.
#include "bitmap_files.h"

#include "engine/platform/vfs.h"
#include "engine/scene/scene.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

namespace {

std::string texturedScene(const std::string& bitmap)
{
    return "*3DSMAX_ASCIIEXPORT 200\n"
           "*MATERIAL_LIST {\n*MATERIAL 0 {\n*MAP_DIFFUSE {\n*BITMAP \"" + bitmap + "\"\n}\n}\n}\n";
}

}  // namespace

TEST(TextureReasons, ASceneNamesTheBitmapItsPathAndWhyItDidNotLoad)
{
    testing_support::ScratchDir scratch;
    ASSERT_TRUE(vfs_init(scratch.path().c_str(), VFS_PLAIN));
    image_test::BmpFile noPalette;
    noPalette.pixels = std::string(8, '\0');
    struct Case {
        const char* what;
        std::function<void()> lay;      // puts maps/wall.bmp in place
        const char* reason;
    } cases[] = {
        {"missing", [] {}, "file not found"},
        {"a folder", [&] { mkdir(scratch.file("maps/wall.bmp").c_str(), 0700); }, "a folder, not a file"},
        {"a FIFO", [&] { mkfifo(scratch.file("maps/wall.bmp").c_str(), 0600); }, "a FIFO, not a regular file"},
        {"a BMP that lies", [&] { scratch.write("maps/wall.bmp", noPalette.bytes()); },
         "an indexed BMP (8 bits a pixel) without a palette"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(scratch.file("maps/wall.bmp").c_str());
        rmdir(scratch.file("maps/wall.bmp").c_str());
        scratch.write("maps/scene.ase", texturedScene("wall.bmp"));
        c.lay();
        Scene scene;
        EXPECT_FALSE(scene.load("maps\\scene.ase"));
        EXPECT_EQ(scene.lastError(), std::string("maps\\scene.ase:5: cannot load the bitmap \"wall.bmp\" (maps\\wall.bmp: ") +
                                         c.reason + ")");
    }
    vfs_shutdown();
}
