// The two snow figures played through their whole scripts on the built scene, as
// the demo plays them (its meshes, facings, ground and shared door), headless at a
// fixed time step: where each figure is, frame by frame, and how wide it reaches.
// The camera tests look the figures up here; the choreography test checks the
// paths against the yard.
#pragma once

#include "engine/math/vector3.h"

#include <string>
#include <vector>

class Scene;

namespace content_test {

struct FigureFrame {
    float time = 0.0f;          // the figure's clock, seconds
    Vector3 centre;             // the body's vertices' mean, world
    bool started = false;
};

struct FigureTrack {
    std::string body;           // the body mesh's name
    float reach = 0.0f;         // plan radius of the body and its parts about the pivot, at rest
    std::vector<FigureFrame> frames;
};

struct DoorFrame {
    Vector3 hinge, edge;        // the leaf's bottom edge in plan, world
};

struct ShowRun {
    float step = 0.0f;
    FigureTrack snowman, snowwoman;
    std::vector<DoorFrame> door;        // one per frame, as the figures' frames
    std::string error;                  // why the run could not be made
};

// Runs both figures for `seconds` at a fixed step on a scene of their own (the
// built scene loaded again: the figures rewrite its meshes). Cached per step.
const ShowRun& showRun(float step, float seconds = 170.0f);

// Where a figure's body stands at a time of the show (the run at 0.02 s), on the
// ground; false when `name` is no figure's body.
bool figurePosition(Scene& scene, const std::string& name, float time, Vector3& position);

}  // namespace content_test
