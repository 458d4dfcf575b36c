// Font lifetime and GL state: display lists made and released, failures, the matrix
// and attribute protocol of drawText, and the outline (polygon and line) lists.
#include "text_canvas.h"

#include "support/test_support.h"

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstring>

using text_testing::Ink;
using text_testing::inkOf;
using text_testing::kLeckerliOne;
using text_testing::lit;

namespace {

// Display lists alive among the first few thousand names.
int liveLists()
{
    // A name counts only while it holds a list, so this measures what fonts create and release.
    // Name 0 is never a list, so the scan starts at 1. Names up to 4095 leave room for five fonts
    // of 768 lists each.
    int count = 0;
    for (GLuint list = 1; list < 4096; list++)
        count += glIsList(list) ? 1 : 0;
    return count;
}

bool registeredWithFontconfig(const std::string& file)
{
    // A null configuration means fontconfig's current one, and the application set holds only
    // files added by this process, so a font that is merely installed does not count. The set can
    // be null when nothing was added, hence the check in the loop. Set and path strings belong to
    // fontconfig and are not freed here. The comparison is by exact string, so callers pass
    // resolved paths.
    FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
    for (int i = 0; set && i < set->nfont; i++) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &path) == FcResultMatch &&
            file == reinterpret_cast<const char*>(path))
            return true;
    }
    return false;
}

class FontLists : public text_testing::TextCanvas {};

TEST_F(FontLists, CreateMakesThreeRangesAndCreatingAgainReleasesTheFirst)
{
    // The counts below are absolute, so the test has to start from a context without lists.
    ASSERT_EQ(liveLists(), 0);
    Font font;
    ASSERT_TRUE(font.create(nullptr, "Arial", 14, Font::kBold | Font::kUnderline, 0.2f));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // One list for each 8-bit code in each of the three ranges: 768 names.
    EXPECT_EQ(liveLists(), 3 * 256);
    // Checking the first and last name of each range shows that it spans all 256 codes from its
    // base.
    for (GLuint base : {font.bitmapLists(), font.polygonLists(), font.lineLists()}) {
        ASSERT_NE(base, 0u);
        EXPECT_TRUE(glIsList(base));
        EXPECT_TRUE(glIsList(base + 255));
    }
    // Created again without a release in between: had the first ranges been kept, the count would
    // be 1536 instead of 768.
    ASSERT_TRUE(font.create(nullptr, "Arial", 13, 0, 0.0f));
    EXPECT_EQ(liveLists(), 3 * 256);
    font.release();
    EXPECT_EQ(liveLists(), 0);
    // A released font stays usable as an empty one: base 0, no widths, and drawing leaves no
    // pixel.
    EXPECT_EQ(font.bitmapLists(), 0u);
    EXPECT_EQ(font.textWidth("abc"), 0);
    EXPECT_TRUE(inkOf(render(font, "abc")).empty());
}

TEST_F(FontLists, BadFontFilesFailWithoutMakingLists)
{
    testing_support::ScratchDir scratch;
    const std::string notAFont = scratch.write("Evita.ttf", "this is not a TrueType file\n");
    // Three ways for a file to be no font: it does not exist, it holds plain text under a .ttf
    // name, or it is a directory.
    const std::string cases[] = {scratch.file("missing.ttf"), notAFont, scratch.path()};
    for (const std::string& file : cases) {
        Font font;
        EXPECT_FALSE(font.create(file.c_str(), "Evita Regular", 30, 0, 0.0f)) << file;
        EXPECT_EQ(font.bitmapLists(), 0u);
        EXPECT_EQ(liveLists(), 0);
        EXPECT_EQ(font.textWidth("Happy new year"), 0);
    }
}

TEST_F(FontLists, SizesOutsideTheRangeFail)
{
    // Zero, a negative height and the first value above the limit; kMaxSize itself is not tried
    // here.
    for (int size : {0, -14, Font::kMaxSize + 1}) {
        Font font;
        EXPECT_FALSE(font.create(nullptr, "Arial", size, 0, 0.0f)) << size;
        EXPECT_EQ(liveLists(), 0);
    }
}

TEST_F(FontLists, AFailedCreateLeavesNothingOfTheFontBefore)
{
    Font font;
    ASSERT_TRUE(font.create(nullptr, "Arial", 20, 0, 0.0f));
    // "Arial" would match an installed face, as it did one line up, but a named file that cannot
    // be loaded fails the call instead of falling back to the face name. The lists of the first
    // create are gone by then too.
    EXPECT_FALSE(font.create("/nonexistent/scroller_font.ttf", "Arial", 20, 0, 0.0f));
    EXPECT_EQ(liveLists(), 0);
    EXPECT_TRUE(inkOf(render(font, "Credits")).empty());
}

TEST_F(FontLists, AFontWithoutListsCallsNoOtherLists)
{
    // Lists 1.. belong to someone else; the one at 'H' would fill the screen.
    const GLuint others = glGenLists(256);
    // The arithmetic below needs the block to start at 1. A font without lists has base 0, so
    // drawing 'H' (72) with it would call list 0 + 72, and others + 'H' - 1 is exactly that name.
    ASSERT_EQ(others, 1u);
    glNewList(others + 'H' - 1, GL_COMPILE);
    glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
    glEndList();
    // One font that was never created and one whose create failed: both must draw nothing rather
    // than call lists from base 0.
    Font never;
    Font failed;
    EXPECT_FALSE(failed.create("/nonexistent/Evita.ttf", "Evita Regular", 30, 0, 0.0f));
    EXPECT_TRUE(inkOf(render(never, "HHH")).empty());
    EXPECT_TRUE(inkOf(render(failed, "HHH")).empty());
    glDeleteLists(others, 256);
}

TEST_F(FontLists, FontFilesStayRegisteredWhileAFontUsesThem)
{
    // Registered paths are compared as strings, so links in the constants are resolved first.
    char leckerli[PATH_MAX], openSans[PATH_MAX];
    ASSERT_TRUE(realpath(kLeckerliOne, leckerli));
    ASSERT_TRUE(realpath(text_testing::kOpenSans, openSans));
    EXPECT_FALSE(registeredWithFontconfig(leckerli));
    {
        // Two fonts share one file and a third uses another. The file must stay registered until
        // its last user lets go: releasing the first changes nothing, releasing the second removes
        // it, and the other file is untouched by both.
        Font first, second, other;
        ASSERT_TRUE(first.create(kLeckerliOne, "Leckerli One", 30, 0, 0.0f));
        ASSERT_TRUE(second.create(kLeckerliOne, "Leckerli One", 20, 0, 0.0f));
        ASSERT_TRUE(other.create(text_testing::kOpenSans, "Open Sans", 20, 0, 0.0f));
        EXPECT_EQ(first.matchedFile(), leckerli);
        EXPECT_TRUE(registeredWithFontconfig(leckerli));
        first.release();
        EXPECT_TRUE(registeredWithFontconfig(leckerli));
        second.release();
        EXPECT_FALSE(registeredWithFontconfig(leckerli));
        EXPECT_TRUE(registeredWithFontconfig(openSans));
    }
    // The third font was not released by hand; its destructor at the end of the block has to
    // unregister the file.
    EXPECT_FALSE(registeredWithFontconfig(openSans));
}

TEST(FontWithoutContext, CreateFailsAndReleaseIsSafeAfterTheContextIsGone)
{
    // The font is declared outside the block below, so it outlives the context and still holds
    // list names that no longer mean anything. No canvas fixture is used here, because that would
    // supply a context from the start.
    Font font;
    EXPECT_FALSE(font.create(nullptr, "Arial", 14, Font::kBold, 0.0f));
    EXPECT_EQ(font.bitmapLists(), 0u);
    {
        testing_support::HeadlessGl gl(64, 64);
        ASSERT_TRUE(gl.ok());
        ASSERT_TRUE(font.create(nullptr, "Arial", 14, Font::kBold, 0.0f));
    }
    EXPECT_FALSE(font.create(nullptr, "Arial", 13, 0, 0.0f));   // releases lists that died with their context
    EXPECT_EQ(font.bitmapLists(), 0u);
    const float white[4] = {1, 1, 1, 1};
    // There is nothing to compare: the check is that the call returns without a context or lists.
    font.drawText(0.0f, 0.0f, white, "no context");
}

// Everything drawText may touch, for before/after comparisons.
struct GlState {
    GLint matrixMode = 0, modelviewDepth = 0, projectionDepth = 0, listBase = 0;
    GLfloat modelview[16] = {}, projection[16] = {}, colour[4] = {}, raster[4] = {};
    GLboolean lighting = GL_FALSE, texture = GL_FALSE;

    static GlState read()
    {
        GlState s;
        glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelviewDepth);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projectionDepth);
        glGetIntegerv(GL_LIST_BASE, &s.listBase);
        glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
        glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
        glGetFloatv(GL_CURRENT_COLOR, s.colour);
        glGetFloatv(GL_CURRENT_RASTER_POSITION, s.raster);
        s.lighting = glIsEnabled(GL_LIGHTING);
        s.texture = glIsEnabled(GL_TEXTURE_2D);
        return s;
    }
    // Bitwise comparison is right here because pushing and popping a matrix gives back the same
    // floats, with no rounding to allow for. The matrix mode is left out, since drawing text
    // changes it on purpose.
    bool sameMatrices(const GlState& o) const
    {
        return modelviewDepth == o.modelviewDepth && projectionDepth == o.projectionDepth &&
               std::memcmp(modelview, o.modelview, sizeof modelview) == 0 &&
               std::memcmp(projection, o.projection, sizeof projection) == 0;
    }
};

class FontState : public text_testing::TextCanvas {
protected:
    void SetUp() override
    {
        // The base class goes first: creating the font needs its context.
        TextCanvas::SetUp();
        ASSERT_TRUE(font_.create(nullptr, "Arial", 20, 0, 0.0f));
        // A scene's state: perspective, a camera, one level pushed on each stack,
        // lighting on, a list base of its own, the projection matrix selected.
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glFrustum(-1, 1, -1, 1, 1, 100);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glTranslatef(3.0f, -2.0f, -40.0f);
        glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
        glEnable(GL_LIGHTING);
        // Any base other than the default 0 would do; it makes a reset to 0 visible, not just a
        // missing restore.
        glListBase(77);
        glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
        glRasterPos2f(0.0f, 0.0f);
        // Selected last, so that a switch to the modelview matrix by drawText shows up in the
        // tests.
        glMatrixMode(GL_PROJECTION);
    }
    void TearDown() override
    {
        glDisable(GL_LIGHTING);
        glListBase(0);
    }
    Font font_;
};

TEST_F(FontState, EmptyTextChangesNothing)
{
    const GlState before = GlState::read();
    const float white[4] = {1, 1, 1, 1};
    // Empty and null text must return before the first GL call that changes state; even the matrix
    // mode stays at projection, unlike after real text.
    font_.drawText(0.0f, 0.0f, white, "");
    font_.drawText(0.0f, 0.0f, white, nullptr);
    const GlState after = GlState::read();
    EXPECT_EQ(after.matrixMode, GL_PROJECTION);
    EXPECT_TRUE(after.sameMatrices(before));
    EXPECT_EQ(after.listBase, 77);
    EXPECT_EQ(std::memcmp(after.colour, before.colour, sizeof after.colour), 0);
    EXPECT_EQ(std::memcmp(after.raster, before.raster, sizeof after.raster), 0);
    EXPECT_TRUE(inkOf(read()).empty());
}

TEST_F(FontState, TextRestoresMatricesAndAttributesAndSelectsTheModelview)
{
    // The error flag is sticky, so it is cleared of older errors before the one read after
    // drawText can be blamed on it.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const GlState before = GlState::read();
    const float white[4] = {1, 1, 1, 1};
    font_.drawText(ndcX(10.0f), ndcY(80.0f), white, "Kelvane");
    const GlState after = GlState::read();
    EXPECT_EQ(after.matrixMode, GL_MODELVIEW);
    // Equal depths as well as equal matrices: each push inside drawText has its pop.
    EXPECT_TRUE(after.sameMatrices(before));
    EXPECT_EQ(after.listBase, 77);
    EXPECT_TRUE(after.lighting);
    EXPECT_FALSE(after.texture);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The scene's matrices do not move the text.
    const RgbaImage withScene = read();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Same pixels with the scene's matrices and with identity ones. This holds only while render's
    // default place and colour match the 10, 80 and white passed above.
    EXPECT_EQ(withScene.pixels, render(font_, "Kelvane").pixels);
}

class FontOutlines : public text_testing::TextCanvas {
protected:
    // One em is 100 pixels; the pen starts at pixel (20, 100) from the top.
    void SetUp() override
    {
        TextCanvas::SetUp();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The view is 3.2 by 1.2 units, which at 100 pixels a unit is 320 by 120. The deep near
        // and far range keeps turned, extruded glyphs from being clipped.
        glOrtho(-0.2, 3.0, -0.2, 1.0, -10.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
    }
    RgbaImage drawList(GLuint list)
    {
        clear();
        // Each list moves the modelview matrix on by its advance, so without this reset a second
        // glyph would start where the first ended.
        glLoadIdentity();
        glCallList(list);
        return read();
    }
};

TEST_F(FontOutlines, PolygonListsDrawFilledGlyphsInEmUnits)
{
    Font font;
    ASSERT_TRUE(font.create(nullptr, "Arial", 14, 0, 0.0f));
    const RgbaImage bar = drawList(font.polygonLists() + 'I');
    const Ink i = inkOf(bar);
    EXPECT_NEAR(i.height(), 69, 3);        // cap height of Liberation Sans: 0.69 em
    EXPECT_LE(i.width(), 12);
    // At least 95 percent of the box is lit, which tells a filled bar from the contour drawn by
    // the line lists.
    EXPECT_GE(i.count, i.width() * i.height() * 95 / 100);
    EXPECT_EQ(i.bottom, 99);               // on the baseline, y = 0
    // The list moves the pen by the advance.
    GLfloat modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    // Element 12 is the x translation of a column-major matrix. It started at 0 in drawList, so it
    // is now exactly one advance.
    EXPECT_FLOAT_EQ(modelview[12], font.outlineMetrics('I').cellIncX);
    EXPECT_NEAR(font.outlineMetrics('I').cellIncX, 0.278, 0.01);
    EXPECT_NEAR(font.outlineMetrics('I').blackBoxY, 0.69, 0.02);

    const RgbaImage ring = drawList(font.polygonLists() + 'O');
    const Ink o = inkOf(ring);
    // The width is checked first so that the samples 3 pixels in from either side land on the
    // stroke and the centre lands in the hole.
    ASSERT_GE(o.width(), 50);
    const int midX = (o.left + o.right) / 2, midY = (o.top + o.bottom) / 2;
    EXPECT_FALSE(lit(ring, midX, midY));
    EXPECT_TRUE(lit(ring, o.left + 3, midY));
    EXPECT_TRUE(lit(ring, o.right - 3, midY));
}

TEST_F(FontOutlines, LineListsDrawTheContoursOnly)
{
    Font font;
    ASSERT_TRUE(font.create(nullptr, "Arial", 14, 0, 0.0f));
    const RgbaImage outline = drawList(font.lineLists() + 'I');
    const Ink i = inkOf(outline);
    EXPECT_NEAR(i.height(), 69, 3);
    const int midY = (i.top + i.bottom) / 2;
    EXPECT_TRUE(lit(outline, i.left, midY));
    EXPECT_TRUE(lit(outline, i.right, midY));
    // The middle of the bar is dark while both edges are lit: the contour is there without its
    // filling.
    EXPECT_FALSE(lit(outline, (i.left + i.right) / 2, midY));
}

TEST_F(FontOutlines, ExtrudedGlyphsShowSidesAndABackFace)
{
    Font flat, deep;
    ASSERT_TRUE(flat.create(nullptr, "Arial", 14, 0, 0.0f));
    ASSERT_TRUE(deep.create(nullptr, "Arial", 14, 0, 0.5f));
    glEnable(GL_CULL_FACE);                // front faces are counter-clockwise
    glEnable(GL_DEPTH_TEST);
    auto turned = [this](GLuint list, float degrees) {
        clear();
        glLoadIdentity();
        // The glyph turns about x = 1, not 0. A depth of half an em seen edge on can reach 0.5 to
        // one side, past the left limit of the view at -0.2.
        glTranslatef(1.0f, 0.0f, 0.0f);
        glRotatef(degrees, 0.0f, 1.0f, 0.0f);
        glCallList(list);
        return inkOf(read());
    };
    const Ink flatFront = turned(flat.polygonLists() + 'I', 0.0f);
    // Seen straight on in a parallel projection, depth does not show, so both glyphs are equally
    // tall.
    EXPECT_EQ(flatFront.height(), turned(deep.polygonLists() + 'I', 0.0f).height());
    EXPECT_TRUE(turned(flat.polygonLists() + 'I', 180.0f).empty());      // one-sided
    EXPECT_FALSE(turned(deep.polygonLists() + 'I', 180.0f).empty());     // the back face
    // At 60 degrees the front shrinks to half its width in both, but the depth adds 0.5 * sin 60 =
    // 0.43 em, about 43 pixels, well above the margin of 20.
    EXPECT_GT(turned(deep.polygonLists() + 'I', 60.0f).width(), turned(flat.polygonLists() + 'I', 60.0f).width() + 20);
    EXPECT_FALSE(turned(deep.polygonLists() + 'I', 90.0f).empty());      // edge on: a side
    // Culling and depth testing are switched on by this test alone, so it switches them off again.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
}

}  // namespace
