#include "engine/core/error.h"
#include "engine/math/matrix4.h"
#include "engine/platform/viewport.h"
#include "engine/render/camera.h"
#include "engine/render/position_segment.h"
#include "support/headless_gl.h"
#include "support/memory_stream.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

using testing_support::HeadlessGl;
using testing_support::MemoryStream;

namespace {

constexpr float kPi = 3.14159265f;

void expectNear(const Vector3& v, const Vector3& e, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, e.x, tolerance);
    EXPECT_NEAR(v.y, e.y, tolerance);
    EXPECT_NEAR(v.z, e.z, tolerance);
}

// The matrices gluPerspective and gluLookAt define, column-major as OpenGL keeps them.
void perspective(float fovDegrees, float aspect, float zNear, float zFar, float out[16])
{
    const float f = 1.0f / std::tan(fovDegrees * kPi / 360.0f);
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = f / aspect;
    out[5] = f;
    out[10] = (zFar + zNear) / (zNear - zFar);
    out[11] = -1;
    out[14] = 2 * zFar * zNear / (zNear - zFar);
}

void lookAt(const Vector3& eye, const Vector3& target, const Vector3& up, float out[16])
{
    const Vector3 f = (target - eye).normalized();
    const Vector3 s = f.cross(up).normalized();
    const Vector3 u = s.cross(f);
    const float rows[3][3] = {{s.x, s.y, s.z}, {u.x, u.y, u.z}, {-f.x, -f.y, -f.z}};
    std::memset(out, 0, 16 * sizeof(float));
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++)
            out[4 * c + r] = rows[r][c];
        out[12 + r] = -(rows[r][0] * eye.x + rows[r][1] * eye.y + rows[r][2] * eye.z);
    }
    out[15] = 1;
}

void expectMatrix(GLenum which, const float expected[16], float tolerance)
{
    float actual[16];
    glGetFloatv(which, actual);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

class CameraGl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gl.ok()); }

    // A recognisable matrix in both stacks.
    static void mark()
    {
        for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glLoadIdentity();
            glTranslatef(7, 8, 9);
        }
    }

    HeadlessGl gl{16, 16};
};

}  // namespace

TEST(Camera, Defaults)
{
    Camera camera;
    EXPECT_EQ(camera.farClip(), 10000.0f);
    EXPECT_EQ(camera.nearClip(), 0.1f);
    EXPECT_EQ(camera.fieldOfView(), 45.0f);
    EXPECT_FALSE(camera.isActive());
    EXPECT_STREQ(camera.name(), "");
    EXPECT_EQ(camera.eye(), Vector3(0, 0, -10));
    EXPECT_EQ(camera.target(), Vector3(0, 0, 0));
    EXPECT_EQ(camera.up(), Vector3(0, 1, 0));
    // The rest pose is the default pose until storeInitial, so a rewind keeps a view.
    camera.rewind();
    EXPECT_EQ(camera.eye(), Vector3(0, 0, -10));
    EXPECT_EQ(camera.up(), Vector3(0, 1, 0));
    EXPECT_EQ(camera.viewport(), nullptr);          // no window in this test
    EXPECT_EQ(camera.aspect(), 1.0f);
}

TEST(Camera, AspectComesFromTheViewport)
{
    Viewport viewport("aspect");
    viewport.resize(640, 480);
    Camera camera;
    camera.setViewport(&viewport);
    EXPECT_FLOAT_EQ(camera.aspect(), 640.0f / 480.0f);
    viewport.resize(640, 0);
    EXPECT_EQ(camera.aspect(), 1.0f);
}

TEST(Camera, NameKeeps1023Characters)
{
    Camera camera;
    camera.setName(std::string(1100, 'c').c_str());
    EXPECT_EQ(std::strlen(camera.name()), 1023u);
    camera.setName("Camera01");
    EXPECT_STREQ(camera.name(), "Camera01");
}

TEST_F(CameraGl, InactiveCameraLeavesBothMatrices)
{
    Camera camera;
    mark();
    EXPECT_FALSE(camera.apply());
    float marked[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    expectMatrix(GL_PROJECTION_MATRIX, marked, 0);
    expectMatrix(GL_MODELVIEW_MATRIX, marked, 0);
}

TEST_F(CameraGl, ActiveCameraLoadsPerspectiveAndLookAt)
{
    Viewport viewport("camera");
    viewport.resize(800, 600);
    Camera camera;
    camera.setViewport(&viewport);
    camera.setNearClip(7);
    camera.setFarClip(5000);
    camera.setFieldOfView(60);
    camera.setActive(true);
    const Vector3 eye(10, 20, 30), target(-5, 0, 2), up(0, 0, 1);
    mark();
    camera.setView(eye, target, up);        // applies
    float expected[16];
    perspective(60, 800.0f / 600.0f, 7, 5000, expected);
    expectMatrix(GL_PROJECTION_MATRIX, expected, 1e-4f);
    lookAt(eye, target, up, expected);
    expectMatrix(GL_MODELVIEW_MATRIX, expected, 1e-4f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);

    // Deactivated, the camera still loads on request (the render thread's call).
    camera.setActive(false);
    mark();
    camera.loadMatrices();
    expectMatrix(GL_MODELVIEW_MATRIX, expected, 1e-4f);
}

TEST_F(CameraGl, MadeCurrentOnAnotherThreadAppliedOnThisOne)
{
    Camera camera;
    camera.setEye(Vector3(0, 5, 5));
    mark();
    std::thread script([&] {
        camera.setActive(true);
        camera.apply();     // no context on this thread: no effect
    });
    script.join();
    float marked[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    expectMatrix(GL_MODELVIEW_MATRIX, marked, 0);
    EXPECT_TRUE(camera.apply());
    float expected[16];
    lookAt(Vector3(0, 5, 5), Vector3(), Vector3(0, 1, 0), expected);
    expectMatrix(GL_MODELVIEW_MATRIX, expected, 1e-4f);
}

TEST(Camera, NodeHooksAndReset)
{
    Camera camera;
    camera.setView(Vector3(1, 2, 3), Vector3(1, 2, 0), Vector3(0, 1, 0));
    camera.storeInitial();
    camera.setPosition(Vector3(5, 5, 5));          // moves, keeps the direction
    EXPECT_EQ(camera.eye(), Vector3(5, 5, 5));
    EXPECT_EQ(camera.target(), Vector3(5, 5, 2));
    camera.setRotation(Matrix4());                  // identity: up y, looking down -z
    EXPECT_EQ(camera.up(), Vector3(0, 1, 0));
    EXPECT_EQ(camera.target(), Vector3(5, 5, 4));
    Matrix4 quarter;        // rows: x -> y, y -> -x
    quarter.at(0, 0) = 0;
    quarter.at(0, 1) = 1;
    quarter.at(1, 0) = -1;
    quarter.at(1, 1) = 0;
    camera.setRotation(quarter);
    EXPECT_EQ(camera.up(), Vector3(-1, 0, 0));
    camera.rewind();
    EXPECT_EQ(camera.eye(), Vector3(1, 2, 3));
    EXPECT_EQ(camera.target(), Vector3(1, 2, 0));
    EXPECT_EQ(camera.up(), Vector3(0, 1, 0));
}

TEST(Camera, Steering)
{
    Camera camera;
    const auto start = [&camera] { camera.setView(Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3(0, 1, 0)); };

    start();
    camera.moveForward(4);
    expectNear(camera.eye(), Vector3(0, 0, 6));
    expectNear(camera.target(), Vector3(0, 0, -4));

    start();
    camera.yaw(kPi / 2);        // positive turns right
    expectNear(camera.target(), Vector3(10, 0, 10));
    expectNear(camera.up(), Vector3(0, 1, 0));

    start();
    camera.pitch(kPi / 2);      // positive looks down
    expectNear(camera.target(), Vector3(0, -10, 10));
    expectNear(camera.up(), Vector3(0, 0, -1));

    start();
    camera.rotateAroundEye(Vector3(0, 1, 0), kPi / 2);     // the axis is up: up stays
    expectNear(camera.up(), Vector3(0, 1, 0));
    expectNear(camera.target(), Vector3(-10, 0, 10));

    start();
    camera.rotateAroundEye(Vector3(0, 0, -10), kPi / 2);   // the axis is the view: target stays
    expectNear(camera.target(), Vector3(0, 0, 0));
    expectNear(camera.up(), Vector3(1, 0, 0));
}

TEST(CameraRecord, LayoutAndRoundTrip)
{
    Camera camera;
    camera.setName("Camera01");
    camera.setView(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(0, 0, 1));
    camera.storeInitial();
    camera.setView(Vector3(9, 9, 9), Vector3(), Vector3(0, 1, 0));     // not stored
    camera.setNearClip(7);
    camera.setFarClip(900);
    camera.setFieldOfView(50);
    camera.setRestPosition(Vector3(1, 2, 3));
    camera.addPositionSegment(std::make_unique<PositionSegment>(0.0f, Vector3(), Vector3(), Vector3()));
    MemoryStream stream;
    camera.save(stream, 0);
    const std::vector<uint8_t>& b = stream.bytes();
    ASSERT_GE(b.size(), 10u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 10),
              (std::vector<uint8_t>{8, 0, 'C', 'a', 'm', 'e', 'r', 'a', '0', '1'}));
    EXPECT_EQ(b.size(), 10u + 9 * 4 + 3 * 4 + (7 * 4 + 4 + 56 + 4));

    Camera loaded;
    loaded.load(stream, 0);
    EXPECT_EQ(stream.remaining(), 0u);
    EXPECT_STREQ(loaded.name(), "Camera01");
    EXPECT_EQ(loaded.eye(), Vector3(1, 2, 3));
    EXPECT_EQ(loaded.target(), Vector3(4, 5, 6));
    EXPECT_EQ(loaded.up(), Vector3(0, 0, 1));
    EXPECT_EQ(loaded.initialEye(), Vector3(1, 2, 3));
    EXPECT_EQ(loaded.nearClip(), 7.0f);
    EXPECT_EQ(loaded.farClip(), 900.0f);
    EXPECT_EQ(loaded.fieldOfView(), 50.0f);
    EXPECT_EQ(loaded.restPosition(), Vector3(1, 2, 3));
    EXPECT_EQ(loaded.positionSegments().count(), 1);

    for (size_t n = 0; n < b.size(); n++) {
        MemoryStream cut(std::vector<uint8_t>(b.begin(), b.begin() + n));
        Camera partial;
        try {
            partial.load(cut, 0);
            ADD_FAILURE() << "loaded from " << n << " bytes";
        } catch (const CError& e) {
            EXPECT_STREQ(e.message(), "Read error");
        }
    }
}
