// walkPassFaces: the one walk over a pass's faces that every mesh drawing pass makes.
//
// The faces are sent as GL_TRIANGLES in list order. Whenever a face names a material
// other than the one in force, the batch is closed, the material step sets that
// material up and a new batch begins; a face without material that follows a
// textured face material goes back to the mesh's material the same way (after an
// untextured one it keeps the state it finds, textures off). The corner step sends
// each corner, told whether the material in force takes texture coordinates. What a
// material step and a corner step issue is the pass's own (the lit pass applies the
// material and sends normals; the lightmap passes set up texture unit 0 and send
// coordinates for both units); the walk is the same for all of them.
//
// MaterialStep: void(const Material*), called with null for a mesh without material.
// CornerStep: void(const Face&, int corner, bool cornerTextures).
#pragma once

#include "engine/core/object_list.h"
#include "engine/render/face.h"
#include "engine/render/material.h"

#include <GL/gl.h>

template <class MaterialStep, class CornerStep>
void walkPassFaces(const ObjectList& faces, const Material* meshMaterial, MaterialStep&& materialStep,
                   CornerStep&& cornerStep)
{
    const bool textured = meshMaterial && meshMaterial->texture();
    const Material* current = meshMaterial;
    bool cornerTextures = textured;
    glBegin(GL_TRIANGLES);
    for (const CListObject* f = faces.head(); f; f = faces.nextOf(f)) {
        const Face* face = static_cast<const Face*>(f);
        if (!face->isComplete())
            continue;
        const Material* own = face->material();
        if (own && own != current) {
            glEnd();
            current = own;
            cornerTextures = own->texture() != nullptr;
            materialStep(own);
            glBegin(GL_TRIANGLES);
        } else if (!own && cornerTextures && current != meshMaterial) {
            glEnd();
            if (textured) {
                current = meshMaterial;
            } else {
                current = nullptr;
                cornerTextures = false;
            }
            materialStep(meshMaterial);
            glBegin(GL_TRIANGLES);
        }
        for (int corner = 0; corner < 3; corner++)
            cornerStep(*face, corner, cornerTextures);
    }
    glEnd();
}
