// Shared pieces of the snow-figure tests: a fixed time step for one test, the small
// yard scene (tests/fixtures/figures/yard.ase) with its ground triangle, and a
// figure loaded on it with a script written for the test.
#pragma once

#include "demo/character.h"
#include "engine/render/face.h"
#include "engine/render/mesh.h"
#include "engine/render/vertex.h"
#include "engine/scene/scene.h"
#include "support/test_support.h"

#include <string>

namespace figures_test {

constexpr float kGroundZ = -145.0f;

// Every Timer lap measures the step while the object lives; set() changes it.
class FixedStep {
public:
    explicit FixedStep(double seconds);
    ~FixedStep();
    FixedStep(const FixedStep&) = delete;
    FixedStep& operator=(const FixedStep&) = delete;
    void set(double seconds);
};

// The yard: "Body" (10 vertices: a foot point at local z 0, rings at 20 and 50, a
// crown at 70, pivot at (100, 50, -145)), "Hat" and "Nose [tag:x]" with the same
// pivot, "Door" (hinge at (0, 120, -145), turns 100 degrees about z in its first
// second), cameras "CamA", "CamB", "CamC".
class Yard {
public:
    Yard();
    ~Yard();
    Yard(const Yard&) = delete;
    Yard& operator=(const Yard&) = delete;

    bool loaded() const { return loaded_; }
    Scene& scene() { return scene_; }
    Mesh& mesh(const char* name);
    const Face& ground() const { return ground_; }
    // Writes a script file into the scratch directory and answers its path.
    std::string script(const std::string& text);

    // A figure facing +x (speed 200) on the yard, body "Body", parts "Hat" and
    // "Nose", door "Door", with the script given (none when null).
    void loadFigure(Character& figure, const char* scriptText, const Vector3& facing = Vector3(1.0f, 0.0f, 0.0f));

private:
    testing_support::ScratchDir scratch_;
    Scene scene_;
    Vertex groundPoints_[3];
    Face ground_;
    bool loaded_ = false;
    int scripts_ = 0;
};

// Runs updates until the figure's clock reaches at least t (at most limit frames).
void runUntil(Character& figure, float t, int limit = 100000);
// True when every body vertex, every part matrix and the figure's vectors are finite.
bool allFinite(Character& figure);

}  // namespace figures_test
