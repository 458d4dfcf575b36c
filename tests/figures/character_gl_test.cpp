// The figure's part matrices are worked out on the CPU; here they are checked
// against what GL's modelview matrix computes from the same calls.
#include "demo/character.h"
#include "support/headless_gl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

void expectSameMatrix(const float* gl, const Matrix4& cpu, const char* what, int row)
{
    for (int i = 0; i < 16; i++) {
        const float scale = std::max(1.0f, std::fabs(gl[i]));
        EXPECT_NEAR(cpu.m[i], gl[i], 2e-6f * scale * 8) << what << " case " << row << " element " << i;
    }
}

TEST(CharacterMatrices, AgreeWithGl)
{
    testing_support::HeadlessGl gl(32, 32);
    ASSERT_TRUE(gl.ok()) << gl.error();
    const struct {
        Vector3 offset;
        float lift;
        Vector3 pivot;
        float rock;
        Vector3 side;
        float turn;
        Vector3 axis;
    } cases[] = {
        {{0, 0, 0}, 0, {0, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}},
        {{12.5f, -40, 0}, -150, {3, -2, 0.5f}, 0.2f, {0, 1, 0}, 0.02f, {0, 0, 1}},
        {{-310, 222, 1}, -128.3f, {-1.5f, 0.25f, 0}, -0.17f, {-0.6f, 0.8f, 0}, -0.25f, {0, 0, 1}},
        {{100, 100, 100}, 7, {10, 20, 30}, 1.3f, {1, 2, 3}, 0.7f, {3, -1, 2}},        // axes not of unit length
        {{5, 6, 7}, 1, {1, 1, 1}, 0.3f, {0, 0, 0}, 0.3f, {0, 0, 0}},                  // zero axes turn nothing
        {{0, 0, 0}, -165, {0, 0, 0}, 0.19f, {0.00001f, 0, 0}, 3.1f, {0, 0.00002f, 0}},  // as GL: too short to turn
    };
    Matrix4 orientation;
    int row = 0;
    for (const auto& c : cases) {
        const Matrix4 cpu = Character::partMatrix(orientation, c.offset, c.lift, c.pivot, c.rock, c.side);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(c.pivot.x, c.pivot.y, c.pivot.z);
        glRotatef(c.rock * 57.2958f, c.side.x, c.side.y, c.side.z);
        glTranslatef(-c.pivot.x, -c.pivot.y, -c.pivot.z);
        glTranslatef(c.offset.x, c.offset.y, c.lift);
        glMultMatrixf(orientation.m);
        float m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        expectSameMatrix(m, cpu, "part matrix", row);

        const Matrix4 turned = Character::turnOrientation(orientation, c.turn, c.axis);
        glLoadIdentity();
        glMultMatrixf(orientation.m);
        glRotatef(c.turn * 57.2958f, c.axis.x, c.axis.y, c.axis.z);
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        expectSameMatrix(m, turned, "orientation", row);
        orientation = turned;       // the next case starts from a turned figure
        row++;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
