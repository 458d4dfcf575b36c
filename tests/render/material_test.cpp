/*
 * Checks materials: names with cull tags, colours, nested submaterials, shared textures, the saved
 * record and the UV transform. Tests that touch OpenGL or load textures run on the MaterialGl
 * fixture, which supplies a context and fails when the global texture cache still holds an entry
 * afterwards. setTexture takes a texture reference, and replacing the texture or destroying the
 * material gives it back. The record tests pass material trees through save and load, then cut or
 * limit the stream to see that errors surface as CError.
 */
#include "engine/core/error.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "engine/render/texture_cache.h"
#include "render_fixtures.h"
#include "support/headless_gl.h"
#include "support/memory_stream.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using render_test::PlainFiles;
using render_test::solidJpeg;
using testing_support::floatBytes;
using testing_support::HeadlessGl;
using testing_support::MemoryStream;

namespace {

void expectColour(const Colour& c, float r, float g, float b, float a)
{
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.a, a);
}

void expectSameColour(const Colour& c, const Colour& e)
{
    expectColour(c, e.r, e.g, e.b, e.a);
}

}  // namespace

TEST(Material, Defaults)
{
    Material m;
    EXPECT_STREQ(m.name(), "");
    EXPECT_EQ(m.faceSelection(), 4);
    EXPECT_EQ(m.shininess(), 0.0f);
    expectColour(m.colour(), 1, 1, 1, 1);
    expectColour(m.ambient(), 1, 1, 1, 1);
    expectColour(m.diffuse(), 1, 1, 1, 1);
    expectColour(m.specular(), 1, 1, 1, 1);
    expectColour(m.emission(), 1, 1, 1, 1);
    EXPECT_EQ(m.texture(), nullptr);
    EXPECT_EQ(m.submaterialCount(), 0);
    EXPECT_TRUE(m.isOpaque());
}

TEST(Material, NameCullTag)
{
    struct Case {
        const char* name;
        const char* stored;
        int faces;
    };
    // The number is what remains drawn: front faces count 4 and back faces 8, so culling none
    // gives 12 and culling both gives 0. A cull tag is cut from the name with the text behind it
    // and the spaces before it, so "a [x:y] b [cull:front] c" becomes "a [x:y] b" with 8. An
    // unknown value such as Back still removes the tag and acts as none.
    const Case cases[] = {
        {"Lazo[cull:none]", "Lazo", 12},
        {"[cull:back]", "", 4},
        {"Roof  [cull:front]", "Roof", 8},
        {"Glass [cull:both]", "Glass", 0},
        {"Door [cull:Back]", "Door", 12},                   // values compare case-sensitively
        {"Box [Cull:front]", "Box [Cull:front]", 4},        // and so do keys
        {"Plain", "Plain", 4},
        {"Tag [cull]", "Tag [cull]", 4},                    // no colon
        {"Open [cull:back", "Open [cull:back", 4},          // no closing bracket
        {"a [x:y] b [cull:front] c", "a [x:y] b", 8},       // other tags stay, the tail goes
        {"two [cull:front] tags [cull:back]", "two [cull:front] tags", 4},     // the last one decides
        {"[:x] empty key [cull:both]", "[:x] empty key", 0},
        {"   [cull:front]", "", 8},
        {"", "", 4},
    };
    for (const Case& c : cases) {
        Material m;
        m.setName(c.name);
        EXPECT_STREQ(m.name(), c.stored) << c.name;
        EXPECT_EQ(m.faceSelection(), c.faces) << c.name;
    }
}

TEST(Material, LongNamesKeep1023Characters)
{
    Material m;
    m.setName(std::string(2000, 'n').c_str());
    EXPECT_EQ(std::strlen(m.name()), 1023u);
    // The tag is read before the name is cut. It starts behind 1500 characters, so cutting to 1023
    // first would lose it and leave the selection at 4 instead of 12.
    m.setName((std::string(1500, 'n') + " [cull:none]").c_str());
    EXPECT_EQ(std::strlen(m.name()), 1023u);
    EXPECT_EQ(m.faceSelection(), 12);
    m.setName(nullptr);
    EXPECT_STREQ(m.name(), "");
}

TEST(Material, OpaqueOnlyWithBothAlphasExactlyOne)
{
    Material m;
    m.setOpacity(0.75f);
    EXPECT_EQ(m.colour().a, 0.75f);
    EXPECT_EQ(m.diffuse().a, 0.75f);
    EXPECT_FALSE(m.isOpaque());
    m.setOpacity(1.0f);
    EXPECT_TRUE(m.isOpaque());
    // Colour alpha is still 1 here; the diffuse alpha alone, at 0.999, is enough to make the
    // material transparent, as the comparison has no tolerance.
    m.setDiffuse(Colour(1, 1, 1, 0.999f));
    EXPECT_FALSE(m.isOpaque());
}

TEST(Material, SubmaterialsAreOwnedAndIndexed)
{
    Material m;
    Material* a = m.addSubmaterial(std::make_unique<Material>());
    // The list goes from [a] to [b, a] and then [b, a, c]. The returned pointers still match after
    // the later inserts, while the parent owns the materials.
    Material* b = m.addSubmaterial(std::make_unique<Material>(), 0);     // inserted first
    Material* c = m.addSubmaterial(std::make_unique<Material>(), 9);     // beyond the end: appended
    EXPECT_EQ(m.submaterialCount(), 3);
    EXPECT_EQ(m.submaterial(0), b);
    EXPECT_EQ(m.submaterial(1), a);
    EXPECT_EQ(m.submaterial(2), c);
    EXPECT_EQ(m.submaterial(3), nullptr);
    EXPECT_EQ(m.submaterial(-1), nullptr);
}

class MaterialGl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gl.ok()); }
    // Runs after the locals of the test body are destroyed, so a material declared there has
    // already given its textures back. The cache is global: an entry left here would carry over
    // into the next test.
    void TearDown() override { EXPECT_EQ(TextureCache::global().count(), 0) << "a texture reference leaked"; }

    HeadlessGl gl{16, 16};
    PlainFiles files;
};

TEST_F(MaterialGl, ApplySendsEveryColourToTheFrontFaces)
{
    Material m;
    // Emission, ambient and diffuse each use a channel of their own, so one sent in another's
    // place reads back wrong: diffuse sent as emission, for instance, gives 0 for red instead of
    // 0.5.
    m.setColour(Colour(0.1f, 0.2f, 0.3f, 0.4f));
    m.setEmission(Colour(0.5f, 0.0f, 0.0f, 1));
    m.setAmbient(Colour(0.0f, 0.5f, 0.0f, 1));
    m.setDiffuse(Colour(0.0f, 0.0f, 0.5f, 0.25f));
    m.setSpecular(Colour(0.25f, 0.25f, 0.25f, 1));
    m.setShininess(33);
    m.apply();
    GLfloat v[4];
    glGetFloatv(GL_CURRENT_COLOR, v);
    EXPECT_FLOAT_EQ(v[1], 0.2f);
    EXPECT_FLOAT_EQ(v[3], 0.4f);
    glGetMaterialfv(GL_FRONT, GL_EMISSION, v);
    EXPECT_FLOAT_EQ(v[0], 0.5f);
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, v);
    EXPECT_FLOAT_EQ(v[1], 0.5f);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
    EXPECT_FLOAT_EQ(v[2], 0.5f);
    EXPECT_FLOAT_EQ(v[3], 0.25f);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, v);
    EXPECT_FLOAT_EQ(v[0], 0.25f);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, v);
    EXPECT_FLOAT_EQ(v[0], 33.0f);
    glGetMaterialfv(GL_BACK, GL_EMISSION, v);
    EXPECT_FLOAT_EQ(v[0], 0.0f);        // back faces keep OpenGL's default
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MaterialGl, TextureIsBoundByApplyAndSharedBetweenMaterials)
{
    const std::string directory = files.directory();
    files.write("snow.jpeg", solidJpeg(8, 8, {250, 250, 250}));
    auto first = std::make_unique<Material>();
    Material second;
    // One material gets the directory and name apart, the other the joined path. Both end at the
    // same cache entry, so the cache goes by the full path.
    ASSERT_TRUE(first->setTexture(directory.c_str(), "snow.jpeg"));
    ASSERT_TRUE(second.setTexture((directory + "snow.jpeg").c_str()));
    ASSERT_NE(first->texture(), nullptr);
    EXPECT_EQ(first->texture(), second.texture());
    EXPECT_EQ(second.texture()->referenceCount(), 2);
    EXPECT_TRUE(second.texture()->isUploaded());

    first.reset();      // the other material's texture stays usable
    EXPECT_EQ(second.texture()->referenceCount(), 1);
    EXPECT_TRUE(glIsTexture(second.texture()->glName()));
    glBindTexture(GL_TEXTURE_2D, 0);
    second.apply();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<unsigned>(bound), second.texture()->glName());

    // A material without texture leaves the binding alone.
    Material plain;
    plain.apply();
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<unsigned>(bound), second.texture()->glName());
}

TEST_F(MaterialGl, ReplacingOrFailingATextureGivesTheOldOneBack)
{
    const std::string a = files.write("a.jpeg", solidJpeg(4, 4, {255, 0, 0}));
    const std::string b = files.write("b.jpeg", solidJpeg(4, 4, {0, 255, 0}));
    Material m;
    ASSERT_TRUE(m.setTexture(a.c_str()));
    ASSERT_TRUE(m.setTexture(b.c_str()));
    EXPECT_EQ(TextureCache::global().count(), 1);
    EXPECT_STREQ(m.texture()->fileName(), b.c_str());
    // A failed load does not fall back to the previous texture: b.jpeg is released as well and the
    // material is left with none.
    EXPECT_FALSE(m.setTexture(files.path("missing.jpeg").c_str()));
    EXPECT_EQ(m.texture(), nullptr);
    EXPECT_EQ(TextureCache::global().count(), 0);
}

TEST_F(MaterialGl, OwnTexturesAreNeitherCountedNorReleased)
{
    Texture generated;
    ASSERT_TRUE(generated.create(4, 4));
    {
        Material m;
        // useTexture borrows: the material takes no reference, and its end leaves the image alone.
        // The caller has to keep the texture alive meanwhile, so generated is declared outside
        // this block.
        m.useTexture(&generated);
        EXPECT_EQ(m.texture(), &generated);
    }
    EXPECT_TRUE(generated.hasImage());
    EXPECT_EQ(generated.referenceCount(), 0);
}

// --- record ------------------------------------------------------------------------

namespace {

// No two colours share the same pattern of components, so swapped fields show up as a difference.
// A tint of 0.5 is exact in binary and gives a shininess of exactly 50.
std::unique_ptr<Material> sampleMaterial(const char* name, float tint)
{
    auto m = std::make_unique<Material>();
    m->setName(name);
    m->setColour(Colour(1, 1, 1, tint));
    m->setAmbient(Colour(0.1f, tint, 0.3f, 1));
    m->setDiffuse(Colour(0.4f, 0.5f, tint, 0.75f));
    m->setSpecular(Colour(tint, 0.8f, 0.9f, 1));
    m->setEmission(Colour(0, 0, tint, 0));
    m->setShininess(tint * 100);
    return m;
}

void expectSameMaterial(const Material& a, const Material& b)
{
    EXPECT_STREQ(a.name(), b.name());
    expectSameColour(a.colour(), b.colour());
    expectSameColour(a.ambient(), b.ambient());
    expectSameColour(a.diffuse(), b.diffuse());
    expectSameColour(a.specular(), b.specular());
    expectSameColour(a.emission(), b.emission());
    EXPECT_EQ(a.shininess(), b.shininess());
    // ASSERT leaves this call on a mismatch, so the loop below does not index past the shorter
    // list and dereference null.
    ASSERT_EQ(a.submaterialCount(), b.submaterialCount());
    for (int i = 0; i < a.submaterialCount(); i++)
        expectSameMaterial(*a.submaterial(i), *b.submaterial(i));
}

}  // namespace

TEST(MaterialRecord, LayoutOfAPlainMaterial)
{
    auto m = sampleMaterial("Mat", 0.5f);
    MemoryStream stream;
    m->save(stream, 0);
    // Strings are a 2-byte length, low byte first, followed by the characters without a
    // terminator. The whole record is 93 bytes: 5 for the name, 80 for five colours, 4 for
    // shininess, 2 for the empty texture name and 2 for the submaterial count.
    std::vector<uint8_t> expected = {3, 0, 'M', 'a', 't'};
    for (const Colour& c : {m->colour(), m->ambient(), m->diffuse(), m->specular(), m->emission()}) {
        const auto bytes = floatBytes({c.r, c.g, c.b, c.a});
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    const auto shininess = floatBytes({50.0f});
    expected.insert(expected.end(), shininess.begin(), shininess.end());
    expected.insert(expected.end(), {0, 0});    // no texture: empty string
    expected.insert(expected.end(), {0, 0});    // no submaterials
    EXPECT_EQ(stream.bytes(), expected);
}

TEST(MaterialRecord, RoundTripWithSubmaterials)
{
    auto m = sampleMaterial("Multi", 0.25f);
    Material* sub = m->addSubmaterial(sampleMaterial("Sub A", 0.5f));
    sub->addSubmaterial(sampleMaterial("Sub A.1", 0.125f));
    m->addSubmaterial(sampleMaterial("Sub B", 0.75f));
    MemoryStream stream;
    m->save(stream, 0);
    Material loaded;
    loaded.load(stream, 0);
    EXPECT_EQ(stream.remaining(), 0u);
    expectSameMaterial(loaded, *m);
    EXPECT_EQ(loaded.faceSelection(), 4);       // not stored
}

TEST_F(MaterialGl, RoundTripReacquiresTheTextureByFileName)
{
    const std::string path = files.write("wood.jpeg", solidJpeg(4, 4, {120, 80, 40}));
    Material m;
    m.setName("Wood");
    ASSERT_TRUE(m.setTexture(path.c_str()));
    MemoryStream stream;
    m.save(stream, 0);
    Material loaded;
    // Loading goes through the same cache by file name, so the live texture gains a second
    // reference and is not read into a second object.
    loaded.load(stream, 0);
    ASSERT_NE(loaded.texture(), nullptr);
    EXPECT_EQ(loaded.texture(), m.texture());
    EXPECT_EQ(m.texture()->referenceCount(), 2);

    // A texture that no longer loads leaves the loaded material without one.
    Material gone;
    gone.setName("Gone");
    MemoryStream edited;
    // Written by hand in save's order, since a material whose texture failed to load would store
    // an empty name. The missing file is no read error: load carries on to the submaterial count
    // and returns.
    edited.writeString("Gone");
    for (int i = 0; i < 5; i++)
        Colour().save(edited, 0);
    edited.writeFloat(0);
    edited.writeString(files.path("missing.jpeg").c_str());
    edited.writeShort(0);
    Material partial;
    partial.load(edited, 0);
    EXPECT_STREQ(partial.name(), "Gone");
    EXPECT_EQ(partial.texture(), nullptr);
}

TEST(MaterialRecord, EveryTruncationIsAReadError)
{
    auto m = sampleMaterial("Cut", 0.5f);
    m->addSubmaterial(sampleMaterial("Inner", 0.25f));
    MemoryStream full;
    m->save(full, 0);
    // Cuts fall at each byte, also between records: the outer one takes 93 bytes and announces one
    // submaterial, so n = 93 leaves it complete yet must still fail for want of the inner one.
    for (size_t n = 0; n < full.bytes().size(); n++) {
        MemoryStream cut(std::vector<uint8_t>(full.bytes().begin(), full.bytes().begin() + n));
        Material loaded;
        try {
            loaded.load(cut, 0);
            ADD_FAILURE() << "no error with " << n << " bytes";
        } catch (const CError& e) {
            EXPECT_STREQ(e.message(), "Read error") << n << " bytes";
        }
    }
}

TEST(MaterialRecord, NestingDeeperThanTheLimitIsAReadError)
{
    // Each level: empty name, five colours, shininess, no texture, one submaterial.
    const auto level = [](MemoryStream& s, int children) {
        s.writeString("");
        for (int i = 0; i < 5; i++)
            Colour().save(s, 0);
        s.writeFloat(0);
        s.writeString("");
        s.writeShort(children);
    };
    // The root is at depth 0, so a chain of kMaxLoadDepth nested children still loads and one more
    // is refused. Much deeper nesting has to end in the same kind of error.
    for (int depth : {Material::kMaxLoadDepth, Material::kMaxLoadDepth + 1, 5000}) {
        MemoryStream stream;
        // A submaterial's record follows directly on its parent's count of 1, so records written
        // in a row form a chain, each inside the one before.
        for (int i = 0; i < depth; i++)
            level(stream, 1);
        level(stream, 0);
        Material loaded;
        if (depth <= Material::kMaxLoadDepth) {
            EXPECT_NO_THROW(loaded.load(stream, 0)) << depth;
        } else {
            EXPECT_THROW(loaded.load(stream, 0), CError) << depth;
        }
    }
}

TEST(MaterialRecord, ShortWriteIsAWriteError)
{
    auto m = sampleMaterial("Full", 0.5f);
    MemoryStream stream;
    // The record is 94 bytes long, so the stream runs full early, behind the name and within the
    // first colour.
    stream.setWriteLimit(20);
    try {
        m->save(stream, 0);
        ADD_FAILURE() << "no error";
    } catch (const CError& e) {
        EXPECT_STREQ(e.message(), "Write error");
    }
}

// The UV transform of a map, in the engine's coordinates (s = u, t = -v): where a
// surface point looks into the texture.
TEST(UvTransform, PlacesTheMapAsTheModellerDoes)
{
    const float quarter = 1.5707964f;
    struct Case {
        const char* what;
        UvTransform uv;
        float s, t;                 // surface point
        float expectS, expectT;     // texture point
    };
    UvTransform offset;
    offset.offsetU = 0.5f;
    offset.offsetV = 0.25f;
    UvTransform tiling;
    tiling.tilingU = 2.0f;
    tiling.tilingV = 3.0f;
    UvTransform turned;
    turned.angle = quarter;
    // Tiling and angle work on the distance from the centre (0.5, 0.5). For tiling, u = v = 0.75
    // lies 0.25 from it; times 2 and 3 that is 0.5 and 0.75, which gives u = 1 and v = 1.25, hence
    // t = -1.25.
    const Case cases[] = {
        {"identity", UvTransform(), 0.3f, -0.2f, 0.3f, -0.2f},
        // The map moves right and up: the surface shows what lay left and below.
        {"offset", offset, 0.25f, -0.25f, -0.25f, -0.0f},
        // Repeated about the map's centre, which stays where it was.
        {"tiling, centre", tiling, 0.5f, -0.5f, 0.5f, -0.5f},
        {"tiling", tiling, 0.75f, -0.75f, 1.0f, -1.25f},
        // A quarter turn counter-clockwise about the centre: the map's top left
        // corner comes to the surface's bottom left.
        {"angle, centre", turned, 0.5f, -0.5f, 0.5f, -0.5f},
        {"angle", turned, 0.0f, 0.0f, 0.0f, -1.0f},
        {"angle, right edge", turned, 1.0f, -0.5f, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        float s = 0, t = 0;
        c.uv.apply(c.s, c.t, s, t);
        EXPECT_NEAR(s, c.expectS, 1e-5f) << c.what;
        EXPECT_NEAR(t, c.expectT, 1e-5f) << c.what;
    }
    EXPECT_TRUE(UvTransform().isIdentity());
    EXPECT_FALSE(offset.isIdentity());
    EXPECT_FALSE(turned.isIdentity());
    // All three at once: tiling and angle about the centre, then the offset in map sizes.
    UvTransform all;
    all.offsetU = 0.1f;
    all.offsetV = -0.2f;
    all.tilingU = 2.0f;
    all.tilingV = 0.5f;
    all.angle = 0.3f;
    const float u = 0.8f, v = 0.1f;     // the modeller's coordinates, v up
    // Worked out here without UvTransform. The turn comes before the tiling, which matters as the
    // tilings differ. The offset is subtracted last and unscaled, so 0.1 shifts u by 0.1. The
    // result is s near 0.737 and t near -0.465.
    const float du = u - 0.5f, dv = v - 0.5f;
    const float ru = std::cos(0.3f) * du + std::sin(0.3f) * dv, rv = -std::sin(0.3f) * du + std::cos(0.3f) * dv;
    const float mu = 2.0f * ru + 0.5f - 0.1f, mv = 0.5f * rv + 0.5f + 0.2f;
    float s = 0, t = 0;
    all.apply(u, -v, s, t);
    EXPECT_NEAR(s, mu, 1e-5f);
    EXPECT_NEAR(t, -mv, 1e-5f);
    Material material;
    EXPECT_TRUE(material.uvTransform().isIdentity());
    material.setUvTransform(all);
    EXPECT_FLOAT_EQ(material.uvTransform().angle, 0.3f);
}
