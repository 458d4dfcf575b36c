// The scene generator for a production other than the demo: the file and title that
// world.txt's "scene" statement names, a ground without the cottage's hole, and the
// names it refuses (with the file and line).
#include "support/test_support.h"
#include "tools/scenegen/scene_generator.h"
#include "tools/scenegen/statements.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::readFile;
using testing_support::ScratchDir;

namespace {

// A small production's sources: a ground, one light, one camera; `scene` is the
// statement that opens world.txt.
std::string writeSources(const ScratchDir& dir, const std::string& scene)
{
    // The three names tie the files together: the ground in world.txt uses this material "Snow",
    // and its bitmap "snow.jpg" is the texture declared in textures.txt below.
    dir.write("src/materials.txt", "material \"Snow\" diffuse 0.8 0.8 0.9 bitmap \"snow.jpg\"\n");
    dir.write("src/textures.txt", "texture \"snow.jpg\" size 64 64 painter \"atlas\" style \"ground\" seed 1 "
                                  "snow 240 240 250 snowshade 180 180 220 sparkle 0.01 scale 1\n");
    // The scene statement fills the first line of world.txt, and the refusal test counts on that
    // when it looks for "world.txt:1:".
    dir.write("src/world.txt", scene + "\n"
                               "ground field material \"Snow\" from -200 -200 to 200 200 flat -100 -100 100 100 "
                               "cell 50 drift 20 seed 2\n"
                               "light Sun at 0 0 500 colour 1 1 1 intensity 5\n");
    dir.write("src/cameras.txt", "camera Cam fov 45 near 10 far 5000 slot 0 5\nkey 0 eye 300 0 100 look 0 0 0\n");
    return dir.file("src");
}

// The required part of the scene statement, kept apart so that a test can put a file or title
// between "scene settings" and it. The length of 5 matches the end of the one camera's slot, 0 to
// 5.
const char* const kSettings = "ground 0 ambient 0.2 0.2 0.3 background 0 0 0.1 length 5";

}  // namespace

TEST(SceneNaming, TheSceneStatementNamesTheFileAndItsTitle)
{
    ScratchDir dir;
    const std::string sources =
        writeSources(dir, std::string("scene settings file \"field.ase\" title \"A field\" ") + kSettings);
    // buildWorld only returns the scene with its file name; the file itself appears when
    // writeScene is given the folder.
    const scenegen::GeneratedScene scene = scenegen::buildWorld(sources);
    EXPECT_EQ(scene.fileName, "field.ase");
    std::string error;
    ASSERT_TRUE(scenegen::writeScene(scene, dir.path(), error)) << error;
    const std::string text = readFile(dir.file("field.ase"));
    EXPECT_NE(text.find("*COMMENT \"A field, made by scenegen\""), std::string::npos);
    EXPECT_NE(text.find("*NODE_NAME \"field\""), std::string::npos) << "the ground without a hole";
    // An empty read stands for a file that is not there, so the given name must replace the
    // default one, not add a second file.
    EXPECT_TRUE(readFile(dir.file(scenegen::kSceneFileName)).empty()) << "no demo scene written";
}

TEST(SceneNaming, WithoutThemTheSceneIsTheDemos)
{
    ScratchDir dir;
    const scenegen::GeneratedScene scene = scenegen::buildWorld(writeSources(dir, std::string("scene settings ") + kSettings));
    EXPECT_EQ(scene.fileName, scenegen::kSceneFileName);
    EXPECT_EQ(scene.title, scenegen::kSceneTitle);
}

TEST(SceneNaming, NamesThatAreNoPlainSceneFileAreRefused)
{
    // In turn: a folder before the name, a backslash path, a wrong extension, an extension with no
    // name, and a title with quotes inside it.
    for (const char* naming : {"file \"gfx/field.ase\"", "file \"..\\\\field.ase\"", "file \"field.txt\"", "file \".ase\"",
                               "title \"a \\\"quoted\\\" title\""}) {
        SCOPED_TRACE(naming);
        ScratchDir dir;
        const std::string sources = writeSources(dir, std::string("scene settings ") + naming + " " + kSettings);
        try {
            scenegen::buildWorld(sources);
            // This failure is not fatal, so the remaining names are still tried after one is
            // wrongly accepted.
            ADD_FAILURE() << "accepted";
        } catch (const scenegen::SourceError& e) {
            EXPECT_NE(std::string(e.what()).find("world.txt:1:"), std::string::npos) << e.what();
        }
    }
}
