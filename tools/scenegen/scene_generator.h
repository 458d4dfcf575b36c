// The production's scene from its readable sources (content/scene/):
//
//   materials.txt   one "material" statement per material: colours, shine,
//                   transparency, self-illumination, the texture it shows
//   textures.txt    one "texture" statement per generated JPEG: size, quality and
//                   the painter with its colours
//   world.txt       the scene settings and everything placed in the world
//   cameras.txt     the cameras and the poses of their moves ("key" statements)
//
// buildWorld() reads them and builds the scene (throwing SourceError with
// "file:line: why" on a fault); writeScene() writes the scene file and every
// texture into a directory. The same sources give the same bytes.
//
// The "scene" statement of world.txt may name the file ("file \"glade.ase\"", a
// plain name ending in ".ase") and the text of its comment line ("title \"...\"");
// without them the scene is the demo's, "bola7_copito.ase".
#pragma once

#include "tools/scenegen/world.h"

#include <memory>
#include <string>
#include <vector>

namespace scenegen {

constexpr const char* kSceneFileName = "bola7_copito.ase";     // without a "file" property
constexpr const char* kSceneTitle = "The New-Year night at the cottage";   // without "title"

// What the cameras' sources say about each shot besides its poses.
struct ShotPlan {
    std::string camera;
    double start = 0.0;         // seconds: the slot of the camera script
    double end = 0.0;
    std::vector<std::string> subjects;  // meshes the shot shows (figures by their body mesh)
};

struct GeneratedScene {
    std::unique_ptr<World> world;
    std::vector<ShotPlan> shots;
    std::string fileName = kSceneFileName;      // of the scene file in the output directory
    std::string title = kSceneTitle;            // its comment line says "<title>, made by scenegen"
};

GeneratedScene buildWorld(const std::string& sourceDirectory);

// Writes the scene text and the textures; false with a message on failure.
bool writeScene(const GeneratedScene& scene, const std::string& outputDirectory, std::string& error);

// Reads only the shots of cameras.txt (for tests).
std::vector<ShotPlan> readShotPlans(const std::string& sourceDirectory);

}  // namespace scenegen
