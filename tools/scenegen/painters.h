// The texture painters. A texture statement of textures.txt names its painter and
// the painter's colours and sizes; atlas painters paint through the atlas of the mesh
// whose material uses the texture (world positions and chart coordinates per texel),
// the others paint a tileable or stand-alone image.
#pragma once

#include "tools/scenegen/world.h"

namespace scenegen {

Image paintTexture(const World& world, const TextureSpec& spec);

}  // namespace scenegen
