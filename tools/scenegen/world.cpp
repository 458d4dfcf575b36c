/*
 * Fills the scene model on behalf of the builders and ties its materials to the texture
 * definitions. Lookups go by name and end in a statement error when nothing matches, so the
 * indices they return can be used directly. An atlas mesh follows a fixed order: addMesh(),
 * beginAtlas(), the builder's charts, then packAtlas(). Bounds and halos are ordinary meshes told
 * apart by a name suffix, and checkNames() makes sense only once all of them exist.
 */
#include "tools/scenegen/world.h"

#include <set>

namespace scenegen {

int World::material(const Statement& s, const std::string& name) const
{
    const int m = model.findMaterial(name);
    if (m < 0)
        s.fail("no material \"" + name + "\" (materials.txt)");
    return m;
}

int World::material(const Statement& s, const char* property, const char* fallback) const
{
    return material(s, s.text(property, fallback));
}

// `material` must be a real index, as it is not range-checked here; the -1 that addBound() gives
// its mesh would not do.
TextureSpec& World::textureOf(const Statement& s, int material)
{
    const std::string& file = model.materials[material].bitmap;
    const auto found = textures.find(file);
    if (file.empty())
        s.fail("material \"" + model.materials[material].name + "\" shows no texture");
    if (found == textures.end())
        s.fail("material \"" + model.materials[material].name + "\" shows \"" + file + "\", which textures.txt does not make");
    found->second.used = true;
    return found->second;
}

int World::multiMaterial(const Statement& s, const std::string& name, const std::vector<int>& parts)
{
    // The name alone decides: a later call with other parts gets the first material back
    // unchanged.
    const int existing = model.findMaterial(name);
    if (existing >= 0)
        return existing;
    MaterialDef multi;
    multi.name = name;
    for (int part : parts) {
        if (part < 0 || part >= static_cast<int>(model.materials.size()))
            s.fail("a part of \"" + name + "\" has no material");
        multi.submaterials.push_back(model.materials[part]);
        // Parts without a bitmap are allowed; the others have their textures marked as used.
        if (!model.materials[part].bitmap.empty())
            textureOf(s, part);
    }
    model.materials.push_back(std::move(multi));
    return static_cast<int>(model.materials.size()) - 1;
}

MeshDef& World::addMesh(const std::string& name, const Vec3& pivot, int material)
{
    MeshDef m;
    m.name = name;
    m.pivot = pivot;
    m.material = material;
    model.meshes.push_back(std::move(m));
    return model.meshes.back();
}

Atlas& World::beginAtlas(const Statement& s, MeshDef& mesh)
{
    AtlasJob job;
    // The job keeps the mesh's address, and packAtlas() finds it by that address, so the mesh must
    // stay in place while others are added.
    job.mesh = &mesh;
    job.texture = model.materials[mesh.material].bitmap;
    TextureSpec& spec = textureOf(s, mesh.material);
    if (spec.source.text("painter") != "atlas")
        s.fail("texture \"" + spec.file + "\" of an atlas mesh must have painter \"atlas\"");
    // Held by pointer, so the returned reference survives when `atlases` grows.
    job.atlas = std::make_unique<Atlas>(mesh);
    atlases.push_back(std::move(job));
    return *atlases.back().atlas;
}

void World::packAtlas(const Statement& s, const MeshDef& mesh, int gutter)
{
    for (AtlasJob& job : atlases) {
        if (job.mesh != &mesh)
            continue;
        const TextureSpec& spec = textures.at(job.texture);
        if (!job.atlas->pack(spec.width, spec.height, gutter))
            s.fail("the charts of \"" + mesh.name + "\" do not fit " + spec.file);
        return;
    }
    s.fail("\"" + mesh.name + "\" has no atlas");
}

void World::addBound(const MeshDef& target, double margin)
{
    Vec3 low, high;
    target.bounds(low, high);
    const Vec3 pivot = target.pivot;
    // Any earlier suffix is cut first, so "house [x]" gives "house [bound]"; a name without " ["
    // is kept whole.
    const std::string name = target.name.substr(0, target.name.find(" [")) + " [bound]";
    MeshDef& bound = addMesh(name, pivot, -1);
    Frame f;
    f.origin = (low + high) * 0.5;
    // addBox() spans -1..1, so the axes carry half sizes: from -10 to 30 with margin 2 the centre
    // is 10 and the half size 22, which covers -12 to 32.
    const Vec3 half = (high - low) * 0.5 + Vec3(margin, margin, margin);
    f.x = {half.x, 0, 0};
    f.y = {0, half.y, 0};
    f.z = {0, 0, half.z};
    addBox(bound, f);
}

void World::addHalo(const std::string& name, const Vec3& centre, double size, int material)
{
    MeshDef& halo = addMesh(name + " [halo]", centre, material);
    const double h = size * 0.5;
    // A square in the x-z plane facing -y; the engine turns it toward the eye.
    addQuad(halo, centre + Vec3(-h, 0, -h), centre + Vec3(h, 0, -h), centre + Vec3(h, 0, h), centre + Vec3(-h, 0, h),
            {0, 0}, {1, 0}, {1, 1}, {0, 1}, -1, true);
}

void World::checkNames() const
{
    std::set<std::string> seen;
    for (const MeshDef& m : model.meshes) {
        // insert() reports false for a name already in the set. The message has no file and line
        // because no statement is at hand.
        if (!seen.insert(m.name).second)
            throw SourceError("two meshes are named \"" + m.name + "\"");
    }
}

}  // namespace scenegen
