/*
 * Puts a figure on a small scene and advances it frame by frame under a fixed time step. A Yard
 * starts the file system, loads the scene and sets a level ground triangle; loadFigure then ties
 * scene, ground and an optional script to a figure. With a FixedStep alive, runUntil drives the
 * frames and allFinite checks the result.
 */
#include "figure_fixtures.h"

#include "engine/core/time_source.h"
#include "engine/platform/vfs.h"

#include <cmath>
#include <gtest/gtest.h>

namespace figures_test {

// The step is one static setting, and the destructor sets 0, not the earlier value, so lifetimes
// should not overlap.
FixedStep::FixedStep(double seconds) { TimeSource::setFixedStep(seconds); }
FixedStep::~FixedStep() { TimeSource::setFixedStep(0.0); }
void FixedStep::set(double seconds) { TimeSource::setFixedStep(seconds); }

Yard::Yard()
{
    vfs_init(nullptr, VFS_PLAIN);
    loaded_ = scene_.load(testing_support::sourcePath("tests/fixtures/figures/yard.ase").c_str());
    EXPECT_TRUE(loaded_) << scene_.lastError();
    groundPoints_[0].reset(Vector3(0.0f, 0.0f, kGroundZ));
    groundPoints_[1].reset(Vector3(0.0f, 1.0f, kGroundZ));
    groundPoints_[2].reset(Vector3(1.0f, 0.0f, kGroundZ));
    ground_.set(&groundPoints_[0], &groundPoints_[1], &groundPoints_[2]);
}

Yard::~Yard()
{
    vfs_shutdown();
}

Mesh& Yard::mesh(const char* name)
{
    Mesh* mesh = scene_.findMesh(name);
    EXPECT_NE(mesh, nullptr) << name;
    return *mesh;
}

// Counting up first gives script1.txt, then script2.txt, so a second script leaves the first one's
// file alone.
std::string Yard::script(const std::string& text)
{
    return scratch_.write("script" + std::to_string(++scripts_) + ".txt", text);
}

void Yard::loadFigure(Character& figure, const char* scriptText, const Vector3& facing)
{
    static const char* const body[] = {"Body", nullptr};
    static const char* const parts[] = {"Hat", "Nose", nullptr};
    figure.setGround(ground_);
    const std::string path = scriptText ? script(scriptText) : std::string();
    ASSERT_TRUE(figure.load(&scene_, facing, body, parts, scriptText ? path.c_str() : nullptr,
                            scene_.findMesh("Door")));
}

// Stops at the first frame at or past t: steps of 0.1 with t = 4.85 end at about 4.9. Reaching the
// limit ends the loop without a test failure.
void runUntil(Character& figure, float t, int limit)
{
    for (int i = 0; i < limit && figure.time() < t; i++)
        figure.update();
}

namespace {
bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

// Empty body or part lists pass, which leaves just the figure's own values to check.
bool allFinite(Character& figure)
{
    for (Mesh* mesh : figure.bodyMeshes())
        for (CListObject* o = mesh->vertices().head(); o; o = mesh->vertices().nextOf(o)) {
            const Vertex& v = *static_cast<Vertex*>(o);
            if (!finite(v) || !finite(v.restPosition()) || !finite(v.normal()))
                return false;
        }
    for (Mesh* part : figure.parts())
        for (float value : part->rotation().m)
            if (!std::isfinite(value))
                return false;
    for (float value : figure.orientation().m)
        if (!std::isfinite(value))
            return false;
    return finite(figure.walkDirection()) && finite(figure.side()) && finite(figure.offset()) &&
           std::isfinite(figure.time()) && std::isfinite(figure.hopHeight()) && std::isfinite(figure.rock()) &&
           std::isfinite(figure.pace()) && std::isfinite(figure.doorTime());
}

}  // namespace figures_test
