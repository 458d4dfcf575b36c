#include "engine/render/lightmap.h"
#include "engine/platform/vfs_folder.h"
#include "render_fixtures.h"
#include "support/headless_gl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

using render_test::PlainFiles;
using render_test::solidJpeg;

TEST(Lightmap, NamesFollowTheNodeNameAndItsTags)
{
    PlainFiles files;       // nothing to load: only the names matter here
    struct Case {
        const char* node;
        const char* base;
        const char* image;
        const char* coordinates;
        int size;
    };
    const Case cases[] = {
        {"nieve_teja", "nieve_tej", "nieve_tej_lightmap.jpeg", "nieve_tej_lightmap.coords", 256},
        {"Box01", "box0", "box0_lightmap.jpeg", "box0_lightmap.coords", 256},
        {"Box01 [halo]", "box0", "box0_lightmap.jpeg", "box0_lightmap.coords", 256},
        {"Tejado lightmap=roof.jpeg", "tejad", "roof.jpeg", "tejad_lightmap.coords", 256},
        {"Tejado LightMap=Roof.JPEG", "tejad", "roof.jpeg", "tejad_lightmap.coords", 256},
        {"Wall lightcoords=w.crd lmsize=128", "wal", "wal_lightmap.jpeg", "w.crd", 128},
        {"Wall lmsize=abc", "wal", "wal_lightmap.jpeg", "wal_lightmap.coords", 0},
        {"X", "", "_lightmap.jpeg", "_lightmap.coords", 256},
        {" lead", " lea", " lea_lightmap.jpeg", " lea_lightmap.coords", 256},    // first character never splits
        {"", "", "_lightmap.jpeg", "_lightmap.coords", 256},
    };
    for (const Case& c : cases) {
        Lightmap lightmap;
        EXPECT_FALSE(lightmap.setup("gfx\\", c.node)) << c.node;
        EXPECT_EQ(lightmap.baseName(), c.base) << c.node;
        EXPECT_EQ(lightmap.imageFileName(), c.image) << c.node;
        EXPECT_EQ(lightmap.coordinatesFileName(), c.coordinates) << c.node;
        EXPECT_EQ(lightmap.size(), c.size) << c.node;
        EXPECT_EQ(lightmap.imagePath(), std::string("gfx\\") + c.image) << c.node;
        EXPECT_EQ(lightmap.coordinatesPath(), std::string("gfx\\") + c.coordinates) << c.node;
        EXPECT_FALSE(lightmap.hasImage());
        EXPECT_EQ(lightmap.fileName(), lightmap.imagePath());      // the path a load was tried on
    }
}

TEST(Lightmap, NoDirectoryAndClearNames)
{
    PlainFiles files;
    Lightmap lightmap;
    EXPECT_STREQ(lightmap.fileName(), "no file");
    lightmap.setup(nullptr, "Box01");
    EXPECT_EQ(lightmap.imagePath(), "box0_lightmap.jpeg");
    lightmap.clearNames();
    EXPECT_EQ(lightmap.baseName(), "");
    EXPECT_EQ(lightmap.imagePath(), "");
    EXPECT_EQ(lightmap.coordinatesPath(), "");
}

TEST(Lightmap, LoadsAndUploadsTheImageFromTheSceneDirectory)
{
    testing_support::HeadlessGl gl(8, 8);
    ASSERT_TRUE(gl.ok());
    PlainFiles files;
    files.write("gfx\\roof.jpeg", solidJpeg(16, 16, {128, 128, 128}));
    files.write("gfx\\box0_lightmap.jpeg", solidJpeg(8, 8, {64, 64, 64}));
    const std::string directory = files.path("gfx\\");

    Lightmap lightmap;
    ASSERT_TRUE(lightmap.setup(directory.c_str(), "Box01"));
    EXPECT_TRUE(lightmap.hasImage());
    EXPECT_TRUE(lightmap.isUploaded());
    EXPECT_EQ(lightmap.width(), 8);
    // Read bilinearly from the full image however small it is drawn; a material's
    // texture keeps OpenGL's default.
    GLint filter = 0;
    ASSERT_TRUE(lightmap.bind());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    Texture plain;
    ASSERT_TRUE(plain.load((directory + "roof.jpeg").c_str()));
    ASSERT_TRUE(plain.bind());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST_MIPMAP_LINEAR);

    // Set up again: names replaced, the other image loaded.
    ASSERT_TRUE(lightmap.setup(directory.c_str(), "Box01 LIGHTMAP=ROOF.JPEG"));
    EXPECT_EQ(lightmap.width(), 16);
    EXPECT_EQ(lightmap.fileName(), directory + "roof.jpeg");

    EXPECT_FALSE(lightmap.setup(directory.c_str(), "Sphere01"));
    EXPECT_FALSE(lightmap.hasImage());
    EXPECT_FALSE(lightmap.isUploaded());
}

// A scene looks up one lightmap per mesh, most of them missing: after a few lookups
// the folder is listed once and a name it does not hold is not looked for. Each
// setup must end exactly as it would without the folder.
TEST(Lightmap, AFolderListedOnceRulesOutOnlyMissingImages)
{
    testing_support::HeadlessGl gl(8, 8);
    ASSERT_TRUE(gl.ok());
    PlainFiles files;
    files.write("gfx\\BOX0_LIGHTMAP.JPEG", solidJpeg(8, 8, {64, 64, 64}));
    files.write("gfx\\sub\\cone.jpeg", solidJpeg(4, 4, {32, 32, 32}));
    files.write("gfx\\broken_lightmap.jpeg", "not a picture");
    const std::string directory = files.path("gfx\\");

    VfsFolder folder(directory);
    const struct {
        const char* node;
        bool loads;
        bool found;
    } kCases[] = {
        {"Sphere01", false, false},     // looked up: the first lookups list nothing
        {"Box01", true, true},
        {"Torus01", false, false},      // from here on answered from the listing
        {"Box01", true, true},          // another case than the file's
        {"Teapot01", false, false},
        {"Cone01 lightmap=sub/cone.jpeg", true, true},     // a folder part: looked up
        {"Broken1", false, true},       // there, but no picture
        {"Plane01", false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.node);
        Lightmap listed, looked;
        EXPECT_EQ(listed.setup(directory.c_str(), c.node, &folder), c.loads);
        EXPECT_EQ(looked.setup(directory.c_str(), c.node), c.loads);
        EXPECT_EQ(listed.loadFoundFile(), c.found);
        EXPECT_EQ(listed.loadFoundFile(), looked.loadFoundFile());
        EXPECT_STREQ(listed.loadError(), looked.loadError());
        EXPECT_STREQ(listed.fileName(), looked.fileName());
        EXPECT_EQ(listed.hasImage(), c.loads);
        EXPECT_EQ(listed.isUploaded(), c.loads);
        EXPECT_EQ(listed.imagePath(), looked.imagePath());
    }

    // A folder that cannot be listed rules nothing out.
    VfsFolder missing(files.path("nothing\\"));
    for (int i = 0; i < VfsFolder::kLookupsBeforeListing + 2; i++)
        EXPECT_TRUE(missing.mayHold("anything.jpeg"));
}
