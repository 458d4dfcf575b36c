// GL error checks: the failing call and its place named in debug builds, the bare call
// in release builds, and GL_CHECKED's answer in both.
#include "engine/platform/gl_check.h"
#include "support/headless_gl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Held at namespace scope because collect is a free function with no object to write to. SetUp
// empties it, so each test counts its own reports.
std::vector<std::string> reports;

void collect(const char* message)
{
    reports.push_back(message);
}

class GlCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.ok());
        reports.clear();
        previous = setGlErrorReport(collect);
        // glGetError hands back one flag at a time and clears it, so this loops until none is
        // left. A flag still set here would be charged to the test's first check.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override { setGlErrorReport(previous); }

    // As a member, the context is built before SetUp and destroyed after TearDown, so it outlasts
    // both the GL calls of the test body and the restoring of the old report function.
    testing_support::HeadlessGl gl{16, 16};
    GlErrorReport previous = nullptr;
};

#ifdef NDEBUG
constexpr bool kDebug = false;
#else
constexpr bool kDebug = true;
#endif

}  // namespace

TEST_F(GlCheck, DrainsTheFlagsAndAnswersTheFirst)
{
    // Two faults; an implementation may keep only the first of them (Mesa does).
    glEnable(0x1234);                   // GL_INVALID_ENUM
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();                      // GL_STACK_UNDERFLOW at depth 1
    // The popped stack came second, so the answer has to be the enum fault and not the underflow.
    EXPECT_EQ(glCheck("two bad calls", "here.cpp", 7), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(glCheck("nothing", "here.cpp", 8), static_cast<GLenum>(GL_NO_ERROR));
    if (kDebug) {
        // At least one rather than exactly two, because the number depends on whether the
        // implementation kept the second flag.
        ASSERT_GE(reports.size(), 1u);
        EXPECT_EQ(reports[0], "GL error GL_INVALID_ENUM (0x0500) after two bad calls at here.cpp:7");
        for (const std::string& report : reports)
            EXPECT_NE(report.find("after two bad calls at here.cpp:7"), std::string::npos) << report;
    } else {
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(GlCheck, CallNamesTheFailingCallInDebugBuildsOnly)
{
    GL_CALL(glEndList());               // no list being recorded: GL_INVALID_OPERATION
    // The GL_CALL has to stay on the line directly above; anything put between them breaks the
    // place searched for below.
    const int line = __LINE__ - 1;
    if (kDebug) {
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("GL_INVALID_OPERATION"), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find("after glEndList()"), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find("gl_check_test.cpp:" + std::to_string(line)), std::string::npos) << reports[0];
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    } else {
        EXPECT_TRUE(reports.empty());
        // Reading the flag also clears it, so the glClear that follows starts with no error
        // pending.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));    // left for the caller
    }
    GL_CALL(glClear(GL_COLOR_BUFFER_BIT));
    EXPECT_EQ(reports.size(), kDebug ? 1u : 0u);
}

TEST_F(GlCheck, CheckedAnswersInEveryBuild)
{
    EXPECT_FALSE(GL_CHECKED(glEndList()));
    // A flag left behind by the failed call above would make this one answer false as well.
    EXPECT_TRUE(GL_CHECKED(glClear(GL_COLOR_BUFFER_BIT)));
    EXPECT_EQ(reports.size(), kDebug ? 1u : 0u);
    EXPECT_STREQ(glErrorName(GL_OUT_OF_MEMORY), "GL_OUT_OF_MEMORY");
    EXPECT_STREQ(glErrorName(0x9999), "unknown");
}
