#include "render_fixtures.h"

#include "engine/platform/vfs.h"
#include "engine/render/mesh.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace render_test {

std::string solidJpeg(int width, int height, Rgb colour)
{
    return encodeJpeg(width, height, [colour](int, int) { return colour; });
}

PlainFiles::PlainFiles()
{
    vfs_init(nullptr, VFS_PLAIN);
}

PlainFiles::~PlainFiles()
{
    vfs_shutdown();
}

std::string PlainFiles::write(const std::string& name, const std::string& bytes) const
{
    std::string relative = name;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    scratch_.write(relative, bytes);
    return path(name);
}

std::string PlainFiles::path(const std::string& name) const
{
    return directory() + name;
}

std::string PlainFiles::directory() const
{
    return scratch_.path() + "/";
}

void addQuad(Mesh& mesh, const Vector3& origin, const Vector3& u, const Vector3& v, int quad, int quads)
{
    if (mesh.vertexStorageSize() != 4 * quads) {
        mesh.allocateVertices(4 * quads);
        mesh.allocateTexCoords(4 * quads);
        mesh.allocateFaces(2 * quads);
    }
    const Vector3 corners[4] = {origin, origin + u, origin + u + v, origin + v};
    const Vector3 uv[4] = {Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 0)};
    Vertex* vertex[4];
    Vertex* coordinate[4];
    for (int i = 0; i < 4; i++) {
        vertex[i] = mesh.vertexAt(4 * quad + i);
        vertex[i]->reset(corners[i]);
        mesh.vertices().insert(vertex[i]);
        coordinate[i] = mesh.texCoordAt(4 * quad + i);
        coordinate[i]->reset(uv[i]);
        mesh.texCoords().insert(coordinate[i]);
    }
    const int order[2][3] = {{0, 1, 2}, {0, 2, 3}};
    const Vector3 normal = u.cross(v).normalized();
    for (int f = 0; f < 2; f++) {
        Face* face = mesh.faceAt(2 * quad + f);
        face->set(vertex[order[f][0]], vertex[order[f][1]], vertex[order[f][2]]);
        face->setTexCoords(coordinate[order[f][0]], coordinate[order[f][1]], coordinate[order[f][2]]);
        face->computeNormal();
        for (int i = 0; i < 3; i++)
            face->setCornerNormal(i, normal);
        mesh.faces().insert(face);
    }
}

void assignPass(Mesh& mesh, int pass)
{
    for (CListObject* f = mesh.faces().head(); f; f = mesh.faces().nextOf(f))
        mesh.passFaces(pass).insert(f);
}

void sceneState(float ambient)
{
    const GLfloat globalAmbient[4] = {ambient, ambient, ambient, 1};
    glEnable(GL_LIGHTING);
    glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, globalAmbient);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDepthMask(GL_TRUE);
    for (int i = 0; i < 8; i++)
        glDisable(GL_LIGHT0 + i);
    glMatrixMode(GL_MODELVIEW);
}

void lookAt(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(viewport[2]) / viewport[3], 1.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z);
}

void clear(float r, float g, float b)
{
    glClearColor(r, g, b, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void drawMesh(Mesh& mesh, int pass)
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    mesh.draw(pass);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

int countPixels(const RgbaImage& image, const std::function<bool(const uint8_t*)>& test)
{
    int n = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            n += test(image.at(x, y)) ? 1 : 0;
    return n;
}

bool near(const uint8_t* pixel, int r, int g, int b, int tolerance)
{
    return std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance &&
           std::abs(pixel[2] - b) <= tolerance;
}

std::string describe(const uint8_t* pixel)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%d, %d, %d, %d)", pixel[0], pixel[1], pixel[2], pixel[3]);
    return text;
}

std::string savePicture(const RgbaImage& image, const std::string& name)
{
    const std::string folder = testing_support::binaryPath("test-output");
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    writePng(path, image);
    return path;
}

}  // namespace render_test
