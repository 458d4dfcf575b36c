// SceneNode: the placed, animated base of meshes, halos, cameras and lights.
//
// A node has a rest position, a rest rotation (axis and angle in degrees), an
// optional parent and two time-ordered tracks of owned segments, one for position
// (PositionSegment) and one for rotation (RotationSegment). The loader appends one
// segment per key and calls prepareTracks once; each frame the scene calls
// animate(clock), which finds the segment covering the time in each track and lets it
// push a position or a rotation matrix into the node through setPosition and
// setRotation, which each derived class implements its own way. rewind() returns
// the node to its rest pose through the derived reset().
#pragma once

#include "engine/core/object_list.h"
#include "engine/core/serializable.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

#include <memory>

class AnimationSegment;
class Matrix4;
class PositionSegment;
class RotationSegment;

class SceneNode : public CListObject, public virtual Serializable {
public:
    SceneNode();
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;
    ~SceneNode() override;      // destroys every segment

    // Hooks for derived classes; the base versions do nothing.
    virtual void reset() {}                             // back to the rest pose
    virtual void setRotation(const Matrix4& m) {}       // row-major rotation matrix
    virtual void setPosition(const Vector3& p) {}

    // reset(), stop, both cursors to the first segment, previous time 0.
    void rewind();
    void start();                   // animated, previous time 0
    void stop();
    bool isAnimated() const { return animated_; }
    // Applies the segments covering time (seconds). A negative time counts back
    // from the end of the longer track.
    void animate(float time);

    // Turns the loaded keys (times in ticks, rotations relative to the previous key)
    // into ready segments: times in seconds, positions relative to the first key,
    // absolute rotations with squad control points; the surplus last segment goes.
    // A single rotation key holds its rotation until lastFrame.
    void prepareTracks(int framesPerSecond, int ticksPerFrame, int lastFrame);

    // Takes ownership; the segment is appended to its track.
    PositionSegment* addPositionSegment(std::unique_ptr<PositionSegment> segment);
    RotationSegment* addRotationSegment(std::unique_ptr<RotationSegment> segment);
    void clearSegments();
    const ObjectList& positionSegments() const { return positionSegments_; }
    const ObjectList& rotationSegments() const { return rotationSegments_; }
    float positionEnd() const;      // end of the last position segment, 0 without one
    float rotationEnd() const;      // end of the last rotation segment, 0 without one

    const Vector3& restPosition() const { return restPosition_; }
    void setRestPosition(const Vector3& p) { restPosition_ = p; }
    Vector3 restAxis() const { return restRotation_.xyz(); }
    float restAngle() const { return restRotation_.w; }              // degrees
    void setRestAxis(const Vector3& axis)
    {
        restRotation_.x = axis.x;
        restRotation_.y = axis.y;
        restRotation_.z = axis.z;
    }
    void setRestAngle(float degrees) { restRotation_.w = degrees; }

    SceneNode* parent() const { return parent_; }
    void setParent(SceneNode* parent) { parent_ = parent; }       // not owned
    // With a parent or this flag (meshes), the first rotation key becomes a plain
    // segment when the tracks are prepared: the rest orientation is in the geometry.
    bool rotationKeyFlag() const { return rotationKeyFlag_; }
    void setRotationKeyFlag(bool on) { rotationKeyFlag_ = on; }
    // The node's position keys are the modeller's own hierarchy: given in its
    // parent's frame (as a modeller exports a child), not in the world's axes.
    // Meshes then turn their movement by the parent's rest rotation (Mesh::setPosition).
    bool tracksInParentFrame() const { return tracksInParentFrame_; }
    void setTracksInParentFrame(bool on) { tracksInParentFrame_ = on; }

    float previousTime() const { return previousTime_; }
    const AnimationSegment* positionCursor() const { return positionCursor_; }
    const AnimationSegment* rotationCursor() const { return rotationCursor_; }

    // Rest position, rest rotation, then each track as a count and its segments.
    void save(FileStream& stream, int mode) const override;
    void load(FileStream& stream, int mode) override;

private:
    void animateTrack(const ObjectList& track, AnimationSegment*& cursor, float time, bool backwards);
    void preparePositionTrack(float ticksPerSecond);
    void prepareRotationTrack(float ticksPerSecond, float framesPerSecond, int lastFrame);

    bool rotationKeyFlag_ = false;
    bool tracksInParentFrame_ = false;
    SceneNode* parent_ = nullptr;
    Vector4 restRotation_;          // axis x, y, z, angle in degrees
    Vector3 restPosition_;
    ObjectList positionSegments_;   // owned
    ObjectList rotationSegments_;   // owned
    AnimationSegment* positionCursor_ = nullptr;
    AnimationSegment* rotationCursor_ = nullptr;
    float previousTime_ = 0.0f;
    bool animated_ = false;
};
