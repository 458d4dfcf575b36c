// Writes a SceneModel as an ASCII Scene Export text, the modeller's format that the
// engine loads: scene settings, materials with submaterials and bitmaps, geometry
// objects (vertices, faces, texture faces, material ids, Bezier position and TCB
// rotation keys), cameras and omni lights.
//
// Numbers are written with a fixed number of decimals and trailing zeros dropped,
// so the same model gives the same bytes. Faces carry only what the engine reads
// (no smoothing groups or edge flags); meshes carry no normals: the engine smooths
// over shared vertices, so a hard edge is two vertices.
#pragma once

#include "tools/scenegen/scene_model.h"

#include <string>

namespace scenegen {

std::string writeAse(const SceneModel& model, const std::string& comment);

// "12.5", "-0.25", "3": at most `decimals` decimals, no trailing zeros, no "-0".
std::string formatNumber(double value, int decimals);

}  // namespace scenegen
