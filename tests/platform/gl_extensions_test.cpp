// Extension detection and the multitexture entry points.
#include "engine/platform/gl_extensions.h"

#include "support/headless_gl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ExtensionName, CountsOnlyAWholeWordAtTheFirstOccurrence)
{
    struct Case {
        const char* extensions;
        bool present;
    };
    const Case cases[] = {
        {"GL_ARB_multitexture", true},                                      // the whole string
        {"GL_ARB_multitexture GL_EXT_abgr", true},                          // at the start
        {"GL_EXT_abgr GL_ARB_multitexture GL_EXT_bgra", true},              // in the middle
        {"GL_EXT_abgr GL_ARB_multitexture", true},                          // at the end
        {"GL_EXT_abgr GL_ARB_multitexture ", true},                         // trailing space
        {"GL_ARB_multitexture_extra", false},                               // prefix of a longer name
        {"GL_ARB_multitextureX GL_EXT_abgr", false},
        {"GL_EXT_abgr XGL_ARB_multitexture", false},                        // suffix of a longer name
        {"GL_EXT_abgr GL_ARB_multitexture_extra GL_ARB_multitexture", false},   // first occurrence decides
        {"GL_ARB_multitextur", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extensionPresent(c.extensions, "GL_ARB_multitexture"), c.present)
            << (c.extensions ? c.extensions : "(null)");
}

// The state is process-wide and settles once, so the whole story is one test.
TEST(Multitexture, IsDeterminedOnceAContextExistsAndKeptAfterwards)
{
    // No context yet: nothing is known, nothing is fetched, nothing is settled.
    EXPECT_EQ(glExtensions(), nullptr);
    EXPECT_EQ(textureUnitCount(), 1);
    loadMultitexture();
    EXPECT_EQ(glActiveTextureARBProc, nullptr);
    EXPECT_EQ(glMultiTexCoord2fARBProc, nullptr);

    int units = 0;
    std::string extensions;
    {
        testing_support::HeadlessGl gl(32, 32);
        ASSERT_TRUE(gl.ok());
        ASSERT_NE(glExtensions(), nullptr);
        extensions = glExtensions();
        EXPECT_TRUE(extensionPresent(extensions.c_str(), "GL_ARB_multitexture"));
        GLint expected = 0;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &expected);
        units = textureUnitCount();
        EXPECT_EQ(units, expected);
        EXPECT_GE(units, 2);

        loadMultitexture();
        ASSERT_NE(glActiveTextureARBProc, nullptr);
        ASSERT_NE(glMultiTexCoord2fARBProc, nullptr);
        glActiveTextureARB(GL_TEXTURE1_ARB);
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
        EXPECT_EQ(active, GL_TEXTURE1_ARB);
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0.25f, 0.75f);
        GLfloat coords[4] = {};
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coords);   // of the active unit
        EXPECT_FLOAT_EQ(coords[0], 0.25f);
        EXPECT_FLOAT_EQ(coords[1], 0.75f);
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    // The context is gone: the stored answers stay.
    EXPECT_EQ(textureUnitCount(), units);
    ASSERT_NE(glExtensions(), nullptr);
    EXPECT_EQ(std::string(glExtensions()), extensions);
}

}  // namespace
