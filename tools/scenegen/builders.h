// The builders of the production's scene, one per kind of statement of world.txt.
// Each reads its statement's properties (placement, sizes, materials) and adds
// meshes, halos, bounding volumes and lights to the world.
#pragma once

#include "tools/scenegen/world.h"

#include <vector>

namespace scenegen {

struct CottagePlan {
    const Statement* cottage = nullptr;
    std::vector<const Statement*> doors;
    std::vector<const Statement*> windows;
    std::vector<const Statement*> chimneys;
};

void buildCottage(World& world, const CottagePlan& plan);
void buildGround(World& world, const Statement& s);
void buildHills(World& world, const Statement& s);
void buildSky(World& world, const Statement& s);
void buildMoon(World& world, const Statement& s);
void buildStars(World& world, const Statement& s);
void buildTree(World& world, const Statement& s, const std::vector<const Statement*>& ornaments);
void buildPresent(World& world, const Statement& s);
void buildPine(World& world, const Statement& s);
void buildLamp(World& world, const Statement& s);
void buildFence(World& world, const Statement& s);
void buildFigure(World& world, const Statement& s);
void buildLight(World& world, const Statement& s);
void buildGlow(World& world, const Statement& s);

}  // namespace scenegen
