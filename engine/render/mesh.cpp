#include "engine/render/mesh.h"

#include "engine/core/error.h"
#include "engine/core/file_stream.h"
#include "engine/math/scalar.h"
#include "engine/render/material.h"

#include <GL/gl.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

Mesh::Mesh() : blendSource_(GL_SRC_ALPHA), blendDestination_(GL_ONE_MINUS_SRC_ALPHA)
{
    setRotationKeyFlag(true);
    children_.setLinkSlot(kTreeSlot);
    faces_.setLinkSlot(kFacesSlot);
    opaqueFaces_.setLinkSlot(kOpaqueSlot);
    transparentFaces_.setLinkSlot(kTransparentSlot);
}

Mesh::~Mesh()
{
    for (unsigned& list : displayLists_) {
        if (list != 0)
            glDeleteLists(list, 1);
        list = 0;
    }
    if (ownsGeometry_)
        delete boundingVolume_;
    boundingVolume_ = nullptr;
}

// [SECTION] Node hooks

void Mesh::reset()
{
    rotationInUse_ = false;
    centre_ += initialTranslation_ - translation_;
    translation_ = initialTranslation_;
}

void Mesh::setRotation(const Matrix4& m)
{
    rotation_ = m;
    rotationInUse_ = true;
}

void Mesh::setPosition(const Vector3& p)
{
    // Called for every animated mesh and every falling flake each frame: plain floats,
    // no temporary vectors where there is no parent (each would be a list element with
    // its links).
    float x = p.x, y = p.y, z = p.z;
    if (const SceneNode* up = parent()) {
        Vector3 position(x, y, z);
        if (tracksInParentFrame()) {
            // p is the rest offset from the parent plus the track's movement, which
            // lies in the parent's frame: the parent's rest rotation turns it into
            // the world's axes, as the parent's drawing does with its rotation keys.
            const Vector3 offset = restPosition() - up->restPosition();
            Vector3 moved = p - offset;
            moved.rotateAround(Vector3(), up->restAxis(), -up->restAngle() * kmath::kRadiansPerDegree);
            position = offset + moved;
        } else {
            position.rotateAround(Vector3(), restAxis(), restAngle() * kmath::kRadiansPerDegree);
        }
        x = position.x;
        y = position.y;
        z = position.z;
    }
    centre_.x += x - translation_.x;
    centre_.y += y - translation_.y;
    centre_.z += z - translation_.z;
    translation_.x = x;
    translation_.y = y;
    translation_.z = z;
}

void Mesh::setName(const char* name)
{
    name_ = name ? name : "";
    if (name_.size() > static_cast<size_t>(kMaxNameLength))
        name_.resize(kMaxNameLength);
}

void Mesh::addChild(Mesh* child)
{
    if (!child || child == this)
        return;
    children_.insert(child);
    child->setParent(this);
}
