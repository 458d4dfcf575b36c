#include "demo/tree_ornaments.h"

#include "engine/core/time_source.h"
#include "engine/math/colour.h"
#include "engine/math/scalar.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/scene.h"

#include <GL/gl.h>

#include <cmath>

namespace {

struct GroupDefinition {
    const char* material;
    Colour lit;                         // emission colour of the glowing look
    const char* meshes[TreeOrnaments::kMaxGroupSize + 1];    // null-terminated
};

const GroupDefinition kGroupDefinitions[TreeOrnaments::kGroups] = {
    {"AdornoRojo",
     {1.0f, 0.35f, 0.35f, 1.0f},
     {"bolas_arbo", "bolas_arb7", "bolas_ar10", "bolas_ar11", "bolas_ar12", "bolas_ar14", "bolas_ar15", "bolas_ar16",
      nullptr}},
    {"AdornoVerde", {0.35f, 1.0f, 0.35f, 1.0f}, {"bolas_arb2", "bolas_arb4", "bolas_arb6", "bolas_arb8", nullptr}},
    {"AdornoAzul",
     {0.25f, 0.25f, 1.0f, 1.0f},
     {"bolas_arb1", "bolas_arb3", "bolas_arb5", "bolas_arb9", "bolas_ar13", nullptr}},
};
constexpr const char* kStarMesh = "estrella";
const Colour kStarLit(1.0f, 1.0f, 0.0f, 1.0f);

constexpr float kPi = 3.14159f;

// Records the mesh once more into a fresh list with the material as it is now and
// leaves the mesh calling the list it had; returns the new list (0 without GL).
unsigned compileLitList(Mesh& mesh, unsigned& unlit)
{
    unlit = mesh.displayList(0);
    const unsigned lit = glGenLists(1);
    mesh.setDisplayList(0, lit);
    mesh.compile();
    mesh.setDisplayList(0, unlit);
    return lit;
}

}  // namespace

bool TreeOrnaments::isGroupLit(int group, float t)
{
    switch (group) {
    case kRed:
        return std::sin(t * kPi) > 0.0f;
    case kGreen:
        return std::sin((t + 1.0f) * kPi) > 0.0f;
    case kBlue:
        return std::sin(t * kPi + kmath::kQuarterTurn) > 0.0f;
    default:
        return false;
    }
}

bool TreeOrnaments::isStarLit(float t)
{
    return std::sin(t * kPi + 0.7853975f) > 0.0f;
}

void TreeOrnaments::setup(Scene* scene)
{
    if (!scene)
        return;
    for (int g = 0; g < kGroups; g++) {
        materials_[g] = scene->findMaterial(kGroupDefinitions[g].material);
        groupSizes_[g] = 0;
        for (const char* const* name = kGroupDefinitions[g].meshes; *name; name++) {
            // A name the scene lacks leaves no gap: the group is just smaller.
            Mesh* mesh = scene->findMesh(*name);
            if (mesh && groupSizes_[g] < kMaxGroupSize)
                groups_[g][groupSizes_[g]++] = mesh;
        }
    }
    star_ = scene->findMesh(kStarMesh);

    if (star_) {
        if (Material* material = star_->material())
            material->setEmission(kStarLit);
        starLit_ = compileLitList(*star_, starUnlit_);
    }
    for (int g = 0; g < kGroups; g++) {
        if (materials_[g])
            materials_[g]->setEmission(kGroupDefinitions[g].lit);
        for (int i = 0; i < groupSizes_[g]; i++)
            lists_[g][i].lit = compileLitList(*groups_[g][i], lists_[g][i].unlit);
    }
}

void TreeOrnaments::release()
{
    if (star_) {
        star_->setDisplayList(0, starUnlit_);
        if (starLit_)
            glDeleteLists(starLit_, 1);
    }
    star_ = nullptr;
    starLit_ = starUnlit_ = 0;
    for (int g = 0; g < kGroups; g++) {
        for (int i = 0; i < groupSizes_[g]; i++) {
            groups_[g][i]->setDisplayList(0, lists_[g][i].unlit);
            if (lists_[g][i].lit)
                glDeleteLists(lists_[g][i].lit, 1);
            lists_[g][i] = ListPair();
            groups_[g][i] = nullptr;
        }
        groupSizes_[g] = 0;
        materials_[g] = nullptr;
    }
}

void TreeOrnaments::start()
{
    blinkTime_ = 0.0f;
    timer_.reset();
}

void TreeOrnaments::frame()
{
    blinkTime_ += static_cast<float>(timer_.elapsed());
    chooseLists();
}

void TreeOrnaments::seek(float seconds)
{
    const float step = static_cast<float>(TimeSource::seekStep());
    blinkTime_ = 0.0f;
    for (float framed = 0.0f; framed + step * 0.5f < seconds; framed += step)
        blinkTime_ += step;
    timer_.reset();
    chooseLists();
}

void TreeOrnaments::chooseLists()
{
    const float t = blinkTime_;
    for (int g = 0; g < kGroups; g++) {
        const bool lit = isGroupLit(g, t);
        for (int i = 0; i < groupSizes_[g]; i++)
            groups_[g][i]->setDisplayList(0, lit ? lists_[g][i].lit : lists_[g][i].unlit);
    }
    if (star_)
        star_->setDisplayList(0, isStarLit(t) ? starLit_ : starUnlit_);
}
