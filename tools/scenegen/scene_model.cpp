#include "tools/scenegen/scene_model.h"

#include <algorithm>

namespace scenegen {

void MeshDef::bounds(Vec3& low, Vec3& high) const
{
    low = high = positions.empty() ? pivot : positions[0];
    for (const Vec3& p : positions) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
}

Vec3 MeshDef::faceNormal(const Triangle& t) const
{
    const Vec3& a = positions[t.v[0]];
    return cross(positions[t.v[1]] - a, positions[t.v[2]] - a).normalized();
}

std::vector<Vec3> MeshDef::smoothNormals() const
{
    std::vector<Vec3> normals(positions.size());
    for (const Triangle& t : triangles) {
        const Vec3 n = faceNormal(t);
        for (int v : t.v)
            normals[v] += n;
    }
    for (Vec3& n : normals)
        n = n.normalized();
    return normals;
}

int SceneModel::findMaterial(const std::string& name) const
{
    for (size_t i = 0; i < materials.size(); i++) {
        if (materials[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

const MeshDef* SceneModel::findMesh(const std::string& name) const
{
    for (const MeshDef& m : meshes) {
        const size_t cut = m.name.find(" [");
        if (m.name.substr(0, cut) == name)
            return &m;
    }
    return nullptr;
}

size_t SceneModel::triangleCount() const
{
    size_t n = 0;
    for (const MeshDef& m : meshes)
        n += m.triangles.size();
    return n;
}

}  // namespace scenegen
