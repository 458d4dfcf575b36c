// aseview --save writes the scene as loaded: the framing it gives a scene without
// cameras on screen stays out of the saved file.
#include "engine/platform/vfs.h"
#include "engine/render/camera.h"
#include "engine/scene/scene.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

using testing_support::binaryPath;
using testing_support::ScratchDir;

namespace {

// One triangle far from the origin, no camera: the viewer would frame it.
const char* const kNoCamera =
    "*3DSMAX_ASCIIEXPORT 200\n"
    "*GEOMOBJECT {\n*NODE_NAME \"Far\"\n*NODE_TM {\n*TM_POS 300 200 100\n}\n*MESH {\n"
    "*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n"
    "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 300 200 100\n*MESH_VERTEX 1 310 200 100\n*MESH_VERTEX 2 300 210 100\n}\n"
    "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2\n}\n}\n}\n";

void expectSameCamera(const Camera& saved, const Camera& loaded)
{
    for (const auto& pair : {std::make_pair(saved.initialEye(), loaded.initialEye()),
                             std::make_pair(saved.initialTarget(), loaded.initialTarget()),
                             std::make_pair(saved.initialUp(), loaded.initialUp())}) {
        EXPECT_FLOAT_EQ(pair.first.x, pair.second.x);
        EXPECT_FLOAT_EQ(pair.first.y, pair.second.y);
        EXPECT_FLOAT_EQ(pair.first.z, pair.second.z);
    }
    EXPECT_FLOAT_EQ(saved.nearClip(), loaded.nearClip());
    EXPECT_FLOAT_EQ(saved.farClip(), loaded.farClip());
    EXPECT_STREQ(saved.name(), loaded.name());
}

}  // namespace

TEST(AseviewSave, KeepsTheScenesOwnDefaultCamera)
{
    ScratchDir dir;
    const std::string ase = dir.write("far.ase", kNoCamera);
    const std::string saved = dir.file("far.q7x");
    // With --png too: the framed camera and the headlight draw the picture only.
    const std::string command = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout -s KILL 60 " +
                                binaryPath("tools/aseview/aseview") + " " + ase + " --save " + saved + " --png " +
                                dir.file("far.png") + " --size 64x48 >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

    ASSERT_TRUE(vfs_init(nullptr, VFS_PLAIN));
    Scene fromText, fromSaved;
    ASSERT_TRUE(fromText.load(ase.c_str())) << fromText.lastError();
    ASSERT_TRUE(fromSaved.load(saved.c_str())) << fromSaved.lastError();
    ASSERT_EQ(fromSaved.cameras().count(), 1);
    ASSERT_EQ(fromSaved.lights().count(), 0);        // no headlight either
    expectSameCamera(*static_cast<Camera*>(fromSaved.cameras().head()), *static_cast<Camera*>(fromText.cameras().head()));
    vfs_shutdown();
}
