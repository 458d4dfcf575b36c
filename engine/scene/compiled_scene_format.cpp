/*
 * Flattens the mesh and material trees depth first into vectors, so that an object's position
 * there can stand for it in the file.
 */
#include "engine/scene/compiled_scene_format.h"

#include "engine/core/object_list.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace compiled_scene {

void collectRecords(const ObjectList& list, std::vector<Mesh*>& out)
{
    for (CListObject* o = list.head(); o; o = list.nextOf(o)) {
        Mesh* mesh = static_cast<Mesh*>(o);
        // Parent before recursion: A with child B, then C, gives A, B, C.
        out.push_back(mesh);
        collectRecords(mesh->children(), out);
    }
}

void collectMaterials(const ObjectList& list, std::vector<Material*>& out)
{
    for (CListObject* o = list.head(); o; o = list.nextOf(o)) {
        Material* material = static_cast<Material*>(o);
        out.push_back(material);
        collectMaterials(material->submaterials(), out);
    }
}

}  // namespace compiled_scene
