// Helpers of the render tests: JPEG files made with libjpeg, the archive API in
// plain mode over a scratch directory, quads built into meshes, the fixed GL state
// the scene sets before drawing, and pixel probes.
#pragma once

#include "engine/math/vector3.h"
#include "engine/platform/png_image.h"
#include "support/image_files.h"
#include "support/test_support.h"

#include <cstdint>
#include <functional>
#include <string>

class Mesh;

namespace render_test {

using testing_support::encodeJpeg;
using testing_support::JpegOptions;
using testing_support::Rgb;

// A JPEG image of one colour.
std::string solidJpeg(int width, int height, Rgb colour);

// Starts the archive API in plain mode for the test's lifetime; files go into a
// scratch directory, named with backslashes as the engine names them.
class PlainFiles {
public:
    PlainFiles();
    ~PlainFiles();
    std::string write(const std::string& name, const std::string& bytes) const;    // path for vfs_fopen
    std::string path(const std::string& name) const;
    std::string directory() const;          // with its trailing separator

private:
    testing_support::ScratchDir scratch_;
};

// Appends to mesh a quad with corners origin, origin + u, origin + u + v, origin + v
// (counter-clockwise seen from the side u x v points to), two faces with texture
// coordinates (0, 1) (1, 1) (1, 0) (0, 0) at those corners (t = 0 at the top when
// v points up) and the face normal as every corner normal. The mesh's storage is
// sized for `quads` quads; quad is the index of this one.
void addQuad(Mesh& mesh, const Vector3& origin, const Vector3& u, const Vector3& v, int quad = 0, int quads = 1);
// Puts every face of the mesh into the opaque or transparent list.
void assignPass(Mesh& mesh, int pass);

// The state the scene sets before its passes: lighting with the given global
// ambient, depth test, blending, back-face culling, texturing on, modelview current.
void sceneState(float ambient = 0.0f);
// Projection and view: perspective 45 degrees, aspect from the viewport.
void lookAt(const Vector3& eye, const Vector3& target, const Vector3& up = Vector3(0, 1, 0));
// Clears colour and depth to the given colour.
void clear(float r = 0, float g = 0, float b = 0);

// Draws mesh pass with its matrix pushed, as the scene does.
void drawMesh(Mesh& mesh, int pass);

int countPixels(const RgbaImage& image, const std::function<bool(const uint8_t*)>& test);
bool near(const uint8_t* pixel, int r, int g, int b, int tolerance = 3);
std::string describe(const uint8_t* pixel);

// Writes image below the build tree's test-output folder; returns the path.
std::string savePicture(const RgbaImage& image, const std::string& name);

}  // namespace render_test
